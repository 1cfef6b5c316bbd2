#include "engine/DownloadEngine.h"

#include "engine/Clock.h"
#include "engine/FileList.h"
#include "engine/HttpDate.h"
#include "engine/HttpReply.h"
#include "engine/HttpRequest.h"
#include "engine/PartFiles.h"
#include "engine/PartWriter.h"
#include "engine/ReplyChecks.h"
#include "engine/SessionFile.h"
#include "engine/SessionStore.h"
#include "engine/SplitConnection.h"
#include "engine/SplitPlan.h"
#include "engine/Url.h"
#include "platform/DataFolders.h"
#include "platform/DisplayText.h"
#include "platform/FileHelpers.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>

#include <limits>

// The session of one download: its lifecycle from the start to the end, what each reply
// means for it, and what the end of each split's connection means. The connections
// themselves (SplitConnection), what a reply allows (ReplyChecks), the part files
// (PartFiles), the plan (SplitPlan) and the session file (SessionFile) have rooms of their
// own.

namespace {

// A remainder that its connection ends within this time is left to it: a new connection and
// request would cost more than they save.
constexpr double kResplitMinSeconds = 0.5;

const QString kInvalidValue = QStringLiteral("Invalid value..?");

constexpr qint64 kTickMs = 1000;

// Error number of a session file that could not be written (a file access error).
constexpr qint32 kSaveFailed = 75;

// While data flows the session file is written this often (in ticks), when something changed.
constexpr qint64 kSaveEveryTicks = 5;

// Error number of a file that does not fit on its file system (disk full).
constexpr qint32 kNoRoom = 61;

// Error number of a session that another running download holds.
constexpr qint32 kSessionInUse = 70;

// The longest wait between two attempts of a split.
constexpr qint64 kLongestRetryWaitMs = 30000;

// The wait before the next attempt after `failedInARow` failed ones: 1, 2, 4, ... seconds,
// at most 30. An attempt that stored bytes before it broke counts as the first failure, so a
// server that accepts and drops is never asked again at once.
qint64 retryWaitMs(int failedInARow)
{
    const int doublings = qBound(0, failedInARow - 1, 5);
    return qMin<qint64>(qint64(1000) << doublings, kLongestRetryWaitMs);
}

bool isUnset(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("??");
}

QString megabytes(qint64 bytes)
{
    return SplitPlan::PlannedSizeText(bytes);
}

const QString kAssembling = QStringLiteral("Download complete..Assembling file..");

} // namespace

DownloadEngine::DownloadEngine(EngineView *view, UserPrompt *prompt, QObject *parent, Clock *clock,
                               PartWriter::FileMaker makePartFile)
    : QObject(parent), m_view(view ? view : &m_nullView),
      m_prompt(prompt ? prompt : &m_silentPrompt), m_clock(clock ? *clock : Clock::system()),
      m_makePartFile(std::move(makePartFile)), m_dataDir(DataFolders::engineDefaultDataDir()),
      m_store([this](QString *error) {
          for (const std::unique_ptr<PartWriter> &part : m_parts) {
              if (!part->flush(error))
                  return false;
          }
          return true;
      })
{
    AgentID = defAgent();
    m_splits.append(SplitRecord());
    m_header.append(HeaderField());
    m_tick = m_clock.makeTimer(Clock::Repeat::Every, [this] { OnTimerTick(); });
    m_finalCheck = m_clock.makeTimer(Clock::Repeat::Once, [this] { FinalCheck(); });
    m_joinStep = m_clock.makeTimer(Clock::Repeat::Once, [this] { JoinStep(); });
    EnsureConnection(0);
    ResetLabels();
}

DownloadEngine::~DownloadEngine()
{
    m_tick->stop();
    m_finalCheck->stop();
    DropJoin();
    // Gone before the engine's own members, so that no event of theirs reaches it half-made.
    CloseConnections();
    qDeleteAll(m_conns);
}

// ---- settings and properties ---------------------------------------------------------

void DownloadEngine::setMaxSplit(int value)
{
    if (value < 1 || value > 6) {
        m_prompt->notify(kInvalidValue, QString(), UserPrompt::Icon::Error);
        return;
    }
    m_maxSplit = quint8(value);
}

void DownloadEngine::setSplitMinSize(qint32 kilobytes)
{
    if (kilobytes <= 9) {
        m_prompt->notify(kInvalidValue, QString(), UserPrompt::Icon::Error);
        return;
    }
    m_splitMinSize = kilobytes;
}

void DownloadEngine::setUrlAddress(const QString &url)
{
    m_session.Url = url;
    ForgetTarget();
    m_view->SetUrlLine(QStringLiteral("Url: ") + url);
}

void DownloadEngine::setLocalFilePath(const QString &path)
{
    m_session.LocalFile = path;
    m_view->SetLocalFileLine(QStringLiteral("Local File: ") + path);
}

qint64 DownloadEngine::GetDoneSize() const
{
    qint64 done = 0;
    for (const SplitRecord &split : m_splits)
        done += qMax<qint64>(split.CurPos - split.Offset - 1, 0);
    return done;
}

int DownloadEngine::State() const
{
    // Row 0's connection: the first one, or the split it has taken over since.
    return Connection(qMax(RowSplit(0), 0)).stateCode();
}

bool DownloadEngine::SplitConnected(int index) const
{
    return index >= 0 && index < m_conns.size() &&
           Connection(index).state() == QAbstractSocket::ConnectedState;
}

QString DownloadEngine::RemoteHostIP() const
{
    return Connection(qMax(RowSplit(0), 0)).peerAddress();
}

SplitTable DownloadEngine::RowSplits() const
{
    SplitTable rows;
    for (const int index : m_rowSplit) {
        if (index >= 0 && index < m_splits.size())
            rows.append(m_splits.at(index));
    }
    return rows;
}

bool DownloadEngine::IsActive() const
{
    if (m_finalCheck->isActive() || m_join)
        return true;
    for (int i = 0; i < m_session.SplitCount && i < m_conns.size(); ++i) {
        if (Connection(i).isRunning())
            return true;
    }
    return false;
}

QString DownloadEngine::defAgent()
{
    return QStringLiteral("Vortaq/0.8 (compatible; MSIE 6.0; Windows 98)");
}

QString DownloadEngine::getRequest(const QString &AbsUrl, const QString &CONTENT, qint64 startByte,
                                   qint64 EndByte) const
{
    return HttpRequest::getRequest(AbsUrl, CONTENT, startByte, EndByte, AgentID);
}

QString DownloadEngine::GetHTTP_Var(const QString &KeyName, int CmpMode) const
{
    return HttpReply::GetHTTP_Var(m_header, KeyName, CmpMode);
}

int DownloadEngine::GetHTTP_VarIndex(const QString &KeyName, int CmpMode) const
{
    return HttpReply::GetHTTP_VarIndex(m_header, KeyName, CmpMode);
}

bool DownloadEngine::InvalidResponse() const
{
    return HttpReply::InvalidResponse(m_header);
}

QString DownloadEngine::RemoveMultiChar(const QString &sStr, int vbCharB)
{
    return TextLines::RemoveMultiChar(sStr, vbCharB);
}

void DownloadEngine::ShowStatus(int index, const QString &text)
{
    if (index < 0) {
        m_status = text;
        m_view->ShowStatus(-1, text);
    } else if (const int row = RowOf(index); row >= 0 && index < m_session.SplitCount) {
        m_view->ShowStatus(row, text);
    }
}

// ---- operations ----------------------------------------------------------------------

void DownloadEngine::StartDownload()
{
    if (!ConfirmDrop())
        return;
    BeginSession();
}

int DownloadEngine::DownloadByURL(const QString &URlStr)
{
    if (!ConfirmDrop())
        return 0;
    setUrlAddress(URlStr);
    setLocalFilePath(QString());
    BeginSession();
    return 0;
}

void DownloadEngine::StopDownload()
{
    if (!ConfirmDrop())
        return;
    CloseAll();
    SaveSession(false);
    m_store.unlock();
    RedimBack();
    ResetSession();
    m_busy = false;
    m_resumed = false;
}

void DownloadEngine::PauseNow()
{
    if (!m_busy)
        return;
    SaveSession(false);
    CloseAll();
}

void DownloadEngine::ResumeNow()
{
    if (m_busy || IsActive() || isUnset(m_session.Url))
        return;
    // Ended, the session was free for others: it is ours again only if nobody took it.
    if (!m_store.locked() && !LockSession(GetConfFileName()))
        return;
    if (m_session.TotalSize > 0)
        m_resumed = true;
    // A fresh count for every split: after a time-out the user's resume is a new attempt,
    // not one more that is refused at once.
    for (SplitRecord &split : m_splits)
        split.Tries = 0;
    ForgetTarget();
    ConnectSplit(0);
    ContinueWithoutSplit0();
    StartTick();
}

void DownloadEngine::ResumeDownload(const QString &ConfFile)
{
    if (m_busy || IsActive()) {
        m_prompt->notify(QStringLiteral("Not ideal currently.. Try latter.."), QString(),
                         UserPrompt::Icon::Information);
        return;
    }
    RedimBack();
    ResetSession();
    if (!LockSession(ConfFile))
        return;
    const SessionStore::Loaded loaded = SessionStore::load(ConfFile, m_prompt);
    if (loaded.Error != 0) {
        // A record read only in part is not continued: the engine stays idle. The words say
        // what is wrong; the number alone would not.
        m_store.unlock();
        Q_EMIT EncounteredError(1, loaded.Error,
                                QStringLiteral("Error occured while loading config file: ") +
                                    ConfFile + QStringLiteral(": ") + loaded.Why);
        return;
    }
    const SessionInfo &info = loaded.Info;
    const SplitTable &splits = loaded.Splits;

    ++m_sessionGen;
    m_store.setCurrent(ConfFile);
    m_session = info;
    m_session.Host.clear();
    m_session.Path.clear();
    ForgetTarget();
    m_splits = splits;
    m_changeRestarts = 0;
    if (m_session.TotalSize <= 0) {
        // No size was ever known, so nothing on disk can be checked: start from byte 0.
        m_session.TotalSize = 0;
        m_session.SplitCount = 1;
        m_splits = SplitTable{SplitRecord()};
        m_splits[0].CurPos = 1;
        m_session.DoneSize = 0;
    }
    setUrlAddress(m_session.Url);
    setLocalFilePath(m_session.LocalFile);
    Halt(0);
    m_port0 = m_session.RemotePort;
    m_view->ShowDoneText(m_session.DoneSize, m_session.TotalSize);
    if (m_session.TotalSize > 0)
        ShowFileSize();

    m_resumed = m_session.TotalSize > 0;
    m_planned = m_resumed;
    m_sizeKnown = m_resumed;
    AddSplitSlots();
    for (int row = 0; row < MeterRows(); ++row) {
        const SplitRecord &split = m_splits.at(RowSplit(row));
        m_view->SetPlannedSize(row, megabytes(split.EndMarker - split.Offset));
    }
    RefreshSplitLines(true);
    m_store.forgetSaved();
    SaveQuietly(); // the markers as the disk has them, and the session listed
    if (const QString noRoom = NoRoomText(); !noRoom.isEmpty()) {
        ShowStatus(-1, noRoom);
        m_store.unlock();
        Q_EMIT EncounteredError(1, kNoRoom, noRoom);
        return;
    }
    ConnectSplit(0);
    ContinueWithoutSplit0();
}

QString DownloadEngine::GetConfFileName()
{
    return m_store.fileName(m_dataDir, m_session.Host, m_session.LocalFile);
}

bool DownloadEngine::LockSession(const QString &name)
{
    QString refusal;
    if (m_store.lock(name, &refusal))
        return true;
    ShowStatus(-1, refusal);
    Q_EMIT EncounteredError(1, kSessionInUse, refusal);
    return false;
}

void DownloadEngine::RedimBack()
{
    // The panel hears of its rows in their own order, 1 first.
    for (int i = 1; i < m_conns.size(); ++i)
        Halt(i);
    for (int row = 1; row < MeterRows(); ++row)
        m_view->RemoveMeterRow(row);
    for (int i = int(m_conns.size()) - 1; i >= 1; --i)
        m_conns.takeAt(i)->deleteLater(); // may be inside this connection's own signal
    m_parts.resize(1);
    m_rowSplit = {0};
    m_rowRate = {0.0};
    m_session.SplitCount = 1;
    m_view->SetPlannedSize(0, QStringLiteral("?? MB"));
    m_view->LayoutPanel();
    Q_EMIT SlideUP();
}

// ---- context-menu commands ---------------------------------------------------------------

void DownloadEngine::MenuPause()
{
    if (m_pauseCaption == QLatin1String("&Pause")) {
        PauseNow();
        m_pauseCaption = QStringLiteral("Resume");
    } else {
        ResumeNow();
        m_pauseCaption = QStringLiteral("&Pause");
    }
}

void DownloadEngine::MenuDisconnect()
{
    StopDownload();
}

void DownloadEngine::MenuClipboardConnect(const QString &clipboardText)
{
    DownloadByURL(clipboardText);
}

void DownloadEngine::MenuSaveConfiguration()
{
    const QString title = QStringLiteral("Vortaq..");
    if (isUnset(m_session.Url)) {
        m_prompt->notify(QStringLiteral("No Url specified.."), title,
                         UserPrompt::Icon::Information);
        return;
    }
    // A file that could not be written has been reported; it is never called saved.
    if (SaveSession(false))
        m_prompt->notify(QStringLiteral("Session Configuration saved.."), title,
                         UserPrompt::Icon::Information);
}

// ---- the session's lifecycle -------------------------------------------------------------

bool DownloadEngine::ConfirmDrop()
{
    if (!m_busy)
        return true;
    return m_prompt->askYesNo(QStringLiteral("Disconnect current session.."),
                              QStringLiteral("Drop Session..?"), UserPrompt::Icon::Warning);
}

void DownloadEngine::BeginSession()
{
    RedimBack();
    ShowStatus(-1, QStringLiteral("Starting session.."));
    if (isUnset(m_session.Url)) {
        m_prompt->notify(QStringLiteral("Incomplete data for download.."),
                         QStringLiteral("Aborting.."), UserPrompt::Icon::Warning);
        return;
    }
    if (const QString text = Url::UrlRefusal(m_session.Url.trimmed()); !text.isEmpty()) {
        ShowStatus(-1, text);
        m_prompt->notify(text, QStringLiteral("Aborting.."), UserPrompt::Icon::Warning);
        return;
    }
    // A start is always a new download from byte 0: positions left by an earlier,
    // unfinished run belong to that run and are continued by resuming, not by starting.
    CloseConnections();
    m_splits = SplitTable{SplitRecord()};
    m_header = HeaderTable{HeaderField()};
    m_session.TotalSize = 0;
    m_session.DoneSize = 0;
    m_session.TotalPackets = 0;
    m_session.ETag.clear();
    m_session.LastModified.clear();
    m_seconds = 0;
    m_resumed = false;
    m_sizeKnown = false;
    m_planned = false;
    m_changeRestarts = 0;
    m_finalCheck->stop();
    DropJoin();
    ++m_sessionGen;
    ForgetTarget();
    m_store.forgetSaved();

    if (isUnset(m_session.LocalFile))
        setLocalFilePath(TempFilePath(m_session.Url));
    m_store.setCurrent(QString());
    TakeUrlApart(); // the host may name the session file
    QString refusal;
    if (m_store.choose(m_dataDir, m_session.Host, m_session.LocalFile, &refusal).isEmpty()) {
        if (!refusal.isEmpty()) {
            ShowStatus(-1, refusal);
            Q_EMIT EncounteredError(1, kSessionInUse, refusal);
        }
        return;
    }
    m_splits[0].Tries = 0;
    if (m_splits[0].CurPos < 1)
        m_splits[0].CurPos = 1;
    ConnectSplit(0);
}

void DownloadEngine::ConnectSplit(int index)
{
    if (index < 0 || index >= m_splits.size())
        return;
    SplitRecord &split = m_splits[index];
    if (split.CurPos > split.EndMarker && split.EndMarker > 0)
        return;
    if (m_targetUrl.isEmpty() && !TakeUrlApart())
        return;
    if (m_target.Host.isEmpty())
        return;

    if (split.Tries < 255)
        ++split.Tries;
    if (!CanRetry(index)) {
        ShowStatus(index, QStringLiteral("Timeout occured...."));
        Q_EMIT Timeout(qint16(index + 1));
        EndSplit(index, SplitEnd::NoAttemptsLeft);
        return;
    }
    SplitConnection::Target target;
    target.Host = Url::HostName(m_target.Host);
    target.Port = m_target.Port == 0 ? 80 : m_target.Port;
    target.Tls = m_target.Secure();
    const ProxyRules::Parsed proxy = ProxyRules::ChooseFor(m_proxies, m_target.Scheme, target.Host);
    if (!proxy.Error.isEmpty()) {
        if (GiveUp(index, proxy.Error, 0))
            EndSplit(index, SplitEnd::GivenUp);
        return;
    }
    target.Proxy = proxy.Value;
    const QString via = target.Proxy.Type == ProxyRules::Kind::Direct
                            ? QString()
                            : QStringLiteral(" via proxy ") + target.Proxy.address();
    ShowStatus(index, QStringLiteral("Connect->") + m_target.Host + via + QStringLiteral(" (") +
                          QString::number(split.Tries) + QStringLiteral(" of ") +
                          QString::number(m_maxConTry) + u')');

    split.RunStartMs = m_clock.now();
    split.RunStartReceived = split.Received;
    EnsureConnection(index);
    if (index == 0)
        m_port0 = m_session.RemotePort == 0 ? 80 : m_session.RemotePort;
    Part(index).close(); // opened once connected
    SplitConnection &connection = Connection(index);
    connection.setTimeout(qint64(qMax(m_connectTimeout, 0)) * 1000);
    connection.setExtraAuthorities(m_authorities);
    connection.connectTo(target);
}

void DownloadEngine::OnConnected(int index)
{
    m_busy = true;
    m_view->ShowIdleIcon(false);
    ShowStatus(index, QStringLiteral("Connection established.."));
    if (const int row = RowOf(index); row >= 0)
        m_view->DrawSplitIndicator(row, true);

    const SplitRecord &split = m_splits.at(index);
    const bool bounded = index != 0 || (m_resumed && m_session.TotalSize != 0);
    const qint64 startByte = split.CurPos - 1;
    const qint64 endByte = bounded ? split.EndMarker - 1 : 0;
    // An HTTP proxy is asked for the whole URL.
    const QString requestTarget = Connection(index).sendsToProxy()
                                      ? QStringLiteral("http://") + m_target.Host + m_target.Path
                                      : m_target.Path;
    // The range only of the version already stored; another version comes whole and starts
    // the download over.
    const QString request =
        HttpRequest::WithIfRange(getRequest(m_target.Host, requestTarget, startByte, endByte),
                                 ReplyChecks::IfRangeValue(m_session.ETag, m_session.LastModified));
    const Attempt attempt = AttemptOf(index);
    Q_EMIT RequestSent(qint16(index + 1), request);
    if (!StillOurs(attempt))
        return;

    const QString path = PartFilePath(index);
    QString error;
    qint32 code = 0;
    if (!Part(index).open(path, &error, &code)) {
        if (GiveUp(index,
                   QStringLiteral("Cannot open local file ") + path + QStringLiteral(": ") + error,
                   code))
            EndSplit(index, SplitEnd::GivenUp);
        return;
    }
    Connection(index).send(HttpRequest::toWire(request));
    if (!m_tick->isActive())
        StartTick();
}

void DownloadEngine::OnDataArrival(int index)
{
    const qint64 bytesTotal = Connection(index).bytesAvailable();
    if (bytesTotal <= 0)
        return;
    const Attempt attempt = AttemptOf(index);
    Q_EMIT DataArrival(qint16(index + 1), bytesTotal);
    if (!StillOurs(attempt))
        return;
    ++m_session.TotalPackets;
    ShowStatus(-1, QStringLiteral("Transfering packet No: ") +
                       QString::number(m_session.TotalPackets) + QStringLiteral(" .."));

    const SplitConnection::Chunk chunk = Connection(index).read(bytesTotal);
    switch (chunk.Kind) {
    case SplitConnection::Arrival::HeaderPending:
        return;
    case SplitConnection::Arrival::NotAReply:
    case SplitConnection::Arrival::HeaderTooLarge:
        if (GiveUp(index,
                   chunk.Kind == SplitConnection::Arrival::HeaderTooLarge
                       ? QStringLiteral("Reply header too large (over 64 KB)")
                       : QStringLiteral("Invalid reply: not an HTTP reply header"),
                   0))
            EndSplit(index, SplitEnd::GivenUp);
        return;
    case SplitConnection::Arrival::Header:
        switch (HandleReplyHeader(index, chunk.header())) {
        case ReplyOutcome::Stale:
        case ReplyOutcome::Redirected:
            return;
        case ReplyOutcome::Refused:
            EndSplit(index, SplitEnd::GivenUp);
            return;
        case ReplyOutcome::Store:
            break;
        }
        break;
    case SplitConnection::Arrival::Body:
        break;
    }
    StoreBody(index, chunk.body());
}

DownloadEngine::ReplyOutcome DownloadEngine::HandleReplyHeader(int index, QByteArrayView header)
{
    const QString text = HttpReply::fromWire(header);
    const Attempt attempt = AttemptOf(index);
    Q_EMIT ReplyCame(qint16(index + 1), text);
    if (!StillOurs(attempt))
        return ReplyOutcome::Stale;

    const HttpReply::ReplyHeader reply = HttpReply::ReadReplyHeader(text);
    m_header = reply.Table;
    m_splits[index].StatusCode = reply.StatusCode;
    m_splits[index].StatusText = reply.StatusText;
    ShowStatus(index, reply.StatusText);

    if (HttpReply::IsRedirect(reply))
        return FollowRedirect(index, reply);
    if (m_planned && (ReplyChecks::StatesOtherFile(reply, m_session.TotalSize) ||
                      ReplyChecks::ChangedVersion(reply, m_session.ETag, m_session.LastModified))) {
        FileChangedOnServer(index, ReplyChecks::StatedTotal(reply));
        return ReplyOutcome::Stale;
    }
    if (m_session.ETag.isEmpty() && m_session.LastModified.isEmpty()) {
        // The version the parts are about to hold, so that a later reply or a resume can tell
        // another version at the same size.
        const ReplyChecks::Validators version = ReplyChecks::ValidatorsOf(reply);
        m_session.ETag = version.ETag;
        m_session.LastModified = version.LastModified;
    }
    if (index == 0) {
        // Planned once per session: a retry of split 0, or a resumed session, keeps the plan,
        // its size and its positions, whatever that reply says or leaves out.
        if (!m_planned) {
            const ReplyChecks::FileSize size = ReplyChecks::FileSizeOf(reply);
            m_session.TotalSize = size.Total;
            m_sizeKnown = m_sizeKnown || size.Known;
        }
        m_session.Resume = quint8(1 + GetHTTP_VarIndex(QStringLiteral("Accept-Ranges"), 1));
        ShowFileSize();
        if (!SizeKnown() || reply.StatusCode > 299) {
            Q_EMIT EncounteredError(1, reply.StatusCode, ReplyText(index, reply));
            if (!StillOurs(attempt))
                return ReplyOutcome::Stale;
        }
        if ((!m_resumed || m_session.TotalSize == 0) && !m_planned) {
            PlanSplits(m_session.TotalSize, ReplyChecks::IsSuccess(reply) && !reply.Range.Present);
            SaveQuietly(); // the plan is on disk before any byte of it
            if (const QString noRoom = NoRoomText(); !noRoom.isEmpty())
                return Refuse(index, noRoom, kNoRoom);
        }
        ConnectOtherSplits();
        if (!StillOurs(attempt))
            return ReplyOutcome::Stale;
    } else if (!ReplyChecks::IsSuccess(reply)) {
        Q_EMIT EncounteredError(qint16(index + 1), reply.StatusCode, ReplyText(index, reply));
        if (!StillOurs(attempt))
            return ReplyOutcome::Stale;
    }

    const ReplyChecks::Acceptance acceptance =
        ReplyChecks::Accept(reply, m_splits.at(index).CurPos);
    if (acceptance.Result == ReplyChecks::Verdict::ErrorStatus)
        return ReplyOutcome::Refused; // reported above
    if (acceptance.Result != ReplyChecks::Verdict::Store)
        return Refuse(index, acceptance.Text, reply.StatusCode);
    // The part holds exactly what the split has stored: a longer tail is left over from
    // something else and would be taken for this file's bytes by a later resume.
    const SplitRecord &split = m_splits.at(index);
    QString error;
    if (!Part(index).accept(acceptance.Body, qMax<qint64>(split.CurPos - split.Offset - 1, 0),
                            &error))
        return Refuse(index, error, 0);
    return ReplyOutcome::Store;
}

QString DownloadEngine::ReplyText(int index, const HttpReply::ReplyHeader &reply) const
{
    // An HTTP proxy answers in the server's place: its refusals look like the server's.
    if (!ReplyChecks::IsSuccess(reply) && Connection(index).sendsToProxy())
        return reply.StatusText + QStringLiteral(" (through proxy ") +
               Connection(index).proxyAddress() + u')';
    return reply.StatusText;
}

void DownloadEngine::StoreBody(int index, QByteArrayView data)
{
    PartWriter &part = Part(index);
    SplitRecord &split = m_splits[index];
    const PartWriter::Stored stored = part.write(
        data, {split.Offset, split.CurPos, m_planned && split.EndMarker > 0 ? split.EndMarker : 0});
    if (stored.Kept > 0) {
        const qint64 written = qMax<qint64>(stored.Written, 0);
        split.CurPos += written;
        split.Received += written;
        split.SecondBytes += written;
        m_session.DoneSize += written;
        if (m_session.TotalSize > 0 && m_session.DoneSize > m_session.TotalSize)
            m_session.DoneSize = m_session.TotalSize;
        if (written > 0)
            split.Tries = 0; // progress: the next failure starts a fresh count
        SwapActivityFrames();
        if (stored.failed()) {
            // Positions stay where the stored data ends; a retry would only fail again.
            if (GiveUp(index,
                       QStringLiteral("Cannot write local file ") + PartFilePath(index) +
                           QStringLiteral(": ") + part.errorString(),
                       part.error()))
                EndSplit(index, SplitEnd::GivenUp);
            return;
        }
    }
    if (SplitComplete(index) || part.replyDone())
        EndSplit(index, SplitEnd::ReplyDone);
}

void DownloadEngine::OnClosed(int index)
{
    // Whatever is still buffered arrived before the close.
    const Attempt attempt = AttemptOf(index);
    if (Connection(index).bytesAvailable() > 0)
        OnDataArrival(index);
    if (!StillOurs(attempt))
        return;
    EndSplit(index,
             Part(index).endsAtClose() ? SplitEnd::BodyEndedAtClose : SplitEnd::ConnectionLost);
}

void DownloadEngine::OnError(int index, const QString &description)
{
    ShowStatus(-1, description + u'[' + QString::number(index) + u']');
    EndSplit(index, SplitEnd::ConnectionLost);
}

void DownloadEngine::OnTlsFailed(int index, const QString &reason)
{
    // A certificate that was refused is refused again: no retry.
    if (GiveUp(index, QStringLiteral("Secure connection failed: ") + reason, 0))
        EndSplit(index, SplitEnd::GivenUp);
}

void DownloadEngine::OnTimedOut(int index, bool connecting)
{
    const QString seconds = QString::number(m_connectTimeout);
    ShowStatus(-1, (connecting ? QStringLiteral("Timed out: not connected after ") + seconds +
                                     QStringLiteral(" s")
                               : QStringLiteral("Timed out: nothing received for ") + seconds +
                                     QStringLiteral(" s")) +
                       u'[' + QString::number(index) + u']');
    EndSplit(index, SplitEnd::ConnectionLost);
}

void DownloadEngine::EndSplit(int index, SplitEnd reason)
{
    if (index < 0 || index >= m_splits.size() || index >= m_conns.size())
        return;
    // The connection's story ends here, whatever it was.
    Halt(index);
    if (const int row = RowOf(index); row >= 0)
        m_view->DrawSplitIndicator(row, false);
    SaveQuietly();

    // Decide what the end means: complete, retry, or give up.
    bool retry = false;
    if (reason != SplitEnd::GivenUp) {
        SplitRecord &split = m_splits[index];
        if (index == 0 && !SizeKnown() && reason == SplitEnd::BodyEndedAtClose) {
            // A reply without a length ends when the server closes: what came is the file.
            m_session.TotalSize = split.CurPos - 1;
            split.EndMarker = m_session.TotalSize;
            m_session.DoneSize = m_session.TotalSize;
            m_sizeKnown = true;
            ShowFileSize();
        }
        if (index == 0 && !SizeKnown()) {
            retry = true;
        } else if (SplitComplete(index)) {
            ShowStatus(index, QStringLiteral("Download Complete."));
            const quint64 session = m_sessionGen;
            if (const int row = RowOf(index); row >= 0)
                m_rowRate[row] = RunRate(index, row);
            Q_EMIT DownloadComplete(qint16(index + 1));
            // A free connection while another still has far to go: it takes a share. Not when
            // the host's handler has stopped, paused or replaced the download meanwhile.
            if (session == m_sessionGen && m_busy && TakeOverRow(RowOf(index)))
                return;
        } else {
            retry = true;
        }
    }
    if (retry && !m_session.Url.endsWith(u'/') && CanRetry(index)) {
        RetryLater(index);
        return;
    }
    FinalCheck();
}

void DownloadEngine::RetryLater(int index)
{
    const SplitRecord &split = m_splits.at(index);
    // The next call refuses the attempt and reports the time-out: no point waiting for that.
    if (split.Tries + 1 >= m_maxConTry) {
        Connection(index).retryLater(0);
        return;
    }
    const qint64 ms = retryWaitMs(split.Tries);
    ShowStatus(index, QStringLiteral("Retrying in ") + QString::number(ms / 1000) +
                          QStringLiteral(" s.."));
    Connection(index).retryLater(ms);
}

void DownloadEngine::FinalCheck()
{
    // Has the whole download stopped?
    if (IsActive()) {
        m_busy = true;
        ShowStopped();
        return;
    }
    m_tick->stop();
    m_busy = false;
    // The whole-file line still shows the last tick's figure: bring it to what is stored
    // before the end is reported, or a complete file reads "98.3% Complete".
    m_view->ShowDoneText(m_session.DoneSize, m_session.TotalSize);
    // A file with holes (a short part, a failed copy) is not complete: it stays resumable, and
    // the marker check on resume finds what is missing.
    const bool allDone = AllSplitsDone();
    // Cut first, so that the stamp of the assembly is the last change to the file.
    const bool fits = allDone && FitLocalFile();
    if (fits && m_session.SplitCount > 1) {
        // A large file takes a while to join: it goes a slice at a time from the event loop,
        // and the end follows the last slice. The session stays ours meanwhile, so that nobody
        // resumes it half-joined.
        DropJoin();
        m_join = NewJoin();
        m_joinStep->start(0);
        return;
    }
    EndFinal(allDone, fits);
}

void DownloadEngine::EndFinal(bool allDone, bool complete)
{
    // Ended, the session is free for whoever resumes it, a host's handler of the events below
    // included.
    m_store.unlock();
    if (complete) {
        if (m_cleanPartFiles) {
            // The join was whole: the parts hold nothing the local file lacks.
            for (const QString &failure :
                 PartFiles::Remove(m_session.LocalFile, 1, m_session.SplitCount)) {
                ShowStatus(-1, failure);
                Q_EMIT EncounteredError(-1, 0, failure);
            }
        }
        SaveSession(false);
        // The hosts drop the entry on this event, as they always did, and refresh what they
        // show of the list when they did.
        m_store.forgetListed();
        Q_EMIT DownloadComplete(-1);
        m_splits[0].EndMarker = 0;
        RedimBack();
        ResetSession();
    } else {
        if (allDone) {
            // The parts disagree with the markers: the disk decides, so that resuming fetches
            // what is missing.
            SessionFile::CheckMarkers(m_session.LocalFile, m_splits);
            SessionFile::ComputeProgress(m_session, m_splits);
        }
        SaveSession(true);
        Q_EMIT DownloadInComplete();
    }
    ShowStopped();
}

void DownloadEngine::ShowStopped()
{
    ShowStatus(-1, QStringLiteral("Completely stopped.."));
    m_view->ShowActivityFrames(false, false);
    m_view->ShowIdleIcon(true);
}

void DownloadEngine::ContinueWithoutSplit0()
{
    if (!m_planned || !SplitComplete(0))
        return;
    if (m_targetUrl.isEmpty() && !TakeUrlApart())
        return;
    ConnectOtherSplits();
    if (IsActive())
        return;
    // Every range is on disk already: only the end is left. It runs from the event loop, as
    // the host may have called in from one of the engine's own events.
    m_finalCheck->start(0);
}

void DownloadEngine::FileChangedOnServer(int index, qint64 newTotal)
{
    const quint64 session = m_sessionGen;
    CloseConnections();
    if (m_changeRestarts >= 1) {
        // Twice in one session: the file keeps changing, so trying again cannot help.
        const QString text = QStringLiteral("File changed on the server again (now ") +
                             QString::number(newTotal) +
                             QStringLiteral(" bytes): download stopped..");
        ShowStatus(-1, text);
        Q_EMIT EncounteredError(qint16(index + 1), 0, text);
        if (session != m_sessionGen)
            return; // the host has stopped or replaced the download meanwhile
        FinalCheck();
        return;
    }
    ++m_changeRestarts;
    // Start over from byte 0: the bytes of the old version must never be joined with those of
    // the new one, so every part goes.
    const int oldCount = m_session.SplitCount;
    RedimBack();
    const QStringList failures = PartFiles::Empty(m_session.LocalFile, 0, oldCount);
    m_splits = SplitTable{SplitRecord()};
    m_splits[0].CurPos = 1;
    m_header = HeaderTable{HeaderField()};
    m_session.TotalSize = 0;
    m_session.DoneSize = 0;
    m_session.ETag.clear();
    m_session.LastModified.clear();
    m_sizeKnown = false;
    m_planned = false;
    m_resumed = false;
    ForgetTarget();
    ShowStatus(-1, QStringLiteral("File changed on the server: starting over from byte 0.."));
    if (!failures.isEmpty()) {
        const QString text = QStringLiteral("Cannot cut part file ") + failures.join(u' ');
        ShowStatus(-1, text);
        Q_EMIT EncounteredError(-1, 0, text);
        if (session == m_sessionGen)
            FinalCheck();
        return;
    }
    Connection(0).retryLater(0);
}

bool DownloadEngine::CanRetry(int index) const
{
    return m_splits.at(index).Tries < m_maxConTry;
}

bool DownloadEngine::AllSplitsDone() const
{
    if (!SizeKnown())
        return false;
    for (int i = 0; i < m_session.SplitCount && i < m_splits.size(); ++i) {
        if (m_splits.at(i).CurPos <= m_splits.at(i).EndMarker)
            return false;
    }
    return true;
}

void DownloadEngine::ResetSession()
{
    CloseConnections();
    m_store.forget();
    ++m_sessionGen;
    m_finalCheck->stop();
    DropJoin();
    m_changeRestarts = 0;
    ForgetTarget();
    m_session.TotalSize = 0;
    m_session.DoneSize = 0;
    m_seconds = 0;
    m_session.TotalPackets = 0;
    m_session.ETag.clear();
    m_session.LastModified.clear();
    m_session.SplitCount = 1;
    m_busy = false;
    m_resumed = false;
    m_sizeKnown = false;
    m_planned = false;
    m_splits = SplitTable{SplitRecord()};
    m_header = HeaderTable{HeaderField()};
    ResetLabels();
    m_view->LayoutPanel();
}

void DownloadEngine::ResetLabels()
{
    m_view->SetUrlLine(QStringLiteral("URL: ??"));
    m_view->SetFileSizeLine(QStringLiteral("File Size: ??"));
    m_view->SetLocalFileLine(QStringLiteral("Local File: ??"));
    for (int row = 0; row < MeterRows(); ++row)
        m_view->ShowStatus(row, QStringLiteral("Not Connected.."));
    ShowStatus(-1, QStringLiteral("Completely stopped.."));
}

void DownloadEngine::CloseAll()
{
    CloseConnections();
    // With no connection left there is nothing to tick for: a stopped download does not go
    // on counting seconds and redrawing its meters.
    m_tick->stop();
    m_finalCheck->stop();
    DropJoin();
    m_busy = false;
}

void DownloadEngine::OnTimerTick()
{
    if (m_busy)
        SwapActivityFrames();
    ++m_seconds;
    if (m_seconds % kSaveEveryTicks == 0)
        SaveQuietly();
    // A connection that found nothing to take when it fell free (the others' rates were not
    // known yet, or they were about to end) looks again: one may have slowed down since.
    for (int row = 0; m_busy && row < MeterRows(); ++row) {
        const int i = RowSplit(row);
        if (i >= 0 && i < m_splits.size() && SplitComplete(i) && !Connection(i).isRunning())
            TakeOverRow(row);
    }
    RefreshSplitLines(false);
    for (SplitRecord &split : m_splits)
        split.SecondBytes = 0;
    m_view->ShowDoneText(m_session.DoneSize, m_session.TotalSize);
}

void DownloadEngine::RefreshSplitLines(bool full)
{
    for (int row = 0; row < MeterRows(); ++row) {
        const int i = RowSplit(row);
        if (i < 0 || i >= m_splits.size())
            continue;
        const EngineView::SplitMeter meter =
            m_view->UpdateSplitMeter(row, full, m_splits.at(i), SplitConnected(i));
        if (i < m_splits.size()) { // the view may have called back into the engine
            m_splits[i].Percent = meter.Percent;
            m_splits[i].Rate = meter.Rate;
        }
    }
}

// ---- split planning, part files, assembly and the session file --------------------------

void DownloadEngine::PlanSplits(qint64 total, bool wholeFileReply)
{
    // A server that answered the range with the whole file ignores ranges: more connections
    // would only fetch the file again from its start.
    const int most = wholeFileReply ? 1 : m_maxSplit;
    const QList<SplitPlan::PlannedRange> plan = SplitPlan::PlanRanges(total, most, m_splitMinSize);
    m_session.SplitCount = qint16(plan.size());
    AddSplitSlots();
    for (int i = 0; i < plan.size(); ++i) {
        SplitRecord &split = m_splits[i];
        split.Offset = plan.at(i).Offset;
        split.CurPos = plan.at(i).CurPos;
        split.EndMarker = plan.at(i).EndMarker;
        if (const int row = RowOf(i); row >= 0)
            m_view->SetPlannedSize(row, megabytes(plan.at(i).size()));
    }
    m_planned = total > 0;
    // The parts of a fresh plan hold nothing yet. Whatever an older download left in files of
    // the same names must go now, or a resume would take it for this file's bytes.
    // A part that cannot be emptied here is refused when its reply comes (HandleReplyHeader).
    PartFiles::Empty(m_session.LocalFile, 1, int(plan.size()));
}

void DownloadEngine::AddSplitSlots()
{
    for (int i = 1; i < m_session.SplitCount; ++i)
        EnsureConnection(i);
    while (m_splits.size() < m_session.SplitCount)
        m_splits.append(SplitRecord());
    while (m_splits.size() > m_session.SplitCount)
        m_splits.removeLast();
    // One row per connection: a session with more splits than connections (re-split before)
    // puts the unfinished ones on the rows first; the others wait for a free connection.
    const int rows = qMin<int>(m_session.SplitCount, qMax<int>(m_maxSplit, 1));
    m_rowSplit = {0};
    for (const bool unfinished : {true, false}) {
        for (int i = 1; i < m_session.SplitCount && m_rowSplit.size() < rows; ++i) {
            const SplitRecord &split = m_splits.at(i);
            if ((split.CurPos <= split.EndMarker) == unfinished && !m_rowSplit.contains(i))
                m_rowSplit.append(i);
        }
    }
    m_rowRate = QList<double>(m_rowSplit.size(), 0.0);
    for (int row = 1; row < MeterRows(); ++row)
        m_view->AddMeterRow(row);
    m_view->LayoutPanel();
    Q_EMIT SlideDown();
}

void DownloadEngine::ConnectOtherSplits()
{
    for (int i = 1; i < m_session.SplitCount; ++i) {
        // Split 0 answers again after each of its reconnects: a split still at work keeps its
        // connection and what it has in flight.
        if (i < m_conns.size() && Connection(i).isRunning())
            continue;
        if (RowOf(i) < 0) {
            if (SplitComplete(i))
                continue;
            // A row whose split is complete and whose connection is idle takes this one.
            int free = -1;
            for (int row = 0; row < MeterRows() && free < 0; ++row) {
                const int j = RowSplit(row);
                if (SplitComplete(j) && !Connection(j).isRunning())
                    free = row;
            }
            if (free < 0)
                continue;
            PutOnRow(free, i);
        }
        ConnectSplit(i);
    }
}

bool DownloadEngine::TakeOverRow(int row)
{
    if (row < 0 || row >= MeterRows() || !m_planned || m_session.TotalSize <= 0)
        return false;
    // Splits of a session that has more of them than connections wait for a free one, with
    // re-splitting on or off.
    for (int i = 0; i < m_session.SplitCount; ++i) {
        if (RowOf(i) < 0 && !SplitComplete(i)) {
            PutOnRow(row, i);
            m_splits[i].Tries = 0;
            ConnectSplit(i);
            return true;
        }
    }
    if (!m_resplit)
        return false;
    QList<SplitPlan::RunningRange> running;
    for (int other = 0; other < MeterRows(); ++other) {
        const int i = RowSplit(other);
        if (other == row || SplitComplete(i) || !Connection(i).isRunning())
            continue;
        SplitPlan::RunningRange r;
        r.Split = i;
        r.CurPos = m_splits.at(i).CurPos;
        r.EndMarker = m_splits.at(i).EndMarker;
        r.BytesPerSecond = RunRate(i, other);
        if (r.BytesPerSecond >= 0)
            running.append(r);
    }
    const SplitPlan::RangeCut cut =
        SplitPlan::ChooseCut(running, m_splits.size(), m_splitMinSize, kResplitMinSeconds);
    // The running split's end is lowered here, before the new request goes out: what it
    // still receives past the cut is never stored (StoreBody keeps a reply inside its range).
    const int added = SplitPlan::ApplyCut(m_splits, cut);
    if (added < 0)
        return false;
    m_session.SplitCount = qint16(m_splits.size());
    // The cut split's row shows its shorter range from now on.
    if (const int cutRow = RowOf(cut.Split); cutRow >= 0)
        PutOnRow(cutRow, cut.Split);
    EnsureConnection(added);
    PutOnRow(row, added);
    ConnectSplit(added);
    return true;
}

void DownloadEngine::PutOnRow(int row, int index)
{
    m_rowSplit[row] = index;
    const SplitRecord &split = m_splits.at(index);
    m_view->SetPlannedSize(row, megabytes(split.EndMarker - split.Offset));
}

double DownloadEngine::RunRate(int index, int row) const
{
    const SplitRecord &split = m_splits.at(index);
    if (split.RunStartMs < 0)
        return -1.0;
    const qint64 bytes = split.Received - split.RunStartReceived;
    const qint64 ms = m_clock.now() - split.RunStartMs;
    if (bytes <= 0) {
        if (row >= 0 && row < m_rowRate.size() && m_rowRate.at(row) > 0)
            return m_rowRate.at(row);
        // Nothing for a whole second is a stall; before that, nothing is known yet.
        return ms >= 1000 ? 0.0 : -1.0;
    }
    return double(bytes) * 1000.0 / double(qMax<qint64>(ms, 1));
}

QString DownloadEngine::TempFilePath(const QString &url)
{
    const QString folder = DataFolders::downloadFolder(m_dataDir);
    FileHelpers::MakeDirTree(folder);
    // Nobody named this file, so nothing there may be overwritten: another download's file,
    // finished or waiting for its resume, keeps its name, and this one takes a free one.
    return PartFiles::FreeLocalFile(SplitPlan::TempFileName(folder, url));
}

bool DownloadEngine::AppendFinal()
{
    // A join of its own: one the end of the download has under way goes on as it was.
    const std::unique_ptr<PartFiles::Joiner> join = NewJoin();
    PartFiles::Joiner::State state;
    while ((state = join->Step(m_joinSlice)) == PartFiles::Joiner::State::Going) {
    }
    return FinishJoin(state == PartFiles::Joiner::State::Whole);
}

std::unique_ptr<PartFiles::Joiner> DownloadEngine::NewJoin()
{
    ShowStatus(-1, kAssembling);
    return std::make_unique<PartFiles::Joiner>(m_session.LocalFile, m_splits, m_session.SplitCount,
                                               *m_prompt);
}

void DownloadEngine::JoinStep()
{
    if (!m_join)
        return;
    const PartFiles::Joiner::State state = m_join->Step(m_joinSlice);
    if (state == PartFiles::Joiner::State::Going) {
        m_joinStep->start(0);
        return;
    }
    m_join.reset();
    EndFinal(true, FinishJoin(state == PartFiles::Joiner::State::Whole));
}

bool DownloadEngine::FinishJoin(bool whole)
{
    if (!whole)
        return false;
    const int lastModified = GetHTTP_VarIndex(QStringLiteral("Last-Modified"), 1);
    if (lastModified >= 0)
        HttpDate::SetFileTimeFromHttpDate(m_session.LocalFile, m_header.at(lastModified).Value);
    m_prompt->notify(QStringLiteral("Download completed.. Check it ??"), QString(),
                     UserPrompt::Icon::Information);
    ShowStatus(-1, kAssembling + QStringLiteral(": Done"));
    return true;
}

void DownloadEngine::DropJoin()
{
    m_joinStep->stop();
    m_join.reset();
}

SessionStore::Record DownloadEngine::SessionRecord() const
{
    SessionStore::Record record{m_session, m_splits, m_connectTimeout};
    record.Info.RemotePort = m_port0;
    return record;
}

bool DownloadEngine::SaveSession(bool bContext)
{
    const QString name = GetConfFileName();
    if (const QString failure = m_store.save(m_dataDir, name, SessionRecord());
        !failure.isEmpty()) {
        ShowStatus(-1, failure);
        Q_EMIT EncounteredError(-1, kSaveFailed, failure);
        return false;
    }
    Q_EMIT PartialInfoSaved(name, bContext);
    return true;
}

void DownloadEngine::SaveQuietly()
{
    // Only a plan gives positions worth keeping; nothing is said either way, as the saves
    // hosts hear of are the ones they always heard of. A resume trusts the part files over
    // the markers anyway.
    if (m_planned)
        m_store.saveIfChanged(m_dataDir, m_globalListPath, GetConfFileName(), SessionRecord());
}

QString DownloadEngine::NoRoomText() const
{
    if (m_session.TotalSize <= 0)
        return QString();
    const QString folder = QFileInfo(m_session.LocalFile).absolutePath();
    const QStorageInfo storage(folder);
    const qint64 free = storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
    if (free < 0)
        return QString(); // unknown: the writes tell
    // What is still to come lands in the parts; the join then copies the parts of splits 1..
    // into the local file, beside them.
    const SplitRecord &first = m_splits.at(0);
    const qint64 toFetch = qMax<qint64>(m_session.TotalSize - GetDoneSize(), 0);
    const qint64 join =
        m_session.SplitCount > 1
            ? qMax<qint64>(m_session.TotalSize - (first.EndMarker - first.Offset), 0)
            : 0;
    if (toFetch <= free && join <= free - toFetch)
        return QString();
    const qint64 needed = toFetch > std::numeric_limits<qint64>::max() - join
                              ? std::numeric_limits<qint64>::max()
                              : toFetch + join;
    return QStringLiteral("Not enough free space for ") + m_session.LocalFile +
           QStringLiteral(": it needs ") + QString::number(needed) +
           QStringLiteral(" more bytes, the file system of ") + folder + QStringLiteral(" has ") +
           QString::number(free) + QStringLiteral(" free");
}

bool DownloadEngine::FitLocalFile()
{
    // One that keeps foreign bytes at its end is not reported complete.
    QString error;
    qint32 code = 0;
    if (PartFiles::FitLocalFile(m_session.LocalFile, m_session.TotalSize, &error, &code))
        return true;
    ShowStatus(-1, error);
    Q_EMIT EncounteredError(-1, code, error);
    return false;
}

bool DownloadEngine::TakeUrlApart()
{
    const QString url = m_session.Url.trimmed();
    if (const QString text = Url::UrlRefusal(url); !text.isEmpty()) {
        ShowStatus(-1, text);
        return false;
    }
    const Url::Parts parts = Url::ParseUrl(url);
    m_session.Host = parts.Host;
    m_session.Path = parts.Path;
    m_session.RemotePort = parts.Port;
    if (parts.HasUserInfo) {
        // Kept for Basic authentication over a secure connection; the password stays in memory.
        m_session.User = parts.User;
        m_session.Password = parts.Password;
    }
    m_targetUrl = url;
    m_target = parts;
    m_visited = QStringList{Url::AbsoluteUrl(url)};
    return true;
}

void DownloadEngine::ForgetTarget()
{
    m_targetUrl.clear();
    m_target = Url::Parts();
    m_visited.clear();
}

DownloadEngine::ReplyOutcome DownloadEngine::FollowRedirect(int index,
                                                            const HttpReply::ReplyHeader &reply)
{
    const Url::Hop hop = Url::FollowLocation(
        m_targetUrl, HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Location"), 1), m_visited);
    if (!hop.Refusal.isEmpty())
        return Refuse(index, hop.Refusal, reply.StatusCode);
    const QString &next = hop.Next;
    m_visited << next;
    m_targetUrl = next;
    m_target = Url::ParseUrl(next);
    ShowStatus(index, QStringLiteral("Redirected to ") + next);
    // A redirect is progress, not a failed attempt: the next connect starts a fresh count.
    m_splits[index].Tries = 0;
    Halt(index);
    Connection(index).retryLater(0);
    return ReplyOutcome::Redirected;
}

// ---- helpers -------------------------------------------------------------------------

DownloadEngine::ReplyOutcome DownloadEngine::Refuse(int index, const QString &text, qint32 errNum)
{
    return GiveUp(index, text, errNum) ? ReplyOutcome::Refused : ReplyOutcome::Stale;
}

bool DownloadEngine::GiveUp(int index, const QString &text, qint32 errNum)
{
    ShowStatus(-1, text + u'[' + QString::number(index) + u']');
    const Attempt attempt = AttemptOf(index);
    Q_EMIT EncounteredError(qint16(index + 1), errNum, text);
    return StillOurs(attempt);
}

DownloadEngine::Attempt DownloadEngine::AttemptOf(int index) const
{
    return {index, Connection(index).generation()};
}

bool DownloadEngine::StillOurs(const Attempt &attempt) const
{
    return attempt.Index < m_conns.size() &&
           Connection(attempt.Index).generation() == attempt.Generation;
}

void DownloadEngine::EnsureConnection(int index)
{
    while (m_conns.size() <= index) {
        auto *connection = new SplitConnection(m_clock, this);
        m_conns.append(connection);
        m_parts.push_back(std::make_unique<PartWriter>(m_makePartFile));
        // Each event reaches the split the connection belongs to, while it belongs to one.
        const auto route = [this, connection](void (DownloadEngine::*handler)(int)) {
            return [this, connection, handler] {
                if (const int i = IndexOf(connection); i >= 0)
                    (this->*handler)(i);
            };
        };
        connect(connection, &SplitConnection::connected, this, route(&DownloadEngine::OnConnected));
        connect(connection, &SplitConnection::dataArrived, this,
                route(&DownloadEngine::OnDataArrival));
        connect(connection, &SplitConnection::closedByPeer, this, route(&DownloadEngine::OnClosed));
        connect(connection, &SplitConnection::retryDue, this, route(&DownloadEngine::ConnectSplit));
        connect(connection, &SplitConnection::failed, this,
                [this, connection](const QString &description) {
                    if (const int i = IndexOf(connection); i >= 0)
                        OnError(i, description);
                });
        connect(connection, &SplitConnection::tlsFailed, this,
                [this, connection](const QString &reason) {
                    if (const int i = IndexOf(connection); i >= 0)
                        OnTlsFailed(i, reason);
                });
        connect(connection, &SplitConnection::timedOut, this, [this, connection](bool connecting) {
            if (const int i = IndexOf(connection); i >= 0)
                OnTimedOut(i, connecting);
        });
    }
}

void DownloadEngine::CloseConnections()
{
    for (int i = 0; i < m_conns.size(); ++i)
        Halt(i);
}

int DownloadEngine::IndexOf(const SplitConnection *connection) const
{
    return int(m_conns.indexOf(connection));
}

bool DownloadEngine::SplitComplete(int index) const
{
    const SplitRecord &split = m_splits.at(index);
    return split.CurPos > split.EndMarker && (split.EndMarker > 0 || SizeKnown());
}

QString DownloadEngine::PartFilePath(int index) const
{
    return PartFiles::PartFileName(m_session.LocalFile, index);
}

void DownloadEngine::ShowFileSize()
{
    m_view->SetFileSizeLine(QStringLiteral("File Size: ") + QString::number(m_session.TotalSize) +
                            QStringLiteral(" Bytes"));
}

void DownloadEngine::StartTick()
{
    m_tick->start(kTickMs);
}

void DownloadEngine::SwapActivityFrames()
{
    m_frame2Visible = !m_frame2Visible;
    m_view->ShowActivityFrames(!m_frame2Visible, m_frame2Visible);
}

void DownloadEngine::Halt(int index)
{
    Connection(index).close();
    Part(index).close();
}
