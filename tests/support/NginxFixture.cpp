/*
 * Writes a document root and an nginx configuration into the peer's temporary folder, then runs
 * nginx on them in the foreground. start() stores the options and ports in members before it
 * builds the text, because server() and locations() read them from there, and each server block
 * gets the same locations. The URL helpers, filePath() and fileContent() read those members too,
 * so their results describe the server once start() has succeeded.
 */
#include "support/NginxFixture.h"

#include "support/TestHttpServer.h"

#include <QFile>

bool NginxFixture::start(const Options &options, QString *error)
{
    // A repeated start reuses the same folder, so the earlier nginx has to end before its served
    // file and configuration are rewritten.
    stop();
    m_options = options;
    if (!PeerProcess::requireProgram(binary(), QStringLiteral("nginx-light"), error))
        return false;
    // Writing the served file also creates htdocs. The logs folder needs its own call, since nginx
    // opens its logs at startup and does not create their parent folder.
    if (!m_peer.writeServedFile(QStringLiteral("htdocs/") + options.fileName, options.fileSize,
                                error) ||
        !m_peer.makeFolder(QStringLiteral("logs"), error))
        return false;

    // With TLS the order is plain, trusted, untrusted, wrong host. Without it the list is meant
    // for ports.at(0) alone, so the other indexes are read in the TLS branch only.
    const QList<quint16> ports = PeerProcess::freePorts(options.tls ? 4 : 1);
    m_port = ports.at(0);
    const QByteArray d = m_peer.encodedPath();
    QByteArray conf;
    // Keeps nginx in the one process that m_peer started, so isRunning() and stop() act on the
    // server itself.
    conf += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    conf += "pid " + d + "/logs/nginx.pid;\n";
    conf += "error_log " + d + "/logs/error.log warn;\n";
    conf += "events { worker_connections 64; }\n";
    conf += "http {\n";
    conf += "  access_log " + d + "/logs/access.log;\n";
    // nginx creates these folders at startup, and its built-in defaults usually lie where an
    // ordinary user cannot write.
    for (const char *temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf += QByteArray("  ") + temp + "_temp_path " + d + "/" + temp + ";\n";
    conf += "  default_type application/octet-stream;\n";
    conf += "  sendfile on;\n";
    if (options.tls) {
        if (!m_certificates.make(m_peer.path(QStringLiteral("tls")), error))
            return false;
        m_httpsPort = ports.at(1);
        m_untrustedPort = ports.at(2);
        m_wrongHostPort = ports.at(3);
        conf += server(QByteArray::number(m_httpsPort) + " ssl", m_certificates.serverCertificate(),
                       m_certificates.serverKey());
        conf += server(QByteArray::number(m_untrustedPort) + " ssl",
                       m_certificates.untrustedCertificate(), m_certificates.untrustedKey());
        conf += server(QByteArray::number(m_wrongHostPort) + " ssl",
                       m_certificates.wrongHostCertificate(), m_certificates.wrongHostKey());
    } else {
        // Clears the ports left by an earlier start with TLS.
        m_httpsPort = m_untrustedPort = m_wrongHostPort = 0;
    }
    conf += server(QByteArray::number(m_port), QString(), QString());
    conf += "}\n";
    if (!m_peer.writeFile(QStringLiteral("nginx.conf"), conf, error))
        return false;

    QString why;
    // The -e log takes messages from before the configuration's error_log is in effect. The launch
    // waits for all the ports, and a failure reason gets error.log appended to what nginx printed.
    if (!m_peer.launch(binary(),
                       {QStringLiteral("-p"), m_peer.path() + u'/', QStringLiteral("-e"),
                        m_peer.path(QStringLiteral("logs/startup.log")), QStringLiteral("-c"),
                        m_peer.path(QStringLiteral("nginx.conf"))},
                       ports, &why))
        return PeerProcess::fail(error, why + errorLog());
    return true;
}

QByteArray NginxFixture::server(const QByteArray &listen, const QString &certificate,
                                const QString &key) const
{
    QByteArray text = "  server {\n    listen 127.0.0.1:" + listen + ";\n";
    // An empty certificate makes a plain HTTP block, and the key is then ignored.
    if (!certificate.isEmpty()) {
        text += "    ssl_certificate " + QFile::encodeName(certificate) + ";\n";
        text += "    ssl_certificate_key " + QFile::encodeName(key) + ";\n";
    }
    return text + locations() + "  }\n";
}

QByteArray NginxFixture::locations() const
{
    const QByteArray root = m_peer.encodedPath(QStringLiteral("htdocs"));
    const QByteArray name = m_options.fileName.toUtf8();
    // $http_host includes the port the client asked for, so these redirects stay on the server
    // block and scheme they were requested from.
    const QByteArray self = "$scheme://$http_host";
    QByteArray text = "    root " + root + ";\n";
    // alias drops the matched prefix: /noranges/big.bin maps to htdocs/big.bin, where root would
    // look for htdocs/noranges/big.bin.
    text += "    location /noranges/ { alias " + root + "/; max_ranges 0; }\n";
    if (!m_options.slowRate.isEmpty())
        text +=
            "    location /slow/ { alias " + root + "/; limit_rate " + m_options.slowRate + "; }\n";
    // Appends one exact-match location to text. The directives in extra must come with their own
    // semicolon and trailing space, as they are placed right before return.
    auto redirect = [&text](const QByteArray &from, int code, const QByteArray &to,
                            const QByteArray &extra = QByteArray()) {
        text += "    location = /redirect/" + from + " { " + extra + "return " +
                QByteArray::number(code) + ' ' + to + "; }\n";
    };
    for (int code : {301, 302, 303, 307, 308})
        redirect(QByteArray::number(code), code, self + '/' + name);
    redirect("chain/1", 302, self + "/redirect/chain/2");
    // Sent as it stands, not made absolute.
    redirect("chain/2", 301, "/redirect/chain/3", "absolute_redirect off; ");
    // Resolved against /redirect/chain/, the two steps up reach the top, giving /big.bin for the
    // default name.
    redirect("chain/3", 307, "../../" + name);
    redirect("loop/a", 302, "/redirect/loop/b");
    redirect("loop/b", 302, "/redirect/loop/a");
    redirect("hops/1", 302, '/' + name);
    // Each hop points to the one below and hops/1 to the file, so hops/3 goes through hops/2 and
    // hops/1: three redirects in all.
    for (int hop = 2; hop <= MaxHops; ++hop)
        redirect("hops/" + QByteArray::number(hop), 302,
                 "/redirect/hops/" + QByteArray::number(hop - 1));
    // start() sets m_httpsPort before its first server() call, so each block gets the final
    // number.
    if (m_options.tls)
        redirect("https", 302, "https://127.0.0.1:" + QByteArray::number(m_httpsPort) + '/' + name);
    redirect("ftp", 302, "ftp://127.0.0.1:" + QByteArray::number(m_port) + '/' + name);
    return text;
}

QString NginxFixture::url(const QString &path) const
{
    // The path is inserted last, so a percent escape in it, such as %20, is not taken for a place
    // marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString NginxFixture::tlsUrl(quint16 port, const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path);
}

QString NginxFixture::redirectUrl(int code) const
{
    return url(QStringLiteral("/redirect/") + QString::number(code));
}

QString NginxFixture::redirectHopsUrl(int hops) const
{
    // Only 1 to MaxHops have a location; other numbers fall through to the document root.
    return url(QStringLiteral("/redirect/hops/") + QString::number(hops));
}

QString NginxFixture::filePath() const
{
    return m_peer.path(QStringLiteral("htdocs/") + m_options.fileName);
}

QByteArray NginxFixture::fileContent() const
{
    // Recomputes the pattern that writeServedFile() wrote, so a comparison does not depend on the
    // disk copy.
    return TestHttpServer::pattern(0, m_options.fileSize);
}

QString NginxFixture::errorLog() const
{
    return m_peer.readText(QStringLiteral("logs/error.log"));
}

QString NginxFixture::accessLog() const
{
    return m_peer.readText(QStringLiteral("logs/access.log"));
}

QList<QSslCertificate> NginxFixture::authority() const
{
    return QSslCertificate::fromPath(caFile(), QSsl::Pem);
}
