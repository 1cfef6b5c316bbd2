#include "engine/RateGate.h"

#include "engine/Clock.h"

RateGate::RateGate(Clock &clock)
    : m_clock(clock), m_timer(clock.makeTimer(Clock::Repeat::Once, [this] { turn(); }))
{}

RateGate::~RateGate() = default;

void RateGate::setRate(qint64 bytesPerSecond)
{
    const qint64 rate = qBound<qint64>(0, bytesPerSecond, TokenBucket::MaxRate);
    if (rate == m_rate)
        return;
    const qint64 now = m_clock.now();
    if (m_rate > 0 && rate > 0) {
        // What it holds stays, within the new capacity.
        m_bucket = TokenBucket::Filled(m_bucket, now);
        m_bucket.Rate = rate;
        m_bucket.Milli = qMin(m_bucket.Milli, TokenBucket::Capacity(rate) * 1000);
    } else {
        m_bucket = TokenBucket::Start(rate, now);
    }
    m_rate = rate;
    arm();
}

quint64 RateGate::join(Wake wake)
{
    const quint64 reader = m_nextReader++;
    m_readers.emplace(reader, std::move(wake));
    return reader;
}

void RateGate::leave(quint64 reader)
{
    m_readers.erase(reader);
    const bool wasFirst = !m_queue.isEmpty() && m_queue.first() == reader;
    m_queue.removeAll(reader);
    if (wasFirst)
        arm();
}

qint64 RateGate::allow(quint64 reader, qint64 want)
{
    if (m_rate <= 0 || want <= 0)
        return qMax<qint64>(want, 0);
    const qint64 now = m_clock.now();
    const bool itsTurn = m_queue.isEmpty() || m_queue.first() == reader;
    const qint64 available = TokenBucket::Available(m_bucket, now);
    // A reader waits for a quantum at least, unless it wants less.
    if (itsTurn && available >= qMin(want, TokenBucket::Quantum(m_rate)))
        return qMin(want, available);
    queue(reader);
    return 0;
}

void RateGate::took(quint64 reader, qint64 bytes)
{
    ++m_reads;
    if (m_rate > 0)
        m_bucket = TokenBucket::Taken(m_bucket, bytes, m_clock.now());
    if (!m_queue.isEmpty() && m_queue.first() == reader) {
        m_queue.removeFirst();
        arm();
    }
}

void RateGate::queue(quint64 reader)
{
    if (!m_queue.contains(reader))
        m_queue.append(reader);
    if (m_queue.first() == reader)
        arm();
}

void RateGate::arm()
{
    if (m_queue.isEmpty()) {
        m_timer->stop();
        return;
    }
    // Without a limit every waiting reader goes at once, from the event loop.
    const qint64 ms =
        m_rate > 0 ? TokenBucket::WaitMs(m_bucket, TokenBucket::Quantum(m_rate), m_clock.now()) : 0;
    m_timer->start(ms);
}

void RateGate::turn()
{
    if (m_rate <= 0) {
        const QList<quint64> all = std::exchange(m_queue, {});
        for (const quint64 reader : all)
            wake(reader);
        return;
    }
    if (m_queue.isEmpty())
        return;
    const quint64 first = m_queue.first();
    const quint64 readsBefore = m_reads;
    wake(first); // it reads, and takes its bytes, or it is held elsewhere
    // One that did not read has lost its turn: it asks again when it can, behind the others.
    // One that read and asked for more at once is in the queue again, rightly.
    if (m_reads == readsBefore && !m_queue.isEmpty() && m_queue.first() == first)
        m_queue.removeFirst();
    arm();
}

void RateGate::wake(quint64 reader)
{
    const auto found = m_readers.find(reader);
    if (found == m_readers.end())
        return;
    // A copy: the reader may leave while it is woken.
    const Wake call = found->second;
    call();
}

void RateGates::add(const std::shared_ptr<RateGate> &gate, const RateGate::Wake &wake)
{
    if (gate)
        m_passes.append({gate, gate->join(wake)});
}

void RateGates::clear()
{
    for (const Pass &pass : std::as_const(m_passes))
        pass.Gate->leave(pass.Reader);
    m_passes.clear();
}

qint64 RateGates::allow(qint64 want)
{
    qint64 allowed = want;
    for (const Pass &pass : std::as_const(m_passes)) {
        allowed = pass.Gate->allow(pass.Reader, allowed);
        if (allowed <= 0)
            return 0;
    }
    return allowed;
}

void RateGates::took(qint64 bytes)
{
    for (const Pass &pass : std::as_const(m_passes))
        pass.Gate->took(pass.Reader, bytes);
}
