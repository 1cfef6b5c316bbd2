#pragma once

#include "handover/Frames.h"
#include "handover/HandoverMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The window's end of the hand-over: a local socket that takes one "add-links" message per
// connection and answers it. It is reachable by this user only (the socket file is the
// user's alone, and a peer of another user is turned away), and it opens no network port:
// a web page can reach a loopback port, it cannot reach a local socket.
//
// What arrives before a receiver is set waits for it, so that the window can listen before
// it is built and miss nothing.
class HandoverServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandoverServer)

public:
    explicit HandoverServer(QObject *parent = nullptr);
    ~HandoverServer() override;

    // Listens at `path`; a socket file left there by a window that is gone is taken over.
    // Only the holder of the instance lock may call this (SingleInstance does).
    bool listen(const QString &path, QString *error);
    QString path() const;

    using Receiver = std::function<HandoverMessage::Answer(const HandoverMessage::AddLinks &)>;
    void setReceiver(Receiver receiver);
    // Messages read whole that wait for the receiver.
    int waiting() const { return int(m_held.size()); }

Q_SIGNALS:
    // A connection was turned away, with the reason (garbage, too large, another user). The
    // text never holds the message itself.
    void refused(const QString &reason);

private:
    struct Held
    {
        QLocalSocket *socket;
        HandoverMessage::AddLinks message;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void deliver(QLocalSocket *socket, const HandoverMessage::AddLinks &message);
    void answer(QLocalSocket *socket, const HandoverMessage::Answer &answer);
    void refuse(QLocalSocket *socket, const QString &reason);

    QLocalServer *m_server;
    Receiver m_receiver;
    // What each connection has sent so far, until its message is whole.
    QHash<QLocalSocket *, Frames::Reader> m_reading;
    QList<Held> m_held;
};
