#include "handover/HandoverClient.h"

#include "handover/Frames.h"

#include <QLocalSocket>

namespace HandoverClient {

namespace {

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(60 * 60 * 1000)));
}

} // namespace

Result Send(const QString &path, const QByteArray &message, QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(remainingMs(deadline))) {
        const QLocalSocket::LocalSocketError error = socket.error();
        // A missing socket file, or one nobody listens at, is no window.
        const bool none = error == QLocalSocket::ServerNotFoundError ||
                          error == QLocalSocket::ConnectionRefusedError;
        return {none ? Status::NoWindow : Status::Failed, {}, socket.errorString()};
    }
    socket.write(Frames::Frame(message));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return {Status::Failed,
                    {},
                    QStringLiteral("The window took no message: ") + socket.errorString()};
    }
    // One answer of at most a few hundred bytes; the cap keeps a wrong peer from feeding us.
    Frames::Reader reader(64 * 1024);
    QByteArray answer;
    for (;;) {
        reader.append(socket.readAll());
        const Frames::Reader::State state = reader.next(answer);
        if (state == Frames::Reader::State::Complete)
            return {Status::Answered, HandoverMessage::DecodeAnswer(answer), QString()};
        if (state == Frames::Reader::State::TooLarge)
            return {Status::Failed, {}, QStringLiteral("The window's answer is too large")};
        // Once the end is seen, everything sent before it has been read.
        if (socket.state() != QLocalSocket::ConnectedState)
            return {Status::Failed, {}, QStringLiteral("The window closed without an answer")};
        if (!socket.waitForReadyRead(remainingMs(deadline)) &&
            socket.state() == QLocalSocket::ConnectedState && deadline.hasExpired())
            return {Status::Failed, {}, QStringLiteral("The window did not answer in time")};
    }
}

} // namespace HandoverClient
