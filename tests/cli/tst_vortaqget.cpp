#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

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
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath("vortaq-get"),
                QStringList{"-d", m_dir.filePath("data")} + args);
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
    QTest::newRow("-s 0") << QStringList{"-s", "0"};
    QTest::newRow("-s 7") << QStringList{"-s", "7"};
    QTest::newRow("-m 9") << QStringList{"-m", "9"};
}

void TstVortaqGet::invalidValues()
{
    QFETCH(QStringList, option);
    TestHttpServer server;
    QVERIFY(server.listen());
    QVERIFY(run(option + QStringList{"-o", "x.bin", server.url()}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.contains("Invalid value..?"), qPrintable(m_err));
    QCOMPARE(server.connectionCount(), 0);
}

void TstVortaqGet::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no url") << QStringList{"-s", "2"};
    QTest::newRow("unknown option") << QStringList{"--fast", "http://127.0.0.1:1/x"};
    QTest::newRow("control character in url") << QStringList{"http://127.0.0.1:1/a\tb"};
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
    QVERIFY(run({"-o", "sub/../got.bin", server.url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QFile got(m_dir.filePath("got.bin"));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == server.content());
    QCOMPARE(m_out, QDir::cleanPath(m_dir.filePath("got.bin")) + " (70000 bytes)\n");
}

void TstVortaqGet::verbose()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    QVERIFY(run({"-v", "-s", "4", "-A", "", "-o", "v.bin", server.url()}));
    QCOMPARE(m_exit, 0);
    QVERIFY(m_err.contains("status[-1]: Starting session..\n"));
    QVERIFY(m_err.contains("status[0]: Connection established..\n"));
    QVERIFY(m_err.contains("event: ReplyCame(1): HTTP/1.1 206 Partial Content"));
    QVERIFY(m_err.indexOf("event: DownloadComplete(1)\n") <
            m_err.indexOf("event: DownloadComplete(-1)\n"));
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!server.requests().first().contains("User-Agent")); // -A "" sends none
}

void TstVortaqGet::incomplete_data()
{
    QTest::addColumn<bool>("closedPort");
    QTest::newRow("nobody listens") << true;
    QTest::newRow("server says 404") << false;
}

void TstVortaqGet::incomplete()
{
    QFETCH(bool, closedPort);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour b;
    b.status = 404;
    b.useBody = true;
    b.body = "gone";
    server.setDefaultBehaviour(b);
    const QString url =
        closedPort ? QStringLiteral("http://127.0.0.1:%1/f").arg(TestHttpServer::closedPort())
                   : server.url();
    QVERIFY(run({"-t", "3", "-o", "i.bin", url}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains("download incomplete"), qPrintable(m_err));
    if (!closedPort)
        QVERIFY2(m_err.contains("404 Not Found"), qPrintable(m_err));
}

void TstVortaqGet::interrupted()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath("vortaq-get"),
                {"-d", m_dir.filePath("data"), "-o", "s.bin", server.url()});
    QVERIFY(m_cli.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 30000));
    ::kill(pid_t(m_cli.processId()), SIGINT);
    QVERIFY(QTest::qWaitFor([&] { return m_cli.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(m_cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_cli.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(m_cli.readAllStandardError()).contains("stopped"));
}

QTEST_GUILESS_MAIN(TstVortaqGet)
#include "tst_vortaqget.moc"
