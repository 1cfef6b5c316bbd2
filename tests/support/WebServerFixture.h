#pragma once

#include "support/PeerProcess.h"

#include <QByteArray>
#include <QString>

// lighttpd (/usr/sbin/lighttpd) or Caddy (/usr/bin/caddy), run as the current user on a
// free loopback port with a generated configuration inside a temporary folder, serving one
// deterministic file at /<name> over plain HTTP, ranges honoured; stopped when the fixture
// goes. Caddy's data and configuration folders are inside the temporary folder too.
class WebServerFixture final
{
public:
    enum class Server
    {
        Lighttpd,
        Caddy,
    };
    struct Options
    {
        qint64 fileSize = 3 * 1024 * 1024 + 12345;
        QString fileName = QStringLiteral("big.bin");
    };

    explicit WebServerFixture(Server server) : m_server(server) {}
    WebServerFixture(const WebServerFixture &) = delete;
    WebServerFixture &operator=(const WebServerFixture &) = delete;

    static QString name(Server server); // "lighttpd", "caddy"
    static QString binary(Server server);
    static QString package(Server server); // the Debian package that holds it

    // False with a reason when the server is missing or does not come up.
    bool start(const Options &options, QString *error);
    bool start(QString *error) { return start(Options(), error); }
    void stop() { m_peer.stop(); }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const; // path with its leading "/"
    QString fileUrl() const { return url(u'/' + m_options.fileName); }
    QString filePath() const;       // the served file on disk
    QByteArray fileContent() const; // what the file holds
    QString log() const;            // its error log and what it printed

private:
    QByteArray lighttpdConfig() const;
    QByteArray caddyConfig() const;

    Server m_server;
    Options m_options;
    PeerProcess m_peer;
    quint16 m_port = 0;
};
