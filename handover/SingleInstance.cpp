#include "handover/SingleInstance.h"

#include "handover/HandoverServer.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

QString SingleInstance::RuntimeFolder()
{
    // Checked by the platform: the folder exists, belongs to this user and is closed to others.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::SocketPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("vortaq.socket"));
}

QString SingleInstance::LockPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("vortaq.lock"));
}

SingleInstance::SingleInstance(const QString &folder)
    : m_folder(folder), m_lock(std::make_unique<QLockFile>(LockPath(folder)))
{
    // A window runs for days: only a dead holder makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::Claim(const QByteArray &message, QDeadlineTimer deadline)
{
    const QString socket = SocketPath(m_folder);
    QString lastError = QStringLiteral("No window answered");
    for (;;) {
        const HandoverClient::Result sent = HandoverClient::Send(socket, message, deadline);
        if (sent.status == HandoverClient::Status::Answered) {
            m_answer = sent.answer;
            return Outcome::HandedOver;
        }
        lastError = sent.error;
        if (sent.status == HandoverClient::Status::NoWindow && m_lock->tryLock(0)) {
            auto server = std::make_unique<HandoverServer>();
            QString error;
            if (!server->listen(socket, &error)) {
                m_lock->unlock();
                m_error =
                    QStringLiteral("Cannot listen at ") + socket + QStringLiteral(": ") + error;
                return Outcome::Failed;
            }
            m_server = std::move(server);
            return Outcome::Window;
        }
        if (m_lock->error() == QLockFile::PermissionError) {
            m_error = QStringLiteral("Cannot write the lock ") + LockPath(m_folder);
            return Outcome::Failed;
        }
        if (deadline.hasExpired()) {
            m_error = lastError;
            return Outcome::Failed;
        }
        // The lock's holder is between taking it and listening, or a closing window is
        // about to let it go: either takes a moment.
        QThread::msleep(20);
    }
}
