#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;
Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// vortaq-get on the links real sites serve: chunked bodies, busy servers, Basic
// authentication, names from the server, and text from the server that tries to drive the
// terminal.
class TstCliLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void chunkedSaysNoError_data();
    void chunkedSaysNoError();
    void busyServerWaited();
    void busyTooLong();
    void basicOverHttp();
    void basicOverHttps();
    void unauthorized();
    void nameFromTheServer();
    void serverTextMadeHarmless();

private:
    // Runs the binary (in its own data folder) while this thread serves the loopback requests.
    bool run(const QStringList &args, int timeoutMs = 60000);
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString program() const
    {
        return QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s);
    }

    QTemporaryDir m_certificateDir;
    TestCertificates m_certificates;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_exit = -1;
    QString m_err;
    QString m_out;
};

void TstCliLinks::initTestCase()
{
    QVERIFY(!qEnvironmentVariable("VORTAQ_BIN_DIR").isEmpty());
    QVERIFY(m_certificateDir.isValid());
    QString error;
    QVERIFY2(m_certificates.make(m_certificateDir.path(), &error), qPrintable(error));
}

void TstCliLinks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TstCliLinks::run(const QStringList &args, int timeoutMs)
{
    QProcess cli;
    cli.setWorkingDirectory(m_dir->path());
    cli.start(program(), QStringList{u"-d"_s, path(u"data"_s)} + args);
    if (!cli.waitForStarted(10000))
        return false;
    if (!QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, timeoutMs)) {
        cli.kill();
        cli.waitForFinished(5000);
        return false;
    }
    m_exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    m_err = QString::fromLocal8Bit(cli.readAllStandardError());
    m_out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    return true;
}

void TstCliLinks::chunkedSaysNoError_data()
{
    QTest::addColumn<bool>("rangesHonoured");
    QTest::newRow("size unknown: one connection") << false;
    QTest::newRow("206 in chunks") << true;
}

// A chunked download completes, and a successful run says nothing of errors: a reply that
// leaves the size unknown is no failure.
void TstCliLinks::chunkedSaysNoError()
{
    QFETCH(bool, rangesHonoured);
    Behaviour chunked = Behaviour::coded("chunked", 3000);
    chunked.rangeSupport = rangesHonoured;
    auto server = TestHttpServer::serve(100000, chunked);
    QVERIFY(server);
    QVERIFY(run({u"-o"_s, u"c.bin"_s, server->url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"c.bin"_s)) == server->content());
    QVERIFY2(!m_err.contains(u"error"_s, Qt::CaseInsensitive), qPrintable(m_err));
    QCOMPARE(m_out, path(u"c.bin"_s) + u" (100000 bytes)\n"_s);
}

// Real time, once: a 503 with Retry-After 1 is waited out and the download completes.
void TstCliLinks::busyServerWaited()
{
    auto server = TestHttpServer::serve(20000);
    QVERIFY(server);
    server->setBehaviourFor(1, Behaviour::busy(503, "1"));
    QVERIFY(run({u"-v"_s, u"-s"_s, u"1"_s, u"-o"_s, u"b.bin"_s, server->url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY2(m_err.contains(u"status[0]: Retrying in 1 s..\n"_s), qPrintable(m_err));
    QVERIFY(readFile(path(u"b.bin"_s)) == server->content());
    QCOMPARE(server->requestCount(), 2);
}

void TstCliLinks::busyTooLong()
{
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
void TstCliLinks::basicOverHttp()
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
    QVERIFY2(m_err.contains(u"Authorization: Basic (hidden)"_s), qPrintable(m_err));
    QVERIFY(!m_err.contains(u"s3cret"_s) && !m_err.contains(u"YWxpY2U6czNjcmV0"_s));
    const QByteArray session = readFile(path(u"data/DownloadConf/HTTP_a.bin.conf"_s));
    QVERIFY(!session.contains("s3cret") && !session.contains("YWxpY2U6czNjcmV0"));
}

// Over https, with the test authority trusted: no warning.
void TstCliLinks::basicOverHttps()
{
    TestHttpServer server;
    QVERIFY(server.listenTls(m_certificates.serverCertificate(), m_certificates.serverKey()));
    server.setGeneratedContent(50000);
    Behaviour guarded;
    guarded.basicCredentials = "alice:s3cret";
    server.setDefaultBehaviour(guarded);
    QVERIFY(run({u"-u"_s, u"alice:s3cret"_s, u"--ca-certificate"_s, m_certificates.caFile(),
                 u"-o"_s, u"s.bin"_s, server.url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"s.bin"_s)) == server.content());
    QVERIFY2(!m_err.contains(u"unencrypted"_s), qPrintable(m_err));
}

// A 401 is said in words and not offered for resuming.
void TstCliLinks::unauthorized()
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
    QCOMPARE(server->requestCount(), 1);
    QVERIFY(!QFileInfo::exists(path(u"u.bin"_s)));
}

// Without -o the file is named as the server says; the line that ends the run names it.
void TstCliLinks::nameFromTheServer()
{
    auto server =
        TestHttpServer::serve(30000, Behaviour::named("attachment; filename=\"setup-2.0.exe\""));
    QVERIFY(server);
    QVERIFY(run({server->url(u"/download.php?id=7"_s)}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    const QString file = path(u"data/tmpDownloads/setup-2.0.exe"_s);
    QCOMPARE(m_out, file + u" (30000 bytes)\n"_s);
    QVERIFY(readFile(file) == server->content());
}

// A reason phrase with an escape sequence and a bare CR reaches the terminal as plain "?".
void TstCliLinks::serverTextMadeHarmless()
{
    auto server = TestHttpServer::serve(
        0, Behaviour::raw("HTTP/1.1 404 Not\x1b[2J Fo\rund\r\nContent-Length: 0\r\n\r\n", {}));
    QVERIFY(server);
    QVERIFY(run({u"-o"_s, u"h.bin"_s, server->url()}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"404 Not?[2J Fo?und"_s), qPrintable(m_err));
    QVERIFY(!m_err.contains(u'\x1b') && !m_err.contains(u'\r'));
}

QTEST_GUILESS_MAIN(TstCliLinks)
#include "tst_clilinks.moc"
