#include "handover/HandoverServer.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Whether the process at the other end runs as this user. The socket file is the user's
// alone already; this holds even where a folder's permissions were loosened by hand.
bool peerIsThisUser(const QLocalSocket *socket)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0)
        return false;
    return credentials.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

HandoverServer::HandoverServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandoverServer::onNewConnection);
}

HandoverServer::~HandoverServer() = default;

bool HandoverServer::listen(const QString &path, QString *error)
{
    // The caller holds the instance lock: a socket file here is a dead window's.
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    *error = m_server->errorString();
    return false;
}

QString HandoverServer::path() const
{
    return m_server->fullServerName();
}

void HandoverServer::setReceiver(Receiver receiver)
{
    m_receiver = std::move(receiver);
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &h : held)
        deliver(h.socket, h.message);
}

void HandoverServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_reading.remove(socket);
            m_held.removeIf([socket](const Held &h) { return h.socket == socket; });
        });
        if (!peerIsThisUser(socket)) {
            Q_EMIT refused(QStringLiteral("A connection from another user was turned away"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_reading.insert(socket, Frames::Reader(HandoverMessage::MaxBytes));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void HandoverServer::onReadyRead(QLocalSocket *socket)
{
    const auto reading = m_reading.find(socket);
    if (reading == m_reading.end()) {
        // One message per connection: whatever follows it is not read.
        socket->readAll();
        return;
    }
    reading->append(socket->readAll());
    QByteArray payload;
    switch (reading->next(payload)) {
    case Frames::Reader::State::Incomplete:
        return;
    case Frames::Reader::State::TooLarge:
        m_reading.erase(reading);
        refuse(socket, QStringLiteral("A message larger than %1 bytes was refused")
                           .arg(HandoverMessage::MaxBytes));
        return;
    case Frames::Reader::State::Complete:
        m_reading.erase(reading);
        break;
    }
    HandoverMessage::AddLinks message;
    QString error;
    if (!HandoverMessage::Decode(payload, message, &error)) {
        refuse(socket, QStringLiteral("A message was refused: ") + error);
        return;
    }
    if (!m_receiver) {
        m_held.append({socket, message});
        return;
    }
    deliver(socket, message);
}

void HandoverServer::deliver(QLocalSocket *socket, const HandoverMessage::AddLinks &message)
{
    // The receiver may show a message box, inside which the client can go away.
    const QPointer<QLocalSocket> alive(socket);
    const HandoverMessage::Answer reply = m_receiver(message);
    if (alive)
        answer(alive, reply);
}

void HandoverServer::answer(QLocalSocket *socket, const HandoverMessage::Answer &answer)
{
    socket->write(Frames::Frame(HandoverMessage::EncodeAnswer(answer)));
    // Closes once the answer is written; the client reads it before it sees the end.
    socket->disconnectFromServer();
}

void HandoverServer::refuse(QLocalSocket *socket, const QString &reason)
{
    Q_EMIT refused(reason);
    answer(socket, {false, reason});
}
