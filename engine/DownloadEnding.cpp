#include "engine/DownloadEngine.h"

#include "engine/Clock.h"
#include "engine/EndReasons.h"
#include "engine/PartFiles.h"
#include "engine/SplitConnection.h"

// How the download's connections end, and what those ends mean for it: complete, a retry, a
// free connection taking over a share, or the end of the whole download and its session file.
// What happens until then (the start, the resume, each reply and its bytes) is in
// DownloadEngine.cpp.

// ---- the end of one split's connection --------------------------------------------------

void DownloadEngine::OnClosed(int index)
{
    // What was still buffered has been handed on before the close.
    const bool bodyEnded = m_links.part(index).endsAtClose();
    if (!bodyEnded)
        m_ends.attemptFailed(index, EndReasons::ClosedByServer());
    EndSplit(index, bodyEnded ? SplitEnd::BodyEndedAtClose : SplitEnd::ConnectionLost);
}

void DownloadEngine::OnError(int index, const QString &description)
{
    ShowStatus(-1, description + u'[' + QString::number(index) + u']');
    m_ends.attemptFailed(index, description);
    EndSplit(index, SplitEnd::ConnectionLost);
}

void DownloadEngine::OnTlsFailed(int index, const QString &reason)
{
    // A certificate that was refused is refused again: no retry, and no resume.
    GiveUpSplit(index, QStringLiteral("Secure connection failed: ") + reason, 0, true);
}

void DownloadEngine::OnTimedOut(int index, SplitConnection::Wait what)
{
    const QString text = EndReasons::TimedOut(what, m_settings.ConnectTimeout);
    ShowStatus(-1, text + u'[' + QString::number(index) + u']');
    m_ends.attemptFailed(index, text);
    EndSplit(index, SplitEnd::ConnectionLost);
}

void DownloadEngine::GiveUpSplit(int index, const QString &text, qint32 errNum, bool forGood)
{
    m_ends.gaveUp(text, forGood);
    ShowStatus(-1, text + u'[' + QString::number(index) + u']');
    // The host's handler may have closed the attempt meanwhile: then its end is told already.
    if (Raise(index, &DownloadEngine::EncounteredError, qint16(index + 1), errNum, text))
        EndSplit(index, SplitEnd::GivenUp);
}

void DownloadEngine::EndSplit(int index, SplitEnd reason)
{
    if (!m_board.has(index) || index >= m_links.size())
        return;
    // The connection's story ends here, whatever it was.
    m_links.halt(index);
    m_report.indicator(index, false);
    SaveQuietly();

    // Decide what the end means: complete, retry, or give up.
    bool retry = false;
    if (reason != SplitEnd::GivenUp) {
        if (index == 0 && !m_board.sizeKnown() &&
            (reason == SplitEnd::BodyEndedAtClose || reason == SplitEnd::BodyComplete)) {
            // A reply without a length ends when the server closes, or with its last chunk:
            // what came is the file.
            m_board.sizeFromClose();
            m_report.fileSizeLine(m_board.total());
        }
        if (index == 0 && !m_board.sizeKnown()) {
            retry = true;
        } else if (m_board.done(index)) {
            m_report.meter(index, m_links); // its bar full before its row says so
            ShowStatus(index, QStringLiteral("Download Complete."));
            const quint64 session = m_sessionGen;
            m_board.rowDone(RowOf(index), m_clock.now());
            Q_EMIT DownloadComplete(qint16(index + 1));
            // A free connection while another still has far to go: it takes a share. Not when
            // the host's handler has stopped, paused or replaced the download meanwhile.
            if (session == m_sessionGen && m_busy && TakeOverRow(RowOf(index)))
                return;
        } else {
            retry = true;
        }
    }
    if (retry && !m_session.Url.endsWith(u'/') && m_board.canRetry(index, m_settings.MaxConTry)) {
        RetryLater(index);
        return;
    }
    FinalCheck();
}

void DownloadEngine::RetryLater(int index)
{
    const qint64 ms = m_board.retryWait(index, m_settings.MaxConTry);
    m_board.at(index).AskedWaitMs = -1;
    if (ms > 0)
        ShowStatus(index, QStringLiteral("Retrying in ") + QString::number(ms / 1000) +
                              QStringLiteral(" s.."));
    m_links.connection(index).retryLater(ms);
}

bool DownloadEngine::TakeOverRow(int row)
{
    const SplitBoard::Next next =
        m_board.nextFor(row, m_clock.now(), [this](int split) { return m_links.running(split); },
                        {m_settings.Resplit, m_settings.TakeOverSlow, m_settings.SplitMinSize});
    const int slowRow = next.What == SplitBoard::Next::Kind::TakeOver ? RowOf(next.Split) : -1;
    const int split = m_board.take(row, next);
    if (split < 0)
        return false;
    if (slowRow >= 0) {
        // The slow connection ends; its split goes on over a new one, from where it stands.
        m_links.halt(split);
        m_report.rowRange(slowRow);
        const QString text = EndReasons::SlowPartTakenOver(split, qint64(next.Rate));
        ShowStatus(-1, text);
        const quint64 session = m_sessionGen;
        Q_EMIT Notice(qint16(split + 1), text);
        if (session != m_sessionGen || !m_busy)
            return true; // the host's handler has stopped or replaced the download
    }
    // The cut split's row shows its shorter range from now on.
    if (const int cutRow = RowOf(next.Range.Split);
        next.What == SplitBoard::Next::Kind::Cut && cutRow >= 0)
        m_report.rowRange(cutRow);
    m_links.ensure(split);
    m_report.rowRange(row);
    ConnectSplit(split);
    return true;
}

// ---- the end of the download ---------------------------------------------------------------

void DownloadEngine::FinalCheck()
{
    // Has the whole download stopped? While others run, nothing is said.
    if (IsActive()) {
        m_busy = true;
        return;
    }
    m_tick->stop();
    m_busy = false;
    // The whole-file line still shows the last tick's figure: bring it to what is stored
    // before the end is reported, or a complete file reads "98.3% Complete".
    m_report.view().ShowDoneText(m_board.doneSize(), m_board.total());
    // The session stays ours while the file is finished, so that nobody resumes it half-joined.
    if (m_board.allDone())
        m_finish.start(FinishJob());
    else
        EndFinal({FileFinish::Outcome::Unfinished});
}

void DownloadEngine::EndFinal(const FileFinish::Result &end)
{
    using Outcome = FileFinish::Outcome;
    if (!end.Error.isEmpty())
        Report(-1, end.Code, end.Error);
    // Ended, the session is free for whoever resumes it, a host's handler of the events below
    // included.
    m_store.unlock();
    const quint64 session = m_sessionGen;
    if (!end.SumText.isEmpty())
        Q_EMIT ChecksumNote(end.End != Outcome::Complete, end.SumText);
    if (session != m_sessionGen)
        return; // the host has stopped or replaced the download meanwhile
    if (end.End == Outcome::Complete) {
        if (m_settings.CleanPartFiles) {
            // The join was whole: the parts hold nothing the local file lacks.
            for (const QString &failure :
                 PartFiles::Remove(m_session.LocalFile, 1, m_board.count()))
                Report(-1, 0, failure);
        }
        SaveSession(false);
        return Completed(true);
    }
    // A host's handler may resume the download from an event below: what follows is then
    // that download's to say.
    const bool nothingStored = m_board.storedBytes() == 0;
    if (m_ends.forGood() && nothingStored) {
        m_store.discard(m_settings.GlobalListPath); // nothing came, and nothing will
    } else {
        if (end.End == Outcome::Holes) {
            // The parts disagree with the markers: the disk decides, so that resuming fetches
            // what is missing.
            const float percent = m_board.checkMarkers(m_session.LocalFile);
            if (m_board.total() > 0)
                m_session.Percent = percent;
        }
        // Not the file wanted: it stays for a look, but none of its bytes is trusted again,
        // so that resuming the session fetches the file afresh.
        if (end.End == Outcome::WrongSum)
            ForgetFile();
        SaveSession(!m_ends.forGood()); // offered for resuming only when that can help
    }
    if (session == m_sessionGen && nothingStored)
        m_ends.dropEmptyLocalFile(m_session.LocalFile);
    Q_EMIT DownloadInComplete();
    if (session == m_sessionGen)
        m_report.stopped(m_links, m_ends);
}

void DownloadEngine::Completed(bool rowsShown)
{
    m_store.unlist(m_settings.GlobalListPath, m_prompt); // before the hosts refresh
    Q_EMIT DownloadComplete(-1);
    // The panel shows what finished until the next start.
    const qint64 total = m_board.total();
    if (rowsShown)
        RedimBack();
    ResetSession();
    m_report.finished(m_session.Url, m_session.LocalFile, total, m_links);
}

void DownloadEngine::ContinueWithoutSplit0()
{
    if (!m_board.planned() || !m_board.done(0))
        return;
    if (!m_target.aimed() && !TakeUrlApart())
        return;
    ConnectOtherSplits();
    if (IsActive())
        return;
    // Every range is on disk already: only the end is left. It runs from the event loop, as
    // the host may have called in from one of the engine's own events.
    m_finalCheck->start(0);
}

// ---- the file is not what the parts hold ---------------------------------------------------

void DownloadEngine::RefetchRange(int index)
{
    // Nothing of this reply is stored: the part's bytes are somebody else's, and go.
    m_links.halt(index);
    const QString part = PartFilePath(index);
    QString error;
    if (!PartFiles::Cut(part, 0, &error)) {
        GiveUpSplit(index, error, 0);
        return;
    }
    m_board.tailChecked(index, false);
    m_board.at(index).Tries = 0; // a finding, not a failed attempt
    SaveQuietly();
    const QString text = EndReasons::NotTheServersBytes(index, part);
    ShowStatus(index, QStringLiteral("Not the server's bytes: fetching again.."));
    ShowStatus(-1, text);
    if (!Raise(index, &DownloadEngine::Notice, qint16(index + 1), text))
        return;
    m_links.connection(index).retryLater(0);
}

void DownloadEngine::FileChangedOnServer(int index, qint64 newTotal)
{
    if (m_changeRestarts < 1) {
        StartOver(QStringLiteral("File changed on the server: starting over from byte 0.."));
        return;
    }
    // Twice in one session: the file keeps changing, so trying again cannot help.
    const quint64 session = m_sessionGen;
    m_links.haltAll();
    Report(qint16(index + 1), 0, EndReasons::ChangedAgain(newTotal));
    if (session != m_sessionGen)
        return; // the host has stopped or replaced the download meanwhile
    FinalCheck();
}

void DownloadEngine::StartOver(const QString &why)
{
    const quint64 session = m_sessionGen;
    m_links.haltAll();
    ++m_changeRestarts;
    // The bytes of the old version must never be joined with those of the new one, so every
    // part goes.
    const int oldCount = m_board.count();
    RedimBack();
    const QStringList failures = PartFiles::Empty(m_session.LocalFile, 0, oldCount);
    ForgetFile();
    ShowStatus(-1, why);
    if (!failures.isEmpty()) {
        Report(-1, 0, QStringLiteral("Cannot cut part file ") + failures.join(u' '));
        if (session == m_sessionGen)
            FinalCheck();
        return;
    }
    m_links.connection(0).retryLater(0);
}
