/*
 * Fetches the same served file by two routes, in process through the engine harness and as a child
 * process through QProcess, and compares what lands on disk with the fixture's own copy. One
 * server and one temporary folder are set up before the first test and shared, so each route and
 * data row writes to an output name of its own. A Boolean column picks the URL, and with it
 * whether the server answers with a range.
 */
#include "support/EngineHarness.h"
#include "support/NginxFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Against a real HTTP server: the engine and the vortaq-get binary fetch a few-MiB file and
// must store it byte for byte, from a server that honours ranges and from one that ignores
// them.
class TstNginxPeer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void engineFetch_data();
    void engineFetch();
    void engineMissingFile();
    void cliFetch_data();
    void cliFetch();

private:
    NginxFixture m_nginx;
    QTemporaryDir m_dir;
};

void TstNginxPeer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_nginx.start(&error), qPrintable(error)); // missing nginx fails, never skips
}

void TstNginxPeer::cleanupTestCase()
{
    m_nginx.stop();
}

void TstNginxPeer::engineFetch_data()
{
    QTest::addColumn<bool>("ranges");
    QTest::newRow("ranges honoured") << true;
    QTest::newRow("ranges ignored") << false;
}

void TstNginxPeer::engineFetch()
{
    QFETCH(bool, ranges);
    const QString out = m_dir.filePath(ranges ? u"engine-ranges.bin"_s : u"engine-noranges.bin"_s);
    EngineHarness h;
    h.engine->setMaxSplit(1); // one connection here; tests/segmented covers more
    h.start(ranges ? m_nginx.fileUrl() : m_nginx.noRangesUrl(), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    // With one split, a single request has to bring the whole file, so a retry or a second
    // connection fails here.
    QCOMPARE(h.sentRequests.size(), 1);
    // A server sends 206 only to a request that carries a range, so the first row also shows that
    // the engine asks for one even when it uses a single connection.
    QVERIFY(h.replyHeaders.first().startsWith(ranges ? u"HTTP/1.1 206"_s : u"HTTP/1.1 200"_s));
}

void TstNginxPeer::engineMissingFile()
{
    const QString out = m_dir.filePath(u"missing.bin"_s);
    // The target name is already taken before the download starts; the last check wants those four
    // bytes unchanged after the 404.
    QVERIFY(writeFile(out, "mine"));
    EngineHarness h;
    h.start(m_nginx.url(u"/no-such-file.bin"_s), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY(h.events.contains(
        u"EncounteredError(1,404,the server has no file at this URL (404 Not Found))"_s));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QCOMPARE(readFile(out), QByteArray("mine"));
}

void TstNginxPeer::cliFetch_data()
{
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<QString>("splits");
    QTest::newRow("one split") << true << u"1"_s;
    QTest::newRow("ranges ignored") << false << u"1"_s;
    QTest::newRow("four splits asked") << true << u"4"_s;
}

void TstNginxPeer::cliFetch()
{
    QFETCH(bool, ranges);
    QFETCH(QString, splits);
    const QString binDir = qEnvironmentVariable("VORTAQ_BIN_DIR");
    QVERIFY2(!binDir.isEmpty(), "VORTAQ_BIN_DIR is not set");
    // The Boolean becomes 1 or 0 in the name: the row with four splits writes cli-1-4.bin.
    const QString out = QStringLiteral("cli-%1-%2.bin").arg(ranges).arg(splits);
    QProcess cli;
    cli.setWorkingDirectory(m_dir.path()); // -o is relative: taken from the current folder
    cli.start(QDir(binDir).filePath(u"vortaq-get"_s),
              {u"-s"_s, splits, u"-q"_s, u"-d"_s, m_dir.filePath(u"data"_s), u"-o"_s, out,
               ranges ? m_nginx.fileUrl() : m_nginx.noRangesUrl()});
    QVERIFY(cli.waitForFinished(60000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(cli.readAllStandardOutput(), QByteArray()); // -q
    QVERIFY(readFile(m_dir.filePath(out)) == m_nginx.fileContent());
}

QTEST_GUILESS_MAIN(TstNginxPeer)
#include "tst_nginxpeer.moc"
