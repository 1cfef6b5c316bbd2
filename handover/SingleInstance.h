#pragma once

#include "handover/HandoverClient.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>

class HandoverServer;
class QLockFile;

// One window per user. A start either hands its message to the window that runs, or becomes
// that window. The lock file beside the socket decides who listens: whoever takes it removes
// a socket left by a crashed window and listens; everybody else sends. Of two starts at the
// same moment one takes the lock, and the other's message waits in the socket until the
// first one's window answers it. The lock of a process that died is taken over.
class SingleInstance final
{
public:
    // The user's runtime folder ($XDG_RUNTIME_DIR, else one the platform makes for the user
    // alone); empty when there is none that only this user can reach.
    static QString RuntimeFolder();
    static QString SocketPath(const QString &folder);
    static QString LockPath(const QString &folder);

    explicit SingleInstance(const QString &folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    enum class Outcome
    {
        HandedOver, // a running window answered; see answer()
        Window,     // this process is the window now: server() listens
        Failed,     // neither within the deadline; see error()
    };

    // Sends `message` ("add-links" JSON) to the running window, or becomes the window.
    Outcome Claim(const QByteArray &message, QDeadlineTimer deadline);

    HandoverMessage::Answer answer() const { return m_answer; }
    QString error() const { return m_error; }
    // The listening server once this process is the window; owned here, lives as long.
    HandoverServer *server() const { return m_server.get(); }

private:
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<HandoverServer> m_server;
    HandoverMessage::Answer m_answer;
    QString m_error;
};
