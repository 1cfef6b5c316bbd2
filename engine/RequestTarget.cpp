/*
 * Keeps the URL a download's requests go to and turns it into connection settings and request
 * text. aim starts a chain of redirects, follow moves the target along it, and reach, connectText
 * and request work from whatever those two left behind. m_url and m_parts change together, while
 * the first entry of m_visited stays the URL aimed at; request compares the two to decide whether
 * credentials may travel. The host's own credentials sit apart and outlive both aim and forget.
 */
#include "engine/RequestTarget.h"

#include "engine/HttpRequest.h"

void RequestTarget::aim(const QString &url)
{
    m_url = url;
    m_parts = Url::ParseUrl(url);
    // The start counts as visited, and two methods rely on it: follow passes the list to
    // FollowLocation, and request takes its first entry as the origin the credentials belong to.
    m_visited = QStringList{Url::AbsoluteUrl(url)};
    m_urlCredentials =
        m_parts.HasUserInfo ? Credentials{m_parts.User, m_parts.Password} : Credentials();
}

void RequestTarget::forget()
{
    m_url.clear();
    m_parts = Url::Parts();
    m_visited.clear();
    m_urlCredentials = Credentials();
}

bool RequestTarget::givenInClear(const QString &url) const
{
    return m_given.Given() && !Url::ParseUrl(url).Secure();
}

Url::Hop RequestTarget::follow(const QString &location)
{
    const Url::Hop hop = Url::FollowLocation(m_url, location, m_visited);
    // A refused hop changes nothing, so the target still names the last URL accepted; the caller
    // reads the reason from the returned Refusal.
    if (hop.Refusal.isEmpty()) {
        m_visited << hop.Next;
        m_url = hop.Next;
        m_parts = Url::ParseUrl(hop.Next);
    }
    return hop;
}

RequestTarget::Reach RequestTarget::reach(const ProxyRules::Settings &proxies) const
{
    Reach out;
    out.Target.Host = m_parts.Name;
    out.Target.Port = m_parts.Port == 0 ? 80 : m_parts.Port;
    out.Target.Tls = m_parts.Secure();
    const ProxyRules::Parsed proxy =
        ProxyRules::ChooseFor(proxies, m_parts.Scheme, out.Target.Host);
    out.Error = proxy.Error;
    out.Target.Proxy = proxy.Value;
    return out;
}

QString RequestTarget::connectText(const SplitConnection::Target &target, int tries, int most) const
{
    const QString via = target.Proxy.Type == ProxyRules::Kind::Direct
                            ? QString()
                            : QStringLiteral(" via proxy ") + target.Proxy.address();
    return QStringLiteral("Connect->") + m_parts.Host + via + QStringLiteral(" (") +
           QString::number(tries) + QStringLiteral(" of ") + QString::number(most) + u')';
}

QString RequestTarget::request(bool toProxy, qint64 startByte, qint64 endByte, const QString &agent,
                               const QString &ifRange, const HttpRequest::LinkHeaders &link,
                               const ProxyRules::Proxy &proxy) const
{
    // The target as it goes on the wire: percent-encoded from UTF-8, encoded once.
    const QString target = Url::EncodeTarget(m_parts.Path);
    const QString path = toProxy ? QStringLiteral("http://") + m_parts.Host + target : target;
    // Cookies and credentials were given for the origin of the URL aimed at: a redirect
    // elsewhere goes without them.
    const bool given = !m_visited.isEmpty() && Url::SameOrigin(m_visited.first(), m_url);
    QString request = HttpRequest::WithLinkHeaders(
        HttpRequest::WithIfRange(
            HttpRequest::getRequest(m_parts.Host, path, startByte, endByte, agent), ifRange),
        link, given);
    if (const Credentials server = credentials(); server.Given() && given)
        request = HttpRequest::WithLine(request, QStringLiteral("Authorization"),
                                        QString::fromLatin1(server.BasicValue()));
    // This login belongs to the proxy and not to the origin, so a redirect elsewhere does not drop
    // it.
    if (toProxy && !proxy.User.isEmpty())
        request = HttpRequest::WithLine(
            request, QStringLiteral("Proxy-Authorization"),
            QString::fromLatin1(Credentials{proxy.User, proxy.Password}.BasicValue()));
    return request;
}
