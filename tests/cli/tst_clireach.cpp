#include "support/NginxFixture.h"
#include "support/ProxyFixture.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// The vortaq-get binary reaching what users point it at: https:// with --ca-certificate,
// -T against a stalling server, --proxy, --no-proxy and the proxy variables, -o into a new
// folder, replies that retrying cannot change, other schemes, --help and --version.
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

private:
    // Runs the binary while this thread keeps serving loopback requests; the environment
    // has no proxy variables unless given.
    bool run(const QStringList &args, const QStringList &environment = {}, int timeoutMs = 60000);
    QString path(const QString &name) const { return m_dir->filePath(name); }

    NginxFixture m_nginx;
    ProxyFixture m_proxy{ProxyFixture::Kind::Http};
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_exit = -1;
    QString m_err;
    QString m_out;
};

void TstCliReach::initTestCase()
{
    QVERIFY(!qEnvironmentVariable("VORTAQ_BIN_DIR").isEmpty());
    NginxFixture::Options options;
    options.tls = true;
    options.fileSize = 1024 * 1024 + 5;
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
    QVERIFY2(m_proxy.start(&error), qPrintable(error));
}

void TstCliReach::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TstCliReach::run(const QStringList &args, const QStringList &environment, int timeoutMs)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"http_proxy"_s, u"https_proxy"_s, u"HTTPS_PROXY"_s, u"all_proxy"_s,
                                u"ALL_PROXY"_s, u"no_proxy"_s, u"NO_PROXY"_s})
        env.remove(name);
    for (const QString &pair : environment)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(m_dir->path());
    cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
              QStringList{u"-d"_s, path(u"data"_s)} + args);
    if (!cli.waitForStarted(10000))
        return false;
    const bool done =
        QTest::qWaitFor([&cli] { return cli.state() == QProcess::NotRunning; }, timeoutMs);
    if (!done) {
        cli.kill();
        cli.waitForFinished(5000);
        return false;
    }
    m_exit = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    m_err = QString::fromLocal8Bit(cli.readAllStandardError());
    m_out = QString::fromLocal8Bit(cli.readAllStandardOutput());
    return true;
}

void TstCliReach::https()
{
    QVERIFY(run({u"-q"_s, u"-s"_s, u"4"_s, u"--ca-certificate"_s, m_nginx.caFile(), u"-o"_s,
                 u"tls.bin"_s, m_nginx.httpsFileUrl()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"tls.bin"_s)) == m_nginx.fileContent());
}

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
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.contains(u"vortaq-get: no certificate could be read from "_s +
                            path(u"not-a-cert.pem"_s)),
             qPrintable(m_err));
}

void TstCliReach::outputFolderCreated()
{
    QVERIFY(run({u"-q"_s, u"--output"_s, u"new/deeper/file.bin"_s, m_nginx.fileUrl()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"new/deeper/file.bin"_s)) == m_nginx.fileContent());
}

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
    refusal.reason = status == 403 ? "Forbidden" : status == 410 ? "Gone" : QByteArray();
    refusal.useBody = true;
    refusal.body = "<html>no</html>";
    server.setDefaultBehaviour(refusal);
    QVERIFY(run({u"-o"_s, u"plain.bin"_s, server.url()}));
    QCOMPARE(m_exit, 1);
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
    QVERIFY(
        run({u"-T"_s, u"1"_s, u"-t"_s, u"2"_s, u"-o"_s, u"stall.bin"_s, server.url()}, {}, 20000));
    QCOMPARE(m_exit, 1);
    QVERIFY(clock.elapsed() < 20000);
    QCOMPARE(server.requestCount(), 2);
    QVERIFY2(m_err.contains(u"Timed out: nothing received for 1 s[0]"_s), qPrintable(m_err));
    QVERIFY(!QFileInfo::exists(path(u"stall.bin"_s)));
    QVERIFY(readFile(path(u"data/DownloadConf/HTTP_stall.bin.conf"_s)).contains("COD_TIMEOUT=1"));
}

void TstCliReach::defaultTimeoutSaved()
{
    QVERIFY(run({u"-q"_s, u"-o"_s, u"t.bin"_s, m_nginx.fileUrl()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"data/DownloadConf/HTTP_t.bin.conf"_s)).contains("COD_TIMEOUT=60"));
}

void TstCliReach::proxies_data()
{
    const QString proxy = m_proxy.proxyUrl();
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
    const qsizetype before = m_proxy.requests().size();
    QVERIFY(
        run(options + QStringList{u"-q"_s, u"-s"_s, u"2"_s, u"-o"_s, u"p.bin"_s, m_nginx.fileUrl()},
            environment));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readFile(path(u"p.bin"_s)) == m_nginx.fileContent());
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
    QCOMPARE(m_out, u"vortaq-get "_s + QStringLiteral(VORTAQ_VERSION) + u'\n');
}

QTEST_GUILESS_MAIN(TstCliReach)
#include "tst_clireach.moc"
