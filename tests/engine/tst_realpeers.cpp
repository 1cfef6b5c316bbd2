#include "support/EngineHarness.h"
#include "support/WebServerFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Server = WebServerFixture::Server;
Q_DECLARE_METATYPE(WebServerFixture::Server)

// Real servers beside nginx: the engine and the vortaq-get binary fetch a few-MiB file from
// lighttpd and from Caddy, over one and four connections, and must store it byte for byte.
// Both servers answer 400 to a request that does not begin with its request line.
class TstRealPeers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void engineFetch_data();
    void engineFetch();
    void cliFetch_data();
    void cliFetch();

private:
    void addRows();
    WebServerFixture &server(Server which)
    {
        return which == Server::Lighttpd ? m_lighttpd : m_caddy;
    }

    WebServerFixture m_lighttpd{Server::Lighttpd};
    WebServerFixture m_caddy{Server::Caddy};
    QTemporaryDir m_dir;
};

void TstRealPeers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (WebServerFixture *fixture : {&m_lighttpd, &m_caddy}) {
        QString error;
        QVERIFY2(fixture->start(&error), qPrintable(error)); // a missing server fails, never skips
    }
}

void TstRealPeers::cleanupTestCase()
{
    m_lighttpd.stop();
    m_caddy.stop();
}

void TstRealPeers::addRows()
{
    QTest::addColumn<Server>("which");
    QTest::addColumn<int>("splits");
    for (Server which : {Server::Lighttpd, Server::Caddy}) {
        for (int splits : {1, 4})
            QTest::addRow("%s, %d", qPrintable(WebServerFixture::name(which)), splits)
                << which << splits;
    }
}

void TstRealPeers::engineFetch_data()
{
    addRows();
}

void TstRealPeers::engineFetch()
{
    QFETCH(Server, which);
    QFETCH(int, splits);
    WebServerFixture &peer = server(which);
    const QString out = m_dir.filePath(
        QStringLiteral("engine-%1-%2.bin").arg(WebServerFixture::name(which)).arg(splits));
    EngineHarness h;
    h.engine->setMaxSplit(splits);
    h.start(peer.fileUrl(), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + peer.log()));
    QVERIFY(readFile(out) == peer.fileContent());
    // Every split asked its own range and was given it.
    QCOMPARE(h.sentRequests.size(), splits);
    QCOMPARE(h.replyHeaders.size(), splits);
    for (const QString &reply : std::as_const(h.replyHeaders))
        QVERIFY2(reply.startsWith(u"HTTP/1.1 206"_s), qPrintable(reply));
}

void TstRealPeers::cliFetch_data()
{
    addRows();
}

void TstRealPeers::cliFetch()
{
    QFETCH(Server, which);
    QFETCH(int, splits);
    WebServerFixture &peer = server(which);
    const QString binary = QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s);
    QVERIFY2(QFileInfo(binary).isExecutable(), qPrintable(binary));
    const QString out = m_dir.filePath(
        QStringLiteral("cli-%1-%2.bin").arg(WebServerFixture::name(which)).arg(splits));
    QProcess cli;
    cli.start(binary, {u"-s"_s, QString::number(splits), u"-q"_s, u"-d"_s,
                       m_dir.filePath(u"data"_s), u"-o"_s, out, peer.fileUrl()});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(cli.readAllStandardError()) + peer.log()));
    QVERIFY(readFile(out) == peer.fileContent());
}

QTEST_GUILESS_MAIN(TstRealPeers)
#include "tst_realpeers.moc"
