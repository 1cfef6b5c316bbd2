#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A message bus of its own (dbus-daemon, listening on a socket in a temporary folder), for
// tests that speak to a desktop service without reaching the desktop of whoever runs them.
// It goes, with every connection made to it, when the fixture goes.
class SessionBus final
{
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Starts the daemon and waits (about 10 s at most) for its address; false with a reason.
    bool start(QString *error);
    QString address() const { return m_address; }
    // A connection of its own to the bus, named `name` within the process.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};
