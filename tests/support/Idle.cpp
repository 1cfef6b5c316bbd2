#include "support/Idle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>

namespace Idle {

namespace {

// Sees every event delivered to an object of the main thread.
class EventCounter final : public QObject
{
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }

    int count = 0;
};

// Passes without an event that make the loop count as quiet: one pass may deliver what the
// pass before it made ready (a connect on loopback wakes the listening side).
constexpr int kQuietPasses = 5;

} // namespace

bool settle(int boundMs)
{
    EventCounter counter;
    const QDeadlineTimer deadline(boundMs);
    int quiet = 0;
    while (quiet < kQuietPasses) {
        if (deadline.hasExpired())
            return false;
        counter.count = 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quiet = counter.count == 0 ? quiet + 1 : 0;
    }
    return true;
}

} // namespace Idle
