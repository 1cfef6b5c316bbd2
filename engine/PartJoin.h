#pragma once

#include "engine/PartFiles.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// The join of the parts into the local file at the end of a download, a slice at a time from
// the event loop, so that the program stays responsive while a large file is joined.
class PartJoin final
{
public:
    // Told once the last slice is copied: whether every range was copied whole.
    using Finished = std::function<void(bool whole)>;

    PartJoin(Clock &clock, Finished finished);
    ~PartJoin();
    PartJoin(const PartJoin &) = delete;
    PartJoin &operator=(const PartJoin &) = delete;

    bool running() const { return bool(m_joiner); }
    // Starts a join, dropping one under way; its slices run from the event loop.
    void start(std::unique_ptr<PartFiles::Joiner> joiner);
    // Drops the join under way: the parts stay, and a later join starts over.
    void drop();
    // The bytes one slice copies at most (PartFiles::JoinSlice unless set).
    void setSlice(qint64 bytes) { m_slice = qMax<qint64>(bytes, 1); }
    // A join in one go, with the same slices; one under way goes on as it was.
    bool joinNow(PartFiles::Joiner &joiner) const;

private:
    void step();

    Finished m_finished;
    std::unique_ptr<PartFiles::Joiner> m_joiner;
    std::unique_ptr<ClockTimer> m_next;
    qint64 m_slice = PartFiles::JoinSlice;
};
