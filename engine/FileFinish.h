#pragma once

#include "engine/FileSum.h"
#include "engine/PartJoin.h"
#include "engine/SessionTypes.h"
#include "engine/SumCheck.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class Clock;
class UserPrompt;

// What follows once every range of a download is on disk: the local file cut to its size, the
// parts joined into it a slice at a time, the file stamped with the reply's Last-Modified time,
// and its sum checked off the event loop. The engine hears one result and decides what it
// means for the session.
class FileFinish final
{
public:
    struct Job
    {
        QString LocalFile;
        SplitTable Splits;
        int SplitCount = 1; // one range is neither joined nor stamped
        qint64 Total = 0;
        QString LastModified; // the reply's Last-Modified value; empty: not stamped
        FileSum::Sum Sum;     // the sum the file must have; none: not checked
        // The job of a file joined before (a check cut short): only cut and checked.
        Job joined() const
        {
            Job whole = *this;
            whole.SplitCount = 1;
            return whole;
        }
    };
    enum class Outcome
    {
        Complete,   // cut to its size, joined whole, with the sum wanted if one was
        Holes,      // the file could not be cut, a part fell short or a copy failed
        WrongSum,   // whole, but not the sum wanted (or it could not be read)
        Unfinished, // ranges are still missing: what the engine says when nothing was joined
    };
    struct Result
    {
        Result(Outcome end = Outcome::Complete) : End(end) {}
        Outcome End;
        QString Error; // a failure to report, with its system error number
        qint32 Code = 0;
        QString SumText; // the sum's verdict, when one was checked
    };
    using Status = std::function<void(const QString &text)>;
    using Done = std::function<void(const Result &result)>;

    // status shows the download's status texts; done hears the result, once per start.
    FileFinish(Clock &clock, UserPrompt &prompt, Status status, Done done);
    FileFinish(const FileFinish &) = delete;
    FileFinish &operator=(const FileFinish &) = delete;

    // Finishes the job. Told at once when there is nothing to join and no sum to check;
    // otherwise from the event loop, so the program stays responsive while a large file is
    // joined or read.
    void start(const Job &job);
    // Drops what is under way: nothing is told, the parts stay, a later start begins again.
    void drop();
    bool running() const { return m_running; }
    // The bytes one slice of the join copies at most.
    void setSlice(qint64 bytes) { m_join.setSlice(bytes); }
    // The join in one go, stamped; whether every range was copied whole. One under way goes
    // on as it was.
    bool joinNow(const Job &job);

private:
    std::unique_ptr<PartFiles::Joiner> newJoin(const Job &job);
    // The join is over: stamped when whole, then the sum when one is wanted.
    void joined(bool whole);
    // Stamps the joined file; whether it was whole.
    bool stamp(const Job &job, bool whole);
    void summed(const SumCheck::Result &result);
    void finish(const Result &result);

    UserPrompt &m_prompt;
    Status m_status;
    Done m_done;
    Job m_job;
    bool m_running = false;
    PartJoin m_join;
    SumCheck m_check;
};
