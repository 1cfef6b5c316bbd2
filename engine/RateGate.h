#pragma once

#include "engine/TokenBucket.h"

#include <QList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>

class Clock;
class ClockTimer;

// A speed limit that readers share: the connections of one download, or every download of a
// host. A reader asks before it reads; one refused does not read (nor sleep): it is queued, and
// woken from the event loop when its turn comes and the bucket holds enough. Turns go in the
// order readers were refused, so that no connection starves while others read. What a reader
// leaves unread waits in the socket and then in the system, so that TCP slows the server down.
class RateGate final
{
public:
    using Wake = std::function<void()>;

    // clock must outlive the gate.
    explicit RateGate(Clock &clock);
    ~RateGate();
    RateGate(const RateGate &) = delete;
    RateGate &operator=(const RateGate &) = delete;

    // Bytes a second; 0 (or less): no limit. A change holds from now on; with none, the readers
    // that wait are woken.
    void setRate(qint64 bytesPerSecond);
    qint64 rate() const { return m_rate; }

    // A reader and how it is woken; leave() before the reader goes.
    quint64 join(Wake wake);
    void leave(quint64 reader);

    // The bytes the reader may read now, at most want. 0 while it waits: wake comes once it may
    // read again.
    qint64 allow(quint64 reader, qint64 want);
    // What the reader read; it leaves its turn.
    void took(quint64 reader, qint64 bytes);

    // The readers waiting, in turn (for tests and views).
    QList<quint64> waiting() const { return m_queue; }

private:
    void queue(quint64 reader);
    // The timer for the next turn: when the bucket holds a quantum.
    void arm();
    void turn();
    void wake(quint64 reader);

    Clock &m_clock;
    qint64 m_rate = 0;
    TokenBucket::Bucket m_bucket;
    std::map<quint64, Wake> m_readers;
    QList<quint64> m_queue;
    quint64 m_nextReader = 1;
    quint64 m_reads = 0; // took() calls, so that a turn can tell whether its reader read
    std::unique_ptr<ClockTimer> m_timer;
};

// The gates one reader passes, in order: its download's, then the one all downloads share. It
// reads what every gate allows; refused by one, it is not asked at the next, so that a reader
// waits in one queue at a time and no two readers wait on each other.
class RateGates final
{
public:
    RateGates() = default;
    ~RateGates() { clear(); }
    RateGates(const RateGates &) = delete;
    RateGates &operator=(const RateGates &) = delete;

    // Joins the gate (none: nothing); wake comes when any gate gives the reader its turn.
    void add(const std::shared_ptr<RateGate> &gate, const RateGate::Wake &wake);
    // Leaves every gate.
    void clear();
    // What all gates allow now, at most want; 0 while the reader waits at one of them.
    qint64 allow(qint64 want);
    void took(qint64 bytes);

private:
    struct Pass
    {
        std::shared_ptr<RateGate> Gate;
        quint64 Reader = 0;
    };
    QList<Pass> m_passes;
};
