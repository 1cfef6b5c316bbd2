#pragma once

#include "engine/Credentials.h"
#include "engine/HttpRequest.h"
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

    // Aims at a URL that Url::UrlRefusal lets through: a new chain of redirects starts there,
    // and the URL's user information, if any, is what its server is given.
    void aim(const QString &url);
    // Forgets the URL and its user information; the host's credentials stay.
    void forget();

    // The user name and password the host was given (--user, the window's boxes); they come
    // before a URL's user information, and "anonymous" is nobody.
    void setCredentials(const Credentials &given) { m_given = given; }
    // What the server of the URL aimed at is given: the host's credentials, else the URL's.
    // Requests to another origin (where a redirect led) carry none.
    Credentials credentials() const { return m_given.Given() ? m_given : m_urlCredentials; }
    // Whether the host's credentials would go to url in the clear (http://).
    bool givenInClear(const QString &url) const;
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
    // ifRange when it is not empty, and the link's Referer and Cookie lines. Cookies and
    // credentials (Authorization) go only to the origin of the URL aimed at: a redirect to
    // another origin goes without them. A plain request to an HTTP proxy whose URL holds user
    // information carries Proxy-Authorization. An HTTP proxy (toProxy) is asked for the whole
    // URL.
    QString request(bool toProxy, qint64 startByte, qint64 endByte, const QString &agent,
                    const QString &ifRange, const HttpRequest::LinkHeaders &link = {},
                    const ProxyRules::Proxy &proxy = {}) const;

private:
    QString m_url;                // empty until a URL has been taken apart
    Url::Parts m_parts;           // of m_url
    QStringList m_visited;        // the URLs of this chain of redirects, the first one included
    Credentials m_given;          // the host's, kept across URLs
    Credentials m_urlCredentials; // the user information of the URL aimed at
};
