// URL parsing and the request text built from its parts.
#include "engine/HttpRequest.h"
#include "engine/Url.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <limits>

using namespace HttpRequest;
using namespace Url;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString url = QString::fromUtf8(Fuzz::bytes(data, size));
    const Parts parts = ParseUrl(url);
    FUZZ_CHECK(parts.Path.startsWith(u'/'));
    FUZZ_CHECK(url.contains(parts.Host));
    const QString host = HostName(parts.Host);
    FUZZ_CHECK(host == parts.Name);
    if (parts.Problem.isEmpty() && !parts.Host.startsWith(u'[')) {
        FUZZ_CHECK(parts.Host.startsWith(host));
        FUZZ_CHECK(!host.contains(u':'));
    }
    FUZZ_CHECK(parts.Problem.isEmpty() || !UrlRefusal(url).isEmpty());
    FUZZ_CHECK(!parts.Host.contains(u'@'));
    // The authority ends at the first "/", "?" or "#"; the fragment is never part of the path.
    FUZZ_CHECK(!parts.Host.contains(u'/') && !parts.Host.contains(u'?') &&
               !parts.Host.contains(u'#'));
    FUZZ_CHECK(!parts.Path.contains(u'#'));
    // The target on the wire is printable ASCII, and encoding it again changes nothing.
    const QString target = EncodeTarget(parts.Path);
    FUZZ_CHECK(EncodeTarget(target) == target);
    FUZZ_CHECK(std::all_of(target.cbegin(), target.cend(),
                           [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; }));
    // So is a Location taken byte for byte.
    const QString location = EncodeWireUrl(Fuzz::bytes(data, size));
    FUZZ_CHECK(EncodeWireUrl(location.toLatin1()) == location);
    FUZZ_CHECK(HasControlChars(url) <= !UrlRefusal(url).isEmpty());
    // A password may travel inside TLS only: user information over plain http is refused.
    FUZZ_CHECK((parts.HasUserInfo && !parts.Secure()) <= !UrlRefusal(url).isEmpty());

    // The URL as it is stored and shown has no password, and still names the same place.
    const QString stored = UrlWithoutPassword(url);
    const Parts storedParts = ParseUrl(stored);
    FUZZ_CHECK(storedParts.Password.isEmpty());
    FUZZ_CHECK(storedParts.Host == parts.Host && storedParts.Path == parts.Path);
    FUZZ_CHECK(storedParts.Port == parts.Port && storedParts.User == parts.User);
    FUZZ_CHECK(storedParts.HasUserInfo == parts.HasUserInfo);
    FUZZ_CHECK(UrlWithoutPassword(stored) == stored);

    // Range ends at the edges of 64 bits, chosen by the input's length.
    static constexpr qint64 ends[] = {0, 1, -1, std::numeric_limits<qint64>::max(),
                                      std::numeric_limits<qint64>::min()};
    const qint64 first = ends[size % 5];
    const qint64 last = ends[(size / 5) % 5];
    const QString request = getRequest(parts.Host, parts.Path, first, last, url);
    FUZZ_CHECK(
        request.contains(QStringLiteral("GET ") + parts.Path + QStringLiteral(" HTTP/1.1\r\n")));
    FUZZ_CHECK(request.endsWith(QStringLiteral("\r\n\r\n")));
    if (!HasControlChars(url)) {
        // Nothing taken from the URL may start a line of its own: the request has as many
        // lines as one built from plain names with the same shape.
        const QString path =
            parts.Path.endsWith(u'/') ? QStringLiteral("/d/") : QStringLiteral("/f");
        const QString agent = url.isEmpty() ? QString() : QStringLiteral("a");
        const qsizetype lines =
            getRequest(QStringLiteral("h"), path, first, last, agent).count(u'\n');
        FUZZ_CHECK(request.count(u'\n') == lines && request.count(u'\r') == lines);
    }
    // Whatever the agent text holds, it adds no line: at most the User-Agent line itself.
    const QString agentRequest =
        getRequest(QStringLiteral("h"), QStringLiteral("/f"), first, last, url);
    const qsizetype withAgent =
        getRequest(QStringLiteral("h"), QStringLiteral("/f"), first, last, QStringLiteral("a"))
            .count(u'\n');
    FUZZ_CHECK(agentRequest.count(u'\n') <= withAgent && agentRequest.count(u'\r') <= withAgent);
    return 0;
}
