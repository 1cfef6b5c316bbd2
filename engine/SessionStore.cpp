#include "engine/SessionStore.h"

#include "engine/FileList.h"
#include "engine/PartFiles.h"
#include "platform/DataFolders.h"
#include "platform/DisplayText.h"
#include "platform/FileHelpers.h"
#include "platform/UserPrompt.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <utility>

SessionStore::Loaded SessionStore::load(const QString &path, UserPrompt *prompt,
                                        const SessionFile::MarkerLog &log)
{
    Loaded out;
    out.Info.Path.clear();
    out.Info.RemotePort = 0;
    out.Info.User.clear();
    out.Info.SplitCount = 0;
    out.Splits = SplitTable{SplitRecord()};
    SessionFile::SplitLineTable lines;
    out.Error = SessionFile::ReadSessionFile(path, out.Info, out.Splits, prompt, &out.Why, &lines);
    if (out.Error != 0)
        return out;
    // Ranges that overlap, leave gaps or rest on keys the file lacks would put bytes where they
    // do not belong: judged on the values as written, before the disk moves the positions.
    out.Error = SessionFile::CheckSessionRecord(out.Info, out.Splits, lines, &out.Why);
    if (out.Error != 0)
        return out;
    out.Complete = out.Info.TotalSize > 0 &&
                   FileHelpers::FileLength(out.Info.LocalFile) == out.Info.TotalSize &&
                   std::all_of(out.Splits.cbegin(), out.Splits.cend(),
                               [](const SplitRecord &s) { return s.CurPos > s.EndMarker; });
    SessionFile::CheckMarkers(out.Info.LocalFile, out.Splits, log);
    SessionFile::ComputeProgress(out.Info, out.Splits);
    return out;
}

SessionStore::Opened SessionStore::open(const QString &path, UserPrompt *prompt)
{
    Opened out;
    if (!lock(path, &out.Refusal)) {
        unlock();
        return out;
    }
    out.Session = load(path, prompt);
    // A record read only in part is not continued.
    const QString &output = out.Session.Info.LocalFile;
    if (out.Session.Error != 0 || (!output.isEmpty() && !lockOutput(output, &out.Refusal))) {
        unlock();
        return out;
    }
    m_current = path;
    return out;
}

QString SessionStore::changeUrl(const QString &path, const QString &url, const QString &checksum,
                                qint32 codTimeout)
{
    // As written, not as the disk moved the markers: only the address changes.
    SessionInfo info;
    info.Path.clear();
    info.RemotePort = 0;
    info.User.clear();
    SplitTable splits{SplitRecord()};
    QString why;
    if (const int error = SessionFile::ReadSessionFile(path, info, splits, nullptr, &why);
        error != 0)
        return QStringLiteral("Error occured while loading config file: ") + path +
               QStringLiteral(": ") + why;
    info.Url = url;
    info.Checksum = checksum;
    QString error;
    if (!SessionFile::WriteSessionFile(path, info, splits, codTimeout,
                                       DisplayText::generalDateTimeNow(), &error))
        return QStringLiteral("Cannot save session file ") + path + QStringLiteral(": ") + error;
    return QString();
}

SessionStore::SessionStore(FlushParts flushParts) : m_flushParts(std::move(flushParts))
{
    // Queued on purpose: the quiet saves of one turn of the loop become one write.
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(0);
    QObject::connect(&m_pendingTimer, &QTimer::timeout, &m_pendingTimer,
                     [this] { settlePending(); });
}

SessionStore::~SessionStore()
{
    // The parts were flushed when the record was taken; what they hold now is not asked.
    settlePending();
}

bool SessionStore::OnlyAdvances(const Record &from, const Record &to)
{
    const SessionInfo &a = from.Info;
    const SessionInfo &b = to.Info;
    if (to.ForgetsFile || from.ForgetsFile || from.CodTimeout != to.CodTimeout || a.Url != b.Url ||
        a.Host != b.Host || a.Path != b.Path || a.RemotePort != b.RemotePort || a.User != b.User ||
        a.LocalFile != b.LocalFile || a.Resume != b.Resume || a.TotalSize != b.TotalSize ||
        a.SplitCount != b.SplitCount || a.ETag != b.ETag || a.LastModified != b.LastModified ||
        a.Checksum != b.Checksum || from.Splits.size() != to.Splits.size())
        return false;
    for (qsizetype i = 0; i < to.Splits.size(); ++i) {
        const SplitRecord &x = from.Splits.at(i);
        const SplitRecord &y = to.Splits.at(i);
        if (x.Offset != y.Offset || x.EndMarker != y.EndMarker || y.CurPos < x.CurPos)
            return false;
    }
    return true;
}

void SessionStore::settlePending()
{
    m_pendingTimer.stop();
    if (const auto listing = std::exchange(m_pendingList, std::nullopt); listing && !m_listed)
        list(listing->first, listing->second, nullptr);
    if (!m_pending)
        return;
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    QString error;
    // A failure is tried again at the next quiet save, whose text differs from the last written.
    writeFlushed(pending.DataDir, pending.Name, pending.Saved, pending.Undated, &error);
}

void SessionStore::dropPending()
{
    m_pendingTimer.stop();
    m_pending.reset();
}

void SessionStore::replacePending(const QString &name)
{
    // A newer record of the same file makes the waiting one moot; another file's is its own.
    if (m_pending && m_pending->Name == name)
        dropPending();
    else
        settlePending();
}

QString SessionStore::fileName(const QString &dataDir, const QString &host,
                               const QString &localFile) const
{
    FileHelpers::MakeDirTree(DataFolders::sessionFolder(dataDir));
    if (!m_current.isEmpty())
        return m_current;
    return SessionFile::ConfFileName(dataDir, host, localFile);
}

QString SessionStore::choose(const QString &dataDir, const QString &host, const QString &localFile,
                             QString *refusal)
{
    FileHelpers::MakeDirTree(DataFolders::sessionFolder(dataDir));
    for (int variant = 1; variant < 10000; ++variant) {
        const QString name = SessionFile::ConfFileName(dataDir, host, localFile, variant);
        if (QFile::exists(name)) {
            SessionInfo info;
            SplitTable splits;
            if (SessionFile::ReadSessionFile(name, info, splits, nullptr) != 0 ||
                info.LocalFile != localFile)
                continue;
        }
        if (!lock(name, refusal) || !lockOutput(localFile, refusal)) {
            unlock();
            return QString();
        }
        m_current = name;
        return name;
    }
    return QString();
}

bool SessionStore::move(const QString &dataDir, const QString &host, const QString &localFile,
                        QString *refusal)
{
    unlock();
    if (!m_current.isEmpty())
        m_before = m_current;
    m_current.clear();
    if (!choose(dataDir, host, localFile, refusal).isEmpty())
        return true;
    if (refusal->isEmpty())
        *refusal = QStringLiteral("No session file free for ") + localFile;
    return false;
}

QString SessionStore::FreeLocalFile(const QString &dataDir, const QString &host,
                                    const QString &name)
{
    return PartFiles::LocalFileFor(
        dataDir, name, [&](const QString &candidate) { return InUse(dataDir, host, candidate); });
}

bool SessionStore::InUse(const QString &dataDir, const QString &host, const QString &localFile)
{
    for (int variant = 1; variant < 10000; ++variant) {
        const QString name = SessionFile::ConfFileName(dataDir, host, localFile, variant);
        const QString lockName = name + QStringLiteral(".lock");
        if (!QFile::exists(name) && !QFile::exists(lockName))
            return false;
        QLockFile probe(lockName);
        probe.setStaleLockTime(0);
        if (!probe.tryLock(0))
            return probe.error() == QLockFile::LockFailedError;
        probe.unlock();
    }
    return false;
}

namespace {

// A lock beside path holding the process id. Null with the refusal (what + " in use by a running
// download (process N): " + path) when a live process holds it; null without one where no lock
// can be made.
std::unique_ptr<QLockFile> takeLock(const QString &lockPath, const QString &what,
                                    const QString &path, QString *refusal, bool *refused)
{
    *refused = false;
    auto lockFile = std::make_unique<QLockFile>(lockPath);
    // A file of that name that is no lock (the user's own "name.lock" beside "name") is never
    // taken over; the refusal says what is in the way, not a process that does not exist.
    qint64 pid = 0;
    QString host;
    QString application;
    if (QFileInfo::exists(lockPath) && !lockFile->getLockInfo(&pid, &host, &application)) {
        *refusal = what + QStringLiteral(" cannot be locked: ") + lockPath +
                   QStringLiteral(" is another file");
        *refused = true;
        return nullptr;
    }
    // Only a live process keeps it: one left by a process that died is taken over, however
    // old or young it is.
    lockFile->setStaleLockTime(0);
    if (lockFile->tryLock(0))
        return lockFile;
    if (lockFile->error() != QLockFile::LockFailedError)
        return nullptr;
    lockFile->getLockInfo(&pid, &host, &application);
    *refusal = what + QStringLiteral(" in use by a running download (process ") +
               QString::number(pid) + QStringLiteral("): ") + path;
    *refused = true;
    return nullptr;
}

} // namespace

bool SessionStore::lock(const QString &name, QString *refusal)
{
    unlock();
    bool refused = false;
    m_lock = takeLock(name + QStringLiteral(".lock"), QStringLiteral("Session"), name, refusal,
                      &refused);
    return !refused;
}

bool SessionStore::lockOutput(const QString &localFile, QString *refusal)
{
    m_outputLock.reset();
    bool refused = false;
    m_outputLock = takeLock(PartFiles::LockFileName(localFile), QStringLiteral("Local file"),
                            localFile, refusal, &refused);
    return !refused;
}

void SessionStore::unlock()
{
    // Written while the session is still ours: once free, another download may write it.
    settlePending();
    m_outputLock.reset();
    m_lock.reset();
}

void SessionStore::forget()
{
    unlock();
    m_current.clear();
    m_before.clear();
}

void SessionStore::discard(const QString &listPath)
{
    dropPending();
    m_pendingList.reset(); // the file goes: nothing to offer
    if (!m_current.isEmpty() && !m_savedText.isEmpty())
        QFile::remove(m_current);
    if (m_listed && !listPath.isEmpty())
        FileList::RemoveFromFileList(listPath, m_current, nullptr);
    m_savedText.clear();
    m_listed = false;
}

void SessionStore::forgetSaved()
{
    settlePending();
    m_savedText.clear();
    m_listed = false;
}

bool SessionStore::write(const QString &dataDir, const QString &name, const Record &record,
                         const QByteArray &undated, QString *error)
{
    return m_flushParts(error) && writeFlushed(dataDir, name, record, undated, error);
}

bool SessionStore::writeFlushed(const QString &dataDir, const QString &name, const Record &record,
                                const QByteArray &undated, QString *error)
{
    if (!FileHelpers::MakeDirTree(DataFolders::sessionFolder(dataDir), error))
        return false;
    if (!SessionFile::WriteSessionFile(name, record.Info, record.Splits, record.CodTimeout,
                                       DisplayText::generalDateTimeNow(), error))
        return false;
    m_savedText = undated;
    m_savedName = name;
    m_savedRecord = record;
    return true;
}

QString SessionStore::save(const QString &dataDir, const QString &name, const Record &record)
{
    if (record.Info.TotalSize <= 0 && !record.ForgetsFile && QFile::exists(name)) {
        settlePending(); // what the quiet save had is newer than the file
        return QString();
    }
    replacePending(name);
    const QByteArray undated =
        SessionFile::SessionFileText(record.Info, record.Splits, record.CodTimeout, QString());
    QString error;
    if (write(dataDir, name, record, undated, &error))
        return QString();
    return QStringLiteral("Cannot save session file ") + name + QStringLiteral(": ") +
           (error.isEmpty() ? QStringLiteral("cannot create its folder") : error);
}

void SessionStore::saveIfChanged(const QString &dataDir, const QString &listPath,
                                 const QString &name, const Record &record)
{
    const QByteArray undated =
        SessionFile::SessionFileText(record.Info, record.Splits, record.CodTimeout, QString());
    if (undated == (m_pending ? m_pending->Undated : m_savedText))
        return;
    QString error;
    const Record &latest = m_pending ? m_pending->Saved : m_savedRecord;
    if (!m_savedText.isEmpty() && name == m_savedName && OnlyAdvances(latest, record)) {
        // The markers never claim more than the parts held when they were taken.
        if (!m_flushParts(&error))
            return;
        m_pending = Pending{dataDir, name, record, undated};
        if (!m_listed && !listPath.isEmpty())
            m_pendingList = {listPath, name}; // its file is on disk since the last write
        m_pendingTimer.start();
        return;
    }
    replacePending(name);
    if (!write(dataDir, name, record, undated, &error))
        return;
    // Listed from the first save on, so that a download cut short by a kill or a power cut is
    // offered for resuming at the next start. The list waits for the loop's next turn: the
    // first save comes with the plan, before any byte, and each write waits for the disk.
    if (!m_listed && !listPath.isEmpty()) {
        m_pendingList = {listPath, name};
        m_pendingTimer.start();
    }
}

namespace {

// Who hears of a list's problems: nobody while it does not exist (the normal state of a new
// data folder).
UserPrompt *listPrompt(const QString &listPath, UserPrompt *prompt)
{
    return QFileInfo::exists(listPath) ? prompt : nullptr;
}

} // namespace

void SessionStore::list(const QString &listPath, const QString &name, UserPrompt *prompt)
{
    if (listPath.isEmpty() || name.isEmpty())
        return;
    QString error;
    FileList::AddToFileList(listPath, name, listPrompt(listPath, prompt), &error);
    if (!error.isEmpty() && prompt)
        prompt->notify(error, QString(), UserPrompt::Icon::Error);
    m_listed = error.isEmpty();
}

void SessionStore::unlist(const QString &listPath, UserPrompt *prompt)
{
    settlePending(); // its listing must not come after the entry is taken off
    for (const QString &name : {m_current, m_before}) {
        if (!name.isEmpty())
            Unlist(listPath, name, prompt);
    }
    m_before.clear();
    m_listed = false;
}

bool SessionStore::Unlist(const QString &listPath, const QString &name, UserPrompt *prompt)
{
    return !listPath.isEmpty() && QFileInfo::exists(listPath) &&
           FileList::RemoveFromFileList(listPath, name, listPrompt(listPath, prompt));
}
