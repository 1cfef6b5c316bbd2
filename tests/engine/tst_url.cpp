#include "engine/Url.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace Url;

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
};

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
    QTest::newRow("colon last") << u"http://server:/x"_s << u"server:"_s << u"server"_s << 80
                                << u"/x"_s;
    QTest::newRow("port not a number")
        << u"http://server:ab/x"_s << u"server:ab"_s << u"server"_s << 0 << u"/x"_s;
    QTest::newRow("digits then text") << u"http://h:81x/"_s << u"h:81x"_s << u"h"_s << 81 << u"/"_s;
    QTest::newRow("huge port saturates")
        << u"http://h:99999999999/f"_s << u"h:99999999999"_s << u"h"_s << 2147483647 << u"/f"_s;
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
    QCOMPARE(HostName(parts.Host), name);
    QCOMPARE(parts.Port, port);
    QCOMPARE(parts.Path, path);
}

void TstUrl::schemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("supported");
    QTest::newRow("http") << u"http://h/a"_s << u"http"_s << true;
    QTest::newRow("https, upper case") << u"HTTPS://h/a"_s << u"https"_s << true;
    QTest::newRow("none: http") << u"h:8080/a"_s << u"http"_s << true;
    QTest::newRow("ftp") << u"ftp://h/a"_s << u"ftp"_s << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << u"file"_s << false;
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
    QCOMPARE(UrlRefusal(url), supported ? QString() : UnsupportedSchemeText(scheme));
}

void TstUrl::resolveLocation_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("resolved");
    QTest::newRow("absolute") << u"http://a/b/c"_s << u"https://x:8443/y"_s
                              << u"https://x:8443/y"_s;
    QTest::newRow("absolute path") << u"http://a:81/b/c"_s << u"/d?q=1"_s << u"http://a:81/d?q=1"_s;
    QTest::newRow("relative") << u"http://a/b/c/d"_s << u"../e"_s << u"http://a/b/e"_s;
    QTest::newRow("scheme-relative") << u"https://a/b"_s << u"//c/d"_s << u"https://c/d"_s;
    QTest::newRow("base without scheme") << u"a/b/c"_s << u"d"_s << u"http://a/b/d"_s;
    QTest::newRow("fragment dropped") << u"http://a/b"_s << u"/c#top"_s << u"http://a/c"_s;
    QTest::newRow("blank encoded") << u"http://a/b"_s << u"/c d"_s << u"http://a/c%20d"_s;
    QTest::newRow("empty") << u"http://a/b"_s << u"  "_s << QString();
}

void TstUrl::resolveLocation()
{
    QFETCH(QString, base);
    QFETCH(QString, location);
    QFETCH(QString, resolved);
    QCOMPARE(ResolveLocation(base, location), resolved);
}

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
    QTest::newRow("empty user information") << u"http://@h/"_s << u"h"_s << 80 << u"/"_s << true
                                            << QString() << QString() << u"http://@h/"_s;
    QTest::newRow("@ in the user, the last @ ends it")
        << u"http://me@mail:s:e@h/"_s << u"h"_s << 80 << u"/"_s << true << u"me@mail"_s << u"s:e"_s
        << u"http://me@mail@h/"_s;
    QTest::newRow("percent-encoded") << u"http://a%20b:p%40ss@h/"_s << u"h"_s << 80 << u"/"_s
                                     << true << u"a b"_s << u"p@ss"_s << u"http://a%20b@h/"_s;
    QTest::newRow("https, port 443") << u"https://u:p@h/f"_s << u"h"_s << 443 << u"/f"_s << true
                                     << u"u"_s << u"p"_s << u"https://u@h/f"_s;
    QTest::newRow("without scheme")
        << u"u:p@h/f"_s << u"h"_s << 80 << u"/f"_s << true << u"u"_s << u"p"_s << u"u@h/f"_s;
    QTest::newRow("@ in the path is no user information")
        << u"http://h/a@b:c"_s << u"h"_s << 80 << u"/a@b:c"_s << false << QString() << QString()
        << u"http://h/a@b:c"_s;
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
    QCOMPARE(UrlWithoutPassword(url), withoutPassword);
}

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
    QTest::newRow("other scheme") << u"ftp://u:p@h/f"_s
                                  << u"Unsupported scheme \"ftp://\": only http:// and https:// "
                                     "URLs can be fetched.."_s;
    QTest::newRow("control character")
        << u"http://h/a\nb"_s << u"Invalid URL: it holds control characters.."_s;
}

void TstUrl::urlRefusal()
{
    QFETCH(QString, url);
    QFETCH(QString, refusal);
    QCOMPARE(UrlRefusal(url), refusal);
}

void TstUrl::controlChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << u"http://h/a b?c=d~"_s << false;
    QTest::newRow("latin-1 letters") << QString::fromLatin1("http://h/\xe9t\xe9") << false;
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
    QTest::newRow("unreadable") << u"http://h/a"_s << u" http://[::1/x "_s << 0 << QString()
                                << u"Redirect refused: unreadable location \"http://[::1/x\""_s;
    QTest::newRow("other scheme")
        << u"http://h/a"_s << u"ftp://h/a"_s << 0 << u"ftp://h/a"_s
        << u"Redirect refused: ftp://h/a (only http:// and https:// URLs can be fetched)"_s;
    QTest::newRow("https to http")
        << u"https://h/a"_s << u"http://h/a"_s << 0 << u"http://h/a"_s
        << u"Redirect refused: from https:// to http://h/a (the file would come unencrypted)"_s;
    QTest::newRow("back to where it began") << u"http://h/a"_s << u"/a"_s << 0 << u"http://h/a"_s
                                            << u"Redirect loop: http://h/a again"_s;
    QTest::newRow("the tenth redirect is followed")
        << u"http://h/a"_s << u"/b"_s << Url::MaxRedirects - 1 << u"http://h/b"_s << QString();
    QTest::newRow("the eleventh is not")
        << u"http://h/a"_s << u"/b"_s << Url::MaxRedirects << u"http://h/b"_s
        << u"Too many redirects (more than 10)"_s;
    QTest::newRow("password over http")
        << u"https://h/a"_s << u"http://u:p@h/a"_s << 0 << u"http://u:p@h/a"_s
        << u"Redirect refused: from https:// to http://u:p@h/a (the file would come unencrypted)"_s;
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
    QStringList visited;
    for (int i = 0; i < visitedBefore; ++i)
        visited << u"http://elsewhere/%1"_s.arg(i);
    visited << AbsoluteUrl(from);
    const Hop hop = FollowLocation(from, location, visited);
    QCOMPARE(hop.Refusal, refusal);
    QCOMPARE(hop.Next, next);
}

QTEST_APPLESS_MAIN(TstUrl)
#include "tst_url.moc"
