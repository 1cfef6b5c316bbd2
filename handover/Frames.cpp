/*
 * Prefixes payloads with their length and takes at most one message per Reader::next call off the
 * collected bytes, leaving any later ones buffered.
 */
#include "handover/Frames.h"

#include <cstring>

namespace Frames {

QByteArray Frame(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    QByteArray framed(HeaderBytes, Qt::Uninitialized);
    std::memcpy(framed.data(), &length, HeaderBytes);
    return framed + payload;
}

Reader::State Reader::next(QByteArray &payload)
{
    if (m_tooLarge)
        return State::TooLarge;
    if (m_buffer.size() < HeaderBytes)
        return State::Incomplete;
    quint32 length = 0;
    std::memcpy(&length, m_buffer.constData(), HeaderBytes);
    // Compared in 64 bits, so a length above the 32-bit signed range cannot turn negative and
    // pass.
    if (qint64(length) > qint64(m_max)) {
        m_tooLarge = true;
        m_buffer.clear();
        return State::TooLarge;
    }
    if (m_buffer.size() - HeaderBytes < qsizetype(length))
        return State::Incomplete;
    payload = m_buffer.mid(HeaderBytes, qsizetype(length));
    m_buffer.remove(0, HeaderBytes + qsizetype(length));
    return State::Complete;
}

} // namespace Frames
