#pragma once

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// The desktop's notification service (org.freedesktop.Notifications) as seen from here: the
// one call that shows a notification, and the two signals that tell of an action chosen and
// of a notification closed.
class NotificationService final : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");

    explicit NotificationService(const QDBusConnection &connection, QObject *parent = nullptr);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// A desktop notification for every finished download, naming the file, with the actions
// "Open" and "Open folder". Nothing here waits for the bus: without a session bus, or
// without a notification service on it, no notification shows and nothing else changes.
class DesktopNotices final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotices)

public:
    // How a file or a folder is opened; the desktop's own way unless a test says otherwise.
    using Open = std::function<void(const QUrl &)>;

    // connection: the session bus, or a test's bus of its own.
    explicit DesktopNotices(const QDBusConnection &connection, Open open = {},
                            QObject *parent = nullptr);

    void finished(const QString &path);

    // The action keys of the two buttons.
    static inline const QString OpenAction = QStringLiteral("open");
    static inline const QString OpenFolderAction = QStringLiteral("open-folder");
    // Notifications shown by the service and not closed yet.
    int shown() const { return int(m_shown.size()); }

Q_SIGNALS:
    // The service answered a notification with its id (for tests that wait for it).
    void notified(uint id);

private:
    void actionInvoked(uint id, const QString &actionKey);

    NotificationService m_service;
    Open m_open;
    QHash<uint, QString> m_shown; // id -> the finished file
};
