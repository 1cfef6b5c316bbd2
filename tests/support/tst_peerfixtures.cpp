/*
 * Runs curl against local servers and compares its exit code, status, headers and body with what
 * each data row expects. One nginx instance, started in initTestCase(), serves the TLS, redirect
 * and proxy tests, and the data functions build their URLs from its ports. Those tests go through
 * curl(), which blocks until the program ends. The two TestHttpServer tests start curl themselves,
 * because their server lives in this thread and needs the event loop. Files in m_dir are reused
 * from row to row, so output files are removed before each run.
 */
#include "support/NginxFixture.h"
#include "support/ProxyFixture.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Kind = ProxyFixture::Kind;
using Behaviour = TestHttpServer::Behaviour;
// Lets these types travel through QVariant as columns of a data table, as in proxy_data() and
// testServerReplies_data().
Q_DECLARE_METATYPE(ProxyFixture::Kind)
Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// The fixtures themselves, checked with curl as an outside client: the certificates refuse
// only what they are meant to refuse, the redirects send what they say, the proxies pass
// traffic (and the refusing ones turn it away) and log what they passed. The engine's own
// behaviour is tested elsewhere against these same fixtures.
class TstPeerFixtures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void tls_data();
    void tls();
    void redirectReply_data();
    void redirectReply();
    void redirectFollowed_data();
    void redirectFollowed();
    void proxy_data();
    void proxy();
    void testServerByRange_data();
    void testServerByRange();
    void testServerReplies_data();
    void testServerReplies();

private:
    struct Curl
    {
        // Stays -1 when curl did not finish or crashed, which matches no exit code in the tables,
        // so such a run fails its test.
        int exitCode = -1;
        QByteArray out; // what -w printed, or the body with -o -
        QByteArray headers;
    };
    Curl curl(const QStringList &arguments);

    // Shared by the tests and read by their data functions as well. Qt Test calls initTestCase()
    // before the first data function, so the ports are set by then.
    NginxFixture m_nginx;
    QTemporaryDir m_dir;
};

void TstPeerFixtures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No error string is taken from requireProgram(), as the message to show is given here.
    QVERIFY2(PeerProcess::requireProgram(u"/usr/bin/curl"_s, u"curl"_s, nullptr),
             "curl is missing: install curl (./test does)");
    NginxFixture::Options options;
    options.fileSize = 200000;
    options.tls = true;
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error));
}

void TstPeerFixtures::cleanupTestCase()
{
    m_nginx.stop();
}

// Runs curl with the common options first and the caller's after them, then collects exit code,
// standard output and the header dump. waitForFinished() does not turn this thread's event loop,
// so this must not be used with a server living in this thread: curl would wait for a reply until
// its own limit of 30 seconds. The wait of 40 seconds is longer than that limit, so a stalled
// transfer normally ends with curl's own exit code.
TstPeerFixtures::Curl TstPeerFixtures::curl(const QStringList &arguments)
{
    const QString headers = m_dir.filePath(u"headers.txt"_s);
    // If curl fails before any reply arrives, a file left by the previous call would otherwise be
    // read as this call's headers.
    QFile::remove(headers);
    QProcess process;
    process.start(u"/usr/bin/curl"_s,
                  QStringList{u"-sS"_s, u"--max-time"_s, u"30"_s, u"-D"_s, headers} + arguments);
    Curl result;
    if (!process.waitForFinished(40000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.headers = readFile(headers);
    return result;
}

// A first of -1 marks a row whose body is not compared with the content, since a refusal sends its
// own text.
void TstPeerFixtures::testServerByRange_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("least"); // the fewest milliseconds the reply can take

    // 15000 bytes at 100000 a second go in pieces of 2000 every 20 ms: eight pieces, seven gaps.
    QTest::newRow("the range from the paced start")
        << u"5000-"_s << QByteArray("206") << qint64(5000) << qint64(7 * 20);
    // This range starts at 0, where testServerByRange() sets no behaviour, so nothing holds it
    // back and the least time is 0.
    QTest::newRow("another range at full speed")
        << u"0-4999"_s << QByteArray("206") << qint64(0) << qint64(0);
    QTest::newRow("a refusal set for its start")
        << u"7000-"_s << QByteArray("503") << qint64(-1) << qint64(0);
}

// The loopback server's behaviours chosen by a request's range start: one split of a
// download can be slow or refused whatever order its requests arrive in.
void TstPeerFixtures::testServerByRange()
{
    QFETCH(QString, range);
    QFETCH(QByteArray, status);
    QFETCH(qint64, first);
    QFETCH(qint64, least);

    // 20000 bytes in all, so the open range "5000-" leaves the 15000 bytes that the timing in the
    // table is worked out from.
    const auto server = TestHttpServer::serve(20000);
    QVERIFY(server);
    server->setBehaviourForRangeFrom(5000, TestHttpServer::Behaviour::paced(100000));
    TestHttpServer::Behaviour refused;
    refused.status = 503;
    refused.useBody = true;
    refused.body = "busy";
    server->setBehaviourForRangeFrom(7000, refused);

    // curl runs while this thread serves it, so the wait turns the event loop.
    const QString body = m_dir.filePath(u"body.bin"_s);
    QFile::remove(body);
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(u"/usr/bin/curl"_s, {u"-sS"_s, u"--max-time"_s, u"30"_s, u"-r"_s, range, u"-o"_s,
                                       body, u"-w"_s, u"%{http_code}"_s, server->url()});
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 40000));
    const qint64 took = timer.elapsed();
    // Without -f curl takes an HTTP error as a finished transfer, so the 503 row ends with 0 too
    // and is told apart by its status.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), status);
    if (first >= 0) {
        const QByteArray got = readFile(body);
        // This compares only as many bytes as arrived, so a body cut short would pass here. The
        // next check pins the length: 5000 + 15000 = 20000 for the open range, 0 + 5000 = 5000 for
        // "0-4999".
        QCOMPARE(got, server->content().mid(first, got.size()));
        QCOMPARE(first + got.size(), range.endsWith(u'-') ? 20000 : 5000);
    }
    // Only a lower bound is checked. The time includes starting curl, and a busy machine can add
    // to it but cannot make the paced reply faster.
    QVERIFY2(took >= least, qPrintable(QString::number(took)));
}

void TstPeerFixtures::testServerReplies_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QStringList>("arguments"); // curl's, before the URL
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("wholeFile"); // the body is the served content
    QTest::addColumn<qint64>("size");    // of the served content

    // Asks for everything but as a range, so a full body comes with 206 where a plain request gets
    // 200.
    const QStringList whole = {u"-r"_s, u"0-"_s};
    QTest::newRow("chunked") << Behaviour::coded("chunked", 700) << whole << false << 0 << "206"_ba
                             << true << qint64(12345);
    // The semicolon inside the quotes belongs to the extension's value. Neither extensions nor
    // trailer lines are content, so the decoded body must still equal the served bytes.
    Behaviour dressed = Behaviour::coded("chunked", 999);
    dressed.chunkExtension = ";name=\"a;b\"";
    dressed.trailerLines = {"X-Checksum: 1", "Expires: never"};
    QTest::newRow("chunked, extensions and trailers")
        << dressed << whole << false << 0 << "206"_ba << true << qint64(12345);
    // In HTTP/1.1 the chunked coding overrides Content-Length, so curl has to decode the chunks
    // and still end up with the whole content.
    Behaviour withLength = Behaviour::coded("chunked", 5000);
    withLength.contentLength = true;
    QTest::newRow("chunked and Content-Length")
        << withLength << QStringList() << false << 0 << "200"_ba << true << qint64(12345);
    // Chunk sizes are hexadecimal and "zz" is not. The status is 200 all the same, because the
    // header block was read before the body failed; 56 is curl's code for a failure in receiving
    // data.
    Behaviour badSize = Behaviour::coded("chunked", 1000);
    badSize.badChunkSize = "zz";
    QTest::newRow("bad chunk size")
        << badSize << QStringList() << false << 56 << "200"_ba << false << qint64(12345);
    // Each interim reply is a complete header block with its own blank line. curl reads past them
    // and reports the status of the final reply, hence 200 in the row.
    Behaviour interim;
    interim.interim = {"HTTP/1.1 100 Continue\r\n\r\n",
                       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"};
    QTest::newRow("100 and 103 first")
        << interim << QStringList() << false << 0 << "200"_ba << true << qint64(12345);
    Behaviour lf;
    lf.lfOnly = true;
    QTest::newRow("header lines end in LF")
        << lf << QStringList() << false << 0 << "200"_ba << true << qint64(12345);
    Behaviour basic;
    basic.basicCredentials = "alice:s3cret";
    // The three plain Basic rows share one server setting and differ only in what curl sends, so
    // the 401s and the 200 come from the credentials alone.
    QTest::newRow("Basic: none given")
        << basic << QStringList() << false << 0 << "401"_ba << false << qint64(12345);
    QTest::newRow("Basic: wrong ones") << basic << QStringList{u"-u"_s, u"alice:guess"_s} << false
                                       << 0 << "401"_ba << false << qint64(12345);
    QTest::newRow("Basic: right ones") << basic << QStringList{u"-u"_s, u"alice:s3cret"_s} << false
                                       << 0 << "200"_ba << true << qint64(12345);
    // The one row with tls set, which makes testServerReplies() create certificates and listen
    // with TLS.
    QTest::newRow("Basic over TLS") << basic << QStringList{u"-u"_s, u"alice:s3cret"_s} << true << 0
                                    << "200"_ba << true << qint64(12345);
    // curl is not given --retry, so it reports the 503 at once and does not wait for the stated
    // time.
    QTest::newRow("503 with Retry-After") << Behaviour::busy(503, "7") << QStringList() << false
                                          << 0 << "503"_ba << false << qint64(12345);
    // An empty file has no byte 0, so even "0-" cannot be satisfied and the answer is 416, not an
    // empty 206.
    QTest::newRow("empty file, ranges honoured")
        << Behaviour() << whole << false << 0 << "416"_ba << false << qint64(0);
}

// The loopback server's replies as an outside client reads them: the chunked forms decode to
// the content, interim replies and LF-only headers are taken, Basic is checked, TLS works.
void TstPeerFixtures::testServerReplies()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(QStringList, arguments);
    QFETCH(bool, tls);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, status);
    QFETCH(bool, wholeFile);
    QFETCH(qint64, size);

    TestHttpServer server;
    QStringList tlsArguments;
    if (tls) {
        TestCertificates certificates;
        QString error;
        QVERIFY2(certificates.make(m_dir.filePath(u"certs"_s), &error), qPrintable(error));
        QVERIFY(server.listenTls(certificates.serverCertificate(), certificates.serverKey()));
        // curl does not know the authority made for the test, so it has to be named or the
        // transfer would fail with 60.
        tlsArguments = {u"--cacert"_s, certificates.caFile()};
    } else {
        QVERIFY(server.listen());
    }
    // Content and behaviour may be set after listening, because curl starts below and the event
    // loop first turns in the wait after that.
    server.setGeneratedContent(size);
    server.setDefaultBehaviour(behaviour);

    const QString body = m_dir.filePath(u"body.bin"_s);
    // A run that writes no body would otherwise leave the previous row's file to be compared and
    // counted below.
    QFile::remove(body);
    QProcess process;
    process.start(u"/usr/bin/curl"_s, QStringList{u"-sS"_s, u"--max-time"_s, u"30"_s, u"-o"_s, body,
                                                  u"-w"_s, u"%{http_code}"_s} +
                                          tlsArguments + arguments + QStringList{server.url()});
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 40000));
    // -sS hides the progress meter but keeps error messages, so the failure text says what curl
    // objected to.
    QVERIFY2(process.exitCode() == exitCode, process.readAllStandardError().constData());
    QCOMPARE(process.readAllStandardOutput(), status);
    if (wholeFile)
        QCOMPARE(readFile(body), server.content());
    // What went out is counted: at least the body that came in.
    QVERIFY(server.bytesSent() >= readFile(body).size());
}

void TstPeerFixtures::tls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode"); // curl's: 60 is "peer certificate cannot be verified"

    // Carries its leading slash, so it can follow a port directly in the URLs below.
    const QString name = u'/' + m_nginx.fileName();
    const QString wrongHost = TestCertificates::wrongHostName();
    QTest::newRow("trusted") << m_nginx.httpsFileUrl() << QStringList() << 0;
    // Here the server is asked for by name, so its certificate has to cover localhost as well.
    QTest::newRow("trusted by localhost")
        << u"https://localhost:%1%2"_s.arg(m_nginx.httpsPort()).arg(name) << QStringList() << 0;
    QTest::newRow("untrusted authority") << m_nginx.untrustedUrl(name) << QStringList() << 60;
    // The same URL as in the row above passes once its authority is given, which shows that the
    // authority alone caused the 60.
    QTest::newRow("untrusted, its authority trusted")
        << m_nginx.untrustedUrl(name)
        << QStringList{u"--cacert"_s, m_nginx.certificates().untrustedCaFile()} << 0;
    QTest::newRow("wrong host name") << m_nginx.wrongHostUrl(name) << QStringList() << 60;
    QTest::newRow("wrong host name, asked by that name")
        << u"https://%1:%2%3"_s.arg(wrongHost).arg(m_nginx.wrongHostPort()).arg(name)
        << QStringList{u"--resolve"_s,
                       u"%1:%2:127.0.0.1"_s.arg(wrongHost).arg(m_nginx.wrongHostPort())}
        << 0;
}

void TstPeerFixtures::tls()
{
    QFETCH(QString, url);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    // A row that brings its own authority keeps it: curl uses the last --cacert given, so adding
    // this one would replace the row's.
    if (!options.contains(u"--cacert"_s))
        options << u"--cacert"_s << m_nginx.caFile();
    // With "-o -" the body goes to standard output and so ends up in got.out. After a failed
    // verification no request is sent, and it must be empty.
    const Curl got = curl(options + QStringList{u"-o"_s, u"-"_s, url});
    QCOMPARE(got.exitCode, exitCode);
    if (exitCode == 0)
        QVERIFY(got.out == m_nginx.fileContent());
    else
        QVERIFY(got.out.isEmpty());
}

// Expects the Location text as it stands in the header, not resolved. The chain rows cover a full
// URL, an absolute path and a relative path.
void TstPeerFixtures::redirectReply_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("location"); // the header as sent

    for (int code : {301, 302, 303, 307, 308})
        QTest::addRow("%d", code) << m_nginx.redirectUrl(code) << code << m_nginx.fileUrl();
    QTest::newRow("chain, absolute")
        << m_nginx.redirectChainUrl() << 302 << m_nginx.url(u"/redirect/chain/2"_s);
    QTest::newRow("chain, absolute path")
        << m_nginx.url(u"/redirect/chain/2"_s) << 301 << u"/redirect/chain/3"_s;
    // Relative to /redirect/chain/3 the base folder is /redirect/chain/, so "../../" climbs to the
    // root and the target is the served file.
    QTest::newRow("chain, relative path")
        << m_nginx.url(u"/redirect/chain/3"_s) << 307 << u"../../"_s + m_nginx.fileName();
    QTest::newRow("loop") << m_nginx.redirectLoopUrl() << 302 << m_nginx.url(u"/redirect/loop/b"_s);
    QTest::newRow("to https") << m_nginx.redirectToHttpsUrl() << 302 << m_nginx.httpsFileUrl();
    // The target uses the HTTP port and no FTP server is needed, because redirectReply() reads the
    // header and does not follow it.
    QTest::newRow("to ftp")
        << m_nginx.redirectToFtpUrl() << 302
        << u"ftp://127.0.0.1:%1/%2"_s.arg(m_nginx.port()).arg(m_nginx.fileName());
    QTest::newRow("over TLS") << m_nginx.httpsUrl(u"/redirect/302"_s) << 302
                              << m_nginx.httpsFileUrl();
}

void TstPeerFixtures::redirectReply()
{
    QFETCH(QString, url);
    QFETCH(int, code);
    QFETCH(QString, location);
    // No -L is passed, so the headers are those of the first reply alone.
    const Curl got = curl({u"--cacert"_s, m_nginx.caFile(), u"-o"_s, u"/dev/null"_s, url});
    QCOMPARE(got.exitCode, 0);
    const QString headers = QString::fromLatin1(got.headers);
    QVERIFY2(headers.startsWith(u"HTTP/1.1 %1 "_s.arg(code)), qPrintable(headers));
    // The line break on both sides pins the whole header line: a longer target, or a path that the
    // server had expanded to a full URL, would not match.
    QVERIFY2(headers.contains(u"\r\nLocation: "_s + location + u"\r\n"_s), qPrintable(headers));
    QVERIFY2(headers.contains(u"Content-Type: text/html"_s), qPrintable(headers)); // a body too
}

// A redirects value of -1 marks a chain without end; other values are the exact number of hops
// curl must report.
void TstPeerFixtures::redirectFollowed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("redirects");

    // Three hops: the first URL leads to /redirect/chain/2, that to /redirect/chain/3, and that to
    // the file.
    QTest::newRow("chain") << m_nginx.redirectChainUrl() << 3;
    QTest::newRow("one hop") << m_nginx.redirectHopsUrl(1) << 1;
    QTest::newRow("ten hops") << m_nginx.redirectHopsUrl(10) << 10;
    // Ten and eleven hops both stay below the limit of 20 that redirectFollowed() gives curl, so
    // both must reach the file.
    QTest::newRow("eleven hops") << m_nginx.redirectHopsUrl(11) << 11;
    QTest::newRow("to https") << m_nginx.redirectToHttpsUrl() << 1;
    QTest::newRow("loop") << m_nginx.redirectLoopUrl() << -1;
}

void TstPeerFixtures::redirectFollowed()
{
    QFETCH(QString, url);
    QFETCH(int, redirects);
    const QString body = m_dir.filePath(u"followed.bin"_s);
    QFile::remove(body);
    // The authority is passed for every row because the "to https" one begins in plain HTTP and
    // needs it only at its second request.
    const Curl got = curl({u"--cacert"_s, m_nginx.caFile(), u"-L"_s, u"--max-redirs"_s, u"20"_s,
                           u"-o"_s, body, u"-w"_s, u"%{num_redirects}"_s, url});
    if (redirects < 0) {
        QCOMPARE(got.exitCode, 47); // too many redirects: it never ends
        return;
    }
    QCOMPARE(got.exitCode, 0);
    QCOMPARE(got.out, QByteArray::number(redirects));
    QVERIFY(readFile(body) == m_nginx.fileContent());
}

// The logged column is the single entry that the proxy must have recorded; the refusing rows leave
// it empty, as proxy() expects no entries there.
void TstPeerFixtures::proxy_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("exitCode"); // curl's
    QTest::addColumn<QString>("logged");

    const QString hostPort = u"127.0.0.1:%1"_s.arg(m_nginx.port());
    const QString byName = u"http://localhost:%1/%2"_s.arg(m_nginx.port()).arg(m_nginx.fileName());
    // A plain HTTP request through a proxy carries the full URL in its request line, which is why
    // the entry holds fileUrl() and not just a path.
    QTest::newRow("http") << Kind::Http << false << QStringList() << m_nginx.fileUrl() << 0
                          << u"GET "_s + m_nginx.fileUrl() + u" HTTP/1.1"_s;
    // -p makes curl open a tunnel even for an http URL, so the proxy sees only the host and port.
    QTest::newRow("http, CONNECT")
        << Kind::Http << false << QStringList{u"-p"_s} << m_nginx.fileUrl() << 0
        << u"CONNECT "_s + hostPort + u" HTTP/1.1"_s;
    // An https URL is tunnelled without -p. The certificate checked is still that of nginx, as TLS
    // runs inside the tunnel.
    QTest::newRow("http, CONNECT to TLS")
        << Kind::Http << false << QStringList{u"--cacert"_s, m_nginx.caFile()}
        << m_nginx.httpsFileUrl() << 0
        << u"CONNECT 127.0.0.1:%1 HTTP/1.1"_s.arg(m_nginx.httpsPort());
    QTest::newRow("socks5") << Kind::Socks5 << false << QStringList() << m_nginx.fileUrl() << 0
                            << hostPort;
    // "remote names" is not a curl option but a mark for proxy(), which removes it and asks for a
    // proxy URL that leaves resolving localhost to the proxy.
    QTest::newRow("socks5h") << Kind::Socks5 << false << QStringList{u"remote names"_s} << byName
                             << 0 << hostPort; // dante logs the address it resolved
    // 22: an HTTP error reply (403 with -f); 56: CONNECT refused; 97: SOCKS5 refused.
    QTest::newRow("http refuses") << Kind::Http << true << QStringList{u"-f"_s} << m_nginx.fileUrl()
                                  << 22 << QString();
    QTest::newRow("http refuses CONNECT")
        << Kind::Http << true << QStringList{u"-p"_s} << m_nginx.fileUrl() << 56 << QString();
    QTest::newRow("socks5 refuses")
        << Kind::Socks5 << true << QStringList() << m_nginx.fileUrl() << 97 << QString();
}

void TstPeerFixtures::proxy()
{
    QFETCH(Kind, kind);
    QFETCH(bool, refuse);
    QFETCH(QStringList, options);
    QFETCH(QString, url);
    QFETCH(int, exitCode);
    QFETCH(QString, logged);
    ProxyFixture proxy(kind);
    QString error;
    QVERIFY2(proxy.start({refuse}, &error), qPrintable(error));
    // Removes the mark and notes whether it was there in one step; left in the list, it would
    // reach curl as another URL.
    const bool remoteNames = options.removeAll(u"remote names"_s) > 0;
    const Curl got =
        curl(options + QStringList{u"-x"_s, proxy.proxyUrl(remoteNames), u"-o"_s, u"-"_s, url});
    // The exit code alone does not tell why a proxy failed, so its log is added to the message.
    QVERIFY2(got.exitCode == exitCode, qPrintable(QString::number(got.exitCode) + proxy.log()));
    if (exitCode == 0) {
        QVERIFY(got.out == m_nginx.fileContent());
        // Comparing the whole list demands exactly one request. It also proves that curl went
        // through the proxy, since a direct transfer would deliver the same body.
        QCOMPARE(proxy.requests(), QStringList{logged});
    } else {
        // Only the served content must not arrive; unlike in tls(), the output is not required to
        // be empty.
        QVERIFY(got.out != m_nginx.fileContent());
        QCOMPARE(proxy.requests(), QStringList());
    }
}

// Creates a QCoreApplication, which gives QProcess and the waits above their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TstPeerFixtures)
#include "tst_peerfixtures.moc"
