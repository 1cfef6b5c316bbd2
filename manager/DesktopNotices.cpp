/*
 * Shows a desktop notification over D-Bus for a finished file, and opens the file or its folder
 * when one of the two buttons is chosen. The call is sent without waiting; its reply brings an id,
 * which is stored with the path, and later action signals are looked up in that store. A closed
 * notification loses its entry, so an action for it is passed over.
 */
#include "manager/DesktopNotices.h"

#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QVariantMap>

NotificationService::NotificationService(const QDBusConnection &connection, QObject *parent)
    : QDBusAbstractInterface(Service, Path, "org.freedesktop.Notifications", connection, parent)
{}

DesktopNotices::DesktopNotices(const QDBusConnection &connection, Open open, QObject *parent)
    : QObject(parent), m_service(connection, this),
      m_open(open ? std::move(open) : Open([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{
    // Connecting to a signal of a QDBusAbstractInterface also subscribes to the D-Bus signal of
    // that name, so both signals must keep the service's spelling.
    connect(&m_service, &NotificationService::ActionInvoked, this, &DesktopNotices::actionInvoked);
    connect(&m_service, &NotificationService::NotificationClosed, this,
            [this](uint id, uint) { m_shown.remove(id); });
}

void DesktopNotices::finished(const QString &path)
{
    if (!m_service.connection().isConnected())
        return;
    const QFileInfo file(path);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vortaq"));
    hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
    // The body may be read as markup: the path is escaped so that it shows as it is.
    const QDBusPendingCall call = m_service.asyncCall(
        QStringLiteral("Notify"), QStringLiteral("Vortaq"), uint(0), QStringLiteral("vortaq"),
        QStringLiteral("Download completed: ") + file.fileName(),
        QDir::toNativeSeparators(file.absoluteFilePath()).toHtmlEscaped(),
        QStringList{OpenAction, QStringLiteral("Open"), OpenFolderAction,
                    QStringLiteral("Open folder")},
        hints, qint32(-1));
    // The watcher is a child of this object, which is also the connection's context: if the object
    // goes before the reply, the lambda never runs.
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, path = file.absoluteFilePath()] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                // No service, or one that failed: the box in the window has said it already.
                if (reply.isError())
                    return;
                m_shown.insert(reply.value(), path);
                Q_EMIT notified(reply.value());
            });
}

void DesktopNotices::actionInvoked(uint id, const QString &actionKey)
{
    // Every application's notifications send their actions on the bus: only ours count.
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.cend())
        return;
    // For "/a/b.zip" the first action opens "/a/b.zip", the second "/a".
    const QFileInfo file(*shown);
    if (actionKey == OpenAction)
        m_open(QUrl::fromLocalFile(file.absoluteFilePath()));
    else if (actionKey == OpenFolderAction)
        m_open(QUrl::fromLocalFile(file.absolutePath()));
}
