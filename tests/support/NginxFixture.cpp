#include "support/NginxFixture.h"

#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

NginxFixture::~NginxFixture()
{
    stop();
}

bool NginxFixture::start(const Options &options, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    m_options = options;
    if (!QFileInfo(binary()).isExecutable())
        return fail(binary() + QStringLiteral(" is missing: install nginx-light (./test does)"));
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));

    const QDir dir(m_dir.path());
    const QString root = dir.filePath(QStringLiteral("htdocs"));
    if (!QDir().mkpath(root) || !QDir().mkpath(dir.filePath(QStringLiteral("logs"))))
        return fail(QStringLiteral("cannot create the document root"));
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(TestHttpServer::pattern(0, options.fileSize)) != options.fileSize)
        return fail(QStringLiteral("cannot write ") + file.fileName());
    file.close();

    m_port = TestHttpServer::closedPort();
    const QByteArray d = QFile::encodeName(m_dir.path());
    QByteArray conf;
    conf += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    conf += "pid " + d + "/logs/nginx.pid;\n";
    conf += "error_log " + d + "/logs/error.log warn;\n";
    conf += "events { worker_connections 64; }\n";
    conf += "http {\n";
    conf += "  access_log " + d + "/logs/access.log;\n";
    for (const char *temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("  ") + temp + "_temp_path " + d + "/" + temp + ";\n";
    conf += "  default_type application/octet-stream;\n";
    conf += "  sendfile on;\n";
    conf += "  server {\n";
    conf += "    listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n";
    conf += "    root " + QFile::encodeName(root) + ";\n";
    conf += "    location /noranges/ { alias " + QFile::encodeName(root) + "/; max_ranges 0; }\n";
    if (!options.slowRate.isEmpty())
        conf += "    location /slow/ { alias " + QFile::encodeName(root) + "/; limit_rate " +
                options.slowRate + "; }\n";
    conf += "  }\n}\n";
    QFile confFile(dir.filePath(QStringLiteral("nginx.conf")));
    if (!confFile.open(QIODevice::WriteOnly) || confFile.write(conf) != conf.size())
        return fail(QStringLiteral("cannot write the nginx configuration"));
    confFile.close();

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(binary(), {QStringLiteral("-p"), m_dir.path() + u'/', QStringLiteral("-e"),
                               dir.filePath(QStringLiteral("logs/startup.log")),
                               QStringLiteral("-c"), confFile.fileName()});
    if (!m_process.waitForStarted(5000))
        return fail(QStringLiteral("nginx did not start: ") + m_process.errorString());

    // Ready once it accepts a connection: at most 100 tries over about 10 s.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (m_process.state() != QProcess::Running)
            break;
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (probe.waitForConnected(100))
            return true;
        QThread::msleep(100);
    }
    const QString output = QString::fromLocal8Bit(m_process.readAll());
    stop();
    return fail(QStringLiteral("nginx did not come up: ") + output + errorLog());
}

void NginxFixture::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString NginxFixture::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString NginxFixture::filePath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("htdocs/") + m_options.fileName);
}

QByteArray NginxFixture::fileContent() const
{
    return TestHttpServer::pattern(0, m_options.fileSize);
}

QString NginxFixture::errorLog() const
{
    QFile log(QDir(m_dir.path()).filePath(QStringLiteral("logs/error.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(log.readAll());
}
