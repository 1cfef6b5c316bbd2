#pragma once

#include <QString>
#include <QtGlobal>

class QProcessEnvironment;

// Which proxy, if any, a connection goes through: the proxy variables of this platform's
// command-line tools, read by the hosts (the panel, vortaq-get) from their environment with
// FromEnvironment and handed to the engine as Settings. The engine itself reads no global.
// Pure functions, so every rule is a row of a table test.
namespace ProxyRules {

enum class Kind
{
    Direct,
    Http,    // plain requests in absolute form; CONNECT for https://
    Socks5,  // SOCKS5, names resolved here
    Socks5h, // SOCKS5, names resolved by the proxy
};

struct Proxy
{
    Kind Type = Kind::Direct;
    QString Host;
    quint16 Port = 0;
    QString User;
    QString Password;
    // "HOST:PORT", as statuses name the proxy.
    QString address() const;
};

struct Settings
{
    QString HttpProxy;  // for http:// URLs
    QString HttpsProxy; // for https:// URLs
    QString AllProxy;   // for either, when the scheme's own one is unset
    QString NoProxy;    // hosts and domains reached directly, comma-separated; "*": all
};

// http_proxy (lower case only: a server program may set HTTP_PROXY from a request header),
// https_proxy, all_proxy and no_proxy, each lower case first, then upper case.
Settings FromEnvironment(const QProcessEnvironment &environment);
// One proxy for every scheme (vortaq-get --proxy); no_proxy still applies.
Settings WithProxy(Settings settings, const QString &proxyUrl);

// "[scheme://][user[:password]@]host[:port]" with scheme http (the default), socks5 or
// socks5h, port 1080 by default; an empty text is Direct. Error: why it cannot be used.
struct Parsed
{
    Proxy Value;
    QString Error;
};
Parsed Parse(const QString &proxyUrl);

// Whether no_proxy names the host: "*", the host itself, or a domain it is in (with or
// without its leading "."), letter case ignored. An address is only named whole.
bool Bypasses(const QString &noProxy, const QString &hostName);

// The proxy for a URL of that scheme ("http", "https") on that host.
Parsed ChooseFor(const Settings &settings, const QString &scheme, const QString &hostName);

} // namespace ProxyRules
