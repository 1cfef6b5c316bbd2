#pragma once

#include "engine/PartFiles.h"
#include "engine/SessionTypes.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class UserPrompt;

// The join of the parts into the local file at the end of a download, a slice at a time from
// the event loop, so that the program stays responsive while a large file is joined. A whole
// join stamps the file with the reply's Last-Modified time and says so.
class PartJoin final
{
public:
    // Told once the last slice is copied: whether every range was copied whole.
    using Finished = std::function<void(bool whole)>;
    // The download's status as the join goes: "Download complete..Assembling file.." and
    // then the same + ": Done".
    using Status = std::function<void(const QString &text)>;

    PartJoin(Clock &clock, UserPrompt &prompt, Status status, Finished finished);
    ~PartJoin();
    PartJoin(const PartJoin &) = delete;
    PartJoin &operator=(const PartJoin &) = delete;

    // What is joined: the local file, the splits and how many are in use, and the Last-Modified
    // date the whole file is stamped with (empty: none).
    struct Parts
    {
        QString LocalFile;
        SplitTable Splits;
        int Count = 1;
        QString LastModified;
    };
    bool running() const { return bool(m_joiner); }
    // Starts a join, dropping one under way; its slices run from the event loop.
    void start(const Parts &parts);
    // Drops the join under way: the parts stay, and a later join starts over.
    void drop();
    // The bytes one slice copies at most (PartFiles::JoinSlice unless set).
    void setSlice(qint64 bytes) { m_slice = qMax<qint64>(bytes, 1); }
    // A join in one go, with the same slices; one under way goes on as it was. Whether it was
    // whole (and so stamped).
    bool joinNow(const Parts &parts) const;

private:
    std::unique_ptr<PartFiles::Joiner> make(const Parts &parts) const;
    // Stamps and tells a whole join; returns whether it was.
    bool finish(bool whole, const Parts &parts) const;
    void step();

    UserPrompt &m_prompt;
    Status m_status;
    Finished m_finished;
    Parts m_parts; // of the join under way
    std::unique_ptr<PartFiles::Joiner> m_joiner;
    std::unique_ptr<ClockTimer> m_next;
    qint64 m_slice = PartFiles::JoinSlice;
};
