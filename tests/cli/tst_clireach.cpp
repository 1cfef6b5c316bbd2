/*
 * Starts the real vortaq-get binary as a child process against loopback servers and checks what a
 * user would see: exit code, standard output, standard error, the downloaded bytes and the saved
 * session file. An nginx fixture and a proxy fixture are started once and shared by the tests; a
 * test that needs odd replies sets up its own in-process HTTP server first. Each test then goes
 * through run(), which leaves its results in m_exit, m_err and m_out for the checks that follow. A
 * fresh temporary folder per test or data row keeps files of one run out of the next.
 */
#include "support/NginxFixture.h"
#include "support/ProxyFixture.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;
// Lets a whole Behaviour travel as a column of the formsSayNoError table, since Qt Test stores and
// fetches its cells through the meta-type system.
Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// The vortaq-get binary reaching what users point it at: https:// with --ca-certificate,
// -T against a stalling server, --proxy, --no-proxy and the proxy variables, -o into a new
// folder, replies that retrying cannot change, other schemes, --help and --version; and links
// as real sites serve them: chunked bodies, busy servers, Basic authentication, names from the
// server, text from the server that tries to drive the terminal.
class TstCliReach : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void https();
    void httpsUntrusted();
    void unreadableAuthority();
    void outputFolderCreated();
    void saidPlainly_data();
    void saidPlainly();
    void timeoutBounded();
    void defaultTimeoutSaved();
    void proxies_data();
    void proxies();
    void otherScheme();
    void helpAndVersion();
    // Links as real sites serve them.
    void formsSayNoError_data();
    void formsSayNoError();
    void busyServerWaited();
    void busyTooLong();
    void basicOverHttp();
    void basicOverHttps();
    void unauthorized();
    void nameFromTheServer();
    void serverTextMadeHarmless();

private:
    // Runs the binary while this thread keeps serving loopback requests; the environment
    // has no proxy variables unless given.
    bool run(const QStringList &args, const QStringList &environment = {}, int timeoutMs = 60000);
    // Tests hand the binary bare names such as "c.bin" and look for them here; the two agree
    // because run() makes m_dir the child's working directory.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Both fixtures live as long as the test object, so what they record adds up over tests;
    // proxies() therefore compares counts before and after.
    NginxFixture m_nginx;
    ProxyFixture m_proxy{ProxyFixture::Kind::Http};
    QTemporaryDir m_certificateDir;
    TestCertificates m_certificates; // for the test server over TLS
    // Held by pointer so that init() can swap in a new folder; dropping the old QTemporaryDir also
    // deletes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Result of the latest run() that returned true; -1 stands for a child that crashed, so it
    // matches none of the exit codes 0, 1 and 2 the tests expect.
    int m_exit = -1;
    QString m_err;
    QString m_out;
};

void TstCliReach::initTestCase()
{
    // A failed check in initTestCase() keeps Qt Test from running the tests at all, so a missing
    // binary folder shows up here once instead of in each test.
    QVERIFY(!qEnvironmentVariable("VORTAQ_BIN_DIR").isEmpty());
    NginxFixture::Options options;
    options.tls = true;
    // 1048581 bytes, an odd number: neither the 2 splits of proxies() nor the 4 of https() divide
    // it evenly (4 x 262145 leaves 1), so wrong range ends would show in the content comparison.
    options.fileSize = 1024 * 1024 + 5;
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
    QVERIFY2(m_proxy.start(&error), qPrintable(error));
    QVERIFY(m_certificateDir.isValid());
    QVERIFY2(m_certificates.make(m_certificateDir.path(), &error), qPrintable(error));
}

// Qt Test calls this before each test function and again before each data row, so rows that reuse
// a name such as "p.bin" never find the file of the row before.
void TstCliReach::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns false if the child does not start or overruns timeoutMs. The result members then still
// hold the values of an earlier run, so callers wrap the call in QVERIFY, which leaves the test
// before they are read.
bool TstCliReach::run(const QStringList &args, const QStringList &environment, int timeoutMs)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Proxy settings of the developer's or build machine would otherwise send loopback requests
    // elsewhere and upset the request counts. The removal comes before the insertions below, so
    // that a row can set one of these names itself.
    for (const QString &name : {u"http_proxy"_s, u"https_proxy"_s, u"HTTPS_PROXY"_s, u"all_proxy"_s,
                                u"ALL_PROXY"_s, u"no_proxy"_s, u"NO_PROXY"_s})
        env.remove(name);
    for (const QString &pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(m_dir->path());
    // "-d" comes first in each run, so sessions and unnamed downloads land in "data" under the
    // test's folder, where the tests look for them, and not in the user's own data folder.
    cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
              QStringList{u"-d"_s, path(u"data"_s)} + args);
    if (!cli.waitForStarted(10000))
        return false;
    // qWaitFor() keeps the event loop turning while it polls. A blocking waitForFinished() here
    // would stop the test server in this thread from answering, and the child would wait for a
    // reply that cannot come.
    const bool done =
        QTest::qWaitFor([&cli] { return cli.state() == QProcess::NotRunning; }, timeoutMs);
    if (!done) {
        // The child is ended and waited for before the QProcess goes out of scope, so that it does
        // not hold on to the temporary folder or the servers in later tests.
        cli.kill();
        cli.waitForFinished(5000);
        return false;
    }
    // exitCode() has meaning only after a normal exit, hence the check of exitStatus() first.
    m_exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    m_err = QString::fromLocal8Bit(cli.readAllStandardError());
    m_out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    return true;
}

// Four connections over TLS, each of which has to accept the fixture's certificate through the
// given authority file.
void TstCliReach::https()
{
    QVERIFY(run({u"-q"_s, u"-s"_s, u"4"_s, u"--ca-certificate"_s, m_nginx.caFile(), u"-o"_s,
                 u"tls.bin"_s, m_nginx.httpsFileUrl()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"tls.bin"_s)) == m_nginx.fileContent());
}

// The same URL as in https() but without --ca-certificate: the fixture's authority is unknown, so
// the run must fail and leave no output file behind.
void TstCliReach::httpsUntrusted()
{
    QVERIFY(run({u"-o"_s, u"untrusted.bin"_s, m_nginx.httpsFileUrl()}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"Secure connection failed: "_s), qPrintable(m_err));
    QVERIFY(!QFileInfo::exists(path(u"untrusted.bin"_s)));
}

void TstCliReach::unreadableAuthority()
{
    QVERIFY(writeFile(path(u"not-a-cert.pem"_s), "hello\n"));
    QVERIFY(run({u"--ca-certificate"_s, u"not-a-cert.pem"_s, m_nginx.httpsFileUrl()}));
    // 2 marks a run turned down for what it was given, as also in otherScheme(); downloads that
    // were tried and failed end with 1.
    QCOMPARE(m_exit, 2);
    // The option was given as a bare name, yet the message must show the full path, so the user
    // can tell which folder was searched.
    QVERIFY2(m_err.contains(u"vortaq-get: no certificate could be read from "_s +
                            path(u"not-a-cert.pem"_s)),
             qPrintable(m_err));
}

// Two missing levels, "new" and "deeper", so creating just the last folder would not be enough.
void TstCliReach::outputFolderCreated()
{
    QVERIFY(run({u"-q"_s, u"--output"_s, u"new/deeper/file.bin"_s, m_nginx.fileUrl()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"new/deeper/file.bin"_s)) == m_nginx.fileContent());
}

// Each expected text is the complete last line, including the newline, because saidPlainly()
// compares it with the end of standard error.
void TstCliReach::saidPlainly_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("403") << 403
                         << u"vortaq-get: the server refuses to give this file (403 Forbidden); "
                            "trying again will not help\n"_s;
    QTest::newRow("404") << 404
                         << u"vortaq-get: the server has no file at this URL (404 Not Found); "
                            "trying again will not help\n"_s;
    QTest::newRow("410") << 410
                         << u"vortaq-get: the file is gone from the server for good (410 Gone); "
                            "trying again will not help\n"_s;
}

void TstCliReach::saidPlainly()
{
    QFETCH(int, status);
    QFETCH(QString, said);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour refusal;
    refusal.status = status;
    // For 404 the reason stays empty here, while the expected line still reads "404 Not Found".
    refusal.reason = status == 403 ? "Forbidden" : status == 410 ? "Gone" : QByteArray();
    // The refusal carries an HTML page as its body, which must not end up as the downloaded file.
    refusal.useBody = true;
    refusal.body = "<html>no</html>";
    server.setDefaultBehaviour(refusal);
    QVERIFY(run({u"-o"_s, u"plain.bin"_s, server.url()}));
    QCOMPARE(m_exit, 1);
    // endsWith() rather than contains(): nothing may follow this line, so an offer to resume after
    // it would fail the test.
    QVERIFY2(m_err.endsWith(said), qPrintable(m_err));
    QCOMPARE(server.requestCount(), 1);                // asked once
    QVERIFY(!QFileInfo::exists(path(u"plain.bin"_s))); // the empty file it made went
}

void TstCliReach::timeoutBounded()
{
    // Real time, once: a server that never answers ends the run after its attempts, each
    // closed after a second of silence.
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    QElapsedTimer clock;
    clock.start();
    // One second of silence allowed (-T 1) and two tries (-t 2) make about two seconds plus any
    // pause between tries; 20 s leaves ample room on a slow machine and still catches a hang.
    QVERIFY(
        run({u"-T"_s, u"1"_s, u"-t"_s, u"2"_s, u"-o"_s, u"stall.bin"_s, server.url()}, {}, 20000));
    QCOMPARE(m_exit, 1);
    QVERIFY(clock.elapsed() < 20000);
    QCOMPARE(server.requestCount(), 2);
    QVERIFY2(m_err.contains(u"Timed out: nothing received for 1 s[0]"_s), qPrintable(m_err));
    QVERIFY(!QFileInfo::exists(path(u"stall.bin"_s)));
    // The empty output file goes but the session stays, and it records the timeout given on the
    // command line. Sessions are named after the output file: "stall.bin" gives
    // "HTTP_stall.bin.conf".
    QVERIFY(readFile(path(u"data/DownloadConf/HTTP_stall.bin.conf"_s)).contains("COD_TIMEOUT=1"));
}

// Counterpart of the check in timeoutBounded(): without -T the session records 60.
void TstCliReach::defaultTimeoutSaved()
{
    QVERIFY(run({u"-q"_s, u"-o"_s, u"t.bin"_s, m_nginx.fileUrl()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"data/DownloadConf/HTTP_t.bin.conf"_s)).contains("COD_TIMEOUT=60"));
}

void TstCliReach::proxies_data()
{
    const QString proxy = m_proxy.proxyUrl();
    // Nothing listens on this port, so a run that wrongly picks this proxy fails outright. In the
    // rows that use it, success alone shows that the variable was overruled.
    const QString nowhere = u"http://127.0.0.1:"_s + QString::number(TestHttpServer::closedPort());
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("proxied");
    QTest::newRow("http_proxy") << QStringList() << QStringList{u"http_proxy="_s + proxy} << true;
    QTest::newRow("all_proxy") << QStringList() << QStringList{u"ALL_PROXY="_s + proxy} << true;
    QTest::newRow("no_proxy names the host")
        << QStringList() << QStringList{u"http_proxy="_s + nowhere, u"no_proxy=127.0.0.1"_s}
        << false;
    QTest::newRow("--proxy over the variable")
        << QStringList{u"--proxy"_s, proxy} << QStringList{u"http_proxy="_s + nowhere} << true;
    QTest::newRow("--no-proxy over the variable")
        << QStringList{u"--no-proxy"_s} << QStringList{u"http_proxy="_s + nowhere} << false;
}

void TstCliReach::proxies()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, environment);
    QFETCH(bool, proxied);
    // The proxy is shared by all rows, so only the growth of its request list belongs to this run.
    const qsizetype before = m_proxy.requests().size();
    QVERIFY(
        run(options + QStringList{u"-q"_s, u"-s"_s, u"2"_s, u"-o"_s, u"p.bin"_s, m_nginx.fileUrl()},
            environment));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"p.bin"_s)) == m_nginx.fileContent());
    // With -s 2 each of the two connections makes one request, so a proxied run adds exactly 2. A
    // direct run must add none, which proves the proxy was really passed by.
    QCOMPARE(m_proxy.requests().size() - before, proxied ? 2 : 0);
}

void TstCliReach::otherScheme()
{
    QVERIFY(run({u"ftp://127.0.0.1/file.bin"_s}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.contains(u"Unsupported scheme \"ftp://\": only http:// and https:// URLs can "
                            "be fetched.."_s),
             qPrintable(m_err));
}

// Help must go to standard output with nothing on standard error, so that it can be piped. The
// list also holds two environment variables, since the help text has to mention those besides the
// options.
void TstCliReach::helpAndVersion()
{
    QVERIFY(run({u"--help"_s}));
    QCOMPARE(m_exit, 0);
    QVERIFY(m_out.startsWith(u"usage: vortaq-get"_s));
    for (const QString &option :
         {u"--output"_s, u"--splits"_s, u"--min-split"_s, u"--tries"_s, u"--data-dir"_s,
          u"--user-agent"_s, u"--quiet"_s, u"--verbose"_s, u"--resume"_s, u"--timeout"_s,
          u"--ca-certificate"_s, u"--proxy"_s, u"--no-proxy"_s, u"https_proxy"_s, u"no_proxy"_s})
        QVERIFY2(m_out.contains(option), qPrintable(option));
    QCOMPARE(m_err, QString());
    QVERIFY(run({u"--version"_s}));
    QCOMPARE(m_exit, 0);
    // VORTAQ_VERSION is a string literal defined by the build; test and binary must be built with
    // the same value.
    QCOMPARE(m_out, u"vortaq-get "_s + QStringLiteral(VORTAQ_VERSION) + u'\n');
}

// Each row gives the reply to request 1, the reply to later requests, the file size and the
// expected request count. The count is checked only where the download cannot be split or is
// empty, as elsewhere it depends on how the binary divides the file.
void TstCliReach::formsSayNoError_data()
{
    QTest::addColumn<Behaviour>("first"); // the first request's reply
    QTest::addColumn<Behaviour>("rest");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("requests"); // 0: unchecked

    Behaviour chunked = Behaviour::coded("chunked", 3000);
    chunked.rangeSupport = false;
    QTest::newRow("chunked, size unknown: one connection")
        << chunked << chunked << qint64(100000) << 1;
    // Changing the variable is harmless to the row above, because the table has already copied it.
    chunked.rangeSupport = true;
    QTest::newRow("206 in chunks") << chunked << chunked << qint64(100000) << 0;
    Behaviour interim;
    // These 1xx replies come before the real one on the same connection; taking either for the
    // final answer would end the download without its body.
    interim.interim = {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 103 Early Hints\r\n\r\n"};
    QTest::newRow("interim replies first") << interim << Behaviour() << qint64(100000) << 0;
    Behaviour lf;
    lf.lfOnly = true;
    QTest::newRow("header lines ending in LF alone") << lf << lf << qint64(100000) << 0;
    // Two ways a server can present an empty file. Without range support it answers 200 with no
    // body; with it, no byte range can be satisfied, so it answers 416 and gives the size as 0.
    // Both must succeed at the first request, without a retry.
    Behaviour whole;
    whole.rangeSupport = false;
    QTest::newRow("empty: 200 with no bytes") << whole << whole << qint64(0) << 1;
    QTest::newRow("empty: 416 with bytes */0") << Behaviour() << Behaviour() << qint64(0) << 1;
}

// Links as sites serve them complete, and a successful run says nothing of errors: a reply
// that leaves the size unknown, an interim reply or an empty file is no failure.
void TstCliReach::formsSayNoError()
{
    QFETCH(Behaviour, first);
    QFETCH(Behaviour, rest);
    QFETCH(qint64, size);
    QFETCH(int, requests);
    auto server = TestHttpServer::serve(size, rest);
    QVERIFY(server);
    // Overrides the default for the first request only; requests are counted from 1.
    server->setBehaviourFor(1, first);
    QVERIFY(run({u"-o"_s, u"c.bin"_s, server->url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    // An empty download must still leave a file, and for size 0 the content comparison alone says
    // little about that.
    QVERIFY(QFileInfo(path(u"c.bin"_s)).isFile());
    QVERIFY(readFile(path(u"c.bin"_s)) == server->content());
    QVERIFY2(!m_err.contains(u"error"_s, Qt::CaseInsensitive), qPrintable(m_err));
    QCOMPARE(m_out, path(u"c.bin"_s) + u" (%1 bytes)\n"_s.arg(size));
    if (requests > 0)
        QCOMPARE(server->requestCount(), requests);
}

// Real time, once: a 503 with Retry-After 1 is waited out and the download completes.
void TstCliReach::busyServerWaited()
{
    auto server = TestHttpServer::serve(20000);
    QVERIFY(server);
    server->setBehaviourFor(1, Behaviour::busy(503, "1"));
    // A single split keeps the outcome exact: the message carries index 0, and the server sees two
    // requests, the 503 and the one that succeeds.
    QVERIFY(run({u"-v"_s, u"-s"_s, u"1"_s, u"-o"_s, u"b.bin"_s, server->url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY2(m_err.contains(u"status[0]: Retrying in 1 s..\n"_s), qPrintable(m_err));
    QVERIFY(readFile(path(u"b.bin"_s)) == server->content());
    QCOMPARE(server->requestCount(), 2);
}

void TstCliReach::busyTooLong()
{
    // 7500 s is 2 x 3600 + 5 x 60, hence "2 h 5 min" below. Unlike the one second in
    // busyServerWaited(), this wait is not sat out: the run ends with 1 after a single request.
    auto server = TestHttpServer::serve(20000, Behaviour::busy(429, "7500"));
    QVERIFY(server);
    QVERIFY(run({u"-o"_s, u"l.bin"_s, server->url()}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"the server asks to wait 2 h 5 min (429 Too Many Requests)"_s),
             qPrintable(m_err));
    QCOMPARE(server->requestCount(), 1);
    // Later the server may take it: the resume is offered.
    QVERIFY2(m_err.contains(u"resume with:"_s), qPrintable(m_err));
}

// --user over plain http goes, with a warning that it goes in the clear.
void TstCliReach::basicOverHttp()
{
    Behaviour guarded;
    guarded.basicCredentials = "alice:s3cret";
    auto server = TestHttpServer::serve(50000, guarded);
    QVERIFY(server);
    QVERIFY(run({u"--user"_s, u"alice:s3cret"_s, u"-v"_s, u"-o"_s, u"a.bin"_s, server->url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"a.bin"_s)) == server->content());
    QVERIFY2(m_err.contains(u"vortaq-get: The user name and password go unencrypted over "
                            "http://, where anybody on the way can read them..\n"_s),
             qPrintable(m_err));
    // Even -v shows the line, never the password.
    QVERIFY2(m_err.contains(u"Authorization: Basic (held back)"_s), qPrintable(m_err));
    QVERIFY(!m_err.contains(u"s3cret"_s) && !m_err.contains(u"YWxpY2U6czNjcmV0"_s));
    // The session file stays on disk after the run, so it is held to the same rule as the output.
    const QByteArray session = readFile(path(u"data/DownloadConf/HTTP_a.bin.conf"_s));
    QVERIFY(!session.contains("s3cret") && !session.contains("YWxpY2U6czNjcmV0"));
}

// Over https, with the test authority trusted: no warning.
void TstCliReach::basicOverHttps()
{
    TestHttpServer server;
    // Uses the in-process server instead of nginx because the test needs both TLS and a demand for
    // credentials; its certificate comes from m_certificates, whose authority file is passed to
    // the binary below.
    QVERIFY(server.listenTls(m_certificates.serverCertificate(), m_certificates.serverKey()));
    server.setGeneratedContent(50000);
    Behaviour guarded;
    guarded.basicCredentials = "alice:s3cret";
    server.setDefaultBehaviour(guarded);
    QVERIFY(run({u"-u"_s, u"alice:s3cret"_s, u"--ca-certificate"_s, m_certificates.caFile(),
                 u"-o"_s, u"s.bin"_s, server.url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"s.bin"_s)) == server.content());
    // "unencrypted" is a word from the warning that basicOverHttp() expects; if that wording
    // changes, this check has to change with it, or it would pass without testing anything.
    QVERIFY2(!m_err.contains(u"unencrypted"_s), qPrintable(m_err));
}

// A 401 is said in words and not offered for resuming.
void TstCliReach::unauthorized()
{
    Behaviour guarded;
    guarded.basicCredentials = "alice:s3cret";
    auto server = TestHttpServer::serve(5000, guarded);
    QVERIFY(server);
    QVERIFY(run({u"-o"_s, u"u.bin"_s, server->url()}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"the server asks for a user name and password (401 Unauthorized)"_s),
             qPrintable(m_err));
    QVERIFY2(!m_err.contains(u"resume with"_s), qPrintable(m_err));
    // One request only: asking again without credentials would bring the same 401.
    QCOMPARE(server->requestCount(), 1);
    QVERIFY(!QFileInfo::exists(path(u"u.bin"_s)));
}

// Without -o the file is named as the server says; the line that ends the run names it.
void TstCliReach::nameFromTheServer()
{
    auto server =
        TestHttpServer::serve(30000, Behaviour::named("attachment; filename=\"setup-2.0.exe\""));
    QVERIFY(server);
    // The URL's own last part is "download.php", so finding "setup-2.0.exe" shows that the
    // Content-Disposition header won. Without -o the file goes to "tmpDownloads" in the data
    // folder, not to the working directory.
    QVERIFY(run({server->url(u"/download.php?id=7"_s)}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    const QString file = path(u"data/tmpDownloads/setup-2.0.exe"_s);
    QCOMPARE(m_out, file + u" (30000 bytes)\n"_s);
    QVERIFY(readFile(file) == server->content());
}

// A reason phrase with an escape sequence and a bare CR reaches the terminal as plain "?".
void TstCliReach::serverTextMadeHarmless()
{
    // Sent as raw bytes so that the control characters reach the client untouched. ESC and the
    // lone CR each become "?", while the printable "[2J" stays: without its ESC the terminal shows
    // it as text instead of clearing the screen.
    auto server = TestHttpServer::serve(
        0, Behaviour::raw("HTTP/1.1 404 Not\x1b[2J Fo\rund\r\nContent-Length: 0\r\n\r\n", {}));
    QVERIFY(server);
    QVERIFY(run({u"-o"_s, u"h.bin"_s, server->url()}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"404 Not?[2J Fo?und"_s), qPrintable(m_err));
    // Covers the whole of standard error, not just the reason phrase, so any other message that
    // repeats the server's text is checked too.
    QVERIFY(!m_err.contains(u'\x1b') && !m_err.contains(u'\r'));
}

// Needs no display: it creates a QCoreApplication, whose event loop the child process and the
// in-process server depend on.
QTEST_GUILESS_MAIN(TstCliReach)
#include "tst_clireach.moc"
