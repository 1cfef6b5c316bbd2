/*
 * Timers enter themselves in their clock's list when built and leave it when destroyed, and
 * advance() searches that list afresh before each firing, so a callback may start, stop, create or
 * destroy timers while time moves. Positive waits fire from advance(), zero waits from a call
 * posted to the event loop. Both end in fire().
 */
#include "support/ManualClock.h"

#include <QObject>
#include <QTimer>

class ManualClock::Timer final : public ClockTimer
{
public:
    Timer(ManualClock &clock, Repeat repeat, std::function<void()> onTimeout)
        : m_clock(clock), m_repeat(repeat), m_onTimeout(std::move(onTimeout))
    {
        m_clock.m_timers.append(this);
    }
    ~Timer() override { m_clock.m_timers.removeOne(this); }

    void start(qint64 ms) override
    {
        m_interval = qMax<qint64>(ms, 0);
        m_due = m_clock.m_now + m_interval;
        m_order = ++m_clock.m_starts;
        m_active = true;
        // Makes a zero wait posted by an earlier start stale, so that start(0), stop(), start(0)
        // fires once, not twice.
        ++m_serial;
        if (m_interval == 0)
            postZeroWait();
    }
    void stop() override
    {
        m_active = false;
        ++m_serial;
    }
    bool isActive() const override { return m_active; }

    bool waitsForTime() const { return m_active && m_interval > 0; }
    qint64 due() const { return m_due; }
    quint64 order() const { return m_order; }

    // The state is settled before the callback runs, so a stop() or start() made inside it has the
    // last word.
    void fire()
    {
        if (m_repeat == Repeat::Once) {
            m_active = false;
        } else {
            // Counts from the due time: an interval of 300 started at 0 fires at 300, 600 and 900
            // during advance(1000), which then leaves the clock at 1000.
            m_due += m_interval;
            if (m_interval == 0)
                postZeroWait();
        }
        // A copy: the callback may destroy this timer.
        const std::function<void()> onTimeout = m_onTimeout;
        onTimeout();
    }

private:
    void postZeroWait()
    {
        const quint64 serial = m_serial;
        QTimer::singleShot(0, &m_context, [this, serial] {
            if (m_active && m_serial == serial)
                fire();
        });
    }

    ManualClock &m_clock;
    Repeat m_repeat;
    std::function<void()> m_onTimeout;
    qint64 m_interval = 0;
    qint64 m_due = 0;
    quint64 m_order = 0;
    quint64 m_serial = 0;
    bool m_active = false;
    QObject m_context; // a zero wait still posted when the timer goes is dropped with it
};

ManualClock::~ManualClock()
{
    Q_ASSERT_X(m_timers.isEmpty(), "ManualClock", "a timer outlives its clock");
}

std::unique_ptr<ClockTimer> ManualClock::makeTimer(Repeat repeat, std::function<void()> onTimeout)
{
    return std::make_unique<Timer>(*this, repeat, std::move(onTimeout));
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(ms, 0);
    for (;;) {
        Timer *next = nullptr;
        for (Timer *timer : std::as_const(m_timers)) {
            if (!timer->waitsForTime() || timer->due() > target)
                continue;
            // On equal due times the timer started first wins; a repeating timer keeps the place
            // its last start() gave it.
            if (!next || timer->due() < next->due() ||
                (timer->due() == next->due() && timer->order() < next->order()))
                next = timer;
        }
        if (!next)
            break;
        m_now = next->due();
        next->fire();
    }
    m_now = target;
}

int ManualClock::waitingTimers() const
{
    int waiting = 0;
    for (const Timer *timer : m_timers)
        waiting += timer->waitsForTime() ? 1 : 0;
    return waiting;
}
