#pragma once

#include "engine/Credentials.h"
#include "engine/ProxyRules.h"
#include "engine/SplitConnection.h"
#include "engine/Url.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Where a download's requests go: the URL as given, or where its redirects have led, taken
// apart; the connection that reaches it (server, port, TLS, proxy); and the request for a
// split's bytes.
class RequestTarget final
{
public:
    // Whether a URL has been taken apart since the target was last forgotten.
    bool aimed() const { return !m_url.isEmpty(); }
    const QString &url() const { return m_url; }
    const Url::Parts &parts() const { return m_parts; }

    // Aims at a URL that Url::UrlRefusal lets through: a new chain of redirects starts there.
    void aim(const QString &url);
    void forget();
    // The redirect to `location`: followed (the target moves there) or refused (it stays).
    Url::Hop follow(const QString &location);

    // The connection that reaches the target through the proxies given; Error when the proxy
    // those name for it cannot be used.
    struct Reach
    {
        SplitConnection::Target Target;
        QString Error;
    };
    Reach reach(const ProxyRules::Settings &proxies) const;
    // The status of an attempt to connect: "Connect->" + host (and the proxy it goes through)
    // + " (tries of most)".
    QString connectText(const SplitConnection::Target &target, int tries, int most) const;

    // The request for bytes startByte..endByte (0: to the end), with an If-Range line for
    // ifRange when it is not empty. An HTTP proxy (toProxy) is asked for the whole URL.
    // Credentials that are Given() go as Authorization, proxy ones (a plain request to an HTTP
    // proxy whose URL holds user information) as Proxy-Authorization.
    struct Request
    {
        QString Wire;  // what is sent
        QString Shown; // the same as logs and views may show it: no secret in it
    };
    Request request(bool toProxy, qint64 startByte, qint64 endByte, const QString &agent,
                    const QString &ifRange, const Credentials &server = {},
                    const Credentials &proxy = {}) const;
    // "scheme://name:port" of the target: credentials given for one origin go to no other.
    QString origin() const;

private:
    QString m_url;         // empty until a URL has been taken apart
    Url::Parts m_parts;    // of m_url
    QStringList m_visited; // the URLs of this chain of redirects, the first one included
};
