#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// The vortaq-get binary against the loopback test server: exit codes and what it prints.
class TstVortaqGet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void invalidValues_data();
    void invalidValues();
    void badUsage_data();
    void badUsage();
    void complete();
    void quiet();
    void verbose();
    void incomplete_data();
    void incomplete();
    void interrupted();

private:
    // Runs the binary while this thread keeps serving loopback requests.
    bool run(const QStringList &args, int timeoutMs = 30000);
    QTemporaryDir m_dir;
    QProcess m_cli;
    int m_exit = -1;
    QString m_err;
    QString m_out;
};

void TstVortaqGet::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!qEnvironmentVariable("VORTAQ_BIN_DIR").isEmpty());
}

bool TstVortaqGet::run(const QStringList &args, int timeoutMs)
{
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                QStringList{u"-d"_s, m_dir.filePath(u"data"_s)} + args);
    if (!m_cli.waitForStarted(10000))
        return false;
    const bool done =
        QTest::qWaitFor([this] { return m_cli.state() == QProcess::NotRunning; }, timeoutMs);
    if (!done) {
        m_cli.kill();
        m_cli.waitForFinished(5000);
        return false;
    }
    m_exit = m_cli.exitStatus() == QProcess::NormalExit ? m_cli.exitCode() : -1;
    m_err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    m_out = QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    return true;
}

void TstVortaqGet::invalidValues_data()
{
    QTest::addColumn<QStringList>("option");
    QTest::newRow("-s 0") << QStringList{u"-s"_s, u"0"_s};
    QTest::newRow("-s 7") << QStringList{u"-s"_s, u"7"_s};
    QTest::newRow("-m 9") << QStringList{u"-m"_s, u"9"_s};
}

void TstVortaqGet::invalidValues()
{
    QFETCH(QStringList, option);
    TestHttpServer server;
    QVERIFY(server.listen());
    QVERIFY(run(option + QStringList{u"-o"_s, u"x.bin"_s, server.url()}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.contains(u"Invalid value..?"_s), qPrintable(m_err));
    QCOMPARE(server.connectionCount(), 0);
}

void TstVortaqGet::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no url") << QStringList{u"-s"_s, u"2"_s};
    QTest::newRow("unknown option") << QStringList{u"--fast"_s, u"http://127.0.0.1:1/x"_s};
    QTest::newRow("control character in url") << QStringList{u"http://127.0.0.1:1/a\tb"_s};
}

void TstVortaqGet::badUsage()
{
    QFETCH(QStringList, args);
    QVERIFY(run(args));
    QCOMPARE(m_exit, 2);
    QVERIFY(!m_err.isEmpty());
}

void TstVortaqGet::complete()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(70000);
    QVERIFY(run({u"-o"_s, u"sub/../got.bin"_s, server.url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QFile got(m_dir.filePath(u"got.bin"_s));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == server.content());
    QCOMPARE(m_out, QDir::cleanPath(m_dir.filePath(u"got.bin"_s)) + u" (70000 bytes)\n"_s);
}

void TstVortaqGet::quiet()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(70000);
    QVERIFY(run({u"-q"_s, u"-o"_s, u"q.bin"_s, server.url()}));
    QCOMPARE(m_exit, 0);
    QCOMPARE(m_out, QString());
    QCOMPARE(m_err, QString()); // not even the engine's "Download completed.." notice
    QCOMPARE(QFileInfo(m_dir.filePath(u"q.bin"_s)).size(), qint64(70000));
}

void TstVortaqGet::verbose()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    QVERIFY(run({u"-v"_s, u"-s"_s, u"4"_s, u"-A"_s, u""_s, u"-o"_s, u"v.bin"_s, server.url()}));
    QCOMPARE(m_exit, 0);
    QVERIFY(m_err.contains(u"status[-1]: Starting session..\n"_s));
    QVERIFY(m_err.contains(u"status[0]: Connection established..\n"_s));
    QVERIFY(m_err.contains(u"event: ReplyCame(1): HTTP/1.1 206 Partial Content"_s));
    QVERIFY(m_err.indexOf(u"event: DownloadComplete(1)\n"_s) <
            m_err.indexOf(u"event: DownloadComplete(-1)\n"_s));
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!server.requests().first().contains("User-Agent")); // -A "" sends none
}

// The last line about the download says why it is incomplete when the engine told it in a status
// of its own; a chunk count or a session start is no reason.
void TstVortaqGet::incomplete_data()
{
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<TestHttpServer::Behaviour>("behaviour");
    QTest::addColumn<QString>("ending");

    TestHttpServer::Behaviour notFound;
    notFound.status = 404;
    notFound.useBody = true;
    notFound.body = "gone";
    QTest::newRow("nobody listens")
        << true << notFound << u"download incomplete: Connection refused[0]\n"_s;
    // Said plainly, with no resume offered: trying again cannot change it.
    QTest::newRow("server says 404")
        << false << notFound
        << u"the server has no file at this URL (404 Not Found); trying again will not help\n"_s;

    TestHttpServer::Behaviour noReply;
    noReply.closeWithoutReply = true;
    QTest::newRow("closed without a reply") << false << noReply << u"download incomplete\n"_s;

    TestHttpServer::Behaviour cutHeader;
    cutHeader.rawHeader = "HTTP/1.1 200 OK\r\nContent-Le";
    cutHeader.useBody = true;
    cutHeader.closeAfterReply = true;
    QTest::newRow("header cut off") << false << cutHeader << u"download incomplete\n"_s;

    TestHttpServer::Behaviour garbage;
    garbage.rawHeader = "<html>hello</html>\r\n\r\n";
    garbage.useBody = true;
    QTest::newRow("not a reply")
        << false << garbage
        << u"download incomplete: Invalid reply: not an HTTP reply header[0]\n"_s;
}

void TstVortaqGet::incomplete()
{
    QFETCH(bool, closedPort);
    QFETCH(TestHttpServer::Behaviour, behaviour);
    QFETCH(QString, ending);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    server.setDefaultBehaviour(behaviour);
    const QString url =
        closedPort ? QStringLiteral("http://127.0.0.1:%1/f").arg(TestHttpServer::closedPort())
                   : server.url();
    QVERIFY(run({u"-t"_s, u"3"_s, u"-o"_s, u"i.bin"_s, url}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"vortaq-get: "_s + ending), qPrintable(m_err));
    if (behaviour.status == 404 && !closedPort) {
        QVERIFY2(!m_err.contains(u"resume with"_s), qPrintable(m_err));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(u"i.bin"_s))); // the empty file it made went
        return;
    }
    const QString session = m_dir.filePath(u"data/DownloadConf/HTTP_i.bin.conf"_s);
    QVERIFY2(m_err.contains(u"resume with: vortaq-get -d \"%1\" --resume \"%2\"\n"_s.arg(
                 m_dir.filePath(u"data"_s), session)),
             qPrintable(m_err));
}

void TstVortaqGet::interrupted()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                {u"-d"_s, m_dir.filePath(u"data"_s), u"-o"_s, u"s.bin"_s, server.url()});
    QVERIFY(m_cli.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 30000));
    ::kill(pid_t(m_cli.processId()), SIGINT);
    QVERIFY(QTest::qWaitFor([&] { return m_cli.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(m_cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_cli.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(m_cli.readAllStandardError()).contains(u"stopped"_s));
}

QTEST_GUILESS_MAIN(TstVortaqGet)
#include "tst_vortaqget.moc"
