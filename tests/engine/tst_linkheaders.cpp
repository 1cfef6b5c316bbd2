/*
 * Follows the headers a browser hands over with a link, from the functions that write, mask and
 * compare them to whole downloads from local test servers. The engine tests read two sides: the
 * requests the server received, which must carry the cookie, and what the engine reports and
 * stores, which must not. Further tests follow the headers through a redirect, a resume and the
 * next download, and check how a suggested name becomes a file in tmpDownloads. Each engine test
 * makes its own servers and harnesses, so none depends on another having run.
 */
#include "support/EngineHarness.h"
#include "support/TestHttpServer.h"

#include "engine/FileNaming.h"
#include "engine/HttpRequest.h"
#include "engine/PartFiles.h"
#include "engine/Url.h"

#include <QDirIterator>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets withLinkHeaders_data keep whole LinkHeaders values in a column and QFETCH take them out
// again.
Q_DECLARE_METATYPE(HttpRequest::LinkHeaders)

// What a browser gave a link goes with that download's requests: its Referer, its user agent
// and its cookies, the cookies to the link's own origin only, never shown, logged or saved, and
// gone at a resume after a restart. The browser's suggested name names the file; two
// downloads naming the same file at the same moment each get one of their own.
class TstLinkHeaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withLinkHeaders_data();
    void withLinkHeaders();
    void withoutSecrets();
    void sameOrigin_data();
    void sameOrigin();
    void safeFileName_data();
    void safeFileName();

    void headersGoWithEveryRequest();
    void cookieNeverShownNorSaved();
    void cookieStaysWithItsOrigin();
    void resumeAfterRestartGoesWithout();
    void anotherDownloadForgetsThem();
    void suggestedNameNamesTheFile_data();
    void suggestedNameNamesTheFile();
    void sameNameAtTheSameMoment();
};

namespace {

// A request with neither Range nor User-Agent, so that a line added to it stands out in the
// comparison.
const QString Base = u"GET /f HTTP/1.1\r\nHost: h\r\nAccept: *.*, */*\r\n\r\n"_s;
// The order is referer, agent, cookie. "s3cr3t" is the mark that the tests search for wherever the
// cookie must not turn up.
const HttpRequest::LinkHeaders Browser{u"http://127.0.0.1/page.html"_s, u"Browser/1.0 (X11)"_s,
                                       u"session=s3cr3t; theme=dark"_s};

// What really reached the server, in order of arrival. The harness's sentRequests is the engine's
// own report, in which the cookie is held back, so only this list can show that a cookie was sent.
// Latin-1 gives one character for each byte, so nothing is lost in the conversion.
QStringList requestsOf(const TestHttpServer &server)
{
    QStringList out;
    for (const QByteArray &request : server.requests())
        out << QString::fromLatin1(request);
    return out;
}

// Every file under a folder that holds `text`.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList out;
    // Hidden files and subfolders are included, so that a dot file cannot escape the search.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (readFile(path).contains(text))
            out << path;
    }
    return out;
}

} // namespace

void TstLinkHeaders::withLinkHeaders_data()
{
    QTest::addColumn<HttpRequest::LinkHeaders>("headers");
    QTest::addColumn<bool>("withCookie");
    QTest::addColumn<QString>("expected");

    // Base without its closing blank line; each row adds the expected lines and then closes the
    // header itself. Browser has an agent as well, but no User-Agent line is expected:
    // WithLinkHeaders adds only Referer and Cookie.
    const QString head = u"GET /f HTTP/1.1\r\nHost: h\r\nAccept: *.*, */*\r\n"_s;
    QTest::newRow("both") << Browser << true
                          << head + u"Referer: http://127.0.0.1/page.html\r\n"
                                    "Cookie: session=s3cr3t; theme=dark\r\n\r\n"_s;
    QTest::newRow("another origin: no cookie")
        << Browser << false << head + u"Referer: http://127.0.0.1/page.html\r\n\r\n"_s;
    QTest::newRow("none") << HttpRequest::LinkHeaders{} << true << Base;
    QTest::newRow("cookie only") << HttpRequest::LinkHeaders{QString(), QString(), u"a=1"_s} << true
                                 << head + u"Cookie: a=1\r\n\r\n"_s;
    // CR and LF are dropped from the values, so "X-Evil: 1" stays as harmless text at the end of
    // the Referer line and does not become a header line.
    QTest::newRow("no line can be added")
        << HttpRequest::LinkHeaders{u"http://p/\r\nX-Evil: 1"_s, QString(), u"a=1\r\nX-Evil: 2"_s}
        << true << head + u"Referer: http://p/X-Evil: 1\r\nCookie: a=1X-Evil: 2\r\n\r\n"_s;
}

void TstLinkHeaders::withLinkHeaders()
{
    QFETCH(HttpRequest::LinkHeaders, headers);
    QFETCH(bool, withCookie);
    QFETCH(QString, expected);
    QCOMPARE(HttpRequest::WithLinkHeaders(Base, headers, withCookie), expected);
}

void TstLinkHeaders::withoutSecrets()
{
    const QString sent = HttpRequest::WithLinkHeaders(Base, Browser, true);
    const QString shown = HttpRequest::WithoutSecrets(sent);
    QVERIFY(!shown.contains(u"s3cr3t"_s));
    QVERIFY(shown.contains(u"\r\nCookie: (held back)\r\n"_s));
    QVERIFY(shown.contains(u"\r\nReferer: http://127.0.0.1/page.html\r\n"_s));
    // Measures from "Cookie" to the end of the request, which must be exactly 19 + 4 = 23
    // characters. A remainder such as "; theme=dark" would make it longer.
    QCOMPARE(shown.size() - shown.indexOf(u"Cookie"_s),
             QStringLiteral("Cookie: (held back)\r\n\r\n").size());
    // The name is matched in any letter case but is shown as it was spelled.
    QCOMPARE(HttpRequest::WithoutSecrets(u"GET / HTTP/1.1\r\ncookie: x=1\r\n\r\n"_s),
             u"GET / HTTP/1.1\r\ncookie: (held back)\r\n\r\n"_s);
    QCOMPARE(HttpRequest::WithoutSecrets(Base), Base);
}

// Scheme, host and port decide. A port that is not written counts as the scheme's default, 80 or
// 443, while path, query and a user before the host do not matter.
void TstLinkHeaders::sameOrigin_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("same") << u"http://h/a"_s << u"http://h/b?x"_s << true;
    QTest::newRow("host in capitals") << u"http://H.example/a"_s << u"http://h.example/b"_s << true;
    QTest::newRow("default port") << u"http://h/a"_s << u"http://h:80/b"_s << true;
    QTest::newRow("https default port") << u"https://h/a"_s << u"https://h:443/b"_s << true;
    QTest::newRow("other port") << u"http://h:8080/a"_s << u"http://h/a"_s << false;
    QTest::newRow("other scheme") << u"http://h/a"_s << u"https://h/a"_s << false;
    QTest::newRow("other host") << u"http://h/a"_s << u"http://cdn.h/a"_s << false;
    QTest::newRow("user before the host") << u"https://u@h/a"_s << u"https://h/a"_s << true;
}

void TstLinkHeaders::sameOrigin()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(Url::SameOrigin(a, b), same);
    // Asked both ways round, as the answer must not depend on which URL comes first.
    QCOMPARE(Url::SameOrigin(b, a), same);
}

// Only the part after the last slash or backslash is kept, then leading dots go: "../../.bashrc"
// becomes ".bashrc" and then "bashrc". An empty result means that there is no usable name, and the
// caller has to find another.
void TstLinkHeaders::safeFileName_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("a browser's full path") << u"/home/me/Downloads/report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("climbing out") << u"../../.bashrc"_s << u"bashrc"_s;
    QTest::newRow("backslashes") << u"..\\..\\evil.exe"_s << u"evil.exe"_s;
    QTest::newRow("hidden") << u".hidden"_s << u"hidden"_s;
    QTest::newRow("control characters") << u"a\nb\t.zip"_s << u"ab.zip"_s;
    QTest::newRow("blanks around") << u"  name.iso  "_s << u"name.iso"_s;
    QTest::newRow("dots only") << u".."_s << QString();
    QTest::newRow("a folder") << u"folder/"_s << QString();
    QTest::newRow("nothing") << QString() << QString();
}

void TstLinkHeaders::safeFileName()
{
    QFETCH(QString, suggested);
    QFETCH(QString, name);
    QCOMPARE(FileNaming::Cleaned(suggested), name);
}

void TstLinkHeaders::headersGoWithEveryRequest()
{
    auto server = TestHttpServer::serve(300 * 1024);
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxSplit(3);
    h.engine->DownloadLink(server->url(u"/a.bin"_s), Browser, QString());
    QVERIFY(h.waitForEnd());
    QCOMPARE(readFile(h.engine->LocalFilePath()), server->content());
    const QStringList requests = requestsOf(*server);
    // Three splits make three requests. The count also keeps the loop below from passing on an
    // empty list.
    QCOMPARE(requests.size(), 3);
    for (const QString &request : requests) {
        QVERIFY2(request.contains(u"\r\nCookie: session=s3cr3t; theme=dark\r\n"_s),
                 qPrintable(request));
        QVERIFY(request.contains(u"\r\nReferer: http://127.0.0.1/page.html\r\n"_s));
        // The browser's agent, instead of the engine's own.
        QVERIFY(request.contains(u"\r\nUser-Agent: Browser/1.0 (X11)\r\n"_s));
        // The browser's agent must replace the default one; two User-Agent lines would pass the
        // check above but not this one.
        QVERIFY(!request.contains(DownloadSettings::DefaultAgent()));
    }
}

void TstLinkHeaders::cookieNeverShownNorSaved()
{
    auto server = TestHttpServer::serve(200 * 1024, TestHttpServer::Behaviour::heldAfter(1000));
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxSplit(2);
    h.engine->DownloadLink(server->url(u"/kept.bin"_s), Browser, QString());
    QVERIFY(h.waitForStored(2, 1000));
    // Stopped midway: the session is saved, to be resumed.
    h.prompt.fallbackAnswer = true;
    h.engine->StopDownload();
    // The session must exist and name the download before the search for the cookie; otherwise
    // finding nothing would prove nothing.
    QVERIFY(!h.savedSession.isEmpty());
    QVERIFY(readFile(h.savedSession).contains("kept.bin"));
    // Neither the events the host logs nor any file the engine wrote hold the cookie.
    QCOMPARE(h.sentRequests.size(), 2);
    for (const QString &shown : std::as_const(h.sentRequests)) {
        QVERIFY(shown.contains(u"\r\nCookie: (held back)\r\n"_s));
        QVERIFY(shown.contains(u"\r\nReferer: http://127.0.0.1/page.html\r\n"_s));
        QVERIFY(!shown.contains(u"s3cr3t"_s));
    }
    for (const QString &status : std::as_const(h.view.statuses))
        QVERIFY(!status.contains(u"s3cr3t"_s));
    // The whole data folder is searched, not just the session file.
    QCOMPARE(filesHolding(h.dataDir.path(), "s3cr3t"), QStringList());
    // While the server was told.
    QVERIFY(requestsOf(*server).first().contains(u"Cookie: session=s3cr3t"_s));
}

void TstLinkHeaders::cookieStaysWithItsOrigin()
{
    // The link's server sends the download to another origin (a port of its own): the cookie
    // the browser gave for the first goes to no other, the rest goes on.
    auto elsewhere = TestHttpServer::serve(80 * 1024);
    QVERIFY(elsewhere);
    // The target server is started first because its URL, port included, goes into this redirect.
    auto given = TestHttpServer::serve(
        0, TestHttpServer::Behaviour::raw(
               "HTTP/1.1 302 Found\r\nLocation: " + elsewhere->url(u"/moved.bin"_s).toLatin1() +
                   "\r\nContent-Length: 0\r\n\r\n",
               QByteArray()));
    QVERIFY(given);
    EngineHarness h;
    h.engine->setMaxSplit(2);
    h.engine->DownloadLink(given->url(u"/link.bin"_s), Browser, QString());
    QVERIFY(h.waitForEnd());
    QCOMPARE(readFile(h.engine->LocalFilePath()), elsewhere->content());
    QVERIFY(requestsOf(*given).first().contains(u"\r\nCookie: session=s3cr3t"_s));
    // Without this check the loop below would also pass if the redirect had never been followed.
    QVERIFY(!elsewhere->requests().isEmpty());
    // Every request to the second server is checked: with two splits, a later one must not bring
    // the cookie back either.
    for (const QString &request : requestsOf(*elsewhere)) {
        QVERIFY2(!request.contains(u"Cookie"_s), qPrintable(request));
        QVERIFY(request.contains(u"\r\nReferer: http://127.0.0.1/page.html\r\n"_s));
        QVERIFY(request.contains(u"\r\nUser-Agent: Browser/1.0 (X11)\r\n"_s));
    }
}

void TstLinkHeaders::resumeAfterRestartGoesWithout()
{
    auto server = TestHttpServer::serve(100 * 1024, TestHttpServer::Behaviour::heldAfter(2000));
    QVERIFY(server);
    // Declared outside the block so that the session's path and the folder outlive the first
    // engine.
    QString session;
    QString dataDir;
    {
        EngineHarness first;
        first.engine->setMaxSplit(1);
        first.engine->DownloadLink(server->url(u"/resumed.bin"_s), Browser, QString());
        QVERIFY(first.waitForStored(1, 2000));
        first.prompt.fallbackAnswer = true;
        first.engine->StopDownload();
        session = first.savedSession;
        // Resumed by the same engine, in the same run: the browser's headers still go.
        first.ended = false;
        first.engine->ResumeDownload(session);
        // The request arrives some time after ResumeDownload returns, so the count is waited for.
        // With one split each run sends one request, which makes the second, at index 1, the
        // resumed one.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(), 2, 20000);
        QVERIFY(requestsOf(*server).at(1).contains(u"\r\nCookie: session=s3cr3t"_s));
        first.engine->StopDownload();
        // The session and the parts outlive this engine, as after a restart.
        dataDir = first.dataDir.path();
        // Otherwise the folder would be deleted together with the harness at the end of this
        // block, and the next engine would have nothing to resume. The test therefore removes it
        // itself at the end.
        first.dataDir.setAutoRemove(false);
    }
    EngineHarness next;
    next.engine->setDataDir(dataDir + u'/');
    // Replaces the behaviour that held the replies back, so that this resume can run to its end.
    server->setDefaultBehaviour({});
    next.engine->ResumeDownload(session);
    QVERIFY(next.waitForEnd());
    QCOMPARE(readFile(next.engine->LocalFilePath()), server->content());
    const QString resumed = requestsOf(*server).last();
    QVERIFY2(!resumed.contains(u"Cookie"_s) && !resumed.contains(u"Referer"_s),
             qPrintable(resumed));
    // With the browser's headers gone, the engine falls back to its own agent; the line is still
    // sent.
    QVERIFY(resumed.contains(u"User-Agent: "_s + DownloadSettings::DefaultAgent()));
    QDir(dataDir).removeRecursively();
}

void TstLinkHeaders::anotherDownloadForgetsThem()
{
    auto server = TestHttpServer::serve(10 * 1024);
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxSplit(1);
    h.engine->DownloadLink(server->url(u"/one.bin"_s), Browser, QString());
    QVERIFY(h.waitForEnd());
    // The host's own start, even of the same URL, and a link without headers.
    h.ended = false;
    h.start(server->url(u"/one.bin"_s), h.dataDir.filePath(u"again.bin"_s));
    QVERIFY(h.waitForEnd());
    // Cleared before the harness is used again, so that the wait below is for the end of this
    // download and not the last one.
    h.ended = false;
    h.engine->DownloadByURL(server->url(u"/two.bin"_s));
    QVERIFY(h.waitForEnd());
    const QStringList requests = requestsOf(*server);
    // One split each, so the requests match the downloads in order: index 0 is the link with
    // headers, and 1 and 2 must go without.
    QCOMPARE(requests.size(), 3);
    QVERIFY(requests.at(0).contains(u"Cookie: "_s));
    for (const QString &request : requests.mid(1))
        QVERIFY2(!request.contains(u"Cookie"_s) && !request.contains(u"Referer"_s),
                 qPrintable(request));
}

void TstLinkHeaders::suggestedNameNamesTheFile_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("file"); // in tmpDownloads

    QTest::newRow("the browser's name") << u"Quarterly report.pdf"_s << u"Quarterly report.pdf"_s;
    QTest::newRow("climbing out stays in") << u"../../escape.sh"_s << u"escape.sh"_s;
    // The URL ends in "/get", so this is the name when nothing is suggested, and also when
    // cleaning leaves nothing, as with "/".
    QTest::newRow("none: the URL's") << QString() << u"get"_s;
    QTest::newRow("unusable: the URL's") << u"/"_s << u"get"_s;
}

void TstLinkHeaders::suggestedNameNamesTheFile()
{
    QFETCH(QString, suggested);
    QFETCH(QString, file);
    auto server = TestHttpServer::serve(5000);
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxSplit(1);
    h.engine->DownloadLink(server->url(u"/get"_s), {}, suggested);
    QVERIFY(h.waitForEnd());
    const QString folder = h.dataDir.path() + u"/tmpDownloads/"_s;
    // The full path is compared, which also shows that "../../escape.sh" did not leave the folder.
    QCOMPARE(h.engine->LocalFilePath(), folder + file);
    QCOMPARE(readFile(folder + file), server->content());
    // A second time, the name is taken: the next free one.
    h.ended = false;
    h.engine->DownloadLink(server->url(u"/get"_s), {}, suggested);
    QVERIFY(h.waitForEnd());
    const qsizetype dot = file.lastIndexOf(u'.');
    // The number goes before the last dot, or at the end when there is none: "Quarterly
    // report(2).pdf", but "get(2)".
    const QString second = dot < 0 ? file + u"(2)"_s : file.left(dot) + u"(2)"_s + file.mid(dot);
    QCOMPARE(h.engine->LocalFilePath(), folder + second);
}

void TstLinkHeaders::sameNameAtTheSameMoment()
{
    // Two downloads (two panels, or a panel and vortaq-get) of files of one name, started
    // together: the second does not take the name the first has just chosen.
    auto one = TestHttpServer::serve(60 * 1024);
    // The sizes differ, 60 and 7 KiB, so swapped or mixed contents would show in the comparison at
    // the end.
    auto other = TestHttpServer::serve(7 * 1024);
    QVERIFY(one && other);
    EngineHarness first;
    EngineHarness second;
    // Both engines store in the first harness's folder; with folders of their own the names would
    // never meet.
    second.engine->setDataDir(first.dataDir.path() + u'/');
    first.engine->DownloadByURL(one->url(u"/a/file.bin"_s));
    // Started before the test waits for the first download, so the name must already be taken
    // while that one is still running.
    second.engine->DownloadByURL(other->url(u"/b/file.bin"_s));
    QVERIFY2(second.engine->IsActive(), qPrintable(second.engine->status()));
    QVERIFY(first.waitForEnd());
    QVERIFY(second.waitForEnd());
    const QString folder = first.dataDir.path() + u"/tmpDownloads/"_s;
    QCOMPARE(first.engine->LocalFilePath(), folder + u"file.bin"_s);
    QCOMPARE(second.engine->LocalFilePath(), folder + u"file(2).bin"_s);
    QCOMPARE(readFile(folder + u"file.bin"_s), one->content());
    QCOMPARE(readFile(folder + u"file(2).bin"_s), other->content());
}

// The sockets and waits need an event loop, hence a QCoreApplication, but no window system.
QTEST_GUILESS_MAIN(TstLinkHeaders)
#include "tst_linkheaders.moc"
