#include "support/PeerProcess.h"

#include "support/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>
#include <unistd.h>

PeerProcess::~PeerProcess()
{
    stop();
}

QString PeerProcess::path(const QString &relative) const
{
    return relative.isEmpty() ? m_dir.path() : QDir(m_dir.path()).filePath(relative);
}

QByteArray PeerProcess::encodedPath(const QString &relative) const
{
    return QFile::encodeName(path(relative));
}

bool PeerProcess::fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

namespace {

// Claims a port for this test process until it ends. Tests run side by side: a port one of
// them found free can be found free by another before the first one's peer listens on it,
// and the second peer then fails to listen while the first one answers its probes. A claim
// is a lock file that every test process checks; one left by a process that has died is
// taken over.
bool claimPort(quint16 port)
{
    static std::vector<std::unique_ptr<QLockFile>> claims;
    const QString folder = QDir::temp().filePath(QStringLiteral("vortaq-test-ports"));
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QString::number(port)));
    lock->setStaleLockTime(0); // stale only when its process is gone
    if (!lock->tryLock(0))
        return false;
    claims.push_back(std::move(lock));
    return true;
}

} // namespace

QList<quint16> PeerProcess::freePorts(int count)
{
    // Below the kernel's ephemeral range (32768 and up here): a port from that range that was
    // free a moment ago can be handed to any other process's listen(0) or outgoing connection
    // before the peer binds it, and the peer's readiness probe then talks to that process.
    // Seen under load: nginx's https port refused connections while its probe had answered.
    constexpr int kFirst = 20000;
    constexpr int kCount = 12000;
    // Held open together, so that no two are the same.
    std::vector<std::unique_ptr<QTcpServer>> probes;
    QList<quint16> ports;
    int candidate = int(::getpid() % kCount);
    for (int tried = 0; ports.size() < count && tried < kCount; ++tried) {
        const auto port = quint16(kFirst + (candidate++ % kCount));
        auto probe = std::make_unique<QTcpServer>();
        if (!probe->listen(QHostAddress::LocalHost, port) || !claimPort(port))
            continue;
        probes.push_back(std::move(probe));
        ports.append(port);
    }
    return ports;
}

bool PeerProcess::requireProgram(const QString &program, const QString &package, QString *error)
{
    if (QFileInfo(program).isExecutable())
        return true;
    return fail(error, program + QStringLiteral(" is missing: install ") + package +
                           QStringLiteral(" (./test does)"));
}

bool PeerProcess::makeFolder(const QString &relative, QString *error) const
{
    if (!m_dir.isValid())
        return fail(error, QStringLiteral("no temporary folder"));
    if (!QDir().mkpath(path(relative)))
        return fail(error, QStringLiteral("cannot create ") + path(relative));
    return true;
}

bool PeerProcess::writeFile(const QString &relative, const QByteArray &bytes, QString *error) const
{
    if (!makeFolder(QFileInfo(relative).path(), error))
        return false;
    QFile file(path(relative));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return fail(error, QStringLiteral("cannot write ") + file.fileName());
    return true;
}

bool PeerProcess::writeServedFile(const QString &relative, qint64 size, QString *error) const
{
    return writeFile(relative, TestHttpServer::pattern(0, size), error);
}

QString PeerProcess::readText(const QString &relative) const
{
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

bool PeerProcess::launch(const QString &program, const QStringList &arguments,
                         const QList<quint16> &ports, QString *error,
                         const QProcessEnvironment &environment)
{
    stop();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(path());
    m_process.setProcessEnvironment(environment.isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                          : environment);
    // Its own group, so that stop() reaches the workers a peer forks.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000))
        return fail(error, program + QStringLiteral(" did not start: ") + m_process.errorString());

    // Ready once every port accepts: at most about 10 s.
    const QDeadlineTimer deadline(10000);
    qsizetype ready = 0;
    while (ready < ports.size() && isRunning() && !deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), ports.at(ready));
        if (probe.waitForConnected(100))
            ++ready;
        else
            QThread::msleep(50);
    }
    if (ready == ports.size())
        return true;
    stop();
    return fail(error,
                QFileInfo(program).fileName() + QStringLiteral(" did not come up: ") + output());
}

void PeerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const pid_t group = pid_t(m_process.processId());
    if (group <= 0 || ::kill(-group, SIGTERM) != 0)
        m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Workers that outlive their master go at once; the group cannot have been reused
    // while any member (even one not yet reaped) still holds it.
    if (group > 0 && ::kill(-group, 0) == 0)
        ::kill(-group, SIGKILL);
    output(); // keep what it printed last
}

QString PeerProcess::output() const
{
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}
