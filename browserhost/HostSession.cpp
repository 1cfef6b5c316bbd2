/*
 * Answers a stream of framed messages one at a time and in order. Run() collects bytes in the
 * reader, takes out whole frames and passes them to Handle(), whose answer, good or bad, is framed
 * and written before the next message is looked at. A link that Handle() refuses does not end the
 * session.
 */
#include "browserhost/HostSession.h"

#include "handover/Frames.h"

#include <QJsonObject>

namespace HostSession {

HandoverMessage::Answer Handle(const QByteArray &message, const Forward &forward)
{
    QJsonObject object;
    if (const QString problem = HandoverMessage::JsonObjectError(message, object);
        !problem.isEmpty())
        return {false, problem};
    LinkOffer offer;
    QString error;
    if (!LinkOffers::FromJson(object, offer, &error))
        return {false, error};
    // Trimmed before the check, so Refusal() judges the same text that is forwarded.
    offer.url = offer.url.trimmed();
    if (const QString refusal = LinkOffers::Refusal(offer); !refusal.isEmpty())
        return {false, refusal};
    return forward(offer);
}

int Run(const Read &read, const Write &write, const Forward &forward)
{
    Frames::Reader reader(MaxMessageBytes);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = read(buffer.data(), buffer.size());
        if (got == 0)
            return 0;
        if (got < 0)
            return 1;
        // One read may hold part of a frame or several frames, so the inner loop empties the
        // reader before the next read.
        reader.append(buffer.left(got));
        QByteArray message;
        for (;;) {
            const Frames::Reader::State state = reader.next(message);
            if (state == Frames::Reader::State::Incomplete)
                break;
            if (state == Frames::Reader::State::TooLarge) {
                // What follows the length cannot be told apart from the next message.
                write(Frames::Frame(HandoverMessage::EncodeAnswer(
                    {false, QStringLiteral("Message larger than %1 bytes refused")
                                .arg(MaxMessageBytes)})));
                return 1;
            }
            if (!write(Frames::Frame(HandoverMessage::EncodeAnswer(Handle(message, forward)))))
                return 1;
        }
    }
}

} // namespace HostSession
