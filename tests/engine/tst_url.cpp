/*
 * Runs the functions of namespace Url over tables of input and expected output, from cutting a URL
 * into pieces, through refusals and redirects, to the encoding used on the wire. Each test is a
 * pair: the half ending in _data fills a table, and Qt Test calls the other half once per row. The
 * two halves meet through the column names, so name and type must agree in both, and the values of
 * a row must follow the order of the addColumn calls. No row leaves state behind for another, and
 * no server is involved.
 */
#include "engine/Url.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace Url;

// Qt Test finds the tests through the meta-object: a private slot is a test, and a slot of the
// same name plus _data supplies its rows. Renaming one half alone would leave the other without
// its table, and QFETCH would then fail. The class has no fields, so a row can also be run alone.
class TstUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseUrl_data();
    void parseUrl();
    void schemes_data();
    void schemes();
    void resolveLocation_data();
    void resolveLocation();
    void userInfo_data();
    void userInfo();
    void urlRefusal_data();
    void urlRefusal();
    void controlChars_data();
    void controlChars();
    void followLocation_data();
    void followLocation();
    void split_data();
    void split();
    void authority_data();
    void authority();
    void encodeTarget_data();
    void encodeTarget();
    void encodeWireUrl_data();
    void encodeWireUrl();
    void utf8FromWire_data();
    void utf8FromWire();
    void percentDecoded_data();
    void percentDecoded();
};

// The host column keeps the port as written, while name is what HostName makes of it, without port
// or IPv6 brackets. If no port is written the scheme decides: 443 for https, 80 for http or no
// scheme.
void TstUrl::parseUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");

    QTest::newRow("upper-case scheme, port, query")
        << u"HTTP://Server:8080/dir/a.bin?x=1"_s << u"Server:8080"_s << u"Server"_s << 8080
        << u"/dir/a.bin?x=1"_s;
    QTest::newRow("https: port 443")
        << u"https://Server/a.bin"_s << u"Server"_s << u"Server"_s << 443 << u"/a.bin"_s;
    QTest::newRow("https with a port")
        << u"HTTPS://s:8443/"_s << u"s:8443"_s << u"s"_s << 8443 << u"/"_s;
    QTest::newRow("no scheme") << u"server/a.bin"_s << u"server"_s << u"server"_s << 80
                               << u"/a.bin"_s;
    QTest::newRow("no path") << u"http://server"_s << u"server"_s << u"server"_s << 80 << u"/"_s;
    QTest::newRow("folder path") << u"http://server/dir/"_s << u"server"_s << u"server"_s << 80
                                 << u"/dir/"_s;
    // A colon with nothing behind it counts as no port, so the default 80 applies, although Host
    // keeps the colon.
    QTest::newRow("colon last") << u"http://server:/x"_s << u"server:"_s << u"server"_s << 80
                                << u"/x"_s;
    // Here something does follow the colon, so the default is not used: text without leading
    // digits reads as port 0.
    QTest::newRow("port not a number")
        << u"http://server:ab/x"_s << u"server:ab"_s << u"server"_s << 0 << u"/x"_s;
    // Digits count up to the first other character, so "81x" reads as 81.
    QTest::newRow("digits then text") << u"http://h:81x/"_s << u"h:81x"_s << u"h"_s << 81 << u"/"_s;
    // 99999999999 does not fit an int. The result stops at 2147483647, the largest 32-bit value,
    // instead of wrapping round to some unrelated port.
    QTest::newRow("huge port saturates")
        << u"http://h:99999999999/f"_s << u"h:99999999999"_s << u"h"_s << 2147483647 << u"/f"_s;
    // Read up to the first "/", these went to host "host:8080?x" with "GET /59", and to "evil".
    QTest::newRow("authority ends at ?")
        << u"http://host:8080?x/59"_s << u"host:8080"_s << u"host"_s << 8080 << u"/?x/59"_s;
    // The 443 expected here comes from the https scheme, not from the ":443" in the query. A query
    // straight after the host gets the missing "/" put in front of it.
    QTest::newRow("@ after a ? is in the query")
        << u"https://a.example?b=c@evil:443/"_s << u"a.example"_s << u"a.example"_s << 443
        << u"/?b=c@evil:443/"_s;
    // The ? stays in the path and the # cuts it, together with the slash behind the #.
    QTest::newRow("fragment never in the path")
        << u"http://h/a?q#x/y"_s << u"h"_s << u"h"_s << 80 << u"/a?q"_s;
    // Read up to the first ":", this connected to "[" on port 80.
    QTest::newRow("IPv6 with port")
        << u"http://[::1]:8080/f"_s << u"[::1]:8080"_s << u"::1"_s << 8080 << u"/f"_s;
    // Colons inside the brackets belong to the address, so no port is given and https supplies
    // 443.
    QTest::newRow("IPv6 over https")
        << u"https://[2001:db8::1]/"_s << u"[2001:db8::1]"_s << u"2001:db8::1"_s << 443 << u"/"_s;
    // A fragment is never sent: "#sha256=..." stays with the client.
    QTest::newRow("fragment left out")
        << u"http://h/f.whl?v=1#sha256=ab"_s << u"h"_s << u"h"_s << 80 << u"/f.whl?v=1"_s;
    // Nothing is left between host and fragment, so the path becomes "/", while the port before
    // the # is still read.
    QTest::newRow("fragment after the host")
        << u"http://h:81#md5=ab"_s << u"h:81"_s << u"h"_s << 81 << u"/"_s;
}

void TstUrl::parseUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(QString, url);
    const Parts parts = ParseUrl(url);
    QCOMPARE(parts.Host, host);
    // HostName is given the Host that ParseUrl returned, port and brackets included, so this
    // checks the two calls chained.
    QCOMPARE(HostName(parts.Host), name);
    QCOMPARE(parts.Port, port);
    QCOMPARE(parts.Path, path);
}

// The scheme is expected in lower case and without "://".
void TstUrl::schemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("supported");
    QTest::newRow("http") << u"http://h/a"_s << u"http"_s << true;
    QTest::newRow("https, upper case") << u"HTTPS://h/a"_s << u"https"_s << true;
    // A colon alone ends no scheme, it takes "://": otherwise "h" would be the scheme here and
    // 8080 the start of the rest.
    QTest::newRow("none: http") << u"h:8080/a"_s << u"http"_s << true;
    QTest::newRow("ftp") << u"ftp://h/a"_s << u"ftp"_s << false;
    // This URL names no host either, yet the test expects the text about the scheme: the scheme is
    // judged first.
    QTest::newRow("file") << u"file:///etc/passwd"_s << u"file"_s << false;
    // The + is part of the scheme name; a scan for letters alone would not find "svn+ssh" whole.
    QTest::newRow("svn+ssh") << u"svn+ssh://h/r"_s << u"svn+ssh"_s << false;
    // A "://" inside the path names no scheme.
    QTest::newRow("in the path") << u"h/x?u=ftp://y"_s << u"http"_s << true;
}

void TstUrl::schemes()
{
    QFETCH(QString, url);
    QFETCH(QString, scheme);
    QFETCH(bool, supported);
    QCOMPARE(SchemeOf(url), scheme);
    QCOMPARE(SchemeSupported(SchemeOf(url)), supported);
    // For a supported scheme the complete check has to pass, so a row marked true needs a host and
    // must hold no control characters and, over http, no user information.
    QCOMPARE(UrlRefusal(url), supported ? QString() : UnsupportedSchemeText(scheme));
}

// Whatever form the location has, the result is an absolute URL with a scheme; the exception is a
// blank location, which gives an empty string.
void TstUrl::resolveLocation_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("absolute") << u"http://a/b/c"_s << u"https://x:8443/y"_s
                              << u"https://x:8443/y"_s;
    QTest::newRow("absolute path") << u"http://a:81/b/c"_s << u"/d?q=1"_s << u"http://a:81/d?q=1"_s;
    // The last segment "d" of the base goes first, leaving /b/c/; the ".." then removes "c", and
    // "e" is added: /b/e.
    QTest::newRow("relative") << u"http://a/b/c/d"_s << u"../e"_s << u"http://a/b/e"_s;
    // Two leading slashes replace the host and keep the scheme of the base: "c" is the new host,
    // not a folder.
    QTest::newRow("scheme-relative") << u"https://a/b"_s << u"//c/d"_s << u"https://c/d"_s;
    QTest::newRow("base without scheme") << u"a/b/c"_s << u"d"_s << u"http://a/b/d"_s;
    QTest::newRow("fragment dropped") << u"http://a/b"_s << u"/c#top"_s << u"http://a/c"_s;
    QTest::newRow("blank encoded") << u"http://a/b"_s << u"/c d"_s << u"http://a/c%20d"_s;
    // Blanks alone count as no location. Resolved as an empty reference they would give the base
    // again, and the caller would ask for the same URL once more.
    QTest::newRow("empty") << u"http://a/b"_s << u"  "_s << QString();
}

void TstUrl::resolveLocation()
{
    QFETCH(QString, base);
    QFETCH(QString, location);
    QFETCH(QString, resolved);
    QCOMPARE(ResolveLocation(base, location), resolved);
}

// user and password are expected percent-decoded. withoutPassword is the URL as it was written,
// less the password and the colon before it.
void TstUrl::userInfo_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("hasUserInfo");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("withoutPassword");

    // The host was "user:pw@host", so the engine connected to "user".
    QTest::newRow("user and password") << u"http://user:pw@host/f"_s << u"host"_s << 80 << u"/f"_s
                                       << true << u"user"_s << u"pw"_s << u"http://user@host/f"_s;
    QTest::newRow("with a port") << u"http://u:p@h:8080/x?y=1"_s << u"h:8080"_s << 8080
                                 << u"/x?y=1"_s << true << u"u"_s << u"p"_s
                                 << u"http://u@h:8080/x?y=1"_s;
    QTest::newRow("user alone") << u"http://u@h"_s << u"h"_s << 80 << u"/"_s << true << u"u"_s
                                << QString() << u"http://u@h"_s;
    // The @ alone makes hasUserInfo true, even with nothing in front of it; user and password are
    // then empty.
    QTest::newRow("empty user information") << u"http://@h/"_s << u"h"_s << 80 << u"/"_s << true
                                            << QString() << QString() << u"http://@h/"_s;
    // In "me@mail:s:e@h" the last @ starts the host, and the first colon before it ends the user.
    // That leaves "me@mail" as user and "s:e" as password, with its own colon kept.
    QTest::newRow("@ in the user, the last @ ends it")
        << u"http://me@mail:s:e@h/"_s << u"h"_s << 80 << u"/"_s << true << u"me@mail"_s << u"s:e"_s
        << u"http://me@mail@h/"_s;
    // The cut comes before the decoding: decoded first, the %40 in the password would be one more
    // @ to cut at. UrlWithoutPassword keeps the %20 as written.
    QTest::newRow("percent-encoded") << u"http://a%20b:p%40ss@h/"_s << u"h"_s << 80 << u"/"_s
                                     << true << u"a b"_s << u"p@ss"_s << u"http://a%20b@h/"_s;
    QTest::newRow("https, port 443") << u"https://u:p@h/f"_s << u"h"_s << 443 << u"/f"_s << true
                                     << u"u"_s << u"p"_s << u"https://u@h/f"_s;
    QTest::newRow("without scheme")
        << u"u:p@h/f"_s << u"h"_s << 80 << u"/f"_s << true << u"u"_s << u"p"_s << u"u@h/f"_s;
    QTest::newRow("@ in the path is no user information")
        << u"http://h/a@b:c"_s << u"h"_s << 80 << u"/a@b:c"_s << false << QString() << QString()
        << u"http://h/a@b:c"_s;
    // The text starts with its path, so the host is empty; the port is still http's 80.
    QTest::newRow("@ in the path of a URL without host")
        << u"/a@b:c"_s << QString() << 80 << u"/a@b:c"_s << false << QString() << QString()
        << u"/a@b:c"_s;
    QTest::newRow("plain URL") << u"http://h:81/f"_s << u"h:81"_s << 81 << u"/f"_s << false
                               << QString() << QString() << u"http://h:81/f"_s;
}

void TstUrl::userInfo()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(bool, hasUserInfo);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, withoutPassword);
    const Parts parts = ParseUrl(url);
    QCOMPARE(parts.Host, host);
    QCOMPARE(parts.Port, port);
    QCOMPARE(parts.Path, path);
    QCOMPARE(parts.HasUserInfo, hasUserInfo);
    QCOMPARE(parts.User, user);
    QCOMPARE(parts.Password, password);
    // This call gets the URL, not the parsed parts. If it put the end of the user information
    // elsewhere than ParseUrl does, part of a password such as "s:e" would stay in its result.
    QCOMPARE(UrlWithoutPassword(url), withoutPassword);
}

// An empty refusal means that the URL may be fetched. Otherwise the column holds the complete
// message, the two dots at its end included, so a change of wording has to be made here as well.
void TstUrl::urlRefusal_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("refusal");
    const QString inClear = u"Refused: the URL holds a user name and password, which http:// would "
                            "send in the clear.."_s;
    QTest::newRow("plain") << u"http://h/f"_s << QString();
    QTest::newRow("@ in the path") << u"http://h/a@b"_s << QString();
    QTest::newRow("user and password") << u"http://u:p@h/f"_s << inClear;
    QTest::newRow("user alone") << u"http://u@h/f"_s << inClear;
    // Over TLS the password is not in the clear: kept for the server that asks.
    QTest::newRow("user and password over https") << u"https://u:p@h/f"_s << QString();
    // Two reasons to refuse could apply, the scheme and the user information; the expected text
    // shows that the scheme comes first.
    QTest::newRow("other scheme") << u"ftp://u:p@h/f"_s
                                  << u"Unsupported scheme \"ftp://\": only http:// and https:// "
                                     "URLs can be fetched.."_s;
    QTest::newRow("control character")
        << u"http://h/a\nb"_s << u"Invalid URL: it holds control characters.."_s;
    // Only an @ in the authority makes user information. Searching the whole URL for one would
    // refuse ordinary queries that carry a mail address.
    QTest::newRow("@ in the query over http") << u"http://h/f?mail=a@b"_s << QString();
    // Without the closing bracket there is no telling which colon would start a port, so the URL
    // is refused rather than guessed at.
    QTest::newRow("IPv6 not closed")
        << u"http://[::1/f"_s << u"Invalid URL: an IPv6 address must be closed with \"]\".."_s;
    // The third slash already starts the path, which leaves nothing for the authority.
    QTest::newRow("no host") << u"http:///f"_s << u"Invalid URL: it names no host.."_s;
}

void TstUrl::urlRefusal()
{
    QFETCH(QString, url);
    QFETCH(QString, refusal);
    QCOMPARE(UrlRefusal(url), refusal);
}

// The rows probe the edges of the refused codes: 1 and 31 below the blank, and 127 just behind
// "~", the last printable ASCII character. The blank itself passes; encoding it is left to other
// functions.
void TstUrl::controlChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << u"http://h/a b?c=d~"_s << false;
    // Code e9 lies above 127 and is a letter. Compared as a signed byte it would be negative, and
    // so look like a code below 32.
    QTest::newRow("latin-1 letters") << QString::fromLatin1("http://h/\xe9t\xe9") << false;
    // CR LF ends a header line in HTTP: sent as it is, the text behind it would become a header of
    // its own.
    QTest::newRow("CR LF") << u"http://h/a\r\nX-Evil: 1"_s << true;
    QTest::newRow("LF") << u"http://h/a\nb"_s << true;
    QTest::newRow("TAB") << u"http://h/a\tb"_s << true;
    QTest::newRow("byte 1") << QStringLiteral("http://h/a") + QChar(1) << true;
    QTest::newRow("byte 31") << QStringLiteral("http://h/a") + QChar(31) << true;
    QTest::newRow("DEL") << QStringLiteral("http://h/a") + QChar(127) << true;
}

void TstUrl::controlChars()
{
    QFETCH(bool, refused);
    QFETCH(QString, text);
    QCOMPARE(HasControlChars(text), refused);
}

// In most refused rows next is filled in as well, with the resolved URL that was turned down; it
// is empty where the location can't be read. A caller therefore has to go by Refusal, not by
// whether Next is empty.
void TstUrl::followLocation_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("visitedBefore"); // other URLs of the chain before `from`
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("relative") << u"http://h/dir/a.bin"_s << u"b.bin"_s << 0
                              << u"http://h/dir/b.bin"_s << QString();
    QTest::newRow("to https") << u"http://h/a"_s << u"https://h/a"_s << 0 << u"https://h/a"_s
                              << QString();
    QTest::newRow("fragment dropped")
        << u"https://h/a"_s << u"/b#part"_s << 0 << u"https://h/b"_s << QString();
    // The blanks around the location are gone from the quoted text: it is trimmed before it is
    // read.
    QTest::newRow("unreadable") << u"http://h/a"_s << u" http://[::1/x "_s << 0 << QString()
                                << u"Redirect refused: unreadable location \"http://[::1/x\""_s;
    QTest::newRow("other scheme")
        << u"http://h/a"_s << u"ftp://h/a"_s << 0 << u"ftp://h/a"_s
        << u"Redirect refused: ftp://h/a (only http:// and https:// URLs can be fetched)"_s;
    // Going from http to https is followed, as a row above shows, but not the way back.
    QTest::newRow("https to http")
        << u"https://h/a"_s << u"http://h/a"_s << 0 << u"http://h/a"_s
        << u"Redirect refused: from https:// to http://h/a (the file would come unencrypted)"_s;
    QTest::newRow("back to where it began") << u"http://h/a"_s << u"/a"_s << 0 << u"http://h/a"_s
                                            << u"Redirect loop: http://h/a again"_s;
    // The start is in the list too, so MaxRedirects - 1 others make MaxRedirects URLs visited.
    // With ten of them nine redirects lie behind, and this one is the tenth, the last allowed.
    QTest::newRow("the tenth redirect is followed")
        << u"http://h/a"_s << u"/b"_s << Url::MaxRedirects - 1 << u"http://h/b"_s << QString();
    // One more URL in the list and the same hop is refused, though /b was not visited before and
    // the scheme stays the same.
    QTest::newRow("the eleventh is not")
        << u"http://h/a"_s << u"/b"_s << Url::MaxRedirects << u"http://h/b"_s
        << u"Too many redirects (more than 10)"_s;
    // The change to http and the user information are both grounds to refuse; the change of scheme
    // is the one reported.
    QTest::newRow("password over http")
        << u"https://h/a"_s << u"http://u:p@h/a"_s << 0 << u"http://u:p@h/a"_s
        << u"Redirect refused: from https:// to http://u:p@h/a (the file would come unencrypted)"_s;
    // The scheme stays http, so the user information is the only ground. The message is the one
    // the urlRefusal rows expect, behind the prefix "Redirect refused: ".
    QTest::newRow("password over http from http")
        << u"http://h/a"_s << u"http://u:p@h/b"_s << 0 << u"http://u:p@h/b"_s
        << u"Redirect refused: Refused: the URL holds a user name and password, which http:// "
           "would send in the clear.."_s;
}

void TstUrl::followLocation()
{
    QFETCH(QString, from);
    QFETCH(QString, location);
    QFETCH(int, visitedBefore);
    QFETCH(QString, next);
    QFETCH(QString, refusal);
    // The fillers are numbered and on a host of their own, so they lengthen the chain without
    // matching a URL of the row. A filler equal to next would bring out the loop text instead of
    // the limit.
    QStringList visited;
    for (int i = 0; i < visitedBefore; ++i)
        visited << u"http://elsewhere/%1"_s.arg(i);
    // The start goes in as an absolute URL, the form a resolved location has too; that is how "/a"
    // is recognised as the same place.
    visited << AbsoluteUrl(from);
    const Hop hop = FollowLocation(from, location, visited);
    QCOMPARE(hop.Refusal, refusal);
    QCOMPARE(hop.Next, next);
}

// The authority column is whole and undecoded, with user information and port still in it;
// SplitAuthority takes it apart. The target has at least a "/", and the fragment comes without its
// #.
void TstUrl::split_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("path and query") << u"http://h:81/d/a.bin?x=1"_s << u"http"_s << true
                                    << u"h:81"_s << u"/d/a.bin?x=1"_s << QString();
    // Read up to the first "/", this sent "GET /59" with "Host: host:8080?x".
    QTest::newRow("authority ends at ?") << u"http://host:8080?x/59"_s << u"http"_s << true
                                         << u"host:8080"_s << u"/?x/59"_s << QString();
    // Read up to the first "/", this connected to "evil" with "a.example?b=c" as user.
    QTest::newRow("https: an @ in the query")
        << u"https://a.example?b=c@evil:443/"_s << u"https"_s << true << u"a.example"_s
        << u"/?b=c@evil:443/"_s << QString();
    // The # comes before any slash, so it ends the authority. The slash and the @ behind it are
    // plain fragment text and name no host.
    QTest::newRow("authority ends at #")
        << u"http://h#a/b@c"_s << u"http"_s << true << u"h"_s << u"/"_s << u"a/b@c"_s;
    QTest::newRow("@ in the path")
        << u"http://h/a@b/c"_s << u"http"_s << true << u"h"_s << u"/a@b/c"_s << QString();
    QTest::newRow("@ in the query") << u"http://h/f?mail=a@b.example"_s << u"http"_s << true
                                    << u"h"_s << u"/f?mail=a@b.example"_s << QString();
    QTest::newRow("fragment never in the target")
        << u"http://h/a?q=1#part"_s << u"http"_s << true << u"h"_s << u"/a?q=1"_s << u"part"_s;
    QTest::newRow("no path") << u"http://h"_s << u"http"_s << true << u"h"_s << u"/"_s << QString();
    QTest::newRow("user information")
        << u"https://u:p@h/f"_s << u"https"_s << true << u"u:p@h"_s << u"/f"_s << QString();
    QTest::newRow("IPv6 literal") << u"http://[::1]:8080/x"_s << u"http"_s << true
                                  << u"[::1]:8080"_s << u"/x"_s << QString();
    // The scheme is lowered, but the host keeps its capital H.
    QTest::newRow("scheme in capitals")
        << u"HTTPS://H/x"_s << u"https"_s << true << u"H"_s << u"/x"_s << QString();
    QTest::newRow("no scheme") << u"server/a.bin"_s << u"http"_s << false << u"server"_s
                               << u"/a.bin"_s << QString();
    // The ? comes before the "://", so the host has ended by then and "ftp" is only part of the
    // query.
    QTest::newRow("a scheme in the query names none")
        << u"h?u=ftp://y"_s << u"http"_s << false << u"h"_s << u"/?u=ftp://y"_s << QString();
}

void TstUrl::split()
{
    QFETCH(QString, url);
    QFETCH(QString, scheme);
    QFETCH(bool, given);
    QFETCH(QString, authority);
    QFETCH(QString, target);
    QFETCH(QString, fragment);
    const Pieces pieces = Split(url);
    QCOMPARE(pieces.Scheme, scheme);
    QCOMPARE(pieces.SchemeGiven, given);
    QCOMPARE(pieces.Authority, authority);
    QCOMPARE(pieces.Target, target);
    QCOMPARE(pieces.Fragment, fragment);
}

// With no port the value is 0 and not 80 or 443, since SplitAuthority is not told the scheme.
// portGiven tells that 0 from a written port that reads as 0.
void TstUrl::authority_data()
{
    QTest::addColumn<QString>("authority");
    QTest::addColumn<bool>("hasUserInfo");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("portGiven");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("usable");

    QTest::newRow("name") << u"h"_s << false << QString() << QString() << u"h"_s << u"h"_s << false
                          << 0 << true;
    QTest::newRow("name and port") << u"h:8080"_s << false << QString() << QString() << u"h:8080"_s
                                   << u"h"_s << true << 8080 << true;
    QTest::newRow("user information, decoded")
        << u"u%20x:p%40ss@h:81"_s << true << u"u x"_s << u"p@ss"_s << u"h:81"_s << u"h"_s << true
        << 81 << true;
    QTest::newRow("the last @ ends the user information")
        << u"u:p@ss@h"_s << true << u"u"_s << u"p@ss"_s << u"h"_s << u"h"_s << false << 0 << true;
    QTest::newRow("user without password")
        << u"u@h"_s << true << u"u"_s << QString() << u"h"_s << u"h"_s << false << 0 << true;
    QTest::newRow("empty user information")
        << u"@h"_s << true << QString() << QString() << u"h"_s << u"h"_s << false << 0 << true;
    // Read up to the first ":", this connected to "[".
    QTest::newRow("IPv6 loopback") << u"[::1]"_s << false << QString() << QString() << u"[::1]"_s
                                   << u"::1"_s << false << 0 << true;
    QTest::newRow("IPv6 with port") << u"[::1]:8080"_s << false << QString() << QString()
                                    << u"[::1]:8080"_s << u"::1"_s << true << 8080 << true;
    // The colons have three roles here: the one before the @ ends the user, those in the brackets
    // belong to the address, and the one after the "]" starts the port.
    QTest::newRow("IPv6 with user information")
        << u"u:p@[2001:db8::7]:443"_s << true << u"u"_s << u"p"_s << u"[2001:db8::7]:443"_s
        << u"2001:db8::7"_s << true << 443 << true;
    // In a URL the % before a zone is written %25. Host keeps the written form, and Name has it
    // decoded: fe80::1%lo.
    QTest::newRow("IPv6 with a zone")
        << u"[fe80::1%25lo]:80"_s << false << QString() << QString() << u"[fe80::1%25lo]:80"_s
        << u"fe80::1%lo"_s << true << 80 << true;
    QTest::newRow("IPv6 not closed") << u"[::1"_s << false << QString() << QString() << u"[::1"_s
                                     << QString() << false << 0 << false;
    // Brackets alone are not enough, the text between them must be an address: "zz" is no hex
    // group.
    QTest::newRow("no IPv6 address in the brackets")
        << u"[zz::]:80"_s << false << QString() << QString() << u"[zz::]:80"_s << QString() << false
        << 0 << false;
    // A good IPv4 address is still refused here, as brackets are for IPv6.
    QTest::newRow("IPv4 in brackets") << u"[127.0.0.1]"_s << false << QString() << QString()
                                      << u"[127.0.0.1]"_s << QString() << false << 0 << false;
    QTest::newRow("text after the brackets") << u"[::1]x"_s << false << QString() << QString()
                                             << u"[::1]x"_s << u"::1"_s << false << 0 << false;
    QTest::newRow("bracket inside a name") << u"a]b:80"_s << false << QString() << QString()
                                           << u"a]b:80"_s << u"a]b"_s << false << 0 << false;
    QTest::newRow("empty") << QString() << false << QString() << QString() << QString() << QString()
                           << false << 0 << false;
    // The port can be read, but there is no name to connect to, so the authority is not usable.
    QTest::newRow("port without a name") << u":80"_s << false << QString() << QString() << u":80"_s
                                         << QString() << true << 80 << false;
    // "server:" gives no port and "server:ab" gives one that reads as 0, and both stay usable.
    // This fits the parseUrl rows, where the first gets the default 80 and the second 0.
    QTest::newRow("colon last: no port") << u"server:"_s << false << QString() << QString()
                                         << u"server:"_s << u"server"_s << false << 0 << true;
    QTest::newRow("port not a number") << u"server:ab"_s << false << QString() << QString()
                                       << u"server:ab"_s << u"server"_s << true << 0 << true;
    QTest::newRow("huge port saturates")
        << u"h:99999999999"_s << false << QString() << QString() << u"h:99999999999"_s << u"h"_s
        << true << 2147483647 << true;
}

void TstUrl::authority()
{
    QFETCH(QString, authority);
    QFETCH(bool, hasUserInfo);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(QString, name);
    QFETCH(bool, portGiven);
    QFETCH(int, port);
    QFETCH(bool, usable);
    const Authority a = SplitAuthority(authority);
    QCOMPARE(a.HasUserInfo, hasUserInfo);
    QCOMPARE(a.User, user);
    QCOMPARE(a.Password, password);
    QCOMPARE(a.Host, host);
    // In rows that are not usable the columns name, portGiven and port are not compared, so their
    // values there prove nothing. Host and user information are compared in both cases.
    if (usable) {
        QCOMPARE(a.Name, name);
        QCOMPARE(a.PortGiven, portGiven);
        QCOMPARE(a.Port, port);
    }
    // Problem has to be empty exactly when the row is usable. Its wording is not compared; it is
    // just printed if the check fails.
    QVERIFY2(a.Problem.isEmpty() == usable, qPrintable(a.Problem));
}

// A % with two hex digits behind it is taken for an escape and kept; another % becomes %25.
void TstUrl::encodeTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("wire");

    QTest::newRow("plain") << u"/a/b.zip?x=1&y=2"_s << u"/a/b.zip?x=1&y=2"_s;
    QTest::newRow("space") << u"/my file.zip"_s << u"/my%20file.zip"_s;
    // Sent as one byte per character, this went out as "?".
    QTest::newRow("non-ASCII as UTF-8")
        << u"/caf\u00e9/\u20ac.txt"_s << u"/caf%C3%A9/%E2%82%AC.txt"_s;
    QTest::newRow("encoded already") << u"/a%20b%C3%A9"_s << u"/a%20b%C3%A9"_s;
    // An escape goes out as it was written, not changed to capitals.
    QTest::newRow("lower-case hex kept") << u"/a%c3%a9"_s << u"/a%c3%a9"_s;
    QTest::newRow("encoded and raw mixed") << u"/a b%20c"_s << u"/a%20b%20c"_s;
    QTest::newRow("a % that starts no escape") << u"/100%"_s << u"/100%25"_s;
    QTest::newRow("% before one hex digit") << u"/%a"_s << u"/%25a"_s;
    QTest::newRow("% before no hex") << u"/%zz"_s << u"/%25zz"_s;
    // The square brackets are encoded as well: they may stand around an IPv6 host, but not in a
    // path or query.
    QTest::newRow("quotes, angles, braces")
        << u"/\"<>{}|\\^`[]"_s << u"/%22%3C%3E%7B%7D%7C%5C%5E%60%5B%5D"_s;
    QTest::newRow("sub-delims, : and @ kept") << u"/!$&'()*+,;=:@-._~"_s << u"/!$&'()*+,;=:@-._~"_s;
    QTest::newRow("/ and ? in the query kept") << u"/f?a=/b?c"_s << u"/f?a=/b?c"_s;
    // Split takes the fragment off beforehand, so a # in a target is data. Sent bare it would read
    // as the start of a fragment.
    QTest::newRow("# encoded") << u"/a#b"_s << u"/a%23b"_s;
}

// The second comparison is where a lone % could go wrong: "/100%" becomes "/100%25", and the next
// pass must see %25 as an escape and not make it %2525.
void TstUrl::encodeTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, wire);
    QCOMPARE(EncodeTarget(target), wire);
    // Encoded once: what went out comes out again as it is.
    QCOMPARE(EncodeTarget(wire), wire);
}

// The input is raw bytes, a whole URL or just a path. Unlike in EncodeTarget, the # and the
// brackets are kept, as they still separate the parts of the URL here.
void TstUrl::encodeWireUrl_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "http://h:81/a?b=c#d"_ba << u"http://h:81/a?b=c#d"_s;
    QTest::newRow("IPv6 and user information kept")
        << "https://u:p@[::1]:8443/x"_ba << u"https://u:p@[::1]:8443/x"_s;
    // Read one character per byte and encoded again, this became %C3%83%C2%A9.
    QTest::newRow("raw UTF-8, once") << "/caf\xc3\xa9 x"_ba << u"/caf%C3%A9%20x"_s;
    QTest::newRow("encoded already") << "/caf%C3%A9%20x"_ba << u"/caf%C3%A9%20x"_s;
    // A lone e9 is no valid UTF-8. It is escaped as the byte it is, so the server gets back the
    // byte it sent.
    QTest::newRow("Latin-1 bytes as they are") << "/caf\xe9"_ba << u"/caf%E9"_s;
    QTest::newRow("quotes and a lone %") << "/\"a\"%"_ba << u"/%22a%22%25"_s;
}

void TstUrl::encodeWireUrl()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, url);
    QCOMPARE(EncodeWireUrl(location), url);
    // The expected URL is plain ASCII, so toLatin1 loses nothing and the result can go in again as
    // wire bytes. It has to come out unchanged, or a second pass would turn %20 into %2520.
    QCOMPARE(EncodeWireUrl(url.toLatin1()), url);
}

// wire holds one character per byte received, as fromLatin1 makes it. Bytes that form UTF-8 are
// joined, so c3 a9 becomes the one letter e9; if they don't, the text comes back as it was.
void TstUrl::utf8FromWire_data()
{
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << u"/a/b?c"_s << u"/a/b?c"_s;
    QTest::newRow("UTF-8 bytes") << QString::fromLatin1("/caf\xc3\xa9") << u"/caf\u00e9"_s;
    QTest::newRow("Latin-1 bytes that are no UTF-8")
        << QString::fromLatin1("/caf\xe9") << QString::fromLatin1("/caf\xe9");
    // The euro sign is above 255 and can't stand for a single byte, so this text is no row of wire
    // bytes and is left alone.
    QTest::newRow("text not from the wire") << u"/\u20ac"_s << u"/\u20ac"_s;
}

void TstUrl::utf8FromWire()
{
    QFETCH(QString, wire);
    QFETCH(QString, text);
    QCOMPARE(Utf8FromWire(wire), text);
}

// The decoded bytes are read as UTF-8 where they are valid and as Latin-1 otherwise, which is why
// %C3%A9 and %E9 give the same letter.
void TstUrl::percentDecoded_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("text");
    QTest::newRow("space") << u"a%20b"_s << u"a b"_s;
    QTest::newRow("UTF-8") << u"%C3%A9t%C3%A9"_s << u"\u00e9t\u00e9"_s;
    QTest::newRow("Latin-1 byte") << u"%E9t%E9"_s << u"\u00e9t\u00e9"_s;
    // An escaped slash comes out as a real one, so a caller that wants path segments has to cut
    // before it decodes.
    QTest::newRow("slash") << u"a%2Fb"_s << u"a/b"_s;
    QTest::newRow("no escape") << u"100%"_s << u"100%"_s;
    // Three ways to miss an escape: "%.b", "%zz", and "%4" with the text ending after one digit.
    // They stay as written, and the last one must not make the decoder read beyond the end.
    QTest::newRow("a % before no hex digits") << u"100%.bin%zz%4"_s << u"100%.bin%zz%4"_s;
}

void TstUrl::percentDecoded()
{
    QFETCH(QString, encoded);
    QFETCH(QString, text);
    QCOMPARE(PercentDecoded(encoded), text);
}

// No application object is created, as these tests need no event loop. The include below brings in
// the meta-object code, needed here because the Q_OBJECT class stands in a .cpp and not in a
// header.
QTEST_APPLESS_MAIN(TstUrl)
#include "tst_url.moc"
