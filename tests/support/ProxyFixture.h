#pragma once

#include "support/PeerProcess.h"

#include <QString>
#include <QStringList>

// A real proxy on a free loopback port, run as the current user with a generated
// configuration, pid and log inside a temporary folder, stopped when the fixture goes:
//   Http:   tinyproxy (/usr/bin/tinyproxy), plain requests and CONNECT to any port;
//   Socks5: dante (/usr/sbin/danted), SOCKS5 without authentication, CONNECT only; names
//           are resolved by the proxy when the client sends them (socks5h).
// Options::refuse makes a proxy that turns every client away: tinyproxy answers
// "403 Access denied" (plain and CONNECT), dante replies "connection not allowed by
// ruleset" (SOCKS5 reply 2). For a proxy that does not answer at all, use
// TestHttpServer::closedPort().
class ProxyFixture final
{
public:
    enum class Kind
    {
        Http,
        Socks5,
    };
    struct Options
    {
        bool refuse = false;
    };

    explicit ProxyFixture(Kind kind) : m_kind(kind) {}
    ProxyFixture(const ProxyFixture &) = delete;
    ProxyFixture &operator=(const ProxyFixture &) = delete;

    static QString name(Kind kind); // "tinyproxy", "dante"
    static QString binary(Kind kind);
    static QString package(Kind kind); // the Debian package that holds it

    // False with a reason when the proxy is missing or does not come up.
    bool start(const Options &options, QString *error);
    bool start(QString *error) { return start(Options(), error); }
    void stop() { m_peer.stop(); }

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", "socks5://127.0.0.1:<port>" (or "socks5h://" with
    // remoteNames: the proxy resolves host names), as the proxy variables take it.
    QString proxyUrl(bool remoteNames = false) const;
    // What the proxy passed on so far, oldest first, as it logged it: tinyproxy's request
    // lines ("GET http://127.0.0.1:8080/big.bin HTTP/1.1", "CONNECT 127.0.0.1:8443 HTTP/1.1"),
    // dante's destinations as addresses ("127.0.0.1:8080", also when the client sent the
    // name "localhost"). Each is logged before the reply reaches the client. Refused
    // requests are not listed.
    QStringList requests() const;
    QString log() const; // its whole log and what it printed

private:
    QByteArray tinyproxyConfig(bool refuse) const;
    QByteArray danteConfig(bool refuse) const;

    Kind m_kind;
    PeerProcess m_peer;
    quint16 m_port = 0;
};
