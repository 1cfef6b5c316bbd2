/*
 * Lays out a private home in a temporary folder and builds the environment that leads started
 * programs to it. Settings go to a file under the same config folder that environment() names.
 * windowPid() finds a running window through the lock file in the runtime folder, and endWindow(),
 * also called by the destructor, acts on that process.
 */
#include "support/ProgramHome.h"

#include "handover/SingleInstance.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTest>

#include <csignal>

ProgramHome::ProgramHome()
{
    QDir().mkpath(runtime());
    // A runtime folder has to be accessible to its owner alone.
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set(QStringLiteral("Data Dir"), data());
}

ProgramHome::~ProgramHome()
{
    endWindow();
}

QProcessEnvironment ProgramHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path() + QStringLiteral("/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool ProgramHome::set(const QString &key, const QString &value)
{
    SettingsStore store(path() + QStringLiteral("/config/Vortaq Host.ini"));
    store.save(SettingsStore::ConfigSection, key, value);
    return store.sync();
}

bool ProgramHome::autostart()
{
    return set(QStringLiteral("Remove Completed"), QStringLiteral("1")) &&
           set(QStringLiteral("MaxSplit"), QStringLiteral("1"));
}

qint64 ProgramHome::windowPid() const
{
    QLockFile lock(SingleInstance::LockPath(runtime()));
    qint64 pid = 0;
    QString host, app;
    // A lock file can outlive its process, so signal 0 checks that the process still exists
    // without disturbing it.
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return 0;
    return pid;
}

bool ProgramHome::endWindow()
{
    const qint64 pid = windowPid();
    if (pid == 0)
        return true;
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    // An exited child still answers signal 0 until it is reaped; qWaitFor() keeps handling events,
    // which lets a QProcess in the test do that.
    return QTest::qWaitFor([pid] { return ::kill(pid_t(pid), 0) != 0; }, 10000);
}

QString ProgramHome::program(const QString &name)
{
    return QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(name);
}
