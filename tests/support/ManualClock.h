#pragma once

#include "engine/Clock.h"

#include <QList>

// A clock that moves only when a test moves it. A timer that waits a positive time fires in
// advance(), when time reaches it, in the order the timers fall due, and sees now() at its
// own due time. A zero wait runs from the event loop, as on the system clock: it waits for
// no time, only for what is under way to end.
class ManualClock final : public Clock
{
public:
    ManualClock() = default;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;
    ~ManualClock() override;

    qint64 now() const override { return m_now; }
    std::unique_ptr<ClockTimer> makeTimer(Repeat repeat, std::function<void()> onTimeout) override;

    // Moves time on by ms, firing on the way every timer that falls due (a repeating one as
    // often as it falls due).
    void advance(qint64 ms);

    // Timers that wait for time to pass.
    int waitingTimers() const;

private:
    class Timer;
    friend class Timer;

    qint64 m_now = 0;
    quint64 m_starts = 0; // orders timers that fall due at the same time
    QList<Timer *> m_timers;
};
