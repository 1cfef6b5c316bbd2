#include "engine/HttpRequest.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace HttpRequest;

class TstHttpRequest : public QObject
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
    void request_data();
    void request();
    void headerLines_data();
    void headerLines();
    void lookups();
    void invalidResponse_data();
    void invalidResponse();
    void scan_data();
    void scan();
    void scanCutAtEveryPosition();
    void scanSizeCap();
    void contentRange_data();
    void contentRange();
    void replyHeader();
    void contentLength_data();
    void contentLength();
    void statusLineWithColon();
};

void TstHttpRequest::parseUrl_data()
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

void TstHttpRequest::parseUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(QString, url);
    const UrlParts parts = ParseUrl(url);
    QCOMPARE(parts.Host, host);
    QCOMPARE(HostName(parts.Host), name);
    QCOMPARE(parts.Port, port);
    QCOMPARE(parts.Path, path);
}

void TstHttpRequest::schemes_data()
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

void TstHttpRequest::schemes()
{
    QFETCH(QString, url);
    QFETCH(QString, scheme);
    QFETCH(bool, supported);
    QCOMPARE(SchemeOf(url), scheme);
    QCOMPARE(SchemeSupported(SchemeOf(url)), supported);
    QCOMPARE(UrlRefusal(url), supported ? QString() : UnsupportedSchemeText(scheme));
}

void TstHttpRequest::resolveLocation_data()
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

void TstHttpRequest::resolveLocation()
{
    QFETCH(QString, base);
    QFETCH(QString, location);
    QFETCH(QString, resolved);
    QCOMPARE(ResolveLocation(base, location), resolved);
}

void TstHttpRequest::userInfo_data()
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

void TstHttpRequest::userInfo()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(bool, hasUserInfo);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, withoutPassword);
    const UrlParts parts = ParseUrl(url);
    QCOMPARE(parts.Host, host);
    QCOMPARE(parts.Port, port);
    QCOMPARE(parts.Path, path);
    QCOMPARE(parts.HasUserInfo, hasUserInfo);
    QCOMPARE(parts.User, user);
    QCOMPARE(parts.Password, password);
    QCOMPARE(UrlWithoutPassword(url), withoutPassword);
}

void TstHttpRequest::urlRefusal_data()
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

void TstHttpRequest::urlRefusal()
{
    QFETCH(QString, url);
    QFETCH(QString, refusal);
    QCOMPARE(UrlRefusal(url), refusal);
}

void TstHttpRequest::controlChars_data()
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

void TstHttpRequest::controlChars()
{
    QFETCH(bool, refused);
    QFETCH(QString, text);
    QCOMPARE(HasControlChars(text), refused);
}

void TstHttpRequest::request_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("expected");

    const QString agent = QStringLiteral("Vortaq/0.8 (compatible; MSIE 6.0; Windows 98)");
    QTest::newRow("open range, default agent")
        << u"/f.zip"_s << qint64(0) << qint64(0) << agent
        << u"GET /f.zip HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\nUser-Agent: "_s + agent +
               u"\r\nAccept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("bounded range, no agent")
        << u"/f.zip"_s << qint64(25000) << qint64(49999) << QString()
        << u"GET /f.zip HTTP/1.1\r\nHost: server\r\nRange: bytes=25000-49999\r\n"
           "Accept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("negative start") << u"/a"_s << qint64(-5) << qint64(0) << QString()
                                    << u"GET /a HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\n"
                                       "Accept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("beyond 32 bits")
        << u"/big"_s << qint64(5000000000) << qint64(6000000000) << QString()
        << u"GET /big HTTP/1.1\r\nHost: server\r\nRange: bytes=5000000000-6000000000\r\n"
           "Accept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("folder path has no range")
        << u"/dir/"_s << qint64(10) << qint64(20) << QStringLiteral("A")
        << u"GET /dir/ HTTP/1.1\r\nHost: server\r\nUser-Agent: A\r\nAccept: *.*, */*\r\n\r\n"_s;
    // An agent from a settings file must not add a header line of its own.
    QTest::newRow("CR LF in the agent dropped")
        << u"/a"_s << qint64(0) << qint64(0) << u"Me/1\r\nX-Injected: 1\t\x7f"_s
        << u"GET /a HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\nUser-Agent: Me/1X-Injected: 1"
           "\r\nAccept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("agent of control characters only sends none")
        << u"/a"_s << qint64(0) << qint64(0) << u"\r\n"_s
        << u"GET /a HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\nAccept: *.*, */*\r\n\r\n"_s;
}

void TstHttpRequest::request()
{
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, agent);
    QFETCH(QString, expected);
    QFETCH(QString, path);
    QCOMPARE(getRequest(QStringLiteral("server"), path, start, end, agent), expected);
}

void TstHttpRequest::headerLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("colon") << u"Content-Range: bytes 1-2/3"_s << QStringList{u"Content-Range"_s}
                           << QStringList{u"bytes 1-2/3"_s};
    QTest::newRow("blank divides")
        << u"X-Flag yes"_s << QStringList{u"X-Flag"_s} << QStringList{u"yes"_s};
    QTest::newRow("one word") << u"Lonely"_s << QStringList{u"Lonely"_s} << QStringList{u""_s};
    QTest::newRow("blank lines skipped")
        << u"A: 1\r\n\r\n   \r\nB:2"_s << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("first colon wins")
        << u"Date: Tue, 10:00"_s << QStringList{u"Date"_s} << QStringList{u"Tue, 10:00"_s};
}

void TstHttpRequest::headerLines()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QString, text);
    const HeaderTable table = ParseHeaderLines(text);
    QStringList gotNames;
    QStringList gotValues;
    for (const HeaderField &f : table) {
        gotNames << f.Name;
        gotValues << f.Value;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotValues, values);
}

void TstHttpRequest::lookups()
{
    const HeaderTable table =
        ParseHeaderLines(QStringLiteral("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-1/2"));
    QCOMPARE(GetHTTP_Var(table, QStringLiteral("content-range"), 1), QStringLiteral("bytes 0-1/2"));
    QCOMPARE(GetHTTP_Var(table, QStringLiteral("content-range"), 0), QString());
    QCOMPARE(GetHTTP_VarIndex(table, QStringLiteral("Content-Range"), 0), 1);
    QCOMPARE(GetHTTP_VarIndex(table, QStringLiteral("Accept-Ranges"), 1), -1);
}

void TstHttpRequest::invalidResponse_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("200") << u"HTTP/1.1 200 OK"_s << false;
    QTest::newRow("299") << u"HTTP/1.1 299 Odd"_s << false;
    QTest::newRow("300") << u"HTTP/1.1 300 Multiple"_s << true;
    QTest::newRow("404") << u"HTTP/1.1 404 Not Found"_s << true;
    QTest::newRow("code alone") << u"HTTP/1.1 500"_s << true;
}

void TstHttpRequest::invalidResponse()
{
    QFETCH(bool, invalid);
    QFETCH(QString, status);
    QCOMPARE(InvalidResponse(ReadReplyHeader(status).Table), invalid);
}

void TstHttpRequest::scan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("headerLength");
    QTest::addColumn<int>("bodyStart");

    const QByteArray header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/1000";
    const int h = int(header.size());
    QTest::newRow("header and body")
        << header + "\r\n\r\n" + QByteArray(100, 'x') << int(HeaderScan::Complete) << h << h + 4;
    QTest::newRow("header alone") << header + "\r\n\r\n" << int(HeaderScan::Complete) << h << h + 4;
    QTest::newRow("no blank line yet") << header + "\r\n" << int(HeaderScan::Incomplete) << 0 << 0;
    QTest::newRow("empty") << QByteArray() << int(HeaderScan::Incomplete) << 0 << 0;
    QTest::newRow("status line start")
        << QByteArray("HTT") << int(HeaderScan::Incomplete) << 0 << 0;
    QTest::newRow("leading blank line")
        << QByteArray("\r\n\r\nHTTP/1.1 200 OK\r\n\r\n") << int(HeaderScan::Bad) << 0 << 0;
    QTest::newRow("not a reply") << QByteArray("<html>hello</html>") << int(HeaderScan::Bad) << 0
                                 << 0;
    QTest::newRow("lower-case protocol")
        << QByteArray("http/1.1 200 OK\r\n\r\n") << int(HeaderScan::Complete) << 15 << 19;
}

void TstHttpRequest::scan()
{
    QFETCH(int, result);
    QFETCH(int, headerLength);
    QFETCH(int, bodyStart);
    QFETCH(QByteArray, bytes);
    const HeaderCut cut = ScanReplyHeader(bytes);
    QCOMPARE(int(cut.Result), result);
    if (cut.Result == HeaderScan::Complete) {
        QCOMPARE(int(cut.HeaderLength), headerLength);
        QCOMPARE(int(cut.BodyStart), bodyStart);
    }
}

void TstHttpRequest::scanCutAtEveryPosition()
{
    // However the reply is cut into arrivals, the header is complete exactly once its blank
    // line is in, and then it is the same header with the same body after it.
    const QByteArray header =
        "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nLast-Modified: Tue, 15 Nov 1994 08:12:31 GMT";
    const QByteArray reply = header + "\r\n\r\nABCDEFG";
    const qsizetype blankEnd = header.size() + 4;
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        const HeaderCut scan = ScanReplyHeader(reply.left(cut));
        if (cut < blankEnd) {
            QVERIFY2(scan.Result == HeaderScan::Incomplete, qPrintable(QString::number(cut)));
        } else {
            QVERIFY2(scan.Result == HeaderScan::Complete, qPrintable(QString::number(cut)));
            QCOMPARE(scan.HeaderLength, header.size());
            QCOMPARE(reply.left(cut).mid(scan.BodyStart),
                     QByteArray("ABCDEFG").left(cut - blankEnd));
        }
    }
}

void TstHttpRequest::scanSizeCap()
{
    QByteArray header = "HTTP/1.1 200 OK\r\n";
    while (header.size() < MaxHeaderBytes - 4)
        header += "X: y\r\n";
    header.truncate(MaxHeaderBytes - 4);
    // Exactly at the limit, blank line included: still a header.
    QCOMPARE(ScanReplyHeader(header + "\r\n\r\n").Result, HeaderScan::Complete);
    // One byte more and the header is refused, with or without its end in sight.
    QCOMPARE(ScanReplyHeader(header + "z\r\n\r\n").Result, HeaderScan::Bad);
    QByteArray endless = header;
    endless += QByteArray(100, 'x');
    QCOMPARE(ScanReplyHeader(endless).Result, HeaderScan::Bad);
    QCOMPARE(ScanReplyHeader(endless.left(MaxHeaderBytes - 1)).Result, HeaderScan::Incomplete);
}

void TstHttpRequest::contentRange_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");

    QTest::newRow("usual") << u"bytes 100-199/1000"_s << true << qint64(100) << qint64(199)
                           << qint64(1000);
    QTest::newRow("letter case, blanks")
        << u"BYTES  0-0/1"_s << true << qint64(0) << qint64(0) << qint64(1);
    QTest::newRow("unknown total")
        << u"bytes 0-0/*"_s << true << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("beyond 32 bits")
        << u"bytes 4294967296-6000000000/6000000001"_s << true << qint64(4294967296)
        << qint64(6000000000) << qint64(6000000001);
    QTest::newRow("no total") << u"bytes 0-99"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("no dash") << u"bytes 99/100"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("unsatisfied") << u"bytes */100"_s << false << qint64(0) << qint64(0)
                                 << qint64(0);
    QTest::newRow("not numbers") << u"bytes x-y/z"_s << false << qint64(0) << qint64(0)
                                 << qint64(0);
    QTest::newRow("last before first")
        << u"bytes 9-3/100"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("total not past last")
        << u"bytes 0-99/99"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("beyond 64 bits")
        << u"bytes 0-1/99999999999999999999"_s << false << qint64(0) << qint64(0) << qint64(0);
    // The count of bytes and the position after the last must fit 64 bits.
    QTest::newRow("last byte at the top of 64 bits")
        << u"bytes 0-9223372036854775807/*"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("last byte one below the top")
        << u"bytes 9223372036854775806-9223372036854775806/9223372036854775807"_s << false
        << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("largest last byte")
        << u"bytes 0-9223372036854775805/9223372036854775807"_s << true << qint64(0)
        << qint64(9223372036854775805) << qint64(9223372036854775807);
}

void TstHttpRequest::contentRange()
{
    QFETCH(bool, valid);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    QFETCH(QString, value);
    const ContentRange range = ParseContentRange(value);
    QVERIFY(range.Present);
    QCOMPARE(range.Valid, valid);
    if (range.Valid) {
        QCOMPARE(range.First, first);
        QCOMPARE(range.Last, last);
        QCOMPARE(range.Total, total);
    }
}

void TstHttpRequest::replyHeader()
{
    const ReplyHeader reply = ReadReplyHeader(
        QStringLiteral("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/1000\r\n"
                       "Content-Length: 100\r\nTransfer-Encoding: Chunked"));
    QCOMPARE(reply.StatusCode, qint16(206));
    QCOMPARE(reply.StatusText, QStringLiteral(" Partial Content"));
    QCOMPARE(reply.Table.at(0).Name, QStringLiteral("HTTP/1.1"));
    QCOMPARE(reply.Table.at(0).Value, QStringLiteral("206 Partial Content"));
    QVERIFY(reply.Range.Valid);
    QCOMPARE(reply.Range.First, qint64(100));
    QCOMPARE(reply.Range.Total, qint64(1000));
    QCOMPARE(reply.ContentLength, qint64(100));
    QVERIFY(reply.Chunked);

    const ReplyHeader plain = ReadReplyHeader(QStringLiteral("HTTP/1.1 200 OK"));
    QVERIFY(!plain.Range.Present);
    QCOMPARE(plain.ContentLength, qint64(-1));
    QCOMPARE(plain.StatusText, QStringLiteral(" OK"));
}

void TstHttpRequest::contentLength_data()
{
    QTest::addColumn<QString>("lines"); // header lines after the status line
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("bad");

    QTest::newRow("plain count") << u"Content-Length: 100"_s << qint64(100) << false;
    QTest::newRow("zero") << u"Content-Length: 0"_s << qint64(0) << false;
    QTest::newRow("absent") << u"X-Other: 1"_s << qint64(-1) << false;
    QTest::newRow("any letter case") << u"content-length:  42 "_s << qint64(42) << false;
    QTest::newRow("the same value listed twice") << u"Content-Length: 5, 5"_s << qint64(5) << false;
    QTest::newRow("two lines that agree")
        << u"Content-Length: 7\r\nContent-Length: 7"_s << qint64(7) << false;
    QTest::newRow("64 bits") << u"Content-Length: 9223372036854775807"_s
                             << qint64(9223372036854775807) << false;
    // Each of these was read as absent, so the body ran "until close" and was called complete.
    QTest::newRow("negative") << u"Content-Length: -5"_s << qint64(-1) << true;
    QTest::newRow("plus sign") << u"Content-Length: +5"_s << qint64(-1) << true;
    QTest::newRow("letters") << u"Content-Length: abc"_s << qint64(-1) << true;
    QTest::newRow("empty") << u"Content-Length:"_s << qint64(-1) << true;
    QTest::newRow("digits then letters") << u"Content-Length: 12x"_s << qint64(-1) << true;
    QTest::newRow("hexadecimal") << u"Content-Length: 0x10"_s << qint64(-1) << true;
    QTest::newRow("fraction") << u"Content-Length: 1.5"_s << qint64(-1) << true;
    QTest::newRow("two numbers") << u"Content-Length: 4 2"_s << qint64(-1) << true;
    QTest::newRow("beyond 64 bits")
        << u"Content-Length: 9223372036854775808"_s << qint64(-1) << true;
    QTest::newRow("listed values differ") << u"Content-Length: 5, 6"_s << qint64(-1) << true;
    QTest::newRow("empty list item") << u"Content-Length: 5,"_s << qint64(-1) << true;
    QTest::newRow("two lines that differ")
        << u"Content-Length: 5\r\nContent-Length: 500"_s << qint64(-1) << true;
    QTest::newRow("a bad line after a good one")
        << u"Content-Length: 5\r\ncontent-length: -5"_s << qint64(-1) << true;
}

void TstHttpRequest::contentLength()
{
    QFETCH(QString, lines);
    QFETCH(qint64, length);
    QFETCH(bool, bad);
    const ReplyHeader reply = ReadReplyHeader(u"HTTP/1.1 200 OK\r\n"_s + lines);
    QCOMPARE(reply.ContentLength, length);
    QCOMPARE(reply.ContentLengthBad, bad);
}

void TstHttpRequest::statusLineWithColon()
{
    // The status line is divided at its first blank even when its reason holds a colon.
    const ReplyHeader reply = ReadReplyHeader(QStringLiteral("HTTP/1.1 503 Busy: retry later"));
    QCOMPARE(reply.StatusCode, qint16(503));
    QCOMPARE(reply.StatusText, QStringLiteral(" Busy: retry later"));
}

QTEST_APPLESS_MAIN(TstHttpRequest)
#include "tst_httprequest.moc"
