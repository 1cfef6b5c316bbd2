#include "engine/DownloadEngine.h"

#include "engine/Clock.h"
#include "engine/FileNaming.h"
#include "engine/HttpRequest.h"
#include "engine/ReplyChecks.h"
#include "engine/SplitConnection.h"
#include "platform/FileHelpers.h"
#include "platform/TextNumber.h"

#include <QDateTime>

// The session of one download: when things happen from its start on, and what each reply means
// for it. How its connections and the download end is in DownloadEnding.cpp; the rooms that know
// how are mapped in ARCHITECTURE.md.

namespace {

const QString kInvalidValue = QStringLiteral("Invalid value..?");

constexpr qint64 kTickMs = 1000;

// Error number of a session file that could not be written (a file access error).
constexpr qint32 kSaveFailed = 75;

// While data flows the session file is written this often (in ticks), when something changed.
constexpr qint64 kSaveEveryTicks = 5;

constexpr qint32 kNoRoom = DownloadEngine::NoRoomError;
constexpr qint32 kSessionInUse = DownloadEngine::SessionInUseError;

bool isUnset(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("??");
}

} // namespace

DownloadEngine::DownloadEngine(EngineView *view, UserPrompt *prompt, QObject *parent, Clock *clock,
                               PartWriter::FileMaker makePartFile)
    : QObject(parent), m_prompt(prompt ? prompt : &m_silentPrompt),
      m_clock(clock ? *clock : Clock::system()),
      m_store([this](QString *error) { return m_links.flushParts(error); }),
      m_finish(
          m_clock, *m_prompt, [this](const QString &text) { ShowStatus(-1, text); },
          [this](const FileFinish::Result &result) { EndFinal(result); }),
      m_report(view ? *view : m_nullView, m_board), m_links(m_clock, std::move(makePartFile))
{
    m_header.append(HeaderField());
    m_tick = m_clock.makeTimer(Clock::Repeat::Every, [this] { OnTimerTick(); });
    m_finalCheck = m_clock.makeTimer(Clock::Repeat::Once, [this] { FinalCheck(); });
    connect(&m_links, &SplitLinks::connected, this, &DownloadEngine::OnConnected);
    connect(&m_links, &SplitLinks::dataArrived, this, &DownloadEngine::OnDataArrival);
    connect(&m_links, &SplitLinks::closedByPeer, this, &DownloadEngine::OnClosed);
    connect(&m_links, &SplitLinks::retryDue, this, &DownloadEngine::ConnectSplit);
    connect(&m_links, &SplitLinks::failed, this, &DownloadEngine::OnError);
    connect(&m_links, &SplitLinks::tlsFailed, this, &DownloadEngine::OnTlsFailed);
    connect(&m_links, &SplitLinks::timedOut, this, &DownloadEngine::OnTimedOut);
    m_links.ensure(0);
    m_report.idleLabels();
}

DownloadEngine::~DownloadEngine()
{
    m_tick->stop();
    m_finalCheck->stop();
    m_finish.drop();
    m_links.haltAll();
}

// ---- settings and properties ---------------------------------------------------------

bool DownloadEngine::apply(const DownloadSettings &settings)
{
    const int refused = DownloadSettings::TakeValid(m_settings, settings);
    m_links.setLimits(settings.LimitRate, settings.SharedLimit);
    for (int i = 0; i < refused; ++i)
        m_prompt->notify(kInvalidValue, QString(), UserPrompt::Icon::Error);
    return refused == 0;
}

void DownloadEngine::setMaxSplit(int value)
{
    DownloadSettings wanted = m_settings;
    wanted.MaxSplit = value;
    apply(wanted);
}

void DownloadEngine::setSplitMinSize(qint32 kilobytes)
{
    DownloadSettings wanted = m_settings;
    wanted.SplitMinSize = kilobytes;
    apply(wanted);
}

void DownloadEngine::setUrlAddress(const QString &url)
{
    // What a browser gave one link is for that link alone.
    if (url != m_given.Url)
        m_given = {};
    if (url != m_session.Url)
        m_session.Checksum.clear(); // a sum given for one file is no other file's
    m_session.Url = url;
    m_target.forget();
    m_report.urlLine(url);
}

void DownloadEngine::setLocalFilePath(const QString &path)
{
    m_session.LocalFile = path;
    m_report.localFileLine(path);
}

bool DownloadEngine::IsActive() const
{
    return m_finalCheck->isActive() || m_finish.running() || m_links.anyRunning(m_board.count());
}

// ---- operations ----------------------------------------------------------------------

void DownloadEngine::StartDownload()
{
    if (!ConfirmDrop())
        return;
    // The host's own start is a download of its own, whatever a browser gave before.
    m_given = {};
    BeginSession();
}

int DownloadEngine::DownloadByURL(const QString &URlStr)
{
    return DownloadLink(URlStr, {}, QString());
}

int DownloadEngine::DownloadLink(const QString &url, const HttpRequest::LinkHeaders &headers,
                                 const QString &suggestedName)
{
    if (!ConfirmDrop())
        return 0;
    setUrlAddress(url);
    m_given = {url, headers, suggestedName}; // another link's go, whatever its URL
    setLocalFilePath(QString());
    // A link from elsewhere (the clipboard, a list) is no place the credentials were given for.
    m_target.setCredentials(Credentials());
    BeginSession();
    return 0;
}

void DownloadEngine::StopDownload()
{
    if (ConfirmDrop())
        DropDownload();
}

void DownloadEngine::DropDownload()
{
    CloseAll();
    SaveSession(false);
    m_store.unlock();
    RedimBack();
    ResetSession();
}

void DownloadEngine::PauseNow()
{
    if (!m_busy)
        return;
    SaveSession(false);
    CloseAll();
    m_report.paused(m_links);
}

void DownloadEngine::ResumeNow()
{
    if (m_busy || IsActive() || isUnset(m_session.Url))
        return;
    // Ended, the session was free for others: it is ours again only if nobody took it.
    if (!m_store.locked() && !LockSession(GetConfFileName(), m_session.LocalFile))
        return;
    if (m_board.total() > 0) {
        m_resumed = true;
        m_board.doubtTails(); // the parts may have changed while nothing ran
    }
    // After a time-out the user's resume is a new attempt, not one more that is refused at once.
    m_board.freshAttempts();
    m_target.forget();
    ConnectSplit(0);
    ContinueWithoutSplit0();
    m_tick->start(kTickMs);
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
    const SessionStore::Opened opened = m_store.open(ConfFile, m_prompt);
    const SessionStore::Loaded &loaded = opened.Session;
    if (!opened.Refusal.isEmpty())
        return Report(1, kSessionInUse, opened.Refusal);
    if (loaded.Error != 0) {
        // The engine stays idle. The words say what is wrong; the number alone would not.
        Q_EMIT EncounteredError(1, loaded.Error,
                                QStringLiteral("Error occured while loading config file: ") +
                                    ConfFile + QStringLiteral(": ") + loaded.Why);
        return;
    }
    ++m_sessionGen;
    m_session = loaded.Info;
    m_session.Host.clear();
    m_session.Path.clear();
    m_target.forget();
    m_changeRestarts = 0;
    m_resumed = m_board.resume(loaded.Info.TotalSize, loaded.Splits, loaded.Info.DoneSize,
                               m_settings.MaxSplit);
    setUrlAddress(m_session.Url);
    setLocalFilePath(m_session.LocalFile);
    WarnOfCleartext();
    if (const QString bad = TakeSum(); !bad.isEmpty()) {
        m_store.unlock();
        Report(1, 0, bad);
        return;
    }
    m_ends.localFileBefore(m_session.LocalFile);
    m_links.halt(0);
    m_port0 = m_session.RemotePort;
    m_report.view().ShowDoneText(m_board.doneSize(), m_board.total());
    if (m_resumed)
        m_report.fileSizeLine(m_board.total());
    if (loaded.Complete && m_sum.isSet()) // whole, but its sum never found right: checked now
        return m_finish.start(FinishJob().joined());
    if (loaded.Complete) {
        // Fetched and joined when it was saved: fetching it again would only cost the time.
        ShowStatus(-1, QStringLiteral("Download already complete: ") + m_session.LocalFile);
        m_store.unlock();
        return Completed(false);
    }
    ShowSlots();
    m_report.meters(true, m_links);
    m_store.forgetSaved();
    SaveQuietly(); // the markers as the disk has them, and the session listed
    if (const QString noRoom = NoRoomText(); !noRoom.isEmpty()) {
        m_store.unlock();
        Report(1, kNoRoom, noRoom);
        return;
    }
    ConnectSplit(0);
    ContinueWithoutSplit0();
}

void DownloadEngine::RedimBack()
{
    m_links.shrinkTo(1);
    m_report.rowsRemoved();
    m_board.backToOneRow();
    m_report.view().SetPlannedSize(0, QStringLiteral("?? MB"));
    m_report.view().LayoutPanel();
    Q_EMIT SlideUP();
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
    const QString url = m_session.Url.trimmed();
    if (const QString text = FileSum::StartRefusal(m_session.Checksum, url); !text.isEmpty()) {
        ShowStatus(-1, text);
        m_prompt->notify(text, QStringLiteral("Aborting.."), UserPrompt::Icon::Warning);
        return;
    }
    // A start is always a new download from byte 0: positions left by an earlier,
    // unfinished run belong to that run and are continued by resuming, not by starting.
    ClearSession();
    m_store.forgetSaved();
    m_name.settled();
    if (isUnset(m_session.LocalFile))
        setLocalFilePath(FreeLocalFile(m_name.start(m_given.SuggestedName, url)));
    m_ends.localFileBefore(m_session.LocalFile);
    m_store.setCurrent(QString());
    m_session.User = QStringLiteral("anonymous");
    m_session.Password.clear();
    AimAt(url); // the host may name the session file
    WarnOfCleartext();
    QString refusal;
    if (m_store.choose(m_settings.DataDir, m_session.Host, m_session.LocalFile, &refusal)
            .isEmpty()) {
        if (!refusal.isEmpty())
            Report(1, kSessionInUse, refusal);
        return;
    }
    TakeSum();
    ConnectSplit(0);
}

void DownloadEngine::ConnectSplit(int index)
{
    if (!m_board.has(index))
        return;
    const SplitRecord &split = m_board.at(index);
    if (split.CurPos > split.EndMarker && split.EndMarker > 0)
        return;
    if (!m_target.aimed() && !TakeUrlApart())
        return;
    if (m_target.parts().Host.isEmpty())
        return;

    m_board.countAttempt(index);
    if (!m_board.canRetry(index, m_settings.MaxConTry)) {
        ShowStatus(index, m_ends.attemptsUsedUp(index));
        Q_EMIT Timeout(qint16(index + 1));
        EndSplit(index, SplitEnd::NoAttemptsLeft);
        return;
    }
    const RequestTarget::Reach reach = m_target.reach(m_settings.Proxies);
    if (!reach.Error.isEmpty()) {
        GiveUpSplit(index, reach.Error, 0);
        return;
    }
    ShowStatus(index, m_target.connectText(reach.Target, split.Tries, m_settings.MaxConTry));
    m_board.beginRun(index, m_clock.now());
    if (index == 0)
        m_port0 = m_session.RemotePort == 0 ? 80 : m_session.RemotePort;
    m_links.attempt(index, reach.Target, m_settings);
}

void DownloadEngine::OnConnected(int index)
{
    m_busy = true;
    m_report.view().ShowIdleIcon(false);
    ShowStatus(index, QStringLiteral("Connection established.."));
    m_report.indicator(index, true);

    const SplitRecord &split = m_board.at(index);
    const bool bounded = index != 0 || (m_resumed && m_board.total() != 0);
    const qint64 startByte = split.CurPos - 1 - m_board.tailOverlap(index);
    const qint64 endByte = bounded ? split.EndMarker - 1 : 0;
    // The range only of the version already stored; another version comes whole and starts
    // the download over.
    const SplitConnection &connection = m_links.connection(index);
    const QString request = m_target.request(
        connection.sendsToProxy(), startByte, endByte, m_given.agent(m_settings.AgentID),
        ReplyChecks::IfRangeValue(m_session.ETag, m_session.LastModified), m_given.Headers,
        connection.proxy());
    // The host logs and shows what it is told: cookies and credentials stay out of it.
    if (!Raise(index, &DownloadEngine::RequestSent, qint16(index + 1),
               HttpRequest::WithoutSecrets(request)))
        return;

    if (!OpenPart(index))
        return;
    m_links.connection(index).send(HttpRequest::toWire(request));
    if (!m_tick->isActive())
        m_tick->start(kTickMs);
}

void DownloadEngine::OnDataArrival(int index)
{
    const qint64 bytesTotal = m_links.connection(index).readable();
    if (bytesTotal <= 0 ||
        !Raise(index, &DownloadEngine::DataArrival, qint16(index + 1), bytesTotal))
        return;
    // Read from a session file, the count may stand at its end already.
    m_session.TotalPackets = TextNumber::saturatingAdd(m_session.TotalPackets, 1);
    m_report.packet(m_session.TotalPackets);

    const SplitConnection::Chunk chunk = m_links.connection(index).read(bytesTotal);
    m_board.arrived(index, bytesTotal);
    switch (chunk.Kind) {
    case SplitConnection::Arrival::HeaderPending:
        return;
    case SplitConnection::Arrival::NoReply:
        GiveUpSplit(index, chunk.Problem, 0, true);
        return;
    case SplitConnection::Arrival::Broken:
        OnError(index, chunk.Problem);
        return;
    case SplitConnection::Arrival::Header:
        if (!TakeReplyHeader(index, chunk.header()))
            return;
        break;
    case SplitConnection::Arrival::Body:
        break;
    }
    const SplitLinks::Attempt attempt = m_links.attemptOf(index);
    StoreBody(index, chunk.body());
    if (!m_links.stillOurs(attempt))
        return; // the split has ended already: its range or the reply's bytes are all in
    // What came before a broken chunk is kept; a retry asks for the rest.
    if (chunk.End == SplitConnection::BodyEnd::Broken)
        OnError(index, chunk.Problem);
    else if (chunk.End == SplitConnection::BodyEnd::Done)
        EndSplit(index, SplitEnd::BodyComplete);
}

bool DownloadEngine::TakeReplyHeader(int &index, QByteArrayView header)
{
    const QString text = HttpReply::fromWire(header);
    if (!Raise(index, &DownloadEngine::ReplyCame, qint16(index + 1), text))
        return false;

    const HttpReply::ReplyHeader reply = HttpReply::ReadReplyHeader(text);
    m_header = reply.Table;
    m_board.at(index).StatusCode = reply.StatusCode;
    m_board.at(index).StatusText = reply.StatusText;
    ShowStatus(index, reply.StatusText);

    // Bytes a resumed split holds are asked again, and must come again the same.
    const qint64 overlap = m_board.tailOverlap(index);
    const ReplyChecks::Meaning meaning =
        ReplyChecks::Judge(reply,
                           {index, m_board.planned(), m_board.sizeKnown(), m_board.total(),
                            m_board.count(), m_board.at(index).CurPos - overlap, m_session.ETag,
                            m_session.LastModified, m_board.at(index).Tail == TailProof::Due},
                           QDateTime::currentDateTimeUtc());
    switch (meaning.What) {
    case ReplyChecks::Meaning::Kind::Redirect:
        return FollowRedirect(index, reply);
    case ReplyChecks::Meaning::Kind::Wait:
        m_board.at(index).AskedWaitMs = meaning.WaitMs; // each such reply uses up an attempt
        EndSplit(index, SplitEnd::ConnectionLost);
        return false;
    case ReplyChecks::Meaning::Kind::Refuse:
        GiveUpSplit(index, meaning.Text, reply.StatusCode, !meaning.RetryCanHelp);
        return false;
    case ReplyChecks::Meaning::Kind::OtherFile:
        FileChangedOnServer(index, ReplyChecks::StatedTotal(reply));
        return false;
    case ReplyChecks::Meaning::Kind::StartOver:
        StartOver(meaning.Text);
        return false;
    case ReplyChecks::Meaning::Kind::Reply:
        break;
    }
    ReplyChecks::TakeValidators(reply, m_session.ETag, m_session.LastModified);
    if (meaning.Names && m_name.fromServer() && !TakeServedName(reply))
        return false;
    if (index == 0) {
        // Planned once per session: a retry of split 0, or a resumed session, keeps the plan,
        // its size and its positions, whatever that reply says or leaves out.
        if (!m_board.planned()) {
            const ReplyChecks::FileSize size = ReplyChecks::FileSizeOf(reply);
            m_board.setSize(size.Total, size.Known);
        }
        m_session.Resume = quint8(1 + GetHTTP_VarIndex(QStringLiteral("Accept-Ranges"), 1));
        m_report.fileSizeLine(m_board.total());
    }
    if (meaning.Reported &&
        !Raise(index, &DownloadEngine::EncounteredError, qint16(index + 1),
               qint32(reply.StatusCode),
               ReplyChecks::StatusWords(reply, m_links.connection(index).answeringProxy())))
        return false;
    if (index == 0) {
        if ((!m_resumed || m_board.total() == 0) && !m_board.planned() && !meaning.FormRefused) {
            PlanSplits(m_board.total(), ReplyChecks::IsSuccess(reply) && !reply.Range.Present);
            SaveQuietly(); // the plan is on disk before any byte of it
            if (const QString noRoom = NoRoomText(); !noRoom.isEmpty()) {
                GiveUpSplit(index, noRoom, kNoRoom);
                return false;
            }
        }
        const SplitLinks::Attempt attempt = m_links.attemptOf(index);
        if (!meaning.FormRefused && !meaning.WholeFile)
            ConnectOtherSplits();
        if (!m_links.stillOurs(attempt))
            return false;
    }

    const ReplyChecks::Acceptance &acceptance = meaning.Accepted;
    if (acceptance.Result == ReplyChecks::Verdict::ErrorStatus) {
        // Reported above; a final status, or one no later try changes, ends it for good.
        m_ends.gaveUp(ReplyChecks::StatusWords(reply, m_links.connection(index).answeringProxy()),
                      meaning.EndsForGood);
        EndSplit(index, SplitEnd::GivenUp);
        return false;
    }
    if (acceptance.Result != ReplyChecks::Verdict::Store) {
        GiveUpSplit(index, acceptance.Text, reply.StatusCode, !meaning.RetryCanHelp);
        return false;
    }
    if (meaning.WholeFile && !WholeFileOnOne(index))
        return false;
    QString error; // the overlap after WholeFileOnOne is split 0's
    if (!m_links.part(index).acceptFor(acceptance.Body, m_board.at(index),
                                       m_board.tailOverlap(index), &error)) {
        GiveUpSplit(index, error, 0);
        return false;
    }
    return true;
}

void DownloadEngine::StoreBody(int index, QByteArrayView data)
{
    PartWriter &part = m_links.part(index);
    const SplitRecord &split = m_board.at(index);
    const qint64 lastPos = m_board.planned() && split.EndMarker > 0 ? split.EndMarker : 0;
    const PartWriter::Stored stored = part.write(data, {split.Offset, split.CurPos, lastPos});
    if (stored.Tail == TailCheck::Result::Different) {
        RefetchRange(index);
        return;
    }
    if (stored.Tail == TailCheck::Result::Same && split.Tail == TailProof::Due)
        m_board.tailChecked(index, true);
    if (stored.Kept > 0) {
        const qint64 written = qMax<qint64>(stored.Written, 0);
        m_board.stored(index, written);
        m_report.activity();
        if (stored.failed()) {
            // Positions stay where the stored data ends; a retry would only fail again.
            GiveUpSplit(index,
                        QStringLiteral("Cannot write local file ") + PartFilePath(index) +
                            QStringLiteral(": ") + part.errorString(),
                        part.error());
            return;
        }
    }
    if (m_board.done(index) || part.replyDone())
        EndSplit(index, SplitEnd::ReplyDone);
}

void DownloadEngine::OnTimerTick()
{
    if (m_busy)
        m_report.activity();
    ++m_seconds;
    if (m_seconds % kSaveEveryTicks == 0)
        SaveQuietly();
    // A connection that found nothing to take when it fell free (the others' rates were not
    // known yet, or they were about to end) looks again: one may have slowed down since.
    for (int row = 0; m_busy && row < MeterRows(); ++row) {
        const int i = RowSplit(row);
        if (m_board.has(i) && m_board.done(i) && !m_links.connection(i).isRunning())
            TakeOverRow(row);
    }
    m_report.meters(false, m_links);
    m_board.endSecond(m_clock.now());
    m_report.view().ShowDoneText(m_board.doneSize(), m_board.total());
}

void DownloadEngine::ForgetFile()
{
    m_board.forgetFile();
    m_header = HeaderTable{HeaderField()};
    m_session.ETag.clear();
    m_session.LastModified.clear();
    m_resumed = false;
    m_target.forget();
}

void DownloadEngine::ClearSession()
{
    m_links.haltAll();
    ++m_sessionGen;
    m_finalCheck->stop();
    m_finish.drop();
    m_changeRestarts = 0;
    m_seconds = 0;
    m_session.TotalPackets = 0;
    m_ends.clear();
    ForgetFile();
}

void DownloadEngine::ResetSession()
{
    ClearSession();
    m_store.forget();
    m_name.settled();
    m_busy = false;
    m_report.idleLabels();
    m_report.view().LayoutPanel();
}

void DownloadEngine::CloseAll()
{
    m_links.haltAll();
    // With no connection left there is nothing to tick for: a stopped download does not go
    // on counting seconds and redrawing its meters.
    m_tick->stop();
    m_finalCheck->stop();
    m_finish.drop();
    m_busy = false;
}

// ---- split planning, part files, assembly and the session file --------------------------

void DownloadEngine::PlanSplits(qint64 total, bool wholeFileReply)
{
    m_board.plan(total, m_settings.MaxSplit, m_settings.SplitMinSize, wholeFileReply);
    ShowSlots();
    // The parts of a fresh plan hold nothing yet. Whatever an older download left in files of
    // the same names must go now, or a resume would take it for this file's bytes.
    // A part that cannot be emptied here is refused when its reply comes (TakeReplyHeader).
    PartFiles::Empty(m_session.LocalFile, 1, m_board.count());
}

void DownloadEngine::ShowSlots()
{
    m_links.ensure(m_board.count() - 1);
    m_report.rowsAdded();
    Q_EMIT SlideDown();
    for (int row = 0; row < MeterRows(); ++row)
        m_report.rowRange(row);
}

void DownloadEngine::ConnectOtherSplits()
{
    const SplitBoard::Seating seating =
        m_board.seatOthers([this](int split) { return m_links.running(split); });
    for (const int row : seating.Rows)
        m_report.rowRange(row);
    for (const int split : seating.Splits)
        ConnectSplit(split);
}

bool DownloadEngine::AppendFinal()
{
    // A join of its own: one the end of the download has under way goes on as it was.
    return m_finish.joinNow(FinishJob());
}

FileFinish::Job DownloadEngine::FinishJob() const
{
    const int lastModified = GetHTTP_VarIndex(QStringLiteral("Last-Modified"), 1);
    const QString stamp = lastModified >= 0 ? m_header.at(lastModified).Value : QString();
    return {m_session.LocalFile, m_board.splits(), m_board.count(), m_board.total(), stamp, m_sum};
}

QString DownloadEngine::TakeSum()
{
    const FileSum::Parsed wanted = FileSum::Wanted(m_session.Checksum, m_session.Url);
    m_sum = wanted.Value;
    if (m_sum.isSet())
        Q_EMIT ChecksumNote(false, FileSum::ExpectedText(m_sum));
    return wanted.Error;
}

bool DownloadEngine::LockSession(const QString &name, const QString &localFile)
{
    QString refusal;
    if ((name.isEmpty() || m_store.lock(name, &refusal)) &&
        (localFile.isEmpty() || m_store.lockOutput(localFile, &refusal)))
        return true;
    m_store.unlock();
    Report(1, kSessionInUse, refusal);
    return false;
}

void DownloadEngine::Report(qint16 partIndex, qint32 errNum, const QString &text)
{
    ShowStatus(-1, text);
    Q_EMIT EncounteredError(partIndex, errNum, text);
}

SessionStore::Record DownloadEngine::SessionRecord() const
{
    SessionStore::Record record{Session(), m_board.splits(), m_settings.ConnectTimeout,
                                m_sum.isSet() && m_board.total() <= 0};
    record.Info.RemotePort = m_port0;
    return record;
}

bool DownloadEngine::SaveSession(bool bContext)
{
    const QString name = GetConfFileName();
    if (const QString failure = m_store.save(m_settings.DataDir, name, SessionRecord());
        !failure.isEmpty()) {
        Report(-1, kSaveFailed, failure);
        return false;
    }
    // Left to be resumed, or stopped while under way (its lock held): offered for resuming.
    if (bContext || m_store.locked())
        m_store.list(m_settings.GlobalListPath, name, m_prompt);
    Q_EMIT PartialInfoSaved(name, bContext);
    return true;
}

void DownloadEngine::SaveQuietly()
{
    // Only a plan gives positions worth keeping; nothing is said either way, as the saves
    // hosts hear of are the ones they always heard of. A resume trusts the part files over
    // the markers anyway.
    if (m_board.planned())
        m_store.saveIfChanged(m_settings.DataDir, m_settings.GlobalListPath, GetConfFileName(),
                              SessionRecord());
}

QString DownloadEngine::NoRoomText() const
{
    return m_board.total() > 0
               ? PartFiles::NoRoom(m_session.LocalFile, m_board.toFetch(),
                                   m_board.toJoin(FileHelpers::FileLength(m_session.LocalFile)))
               : QString();
}

bool DownloadEngine::TakeUrlApart()
{
    const QString url = m_session.Url.trimmed();
    if (const QString text = Url::UrlRefusal(url); !text.isEmpty()) {
        ShowStatus(-1, text);
        return false;
    }
    AimAt(url);
    return true;
}

void DownloadEngine::AimAt(const QString &url)
{
    m_target.aim(url);
    const Url::Parts &parts = m_target.parts();
    m_session.Host = parts.Host;
    m_session.Path = parts.Path;
    m_session.RemotePort = parts.Port;
    // Saved with the session (the password never is).
    if (const Credentials sent = m_target.credentials(); sent.Given()) {
        m_session.User = sent.User;
        m_session.Password = sent.Password;
    }
}

void DownloadEngine::WarnOfCleartext()
{
    if (m_target.givenInClear(m_session.Url.trimmed()))
        m_prompt->notify(QStringLiteral("The user name and password go unencrypted over http://, "
                                        "where anybody on the way can read them.."),
                         QString(), UserPrompt::Icon::Warning);
}

bool DownloadEngine::WholeFileOnOne(int &index)
{
    // This connection goes on alone as split 0, into the local file; the others are closed
    // and their parts dropped, so the file crosses the network about once.
    const int count = m_board.count();
    m_links.swap(index, 0);
    index = 0;
    RedimBack();
    m_board.wholeFileOnOne();
    m_report.rowRange(0);
    for (const QString &failure : PartFiles::Remove(m_session.LocalFile, 1, count))
        Report(-1, 0, failure);
    ShowStatus(-1, QStringLiteral("The server sends the whole file on each connection: one "
                                  "connection goes on alone.."));
    if (!OpenPart(0))
        return false;
    SaveQuietly(); // the one range is on disk before its bytes
    return true;
}

bool DownloadEngine::TakeServedName(const HttpReply::ReplyHeader &reply)
{
    // Without a name from the server, the file keeps the one of the URL given, not of where
    // its redirects led.
    const QString name =
        m_name.served(HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Content-Disposition"), 1),
                      m_session.Url.trimmed());
    if (name.isEmpty())
        return true;
    // Nothing is stored yet, and no session file written: the empty file this download made
    // and the session's lock move to the served name.
    m_links.part(0).close();
    PartFiles::RemoveIfEmpty(m_session.LocalFile);
    setLocalFilePath(FreeLocalFile(name));
    QString refusal;
    if (!m_store.move(m_settings.DataDir, m_session.Host, m_session.LocalFile, &refusal)) {
        GiveUpSplit(0, refusal, kSessionInUse);
        return false;
    }
    return OpenPart(0);
}

QString DownloadEngine::FreeLocalFile(const QString &name) const
{
    return SessionStore::FreeLocalFile(m_settings.DataDir,
                                       Url::ParseUrl(m_session.Url.trimmed()).Host, name);
}

bool DownloadEngine::OpenPart(int index)
{
    const QString path = PartFilePath(index);
    QString error;
    qint32 code = 0;
    if (m_links.part(index).open(path, &error, &code))
        return true;
    GiveUpSplit(index,
                QStringLiteral("Cannot open local file ") + path + QStringLiteral(": ") + error,
                code);
    return false;
}

bool DownloadEngine::FollowRedirect(int index, const HttpReply::ReplyHeader &reply)
{
    const Url::Hop hop =
        m_target.follow(HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Location"), 1));
    if (!hop.Refusal.isEmpty()) {
        GiveUpSplit(index, hop.Refusal, reply.StatusCode, true);
        return false;
    }
    ShowStatus(index, QStringLiteral("Redirected to ") + hop.Next);
    // A redirect is progress, not a failed attempt: the next connect starts a fresh count.
    m_board.at(index).Tries = 0;
    m_links.halt(index);
    m_links.connection(index).retryLater(0);
    return false;
}
