#pragma once

#include <QByteArray>
#include <QtGlobal>

// Length-prefixed messages, as browsers speak to their native-messaging hosts and as the
// window's socket takes them: a 32-bit length in this machine's byte order, then that many
// bytes of UTF-8 JSON.
namespace Frames {

constexpr qsizetype HeaderBytes = 4;

// The message with its length in front.
QByteArray Frame(const QByteArray &payload);

// Collects what arrives, in pieces of any size, and cuts it into messages. A message whose
// length says more than the cap is refused as soon as its length is known, without reading
// (or keeping) its body.
class Reader
{
public:
    explicit Reader(qsizetype maxPayload) : m_max(maxPayload) {}

    enum class State
    {
        Incomplete, // more bytes are needed for the next message
        Complete,   // `payload` holds the next message, taken off the buffer
        TooLarge,   // the next message is longer than the cap; nothing more can be read
    };

    void append(const QByteArray &bytes)
    {
        if (!m_tooLarge)
            m_buffer.append(bytes);
    }
    State next(QByteArray &payload);
    // Bytes received that are not yet a whole message.
    qsizetype pending() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_max;
    bool m_tooLarge = false;
};

} // namespace Frames
