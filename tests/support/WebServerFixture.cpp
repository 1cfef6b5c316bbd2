/*
 * Starts one of two web servers as a child process and hands tests what they need to check it: a
 * URL, the path of the served file, its expected bytes and the logs. start() runs in a fixed
 * order: program check, folders and served file, port, configuration text, launch. The
 * configuration builders read m_port and ask m_peer for paths, so they give a usable text only
 * after those steps. The accessors read the same m_options and m_port, so they describe the latest
 * start().
 */
#include "support/WebServerFixture.h"

#include "support/TestHttpServer.h"

QString WebServerFixture::name(Server server)
{
    return server == Server::Lighttpd ? QStringLiteral("lighttpd") : QStringLiteral("caddy");
}

QString WebServerFixture::binary(Server server)
{
    return server == Server::Lighttpd ? QStringLiteral("/usr/sbin/lighttpd")
                                      : QStringLiteral("/usr/bin/caddy");
}

QString WebServerFixture::package(Server server)
{
    return name(server);
}

bool WebServerFixture::start(const Options &options, QString *error)
{
    // The earlier server goes before m_options changes, so a second start() on the same object
    // does not leave it running beside the new one.
    stop();
    m_options = options;
    if (!PeerProcess::requireProgram(binary(m_server), package(m_server), error))
        return false;
    if (!m_peer.writeServedFile(QStringLiteral("htdocs/") + options.fileName, options.fileSize,
                                error) ||
        !m_peer.makeFolder(QStringLiteral("logs"), error) ||
        !m_peer.makeFolder(QStringLiteral("tmp"), error))
        return false;
    // The port has to be known before either configuration is built, as both write m_port into
    // their text; launch() is given the same number.
    m_port = PeerProcess::freePorts(1).at(0);

    const QString conf = m_peer.path(QStringLiteral("server.conf"));
    if (m_server == Server::Lighttpd) {
        if (!m_peer.writeFile(QStringLiteral("server.conf"), lighttpdConfig(), error))
            return false;
        // With -D lighttpd stays in the foreground. Without it the server would detach, and the
        // process started here would end at once.
        return m_peer.launch(binary(m_server), {QStringLiteral("-D"), QStringLiteral("-f"), conf},
                             {m_port}, error);
    }
    if (!m_peer.writeFile(QStringLiteral("server.conf"), caddyConfig(), error))
        return false;
    // Caddy keeps certificates and an autosaved configuration under these folders.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_peer.path(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_peer.path(QStringLiteral("tmp/data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       m_peer.path(QStringLiteral("tmp/config")));
    // The adapter is named because the file is called server.conf, a name from which Caddy does
    // not infer the Caddyfile format.
    return m_peer.launch(binary(m_server),
                         {QStringLiteral("run"), QStringLiteral("--config"), conf,
                          QStringLiteral("--adapter"), QStringLiteral("caddyfile")},
                         {m_port}, error, environment);
}

QByteArray WebServerFixture::lighttpdConfig() const
{
    QByteArray conf;
    conf += "server.document-root = \"" + m_peer.encodedPath(QStringLiteral("htdocs")) + "\"\n";
    conf += "server.bind = \"127.0.0.1\"\n";
    conf += "server.port = " + QByteArray::number(m_port) + "\n";
    conf += "server.pid-file = \"" + m_peer.encodedPath(QStringLiteral("logs/server.pid")) + "\"\n";
    conf += "server.errorlog = \"" + m_peer.encodedPath(QStringLiteral("logs/error.log")) + "\"\n";
    conf += "server.upload-dirs = ( \"" + m_peer.encodedPath(QStringLiteral("tmp")) + "\" )\n";
    conf += "mimetype.assign = ( \"\" => \"application/octet-stream\" )\n";
    return conf;
}

QByteArray WebServerFixture::caddyConfig() const
{
    QByteArray conf;
    // Without "admin off" Caddy would open its administration endpoint on a second port, outside
    // the one passed to launch().
    conf += "{\n\tadmin off\n\tauto_https off\n";
    conf += "\tstorage file_system " + m_peer.encodedPath(QStringLiteral("tmp/data")) + "\n";
    conf += "\tservers {\n\t\tprotocols h1\n\t}\n}\n"; // no UDP listener for HTTP/3
    conf += "http://:" + QByteArray::number(m_port) + " {\n";
    conf += "\tbind 127.0.0.1\n";
    conf += "\troot * " + m_peer.encodedPath(QStringLiteral("htdocs")) + "\n";
    conf += "\tfile_server\n}\n";
    return conf;
}

QString WebServerFixture::url(const QString &path) const
{
    // The path goes in last, so a percent escape in it, such as %20, is not taken for a place
    // marker by a later arg().
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString WebServerFixture::filePath() const
{
    return m_peer.path(QStringLiteral("htdocs/") + m_options.fileName);
}

QByteArray WebServerFixture::fileContent() const
{
    // Computed from the size alone and not read back from disk; the default size is 3 * 1024 *
    // 1024 + 12345 = 3158073 bytes.
    return TestHttpServer::pattern(0, m_options.fileSize);
}

QString WebServerFixture::log() const
{
    // Only lighttpdConfig() names logs/error.log; what Caddy reports is in the process output.
    return m_peer.readText(QStringLiteral("logs/error.log")) + m_peer.output();
}
