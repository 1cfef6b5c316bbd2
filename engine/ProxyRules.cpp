/*
 * Turns proxy settings into the proxy of one connection. ChooseFor first asks Bypasses about the
 * host, then takes the text for the scheme, or AllProxy when that is blank, and hands it to Parse.
 * A text is checked only once it is chosen, so FromEnvironment and WithProxy take a malformed one
 * as it is. Nothing is kept between calls.
 */
#include "engine/ProxyRules.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

namespace ProxyRules {

namespace {

QString variable(const QProcessEnvironment &environment, const QString &lower, bool upperToo)
{
    const QString value = environment.value(lower);
    if (!value.isEmpty() || !upperToo)
        return value;
    return environment.value(lower.toUpper());
}

// Host names and no_proxy entries both pass through here, so that they compare in one form:
// "Example.COM." gives "example.com", "[::1]" gives "::1".
QString bareHost(QString host)
{
    host = host.trimmed().toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    while (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

} // namespace

QString Proxy::address() const
{
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" with port
    // 1080 gives "[::1]:1080".
    const QString host = Host.contains(u':') ? u'[' + Host + u']' : Host;
    return host + u':' + QString::number(Port);
}

Settings FromEnvironment(const QProcessEnvironment &environment)
{
    Settings settings;
    settings.HttpProxy = variable(environment, QStringLiteral("http_proxy"), false);
    settings.HttpsProxy = variable(environment, QStringLiteral("https_proxy"), true);
    settings.AllProxy = variable(environment, QStringLiteral("all_proxy"), true);
    settings.NoProxy = variable(environment, QStringLiteral("no_proxy"), true);
    return settings;
}

Settings WithProxy(Settings settings, const QString &proxyUrl)
{
    settings.HttpProxy = proxyUrl;
    settings.HttpsProxy = proxyUrl;
    settings.AllProxy = proxyUrl;
    return settings;
}

Parsed Parse(const QString &proxyUrl)
{
    Parsed out;
    QString text = proxyUrl.trimmed();
    if (text.isEmpty())
        return out;
    // Without a scheme in front, "proxy:3128" would be read as a URL whose scheme is "proxy".
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Type may be set by the time a later check fails. With Value cleared a failure looks like
    // Direct, so only Error tells it from no proxy.
    auto fail = [&](const QString &why) {
        out.Value = Proxy();
        out.Error =
            QStringLiteral("Unusable proxy \"") + proxyUrl.trimmed() + QStringLiteral("\": ") + why;
        return out;
    };
    if (scheme == QLatin1String("http"))
        out.Value.Type = Kind::Http;
    else if (scheme == QLatin1String("socks5"))
        out.Value.Type = Kind::Socks5;
    else if (scheme == QLatin1String("socks5h"))
        out.Value.Type = Kind::Socks5h;
    else
        return fail(QStringLiteral("only http://, socks5:// and socks5h:// proxies work"));
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("no proxy host"));
    const int port = url.port(1080);
    if (port < 1 || port > 65535)
        return fail(QStringLiteral("invalid port"));
    out.Value.Host = url.host();
    out.Value.Port = quint16(port);
    out.Value.User = url.userName(QUrl::FullyDecoded);
    out.Value.Password = url.password(QUrl::FullyDecoded);
    return out;
}

bool Bypasses(const QString &noProxy, const QString &hostName)
{
    const QString host = bareHost(hostName);
    if (host.isEmpty())
        return false;
    // An address is named whole: "0.0.1" is no domain of 127.0.0.1.
    const bool address = !QHostAddress(host).isNull();
    const QStringList entries = noProxy.split(u',', Qt::SkipEmptyParts);
    for (QString entry : entries) {
        entry = bareHost(entry);
        while (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry == QLatin1String("*"))
            return true;
        if (entry.isEmpty())
            continue;
        if (host == entry || (!address && host.endsWith(u'.' + entry)))
            return true;
    }
    return false;
}

Parsed ChooseFor(const Settings &settings, const QString &scheme, const QString &hostName)
{
    if (Bypasses(settings.NoProxy, hostName))
        return {};
    QString chosen = scheme == QLatin1String("https") ? settings.HttpsProxy : settings.HttpProxy;
    // Only a blank text falls back to AllProxy; one that is set but unusable ends in Parse's
    // error.
    if (chosen.trimmed().isEmpty())
        chosen = settings.AllProxy;
    return Parse(chosen);
}

} // namespace ProxyRules
