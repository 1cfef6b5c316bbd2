/*
 * Runs tinyproxy or dante, chosen by the kind given at construction, with a configuration written
 * into the peer's temporary folder. start() picks the port first, since both configuration
 * builders and proxyUrl() read it from m_port, and then hands the program to m_peer, which waits
 * until that port accepts. Both proxies write to the same log file name, which requests() parses
 * by kind and log() returns whole.
 */
#include "support/ProxyFixture.h"

#include <QRegularExpression>

namespace {
const QString logFile = QStringLiteral("proxy.log");
}

QString ProxyFixture::name(Kind kind)
{
    return kind == Kind::Http ? QStringLiteral("tinyproxy") : QStringLiteral("dante");
}

QString ProxyFixture::binary(Kind kind)
{
    return kind == Kind::Http ? QStringLiteral("/usr/bin/tinyproxy")
                              : QStringLiteral("/usr/sbin/danted");
}

QString ProxyFixture::package(Kind kind)
{
    return kind == Kind::Http ? QStringLiteral("tinyproxy") : QStringLiteral("dante-server");
}

bool ProxyFixture::start(const Options &options, QString *error)
{
    stop();
    if (!PeerProcess::requireProgram(binary(m_kind), package(m_kind), error))
        return false;
    m_port = PeerProcess::freePorts(1).at(0);
    const QString conf = m_peer.path(QStringLiteral("proxy.conf"));
    if (m_kind == Kind::Http) {
        if (!m_peer.writeFile(QStringLiteral("proxy.conf"), tinyproxyConfig(options.refuse), error))
            return false;
        // With -d tinyproxy stays in the foreground, so m_peer watches and stops the proxy itself
        // rather than a parent that has already exited.
        return m_peer.launch(binary(m_kind), {QStringLiteral("-d"), QStringLiteral("-c"), conf},
                             {m_port}, error);
    }
    if (!m_peer.writeFile(QStringLiteral("proxy.conf"), danteConfig(options.refuse), error))
        return false;
    // dante stays in the foreground unless told to become a daemon, and -N 1 asks for a single
    // main server process. The children it forks share its process group, which stop() signals as
    // a whole.
    return m_peer.launch(binary(m_kind),
                         {QStringLiteral("-f"), conf, QStringLiteral("-p"),
                          m_peer.path(QStringLiteral("proxy.pid")), QStringLiteral("-N"),
                          QStringLiteral("1")},
                         {m_port}, error);
}

QByteArray ProxyFixture::tinyproxyConfig(bool refuse) const
{
    QByteArray conf;
    conf += "Port " + QByteArray::number(m_port) + "\n";
    conf += "Listen 127.0.0.1\n";
    conf += "Timeout 60\n";
    conf += "MaxClients 64\n";
    conf += "LogFile \"" + m_peer.encodedPath(logFile) + "\"\n";
    // requests() depends on this level: it lets tinyproxy's request lines into the log.
    conf += "LogLevel Connect\n";
    conf += "PidFile \"" + m_peer.encodedPath(QStringLiteral("proxy.pid")) + "\"\n";
    // A documentation address: no client here can be it.
    conf += refuse ? "Allow 192.0.2.1\n" : "Allow 127.0.0.1\n";
    return conf;
}

QByteArray ProxyFixture::danteConfig(bool refuse) const
{
    QByteArray conf;
    conf += "logoutput: " + m_peer.encodedPath(logFile) + "\n";
    conf += "internal: 127.0.0.1 port = " + QByteArray::number(m_port) + "\n";
    // Outgoing connections use the loopback address as their source, which suits test servers on
    // this machine.
    conf += "external: 127.0.0.1\n";
    conf += "clientmethod: none\n";
    conf += "socksmethod: none\n";
    // This rule is checked when a client connects, before any SOCKS request. It passes even with
    // refuse set, so that the refusal comes from the socks rule below as a proper SOCKS reply and
    // not as a dropped connection.
    conf += "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: error\n}\n";
    // Logging connect in the pass rule produces the lines that requests() reads; the block rule's
    // lines lack the pass marker and are not matched.
    if (refuse)
        conf += "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: connect error\n}\n";
    else
        conf += "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  command: connect\n"
                "  log: connect error\n}\n";
    return conf;
}

QString ProxyFixture::proxyUrl(bool remoteNames) const
{
    // remoteNames matters for SOCKS alone; an HTTP proxy gets the same URL either way.
    const QString scheme = m_kind == Kind::Http ? QStringLiteral("http")
                           : remoteNames        ? QStringLiteral("socks5h")
                                                : QStringLiteral("socks5");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

QStringList ProxyFixture::requests() const
{
    // tinyproxy: "Request (file descriptor 5): GET http://... HTTP/1.1";
    // dante: "pass(1): tcp/connect [: <client> <proxy> -> <external> 127.0.0.1.8080".
    static const QRegularExpression http(
        QStringLiteral("Request \\(file descriptor \\d+\\): (.+)$"));
    static const QRegularExpression socks(
        QStringLiteral(" pass\\(\\d+\\): tcp/connect .* -> \\S+ (\\S+)\\.(\\d+)$"));
    QStringList out;
    // A missing log reads as empty text and splits into one empty line, which matches neither
    // pattern, so the result is an empty list.
    const QStringList lines = m_peer.readText(logFile).split(u'\n');
    for (const QString &line : lines) {
        if (m_kind == Kind::Http) {
            const QRegularExpressionMatch m = http.match(line);
            if (m.hasMatch())
                out.append(m.captured(1));
        } else {
            const QRegularExpressionMatch m = socks.match(line);
            if (m.hasMatch())
                out.append(m.captured(1) + u':' + m.captured(2));
        }
    }
    return out;
}

QString ProxyFixture::log() const
{
    // The printed output is added because a proxy that fails before opening its log may have
    // reported the reason only there.
    return m_peer.readText(logFile) + m_peer.output();
}
