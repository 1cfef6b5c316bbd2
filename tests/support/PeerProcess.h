#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The common ground of the real-peer fixtures (nginx, lighttpd, Caddy, tinyproxy, dante):
// a temporary folder that holds the peer's configuration, pid, logs and temporary files,
// and one peer process started in a process group of its own, taken as ready once every
// one of its loopback ports accepts a connection, and stopped, group and all (so workers
// it forked go too), on stop() or when the fixture goes.
class PeerProcess final
{
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // A path inside the temporary folder ("" for the folder itself).
    QString path(const QString &relative = QString()) const;
    QByteArray encodedPath(const QString &relative = QString()) const; // for config files

    // Creates a folder, or writes a file with its folders, inside the temporary folder.
    bool makeFolder(const QString &relative, QString *error) const;
    bool writeFile(const QString &relative, const QByteArray &bytes, QString *error) const;
    // The deterministic bytes of TestHttpServer::pattern(0, size), written as a file.
    bool writeServedFile(const QString &relative, qint64 size, QString *error) const;
    QString readText(const QString &relative) const; // empty when the file is missing

    // Starts the program and waits (about 10 s at most) until every port accepts a
    // connection; false with a reason (its output included) when it does not come up.
    bool launch(const QString &program, const QStringList &arguments, const QList<quint16> &ports,
                QString *error, const QProcessEnvironment &environment = QProcessEnvironment());
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString output() const; // what the process printed on standard output and error

    // Distinct loopback ports that nothing listens on (each was free a moment ago), claimed
    // for this process so that no other test process is handed them.
    static QList<quint16> freePorts(int count);
    // Sets the reason (when asked for one) and answers false, for early returns.
    static bool fail(QString *error, const QString &why);
    // False with "PROGRAM is missing: install PACKAGE (./test does)" when it is not there.
    static bool requireProgram(const QString &program, const QString &package, QString *error);

private:
    QTemporaryDir m_dir;
    mutable QProcess m_process;
    mutable QByteArray m_output;
};
