/*
 * Runs a private dbus-daemon for a test: start() writes a configuration into the temporary folder,
 * launches the daemon with it and keeps the address the daemon prints. connect() then opens
 * connections to that address and remembers their names, which the destructor uses to drop them
 * before it stops the daemon. start() has to succeed before connect(), because nothing else fills
 * m_address.
 */
#include "support/SessionBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

SessionBus::~SessionBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Up to 5 s for an orderly exit, then a kill; the second wait lets QProcess see the end of
        // a killed daemon.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool SessionBus::start(QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        *error = QStringLiteral("dbus-daemon is missing: install dbus-daemon (./test does)");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder for the bus");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    const QByteArray text =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=" +
        m_dir.filePath(QStringLiteral("bus")).toUtf8() +
        "</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.close();
    // With --nofork the daemon stays the child of m_daemon, so state() and terminate() act on the
    // daemon itself.
    m_daemon.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    const QDeadlineTimer deadline(10000);
    // Loops because a read may bring only part of the line. An early exit of the daemon ends the
    // loop too, and the minimum of 1 ms keeps the timeout positive.
    while (!m_daemon.canReadLine() && !deadline.hasExpired() &&
           m_daemon.state() != QProcess::NotRunning)
        m_daemon.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // Empty after a timeout, an early exit or a failed launch alike, so this one check covers all
    // three.
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }
    return true;
}

QDBusConnection SessionBus::connect(const QString &name)
{
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
