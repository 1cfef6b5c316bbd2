#include "engine/DownloadEngine.h"

#include "engine/HttpRequest.h"
#include "engine/ModFileTime.h"
#include "engine/SessionFile.h"
#include "engine/SplitPlan.h"
#include "platform/DataFolders.h"
#include "platform/DisplayText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSignalBlocker>
#include <QTcpSocket>

namespace {

const QString kInvalidValue = QStringLiteral("Invalid value..?");

bool isUnset(const QString &text)
{
    return text.isEmpty() || text == QLatin1String("??");
}

QString megabytes(qint64 bytes)
{
    return SplitPlan::PlannedSizeText(bytes);
}

// Error number of a session file that could not be written (a file access error).
constexpr qint32 kSaveFailed = 75;

// The total a 2xx reply states for the whole file; -1 when it states none.
qint64 statedTotal(const HttpRequest::ReplyHeader &reply)
{
    if (reply.Range.Valid && reply.Range.Total > 0)
        return reply.Range.Total;
    if (reply.StatusCode == 200 && !reply.Range.Present && reply.ContentLength >= 0 &&
        !reply.Chunked)
        return reply.ContentLength; // a server that ignores ranges sends the whole file
    return -1;
}

} // namespace

DownloadEngine::DownloadEngine(EngineView *view, UserPrompt *prompt, QObject *parent)
    : QObject(parent), m_view(view ? view : &m_nullView),
      m_prompt(prompt ? prompt : &m_silentPrompt), m_dataDir(DataFolders::engineDefaultDataDir())
{
    AgentID = defAgent();
    m_splits.append(SplitRecord());
    m_header.append(HeaderField());
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &DownloadEngine::OnTimerTick);
    EnsureConnection(0);
    ResetLabels();
}

DownloadEngine::~DownloadEngine()
{
    m_timer.stop();
    for (int i = 0; i < WSK.size(); ++i)
        CloseLink(i);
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
    // The codes hosts know: 0 closed, 4 resolving the host, 6 connecting, 7 connected,
    // 8 closing, 2 bound or listening.
    switch (WSK.at(0)->state()) {
    case QAbstractSocket::UnconnectedState:
        return 0;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    case QAbstractSocket::BoundState:
    case QAbstractSocket::ListeningState:
        return 2;
    }
    return 0;
}

bool DownloadEngine::SplitConnected(int index) const
{
    return index >= 0 && index < WSK.size() &&
           WSK.at(index)->state() == QAbstractSocket::ConnectedState;
}

QString DownloadEngine::RemoteHostIP() const
{
    return WSK.at(0)->peerAddress().toString();
}

bool DownloadEngine::IsActive() const
{
    if (m_finalPending)
        return true;
    for (int i = 0; i < m_session.SplitCount && i < WSK.size(); ++i) {
        if (SplitStillRunning(i))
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
    return HttpRequest::GetHTTP_Var(m_header, KeyName, CmpMode);
}

int DownloadEngine::GetHTTP_VarIndex(const QString &KeyName, int CmpMode) const
{
    return HttpRequest::GetHTTP_VarIndex(m_header, KeyName, CmpMode);
}

bool DownloadEngine::InvalidResponse() const
{
    return HttpRequest::InvalidResponse(m_header);
}

QString DownloadEngine::RemoveMultiChar(const QString &sStr, int vbCharB)
{
    return HttpRequest::RemoveMultiChar(sStr, vbCharB);
}

void DownloadEngine::ShowStatus(int index, const QString &text)
{
    if (index < 0) {
        m_status = text;
        m_view->ShowStatus(-1, text);
    } else if (index < m_session.SplitCount) {
        m_view->ShowStatus(index, text);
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
    m_timer.stop();
}

void DownloadEngine::ResumeNow()
{
    if (m_busy || IsActive() || isUnset(m_session.Url))
        return;
    if (m_session.TotalSize > 0)
        m_resumed = true;
    // A fresh count for every split: after a time-out the user's resume is a new attempt,
    // not one more that is refused at once.
    for (SplitRecord &split : m_splits)
        split.Tries = 0;
    for (Link &link : m_links)
        link.GivenUp = false;
    ConnectSplit(0);
    ContinueWithoutSplit0();
    m_timer.start();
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

    SessionInfo info;
    info.Path.clear();
    info.RemotePort = 0;
    info.User.clear();
    info.SplitCount = 0;
    SplitTable splits = m_splits;
    QString why;
    qint32 errNum = ModFileTime::ReadSessionFile(ConfFile, info, splits, m_prompt, &why);
    if (errNum == 0) {
        ModFileTime::CheckMarkers(info.LocalFile, splits);
        ModFileTime::ComputeProgress(info, splits);
        // Ranges that overlap or leave gaps would put bytes where they do not belong.
        errNum = ModFileTime::CheckSessionRecord(info, splits, &why);
    }
    if (errNum != 0) {
        // A record read only in part is not continued: the engine stays idle. The words say
        // what is wrong; the number alone would not.
        Q_EMIT EncounteredError(1, errNum,
                                QStringLiteral("Error occured while loading config file: ") +
                                    ConfFile + QStringLiteral(": ") + why);
        return;
    }

    ++m_sessionGen;
    m_session = info;
    m_session.Host.clear();
    m_session.Path.clear();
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
    CloseLink(0);
    m_port0 = m_session.RemotePort;
    m_view->ShowDoneText(m_session.DoneSize, m_session.TotalSize);
    if (m_session.TotalSize > 0)
        m_view->SetFileSizeLine(QStringLiteral("File Size: ") +
                                QString::number(m_session.TotalSize) + QStringLiteral(" Bytes"));

    m_resumed = m_session.TotalSize > 0;
    m_planned = m_resumed;
    m_sizeKnown = m_resumed;
    AddSplitSlots();
    for (int i = 0; i < m_session.SplitCount; ++i)
        m_view->SetPlannedSize(i, megabytes(m_splits.at(i).EndMarker - m_splits.at(i).Offset));
    RefreshSplitLines(true);
    ConnectSplit(0);
    ContinueWithoutSplit0();
}

void DownloadEngine::ContinueWithoutSplit0()
{
    if (!m_planned || !SplitComplete(0))
        return;
    if (m_session.Host.isEmpty() && !TakeUrlApart())
        return;
    ConnectOtherSplits();
    if (IsActive())
        return;
    // Every range is on disk already: only the end is left. It runs from the event loop, as
    // the host may have called in from one of the engine's own events.
    m_finalPending = true;
    const quint64 session = m_sessionGen;
    QTimer::singleShot(0, this, [this, session] {
        if (!m_finalPending || session != m_sessionGen)
            return;
        m_finalPending = false;
        FinalCheck();
    });
}

QString DownloadEngine::GetConfFileName()
{
    ModFileTime::MakeDirTree(ModFileTime::ConfFolder(m_dataDir));
    return ModFileTime::ConfFileName(m_dataDir, m_session.Host, m_session.LocalFile);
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

void DownloadEngine::RedimBack()
{
    // The panel hears of its rows in their own order, 1 first.
    const int count = m_session.SplitCount;
    for (int i = 1; i < count; ++i) {
        CloseLink(i);
        m_view->RemoveMeterRow(i);
    }
    for (int i = qMin<int>(count, WSK.size()) - 1; i >= 1; --i) {
        WSK.takeAt(i)->deleteLater(); // may be inside this socket's own signal
        m_links.removeAt(i);
    }
    m_session.SplitCount = 1;
    m_view->SetPlannedSize(0, QStringLiteral("?? MB"));
    m_links[0].AwaitingHeader = false;
    m_view->LayoutPanel();
    Q_EMIT SlideUP();
}

// ---- session lifecycle ---------------------------------------------------------------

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
    if (const QString text = HttpRequest::UrlRefusal(m_session.Url.trimmed()); !text.isEmpty()) {
        ShowStatus(-1, text);
        m_prompt->notify(text, QStringLiteral("Aborting.."), UserPrompt::Icon::Warning);
        return;
    }
    // A start is always a new download from byte 0: positions left by an earlier,
    // unfinished run belong to that run and are continued by resuming, not by starting.
    for (int i = 0; i < WSK.size(); ++i)
        CloseLink(i);
    m_splits = SplitTable{SplitRecord()};
    m_header = HeaderTable{HeaderField()};
    m_session.TotalSize = 0;
    m_session.DoneSize = 0;
    m_session.TotalPackets = 0;
    m_seconds = 0;
    m_resumed = false;
    m_sizeKnown = false;
    m_planned = false;
    m_changeRestarts = 0;
    m_finalPending = false;
    ++m_sessionGen;
    m_links[0].GivenUp = false;

    if (isUnset(m_session.LocalFile))
        setLocalFilePath(TempFilePath(m_session.Url));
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
    if ((index == 0 || m_session.Host.isEmpty()) && !TakeUrlApart())
        return;
    if (m_session.Host.isEmpty())
        return;

    if (split.Tries < 255)
        ++split.Tries;
    if (!CanRetry(index)) {
        ShowStatus(index, QStringLiteral("Timeout occured...."));
        Q_EMIT Timeout(qint16(index + 1));
        EndSplit(index);
        return;
    }
    ShowStatus(index, QStringLiteral("Connect->") + m_session.Host + QStringLiteral(" (") +
                          QString::number(split.Tries) + QStringLiteral(" of ") +
                          QString::number(m_maxConTry) + u')');

    EnsureConnection(index);
    CloseLink(index);
    Link &link = m_links[index];
    link.AwaitingHeader = true;
    link.WasConnected = false;
    link.PeerClosed = false;
    const qint32 port = m_session.RemotePort == 0 ? 80 : m_session.RemotePort;
    if (index == 0)
        m_port0 = port;
    if (port < 1 || port > 65535) {
        // Refused before anything is sent; it counts as an attempt like any failed connect.
        // Reported from the event loop, as a socket error would be.
        const quint64 generation = link.Generation;
        QTimer::singleShot(0, this, [this, index, generation, port] {
            if (index < m_links.size() && m_links[index].Generation == generation &&
                m_links[index].AwaitingHeader)
                OnError(index, QStringLiteral("Invalid port: ") + QString::number(port));
        });
        return;
    }
    WSK[index]->connectToHost(HttpRequest::HostName(m_session.Host), quint16(port));
}

void DownloadEngine::EndSplit(int index)
{
    if (index < 0 || index >= m_splits.size() || index >= m_links.size())
        return;
    // The connection's story ends here, whatever it was.
    const bool peerClosed = m_links[index].PeerClosed;
    const bool closeDelimited = m_links[index].CloseDelimited;
    const bool givenUp = m_links[index].GivenUp;
    CloseLink(index);
    m_view->DrawSplitIndicator(index, false);

    // Decide what the end means: complete, retry, or give up.
    bool retry = false;
    if (!givenUp) {
        SplitRecord &split = m_splits[index];
        if (index == 0 && !SizeKnown() && peerClosed && closeDelimited) {
            // A reply without a length ends when the server closes: what came is the file.
            m_session.TotalSize = split.CurPos - 1;
            split.EndMarker = m_session.TotalSize;
            m_session.DoneSize = m_session.TotalSize;
            m_sizeKnown = true;
            m_view->SetFileSizeLine(QStringLiteral("File Size: ") +
                                    QString::number(m_session.TotalSize) +
                                    QStringLiteral(" Bytes"));
        }
        if (index == 0 && !SizeKnown()) {
            retry = true;
        } else if (SplitComplete(index)) {
            ShowStatus(index, QStringLiteral("Download Complete."));
            Q_EMIT DownloadComplete(qint16(index + 1));
        } else {
            retry = true;
        }
    }
    if (retry && !m_session.Url.endsWith(u'/') && CanRetry(index)) {
        // Reconnecting from inside a socket's own error or close signal is not safe, so the
        // attempt starts from the event loop; a stop in between cancels it.
        m_links[index].RetryPending = true;
        const quint64 generation = m_links[index].Generation;
        QTimer::singleShot(0, this, [this, index, generation] {
            if (index >= m_links.size() || m_links[index].Generation != generation)
                return;
            m_links[index].RetryPending = false;
            ConnectSplit(index);
        });
        return;
    }

    FinalCheck();
}

void DownloadEngine::FinalCheck()
{
    // Has the whole download stopped?
    if (IsActive()) {
        m_busy = true;
    } else {
        m_timer.stop();
        m_busy = false;
        // A file with holes (a short part, a failed copy) is not complete: it stays
        // resumable, and the marker check on resume finds what is missing.
        const bool allDone = AllSplitsDone();
        // Cut first, so that the stamp of the assembly is the last change to the file.
        if (allDone && TrimLocalFile() && (m_session.SplitCount <= 1 || AppendFinal())) {
            SaveSession(false);
            Q_EMIT DownloadComplete(-1);
            m_splits[0].EndMarker = 0;
            RedimBack();
            ResetSession();
        } else {
            if (allDone) {
                // The parts disagree with the markers: the disk decides, so that resuming
                // fetches what is missing.
                ModFileTime::CheckMarkers(m_session.LocalFile, m_splits);
                ModFileTime::ComputeProgress(m_session, m_splits);
            }
            SaveSession(true);
            Q_EMIT DownloadInComplete();
        }
    }
    ShowStatus(-1, QStringLiteral("Completely stopped.."));
    m_view->ShowActivityFrames(false, false);
    m_view->ShowIdleIcon(true);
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
    for (int i = 0; i < WSK.size(); ++i)
        CloseLink(i);
    ++m_sessionGen;
    m_finalPending = false;
    m_changeRestarts = 0;
    m_session.TotalSize = 0;
    m_session.DoneSize = 0;
    m_seconds = 0;
    m_session.TotalPackets = 0;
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
    for (int i = 0; i < m_session.SplitCount; ++i)
        ShowStatus(i, QStringLiteral("Not Connected.."));
    ShowStatus(-1, QStringLiteral("Completely stopped.."));
}

void DownloadEngine::RefreshSplitLines(bool full)
{
    for (int i = 0; i < m_session.SplitCount && i < m_splits.size(); ++i) {
        const EngineView::SplitMeter meter =
            m_view->UpdateSplitMeter(i, full, m_splits.at(i), SplitConnected(i));
        if (i < m_splits.size()) { // the view may have called back into the engine
            m_splits[i].Percent = meter.Percent;
            m_splits[i].Rate = meter.Rate;
        }
    }
}

void DownloadEngine::CloseAll()
{
    for (int i = 0; i < WSK.size(); ++i)
        CloseLink(i);
    m_finalPending = false;
    m_busy = false;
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
        m_view->SetPlannedSize(i, megabytes(plan.at(i).size()));
    }
    m_planned = total > 0;
    // The parts of a fresh plan hold nothing yet. Whatever an older download left in files of
    // the same names must go now, or a resume would take it for this file's bytes.
    // A part that cannot be cut here is refused when its reply comes (HandleReplyHeader).
    for (int i = 1; i < plan.size(); ++i) {
        QString ignored;
        TruncatePartFile(i, 0, &ignored);
    }
}

void DownloadEngine::AddSplitSlots()
{
    for (int i = 1; i < m_session.SplitCount; ++i) {
        EnsureConnection(i);
        m_view->AddMeterRow(i);
    }
    while (m_splits.size() < m_session.SplitCount)
        m_splits.append(SplitRecord());
    while (m_splits.size() > m_session.SplitCount)
        m_splits.removeLast();
    m_view->LayoutPanel();
    Q_EMIT SlideDown();
}

void DownloadEngine::ConnectOtherSplits()
{
    for (int i = 1; i < m_session.SplitCount; ++i)
        ConnectSplit(i);
}

QString DownloadEngine::TempFilePath(const QString &url)
{
    const QString separator = QDir::separator();
    const QString folder =
        RemoveMultiChar(m_dataDir + separator + QStringLiteral("tmpDownloads") + separator,
                        separator.at(0).unicode());
    MakeFolder(folder);
    return SplitPlan::TempFileName(folder, url);
}

bool DownloadEngine::AppendFinal()
{
    const QString assembling = QStringLiteral("Download complete..Assembling file..");
    ShowStatus(-1, assembling);

    // Split 0's bytes are the local file itself. Lost or cut since, the join would build the
    // file from the other parts alone, with a hole where they belong: it ends here, and the
    // marker check finds what split 0 must fetch again.
    const qint64 first = m_splits.at(0).EndMarker - m_splits.at(0).Offset;
    const qint64 have = ModFileTime::FileLength(m_session.LocalFile);
    if (have >= 0 && have < first) {
        m_prompt->notify(QStringLiteral("Caught.."), QString(), UserPrompt::Icon::None);
        return false;
    }
    QFile local(m_session.LocalFile);
    if (!local.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        m_prompt->notify(local.errorString() + u'2', QString(), UserPrompt::Icon::None);
        return false;
    }
    bool whole = true;
    for (int k = 2; k <= m_session.SplitCount && k - 1 < m_splits.size(); ++k) {
        const SplitRecord &split = m_splits.at(k - 1);
        const qint64 len = split.EndMarker - split.Offset;
        const QString partPath = PartFilePath(k - 1);
        // A missing part fails to open below: that failure, not "Caught..", is what the user
        // must see, and the assembly ends there.
        const qint64 partLength = ModFileTime::FileLength(partPath);
        if (partLength >= 0 && partLength < len) {
            // The copy leaves that range as it is: the file is not complete.
            m_prompt->notify(QStringLiteral("Caught.."), QString(), UserPrompt::Icon::None);
            whole = false;
            continue;
        }
        QFile part(partPath);
        QString failure;
        if (!part.open(QIODevice::ReadOnly))
            failure = part.errorString();
        else
            ModFileTime::CopyFileRange(part, local, split.Offset, len, &failure); // sets failure
        if (!failure.isEmpty()) {
            m_prompt->notify(failure + QString::number(k), QString(), UserPrompt::Icon::None);
            return false;
        }
    }
    if (!local.flush()) {
        m_prompt->notify(local.errorString() + QString::number(m_session.SplitCount), QString(),
                         UserPrompt::Icon::None);
        return false;
    }
    local.close();
    if (!whole)
        return false;

    const int lastModified = GetHTTP_VarIndex(QStringLiteral("Last-Modified"), 1);
    if (lastModified >= 0)
        ModFileTime::SetFileTimeFromHttpDate(m_session.LocalFile, m_header.at(lastModified).Value);
    m_prompt->notify(QStringLiteral("Download completed.. Check it ??"), QString(),
                     UserPrompt::Icon::Information);
    ShowStatus(-1, assembling + QStringLiteral(": Done"));
    return true;
}

bool DownloadEngine::SaveSession(bool bContext)
{
    const QString name = GetConfFileName();
    SessionInfo info = m_session;
    info.RemotePort = m_port0;
    QString error;
    if (!ModFileTime::MakeDirTree(ModFileTime::ConfFolder(m_dataDir)) ||
        !ModFileTime::WriteSessionFile(name, info, m_splits, m_connectTimeout,
                                       DisplayText::generalDateTimeNow(), &error)) {
        const QString text = QStringLiteral("Cannot save session file ") + name +
                             QStringLiteral(": ") +
                             (error.isEmpty() ? QStringLiteral("cannot create its folder") : error);
        ShowStatus(-1, text);
        Q_EMIT EncounteredError(-1, kSaveFailed, text);
        return false;
    }
    Q_EMIT PartialInfoSaved(name, bContext);
    return true;
}

bool DownloadEngine::TruncatePartFile(int index, qint64 length, QString *error)
{
    const QString path = PartFilePath(index);
    QFile *open = index < m_splits.size() ? m_splits[index].FileNo : nullptr;
    if (open) {
        if (open->size() <= length || open->resize(length))
            return true;
        *error = QStringLiteral("Cannot cut part file ") + path + QStringLiteral(": ") +
                 open->errorString();
        return false;
    }
    QFile file(path);
    if (!file.exists() || file.size() <= length || file.resize(length))
        return true;
    *error =
        QStringLiteral("Cannot cut part file ") + path + QStringLiteral(": ") + file.errorString();
    return false;
}

void DownloadEngine::FileChangedOnServer(int index, qint64 newTotal)
{
    const quint64 session = m_sessionGen;
    for (int i = 0; i < WSK.size(); ++i)
        CloseLink(i);
    if (m_changeRestarts >= 1) {
        // Twice in one session: the file keeps changing, so trying again cannot help.
        const QString text = QStringLiteral("File changed on the server again (now ") +
                             QString::number(newTotal) +
                             QStringLiteral(" bytes): download stopped..");
        for (Link &link : m_links)
            link.GivenUp = true;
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
    QStringList failures;
    for (int i = 0; i < oldCount; ++i) {
        QFile file(PartFilePath(i));
        if (file.exists() && !file.resize(0))
            failures << file.fileName() + QStringLiteral(": ") + file.errorString();
    }
    m_splits = SplitTable{SplitRecord()};
    m_splits[0].CurPos = 1;
    m_header = HeaderTable{HeaderField()};
    m_session.TotalSize = 0;
    m_session.DoneSize = 0;
    m_sizeKnown = false;
    m_planned = false;
    m_resumed = false;
    m_links[0].GivenUp = false;
    ShowStatus(-1, QStringLiteral("File changed on the server: starting over from byte 0.."));
    if (!failures.isEmpty()) {
        const QString text = QStringLiteral("Cannot cut part file ") + failures.join(u' ');
        for (Link &link : m_links)
            link.GivenUp = true;
        ShowStatus(-1, text);
        Q_EMIT EncounteredError(-1, 0, text);
        if (session == m_sessionGen)
            FinalCheck();
        return;
    }
    // Reconnecting from inside a socket's own signal is not safe: from the event loop.
    m_links[0].RetryPending = true;
    const quint64 generation = m_links[0].Generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (m_links.isEmpty() || m_links[0].Generation != generation)
            return;
        m_links[0].RetryPending = false;
        ConnectSplit(0);
    });
}

bool DownloadEngine::TakeUrlApart()
{
    const QString url = m_session.Url.trimmed();
    if (const QString text = HttpRequest::UrlRefusal(url); !text.isEmpty()) {
        ShowStatus(-1, text);
        return false;
    }
    const HttpRequest::UrlParts parts = HttpRequest::ParseUrl(url);
    m_session.Host = parts.Host;
    m_session.Path = parts.Path;
    m_session.RemotePort = parts.Port;
    if (parts.HasUserInfo) {
        // Kept for Basic authentication over a secure connection; the password stays in memory.
        m_session.User = parts.User;
        m_session.Password = parts.Password;
    }
    return true;
}

// ---- connection handlers -------------------------------------------------------------

void DownloadEngine::OnConnected(int index)
{
    m_busy = true;
    m_view->ShowIdleIcon(false);
    m_links[index].WasConnected = true;
    ShowStatus(index, QStringLiteral("Connection established.."));
    m_view->DrawSplitIndicator(index, true);

    const SplitRecord &split = m_splits.at(index);
    const bool bounded = index != 0 || (m_resumed && m_session.TotalSize != 0);
    const qint64 startByte = split.CurPos - 1;
    const qint64 endByte = bounded ? split.EndMarker - 1 : 0;
    const QString request = getRequest(m_session.Host, m_session.Path, startByte, endByte);
    const quint64 generation = m_links[index].Generation;
    Q_EMIT RequestSent(qint16(index + 1), request);
    if (index >= m_links.size() || m_links[index].Generation != generation)
        return; // the host stopped or restarted the download from its handler

    const QString path = PartFilePath(index);
    QFile *file = newPartFile(path);
    // Unbuffered, so that a failing write is seen at once and counts stay what is on disk.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        const QString text = QStringLiteral("Cannot open local file ") + path +
                             QStringLiteral(": ") + file->errorString();
        const qint32 code = file->error();
        delete file;
        if (GiveUp(index, text, code))
            EndSplit(index);
        return;
    }
    delete m_splits[index].FileNo;
    m_splits[index].FileNo = file;
    WSK[index]->write(HttpRequest::toWire(request));
    if (!m_timer.isActive())
        m_timer.start();
}

void DownloadEngine::OnDataArrival(int index)
{
    QTcpSocket *socket = WSK.at(index);
    const qint64 bytesTotal = socket->bytesAvailable();
    if (bytesTotal <= 0)
        return;
    const quint64 generation = m_links[index].Generation;
    Q_EMIT DataArrival(qint16(index + 1), bytesTotal);
    if (index >= m_links.size() || m_links[index].Generation != generation)
        return;
    ++m_session.TotalPackets;
    ShowStatus(-1, QStringLiteral("Transfering packet No: ") +
                       QString::number(m_session.TotalPackets) + QStringLiteral(" .."));
    QByteArray data = socket->read(bytesTotal);

    if (m_links[index].AwaitingHeader) {
        Link &link = m_links[index];
        link.HeaderBuf += data;
        const HttpRequest::HeaderCut cut = HttpRequest::ScanReplyHeader(link.HeaderBuf);
        if (cut.Result == HttpRequest::HeaderScan::Incomplete)
            return; // the rest of the header is still on its way
        if (cut.Result == HttpRequest::HeaderScan::Bad) {
            const bool tooLarge = link.HeaderBuf.size() >= HttpRequest::MaxHeaderBytes;
            link.AwaitingHeader = false;
            link.HeaderBuf.clear();
            if (GiveUp(index,
                       tooLarge ? QStringLiteral("Reply header too large (over 64 KB)")
                                : QStringLiteral("Invalid reply: not an HTTP reply header"),
                       0))
                EndSplit(index);
            return;
        }
        const QByteArray header = link.HeaderBuf.left(cut.HeaderLength);
        data = link.HeaderBuf.mid(cut.BodyStart);
        link.HeaderBuf.clear();
        if (!HandleReplyHeader(index, header) || !StillOurs(index, generation))
            return;
        m_links[index].AwaitingHeader = false;
        if (m_links[index].GivenUp) {
            EndSplit(index);
            return;
        }
    }
    StoreBody(index, data);
}

bool DownloadEngine::HandleReplyHeader(int index, const QByteArray &header)
{
    const QString text = HttpRequest::fromWire(header);
    quint64 generation = m_links[index].Generation;
    Q_EMIT ReplyCame(qint16(index + 1), text);
    if (index >= m_links.size() || m_links[index].Generation != generation)
        return false;

    const HttpRequest::ReplyHeader reply = HttpRequest::ReadReplyHeader(text);
    m_header = reply.Table;
    m_splits[index].StatusCode = reply.StatusCode;
    m_splits[index].StatusText = reply.StatusText;
    ShowStatus(index, reply.StatusText);
    const bool success = reply.StatusCode >= 200 && reply.StatusCode <= 299;
    const qint64 stated = success ? statedTotal(reply) : -1;

    // Once the size is known, a reply for another size comes from another file: none of its
    // bytes may join those of the version already stored.
    if (m_planned && stated >= 0 && stated != m_session.TotalSize) {
        FileChangedOnServer(index, stated);
        return false;
    }

    if (index == 0) {
        // Planned once per session: a retry of split 0, or a resumed session, keeps the plan,
        // its size and its positions, whatever that reply says or leaves out.
        if (!m_planned) {
            qint64 total = 0;
            if (reply.Range.Valid && reply.Range.Total > 0) {
                total = reply.Range.Total;
            } else if (stated >= 0) {
                // A server that ignores ranges sends the whole file: its length is the size.
                total = stated;
                m_sizeKnown = true;
            }
            m_session.TotalSize = total;
        }
        const qint64 total = m_session.TotalSize;
        m_session.Resume = quint8(1 + GetHTTP_VarIndex(QStringLiteral("Accept-Ranges"), 1));
        m_view->SetFileSizeLine(QStringLiteral("File Size: ") + QString::number(total) +
                                QStringLiteral(" Bytes"));
        if (!SizeKnown() || reply.StatusCode > 299) {
            Q_EMIT EncounteredError(1, reply.StatusCode, reply.StatusText);
            if (index >= m_links.size() || m_links[index].Generation != generation)
                return false;
        }
        if ((!m_resumed || total == 0) && !m_planned)
            PlanSplits(total, success && !reply.Range.Present);
        generation = m_links[index].Generation;
        ConnectOtherSplits();
        if (index >= m_links.size() || m_links[index].Generation != generation)
            return false;
    } else if (!success) {
        Q_EMIT EncounteredError(qint16(index + 1), reply.StatusCode, reply.StatusText);
        if (index >= m_links.size() || m_links[index].Generation != generation)
            return false;
    }

    // Which file position does the body start at? Only bytes whose position is known are
    // ever stored, and only at that position.
    Link &link = m_links[index];
    if (!success) {
        link.GivenUp = true; // an error page is no part of the file
        return true;
    }
    if (reply.Chunked) {
        return GiveUp(index, QStringLiteral("Unsupported reply: chunked transfer coding"),
                      reply.StatusCode);
    }
    if (reply.Range.Present && !reply.Range.Valid) {
        return GiveUp(index,
                      QStringLiteral("Invalid Content-Range: ") +
                          GetHTTP_Var(QStringLiteral("Content-Range"), 1),
                      reply.StatusCode);
    }
    if (!reply.Range.Present && reply.StatusCode != 200) {
        return GiveUp(index, QStringLiteral("Invalid reply: partial content without Content-Range"),
                      reply.StatusCode);
    }
    const qint64 bodyPos = reply.Range.Present ? reply.Range.First + 1 : 1;
    if (bodyPos > m_splits.at(index).CurPos) {
        return GiveUp(index, QStringLiteral("Invalid reply: it starts past the requested byte"),
                      reply.StatusCode);
    }
    // The part holds exactly what the split has stored: a longer tail is left over from
    // something else and would be taken for this file's bytes by a later resume.
    const SplitRecord &split = m_splits.at(index);
    QString error;
    if (!TruncatePartFile(index, qMax<qint64>(split.CurPos - split.Offset - 1, 0), &error))
        return GiveUp(index, error, 0);
    link.BodyPos = bodyPos;
    link.BodyLeft =
        reply.Range.Present ? reply.Range.Last - reply.Range.First + 1 : reply.ContentLength;
    link.CloseDelimited = link.BodyLeft < 0;
    return true;
}

void DownloadEngine::StoreBody(int index, QByteArray data)
{
    Link &link = m_links[index];
    if (link.BodyLeft >= 0) {
        if (data.size() > link.BodyLeft)
            data.truncate(link.BodyLeft); // nothing after the reply's own body is file data
        link.BodyLeft -= data.size();
    }
    SplitRecord &split = m_splits[index];
    // Bytes before the split's position were stored already (a server that ignores the
    // range sends the file from its start): drop them rather than store them elsewhere.
    qint64 drop = 0;
    if (link.BodyPos < split.CurPos)
        drop = qMin<qint64>(data.size(), split.CurPos - link.BodyPos);
    link.BodyPos += data.size();
    split.Buffer = data.mid(drop);
    // Bytes past the range belong to the next split, which fetches them itself.
    if (m_planned && split.EndMarker > 0) {
        const qint64 room = qMax<qint64>(split.EndMarker - split.CurPos + 1, 0);
        if (split.Buffer.size() > room)
            split.Buffer.truncate(room);
    }

    const qint64 want = split.Buffer.size();
    if (want > 0) {
        QFile *file = split.FileNo;
        qint64 written = -1;
        if (file && file->seek(split.CurPos - split.Offset - 1))
            written = ModFileTime::WriteFully(*file, split.Buffer); // says why when short
        const qint64 stored = qMax<qint64>(written, 0);
        split.CurPos += stored;
        split.Received += stored;
        split.SecondBytes += stored;
        m_session.DoneSize += stored;
        if (m_session.TotalSize > 0 && m_session.DoneSize > m_session.TotalSize)
            m_session.DoneSize = m_session.TotalSize;
        if (stored > 0)
            split.Tries = 0; // progress: the next failure starts a fresh count
        SwapActivityFrames();
        split.Buffer.clear();
        if (written != want) {
            // Positions stay where the stored data ends; a retry would only fail again.
            const QString path = file ? file->fileName() : PartFilePath(index);
            const QString reason = file ? file->errorString() : QString();
            const qint32 code = file ? qint32(file->error()) : 0;
            if (GiveUp(index,
                       QStringLiteral("Cannot write local file ") + path + QStringLiteral(": ") +
                           reason,
                       code))
                EndSplit(index);
            return;
        }
    }
    if (SplitComplete(index) || link.BodyLeft == 0)
        EndSplit(index);
}

void DownloadEngine::OnClosed(int index)
{
    // Whatever is still buffered arrived before the close.
    const quint64 generation = m_links[index].Generation;
    if (WSK.at(index)->bytesAvailable() > 0)
        OnDataArrival(index);
    if (index >= m_links.size() || m_links[index].Generation != generation)
        return;
    m_links[index].PeerClosed = true;
    EndSplit(index);
}

void DownloadEngine::OnError(int index, const QString &description)
{
    ShowStatus(-1, description + u'[' + QString::number(index) + u']');
    EndSplit(index);
}

void DownloadEngine::OnTimerTick()
{
    if (m_busy)
        SwapActivityFrames();
    ++m_seconds;
    RefreshSplitLines(false);
    for (SplitRecord &split : m_splits)
        split.SecondBytes = 0;
    m_view->ShowDoneText(m_session.DoneSize, m_session.TotalSize);
}

// ---- helpers -------------------------------------------------------------------------

bool DownloadEngine::GiveUp(int index, const QString &text, qint32 errNum)
{
    m_links[index].GivenUp = true;
    ShowStatus(-1, text + u'[' + QString::number(index) + u']');
    const quint64 generation = m_links[index].Generation;
    Q_EMIT EncounteredError(qint16(index + 1), errNum, text);
    return StillOurs(index, generation);
}

bool DownloadEngine::StillOurs(int index, quint64 generation) const
{
    return index < m_links.size() && m_links[index].Generation == generation;
}

void DownloadEngine::CloseLink(int index)
{
    if (index < 0 || index >= WSK.size())
        return;
    if (index < m_splits.size() && m_splits[index].FileNo) {
        m_splits[index].FileNo->close();
        delete m_splits[index].FileNo;
        m_splits[index].FileNo = nullptr;
    }
    {
        // Closing here must not come back as a close event of the peer.
        const QSignalBlocker blocker(WSK[index]);
        WSK[index]->abort();
    }
    Link &link = m_links[index];
    link.Generation = ++m_generations;
    link.AwaitingHeader = false;
    link.HeaderBuf.clear();
    link.BodyLeft = -1;
    link.CloseDelimited = false;
    link.PeerClosed = false;
    link.WasConnected = false;
    link.RetryPending = false;
}

void DownloadEngine::EnsureConnection(int index)
{
    // Socket events count only while the engine has an attempt under way on that socket: a
    // late signal of a connection the engine already closed is not news.
    while (WSK.size() <= index) {
        auto *socket = new QTcpSocket(this);
        WSK.append(socket);
        m_links.append(Link());
        connect(socket, &QTcpSocket::connected, this, [this, socket] {
            if (const int i = IndexOf(socket); i >= 0 && m_links[i].AwaitingHeader)
                OnConnected(i);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (const int i = IndexOf(socket); i >= 0 && m_links[i].WasConnected)
                OnDataArrival(i);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (const int i = IndexOf(socket); i >= 0 && m_links[i].WasConnected)
                OnClosed(i);
        });
        connect(socket, &QTcpSocket::errorOccurred, this,
                [this, socket](QAbstractSocket::SocketError error) {
                    const int i = IndexOf(socket);
                    if (i < 0 || (!m_links[i].AwaitingHeader && !m_links[i].WasConnected))
                        return;
                    // A peer that closes a connected socket also reports it as an error;
                    // the close event that follows handles it once.
                    if (error == QAbstractSocket::RemoteHostClosedError && m_links[i].WasConnected)
                        return;
                    OnError(i, socket->errorString());
                });
    }
}

int DownloadEngine::IndexOf(const QTcpSocket *socket) const
{
    for (int i = 0; i < WSK.size(); ++i) {
        if (WSK.at(i) == socket)
            return i;
    }
    return -1;
}

bool DownloadEngine::SplitComplete(int index) const
{
    const SplitRecord &split = m_splits.at(index);
    return split.CurPos > split.EndMarker && (split.EndMarker > 0 || SizeKnown());
}

bool DownloadEngine::SplitStillRunning(int index) const
{
    return WSK.at(index)->state() != QAbstractSocket::UnconnectedState ||
           m_links.at(index).RetryPending;
}

QString DownloadEngine::PartFilePath(int index) const
{
    if (index == 0)
        return m_session.LocalFile;
    return m_session.LocalFile + QStringLiteral("_PART_") + QString::number(index + 1);
}

bool DownloadEngine::TrimLocalFile()
{
    // A complete file ends where its size says, whatever an older file at that path held;
    // one that keeps foreign bytes at its end is not reported complete.
    QFile file(m_session.LocalFile);
    if (file.size() <= m_session.TotalSize)
        return true;
    if (file.resize(m_session.TotalSize))
        return true;
    const QString text = QStringLiteral("Cannot cut local file ") + m_session.LocalFile +
                         QStringLiteral(" to its size: ") + file.errorString();
    ShowStatus(-1, text);
    Q_EMIT EncounteredError(-1, file.error(), text);
    return false;
}

void DownloadEngine::MakeFolder(const QString &path)
{
    ModFileTime::MakeDirTree(path);
}

void DownloadEngine::SwapActivityFrames()
{
    m_frame2Visible = !m_frame2Visible;
    m_view->ShowActivityFrames(!m_frame2Visible, m_frame2Visible);
}

QFile *DownloadEngine::newPartFile(const QString &path)
{
    return new QFile(path);
}
