#pragma once

#include "engine/Credentials.h"
#include "engine/DownloadSettings.h"
#include "engine/EndReasons.h"
#include "engine/EngineView.h"
#include "engine/FileNaming.h"
#include "engine/FileSum.h"
#include "engine/HttpReply.h"
#include "engine/HttpRequest.h"
#include "engine/PartFiles.h"
#include "engine/FileFinish.h"
#include "engine/PartWriter.h"
#include "engine/ProxyRules.h"
#include "engine/RequestTarget.h"
#include "engine/SessionStore.h"
#include "engine/SessionTypes.h"
#include "engine/SplitBoard.h"
#include "engine/SplitConnection.h"
#include "engine/SplitLinks.h"
#include "engine/Url.h"
#include "engine/ViewReport.h"
#include "platform/TextLines.h"
#include "platform/UserPrompt.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Clock;
class ClockTimer;
class QFile;
class SplitConnection;

// One download of one http:// or https:// URL. Single-threaded and event-driven: all work happens
// in handlers of connection events, of the one-second timer and in calls from the host; it never
// blocks. It reports to its panel through EngineView and to the user through UserPrompt; the host
// hears its events as signals, connected directly, so a handler runs to its end before the engine
// continues (and may call back into it).
class DownloadEngine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadEngine)

public:
    // view, prompt and clock are not owned; null stands for the do-nothing view, the silent
    // prompt and the system clock. The clock must outlive the engine. makePartFile makes the
    // part files' file objects (a test makes ones that fail); empty: plain files.
    explicit DownloadEngine(EngineView *view = nullptr, UserPrompt *prompt = nullptr,
                            QObject *parent = nullptr, Clock *clock = nullptr,
                            PartWriter::FileMaker makePartFile = {});
    ~DownloadEngine() override;

    // Error numbers of EncounteredError for a download that cannot run now, however it is
    // asked: a file that does not fit on its file system (disk full), and a session that
    // another running download holds.
    static constexpr qint32 NoRoomError = 61;
    static constexpr qint32 SessionInUseError = 70;

    // The settings as one value; apply() takes them all in one call. Each value outside its
    // range (MaxSplit, SplitMinSize) is refused as its own setter refuses it, "Invalid
    // value..?", and keeps what it was; the others are taken. False when one was refused.
    const DownloadSettings &settings() const { return m_settings; }
    bool apply(const DownloadSettings &settings);

    // The settings that are properties of their own.
    quint8 MaxSplit() const { return quint8(m_settings.MaxSplit); }
    void setMaxSplit(int value); // 1..6, otherwise "Invalid value..?" and unchanged
    qint32 SplitMinSize() const { return m_settings.SplitMinSize; }
    void setSplitMinSize(qint32 kilobytes); // above 9, otherwise "Invalid value..?"
    quint8 MaxConTry() const { return m_settings.MaxConTry; }
    void setMaxConTry(quint8 value) { m_settings.MaxConTry = value; }
    QString DataDir() const { return m_settings.DataDir; }
    void setDataDir(const QString &folder) { m_settings.DataDir = folder; }
    qint32 ConnectTimeout() const { return m_settings.ConnectTimeout; }
    void setConnectTimeout(qint16 value) { m_settings.ConnectTimeout = value; }
    qint32 CommandTimeout() const { return m_settings.CommandTimeout; }
    void setCommandTimeout(qint16 value) { m_settings.CommandTimeout = value; }
    QString AgentID() const { return m_settings.AgentID; }
    void setAgentID(const QString &agent) { m_settings.AgentID = agent; }
    qint32 RemotePort() const { return m_session.RemotePort; }
    void setRemotePort(qint32 port) { m_session.RemotePort = port; }
    // The user name and password the host was given (--user, the window's "&User" and
    // "&Password" boxes; "anonymous" is nobody), sent as Basic authentication to the server of
    // the URL given, over http:// too, with a warning. They stay in memory: no session file,
    // log or view ever holds the password. DownloadByURL forgets them.
    void setCredentials(const Credentials &credentials) { m_target.setCredentials(credentials); }

    // Properties.
    QString UrlAddress() const { return m_session.Url; }
    // The URL the requests go to: the given one, or where its redirects led.
    QString TargetUrl() const { return m_target.url(); }
    void setUrlAddress(const QString &url);
    QString LocalFilePath() const { return m_session.LocalFile; }
    void setLocalFilePath(const QString &path);
    // The sum the file must have, "ALGO=HEX" (FileSum), for the URL set last; empty: the one
    // at the end of the URL, if any. Checked once the file is whole: a file without it is not
    // complete. Kept in the session file.
    QString Checksum() const { return m_session.Checksum; }
    void setChecksum(const QString &sum) { m_session.Checksum = sum; }
    qint64 GetTotalSize() const { return m_board.total(); }
    qint64 GetDoneSize() const { return m_board.storedBytes(); }
    QString status() const { return m_report.status(); }
    // The state code of row 0's connection (the first one, or the split it has taken over
    // since): 7 while it is connected.
    int State() const { return m_links.connection(qMax(RowSplit(0), 0)).stateCode(); }
    // Whether split `index`'s connection is connected now; false for an index outside the table.
    bool SplitConnected(int index) const { return m_links.isConnected(index); }
    QString RemoteHostIP() const { return m_links.connection(qMax(RowSplit(0), 0)).peerAddress(); }
    static QString defAgent() { return DownloadSettings::DefaultAgent(); }

    // Flags and read-only views of the engine's tables (copies are the host's own).
    bool Busy() const { return m_busy; }
    // True while any split is connecting, connected or about to try again; false once a
    // start was refused or the download has ended.
    bool IsActive() const;
    bool Resumed() const { return m_resumed; }
    // False once the download ended on something a retry or a resume would only meet again
    // (401, 407, 414, an unsupported reply, a refused certificate or redirect):
    // such an end saves no session to be offered for resuming.
    qint64 Seconds() const { return m_seconds; }
    // Why the last download ended incomplete, in the words its status and log end with
    // ("Connection refused", "the server has no file at this URL (404 Not Found)"); empty
    // after a complete or stopped one, and while one runs.
    QString EndReason() const { return m_ends.reason(); }
    // It ended on a failure that no retry or resume can change: nothing was offered for
    // resuming, and a session that held no byte was not kept.
    bool EndedForGood() const { return m_ends.forGood(); }
    // The session file of the download under way; empty while the engine is idle.
    QString RunningSession() const { return m_busy || IsActive() ? m_store.current() : QString(); }
    SessionInfo Session() const
    {
        SessionInfo info = m_session;
        info.TotalSize = m_board.total();
        info.SplitCount = qint16(m_board.count());
        info.DoneSize = m_board.doneSize();
        return info;
    }
    const SplitTable &Splits() const { return m_board.splits(); }
    // One meter row per connection, MaxSplit at most. A connection that takes over the
    // remainder of another split keeps its row; the row then shows that split's range.
    int MeterRows() const { return m_board.rows(); }
    // The split a row's connection works on now, or last worked on; -1 outside the rows.
    int RowSplit(int row) const { return m_board.splitOn(row); }
    // The row of a split's connection; -1 while the split waits for a free connection.
    int RowOf(int index) const { return m_board.rowOf(index); }
    // The splits on the rows, in row order: what a view shows one bar each for.
    SplitTable RowSplits() const { return m_board.rowSplits(); }
    const HeaderTable &Header() const { return m_header; }
    // The time the engine reads: hosts that measure rates or time left read the same one.
    Clock &clock() const { return m_clock; }

    // Operations.
    void StartDownload();
    int DownloadByURL(const QString &URlStr);
    // A link handed over by a browser: downloaded as DownloadByURL does, into the download
    // folder under the browser's suggested name when it gave a usable one, its requests
    // carrying the browser's headers. The headers are kept in memory for this download (and
    // its resumes by this engine) only, and are no part of its session file.
    int DownloadLink(const QString &url, const HttpRequest::LinkHeaders &headers,
                     const QString &suggestedName);
    void StopDownload();
    // As StopDownload, without asking first: for a host that has asked its user already (the
    // window asks once before it closes with downloads running). The session is saved.
    void DropDownload();
    void PauseNow();
    void ResumeNow();
    void RedimBack();
    // Loads a session file and continues it where its part files end.
    void ResumeDownload(const QString &ConfFile);
    // The path of this download's session file; its folder is created when missing.
    QString GetConfFileName()
    {
        return m_store.fileName(m_settings.DataDir, m_session.Host, m_session.LocalFile);
    }
    // Copies the part files of splits 1.. into the local file and stamps it with the reply's
    // Last-Modified time, in one go. False when a part was short ("Caught..") or a copy
    // failed: the file then has holes and is not complete. The end of a download joins the
    // same way, but a slice at a time from the event loop, so that the program stays
    // responsive while a large file is joined.
    bool AppendFinal();
    // The bytes one step of that join copies at most (PartFiles::JoinSlice unless set).
    void setJoinSlice(qint64 bytes) { m_finish.setSlice(bytes); }

    // Writes the session file, then raises PartialInfoSaved; false (and no event) when the
    // file could not be written, which is reported as a status and EncounteredError(-1). (The
    // panel's "&Save Configuration" calls it; the engine saves at its stops and ends.)
    bool SaveSession(bool bContext);

    // The request and reply helpers, on the engine's agent and latest reply header.
    QString getRequest(const QString &AbsUrl, const QString &CONTENT, qint64 startByte,
                       qint64 EndByte) const
    {
        return HttpRequest::getRequest(AbsUrl, CONTENT, startByte, EndByte, m_settings.AgentID);
    }
    QString GetHTTP_Var(const QString &KeyName, int CmpMode) const
    {
        return HttpReply::GetHTTP_Var(m_header, KeyName, CmpMode);
    }
    int GetHTTP_VarIndex(const QString &KeyName, int CmpMode) const
    {
        return HttpReply::GetHTTP_VarIndex(m_header, KeyName, CmpMode);
    }
    bool InvalidResponse() const { return HttpReply::InvalidResponse(m_header); }
    static QString RemoveMultiChar(const QString &sStr, int vbCharB)
    {
        return TextLines::RemoveMultiChar(sStr, vbCharB);
    }

    // index < 0: the whole download (also becomes `status`); a split index: its meter row;
    // any other index is ignored.
    void ShowStatus(int index, const QString &text) { m_report.showStatus(index, text); }

Q_SIGNALS:
    // In this order; PartIndex is the split index + 1, -1 the download as a whole.
    void RequestSent(qint16 PartIndex, const QString &RequestString);
    void ReplyCame(qint16 PartIndex, const QString &ReplyHeader);
    void DownloadComplete(qint16 PartIndex);
    void DownloadInComplete();
    void Aborted();
    void DataArrival(qint16 PartIndex, qint64 bytesTotal);
    void PartialInfoSaved(const QString &ConfigFile, bool bContext);
    void SlideDown();
    void SlideUP();
    void Timeout(qint16 PartIndex);
    void EncounteredError(qint16 PartIndex, qint32 ErrNum, const QString &ErrDescr);
    void Resize();
    // After the twelve: the sum the file is to be checked against, when a download with one
    // starts or resumes, and the verdict once the file is whole; failed: not the sum wanted,
    // or the file could not be read. The download then ends incomplete.
    void ChecksumNote(bool failed, const QString &text);
    // After the twelve: something the user should read in the log that is no failure (a part
    // whose bytes were not the server's, a connection taken over).
    void Notice(qint16 PartIndex, const QString &Text);

private:
    // Why a split's connection ended; EndSplit decides from it what the end means.
    enum class SplitEnd
    {
        NoAttemptsLeft,   // its attempts were used up before it could connect again
        ConnectionLost,   // the connect failed, or the connection broke or closed early
        BodyEndedAtClose, // a reply without a length, ended by the server's close
        BodyComplete,     // a chunked reply without a range: its last chunk has come
        ReplyDone,        // the reply's body, or the split's range, has all arrived
        GivenUp,          // a failure that a retry would only repeat; already reported
    };
    // The session's lifecycle.
    bool ConfirmDrop();
    void BeginSession();
    void ConnectSplit(int index);
    // The one place that decides what the end of a split's connection means: complete,
    // retry, or give up.
    void EndSplit(int index, SplitEnd reason);
    // Reports a failure that a retry would only repeat and ends the split; when the host's
    // handler of the error event has closed the attempt meanwhile, its end is told already.
    // forGood: no resume changes it either (no such file, a refused certificate): the
    // download is not offered for resuming, and a session that holds no byte is not kept.
    void GiveUpSplit(int index, const QString &text, qint32 errNum, bool forGood = false);

    // Connects the split again after a wait that doubles with each failed attempt in a row.
    void RetryLater(int index);
    // The end of the download once no connection is left: assemble, save, report.
    void FinalCheck();
    // What follows the end of the file (or stands for it): the download is complete, or it is
    // saved to be resumed.
    void EndFinal(const FileFinish::Result &end);
    // The one end of a complete download, joined now or found whole on a resume: unlisted, told,
    // and the panel left showing what finished. Rows shown go back to one.
    void Completed(bool rowsShown);
    // What the end of the file needs to know of the session.
    FileFinish::Job FinishJob() const;
    // The sum the session wants, told to the host when there is one; why it cannot be read,
    // or empty.
    QString TakeSum();
    // Nothing is known of the file any more: no size, no plan, no ranges, no validators, and
    // the requests go to the given URL again. What every start, reset and change of the file on
    // the server shares.
    void ForgetFile();
    // The file forgotten and the session's counters cleared: what a start and a reset share.
    void ClearSession();
    void ResetSession();
    void CloseAll();
    // With split 0 already complete nothing else would connect the other splits.
    void ContinueWithoutSplit0();
    // Host, Path and RemotePort from the URL, which is also where the requests go until a
    // redirect leads elsewhere; false, with a status, when the URL must not be sent.
    bool TakeUrlApart();
    // As TakeUrlApart, for a URL already found fit to be sent.
    void AimAt(const QString &url);
    // Credentials the host gave for a plain http:// URL travel in the clear: said so.
    void WarnOfCleartext();
    // The split asks the new location next, or the redirect is refused; false either way:
    // nothing of this reply is stored.
    bool FollowRedirect(int index, const HttpReply::ReplyHeader &reply);
    // The file nobody named takes the name split 0's first reply gives it (FileNaming::Choose):
    // the local file and the session move there. False, reported, when they cannot.
    bool TakeServedName(const HttpReply::ReplyHeader &reply);
    // Opens the split's part file for its bytes; false, reported, when it cannot be opened.
    bool OpenPart(int index);
    // The local file `name` in the download folder, or its first free variant.
    QString FreeLocalFile(const QString &name) const;

    // Split planning, part files and session saving.
    void PlanSplits(qint64 total, bool wholeFileReply);
    // Connections and meter rows for the board's splits, each row with its range's size.
    void ShowSlots();
    void ConnectOtherSplits();
    // A row's split is complete and its connection free: it continues with a split still
    // waiting for a connection or, failing that, with the second half of the remainder that
    // would end the download last. False when there is nothing worth taking over now.
    bool TakeOverRow(int row);
    // Writes the session file without a word to anybody, when a plan exists and something
    // changed since the last write: the plan, a tick now and then, the end of a split.
    void SaveQuietly();
    SessionStore::Record SessionRecord() const;
    // Locks the session file and the output beside the local file, whichever is named; false,
    // reported and with both let go, when a live download holds one.
    bool LockSession(const QString &name, const QString &localFile);
    // Raises an event about split index's attempt; false when the host's handler has ended
    // that attempt meanwhile (stopped, restarted or reset the download), so that nothing more
    // of it is done.
    template<typename... Params, typename... Args>
    bool Raise(int index, void (DownloadEngine::*signal)(Params...), Args &&...args)
    {
        const SplitLinks::Attempt attempt = m_links.attemptOf(index);
        Q_EMIT(this->*signal)(std::forward<Args>(args)...);
        return m_links.stillOurs(attempt);
    }
    // A failure told as the download's status and as EncounteredError.
    void Report(qint16 partIndex, qint32 errNum, const QString &text);
    // A reply told another total than the known one: the file is another file now.
    void FileChangedOnServer(int index, qint64 newTotal);
    // Every part is emptied and split 0 asks for the file from byte 0 again, said in why.
    void StartOver(const QString &why);
    // The split's part does not hold the server's bytes: emptied, said, its range fetched from
    // its start.
    void RefetchRange(int index);

    // Events of split index's connection.
    void OnConnected(int index);
    void OnDataArrival(int index);
    void OnClosed(int index);
    void OnError(int index, const QString &description);
    void OnTlsFailed(int index, const QString &reason);
    void OnTimedOut(int index, SplitConnection::Wait what);
    void OnTimerTick();
    // What a reply header means for the split; true when its body is the split's bytes. A
    // connection that goes on alone for the whole file (WholeFileOnOne) does so as split 0, and
    // index becomes 0.
    bool TakeReplyHeader(int &index, QByteArrayView header);
    bool WholeFileOnOne(int &index);
    void StoreBody(int index, QByteArrayView data);
    // Why the file cannot fit on its file system: the bytes still to come and the copies of
    // the join against its free space. Empty when it fits, or when the space is unknown.
    QString NoRoomText() const;

    QString PartFilePath(int index) const
    {
        return PartFiles::PartFileName(m_session.LocalFile, index);
    }

    EngineView m_nullView;
    SilentPrompt m_silentPrompt;
    UserPrompt *m_prompt;
    Clock &m_clock;

    DownloadSettings m_settings;
    SessionStore m_store;
    FileSum::Sum m_sum;  // the sum the file must have; none unless set
    FileFinish m_finish; // the end of a download: the cut, the join, the stamp and the sum

    RequestTarget m_target;

    // The session block; its TotalSize, DoneSize and SplitCount are the board's (Session()).
    SessionInfo m_session;
    SplitBoard m_board;
    ViewReport m_report; // the panel, or the do-nothing view
    HeaderTable m_header;

    bool m_busy = false;
    bool m_resumed = false;
    FileNaming::Chosen m_name; // of a download nobody named
    qint32 m_port0 = 0;        // the port connection 0 was last set to use; 0: never set up
    int m_changeRestarts = 0;  // starts over because the file changed, in this session
    quint64 m_sessionGen = 0;  // bumped whenever the session is reset or replaced
    // What the browser gave the link being downloaded, for that URL only; see DownloadLink.
    HttpRequest::GivenLink m_given;
    EndReasons m_ends;
    qint64 m_seconds = 0;
    std::unique_ptr<ClockTimer> m_tick;       // the one-second tick while connections run
    std::unique_ptr<ClockTimer> m_finalCheck; // the end of a download with nothing to fetch
    // Last, so that its connections are gone before anything they report to.
    SplitLinks m_links;
};
