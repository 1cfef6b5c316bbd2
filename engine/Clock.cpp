/*
 * Provides the real Clock and its timers on top of QElapsedTimer and QTimer, reached through one
 * shared instance.
 */
#include "engine/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemTimer final : public ClockTimer
{
public:
    SystemTimer(Clock::Repeat repeat, std::function<void()> onTimeout)
    {
        m_timer.setSingleShot(repeat == Clock::Repeat::Once);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The timer is its own context object, so the connection ends with it.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(onTimeout));
    }

    void start(qint64 ms) override
    {
        // A negative wait becomes 0, firing at the next turn of the event loop.
        m_timer.start(std::chrono::milliseconds(qMax<qint64>(ms, 0)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }

    qint64 now() const override { return m_elapsed.elapsed(); }

    std::unique_ptr<ClockTimer> makeTimer(Repeat repeat, std::function<void()> onTimeout) override
    {
        return std::make_unique<SystemTimer>(repeat, std::move(onTimeout));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock &Clock::system()
{
    // Built on the first call, from which now() counts.
    static SystemClock clock;
    return clock;
}
