#include "engine/TailCheck.h"

void TailCheck::expect(qint64 from, QByteArray tail)
{
    m_from = from;
    m_tail = std::move(tail);
    m_compared = 0;
    m_result = m_tail.isEmpty() ? Result::Same : Result::Pending;
}

void TailCheck::clear()
{
    m_tail.clear();
    m_compared = 0;
    m_result = Result::None;
}

TailCheck::Result TailCheck::compare(qint64 pos, QByteArrayView bytes)
{
    if (m_result != Result::Pending)
        return m_result;
    // The next byte of the tail to compare, and the bytes that reach it.
    const qint64 next = m_from + m_compared;
    const qint64 end = m_from + m_tail.size();
    const qint64 first = qMax(pos, next);
    const qint64 last = qMin(pos + bytes.size(), end);
    if (first >= last)
        return m_result;
    if (first > next)
        return m_result = Result::Different; // a reply that skipped part of the tail proves none
    const qsizetype count = qsizetype(last - first);
    if (bytes.sliced(qsizetype(first - pos), count) !=
        QByteArrayView(m_tail).sliced(qsizetype(m_compared), count))
        return m_result = Result::Different;
    m_compared += count;
    if (m_compared == m_tail.size())
        m_result = Result::Same;
    return m_result;
}
