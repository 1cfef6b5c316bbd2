#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// One timer made by a Clock. Destroying it cancels it: a destroyed timer never fires.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;

    // Fires after ms milliseconds (0: as soon as the event loop runs again, after what is
    // under way), and again every ms when the timer repeats. Starting an active timer starts
    // its wait afresh.
    virtual void start(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Time as the engine reads it: the one-second tick, the waits before a retry and, later, the
// time-outs of a connection. The engine reads time through nothing else, so tests move time
// by hand instead of waiting for it.
class Clock
{
public:
    enum class Repeat
    {
        Once,
        Every
    };

    virtual ~Clock() = default;

    // Milliseconds on a monotonic clock; only the difference of two readings means anything.
    virtual qint64 now() const = 0;

    // A stopped timer that calls onTimeout when it fires (on the thread that made it).
    virtual std::unique_ptr<ClockTimer> makeTimer(Repeat repeat,
                                                  std::function<void()> onTimeout) = 0;

    // The real clock: a monotonic elapsed timer and QTimer.
    static Clock &system();
};
