#include "engine/RequestTarget.h"

#include "engine/HttpRequest.h"

void RequestTarget::aim(const QString &url)
{
    m_url = url;
    m_parts = Url::ParseUrl(url);
    m_visited = QStringList{Url::AbsoluteUrl(url)};
    m_urlCredentials =
        m_parts.HasUserInfo ? Credentials{m_parts.User, m_parts.Password} : Credentials();
    m_origin = origin();
}

void RequestTarget::forget()
{
    m_url.clear();
    m_parts = Url::Parts();
    m_visited.clear();
    m_urlCredentials = Credentials();
    m_origin.clear();
}

bool RequestTarget::givenInClear(const QString &url) const
{
    return m_given.Given() && !Url::ParseUrl(url).Secure();
}

Url::Hop RequestTarget::follow(const QString &location)
{
    const Url::Hop hop = Url::FollowLocation(m_url, location, m_visited);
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

QString RequestTarget::origin() const
{
    return m_parts.Scheme + QStringLiteral("://") + m_parts.Name.toLower() + u':' +
           QString::number(m_parts.Port);
}

RequestTarget::Request RequestTarget::request(bool toProxy, qint64 startByte, qint64 endByte,
                                              const QString &agent, const QString &ifRange,
                                              const ProxyRules::Proxy &proxy) const
{
    // The target as it goes on the wire: percent-encoded from UTF-8, encoded once.
    const QString target = Url::EncodeTarget(m_parts.Path);
    const QString path = toProxy ? QStringLiteral("http://") + m_parts.Host + target : target;
    Request out;
    out.Wire = HttpRequest::WithIfRange(
        HttpRequest::getRequest(m_parts.Host, path, startByte, endByte, agent), ifRange);
    out.Shown = out.Wire;
    const auto add = [&out](const QString &name, const Credentials &credentials) {
        out.Wire =
            HttpRequest::WithLine(out.Wire, name, QString::fromLatin1(credentials.BasicValue()));
        out.Shown = HttpRequest::WithLine(out.Shown, name, Credentials::HiddenValue());
    };
    // A redirect elsewhere takes no credentials along: they were given for the first server.
    if (const Credentials server = credentials(); server.Given() && origin() == m_origin)
        add(QStringLiteral("Authorization"), server);
    if (toProxy && !proxy.User.isEmpty())
        add(QStringLiteral("Proxy-Authorization"), Credentials{proxy.User, proxy.Password});
    return out;
}
