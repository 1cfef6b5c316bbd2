#include "EngineHarness.h"
#include "NginxFixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
    const QString out = m_dir.filePath(ranges ? "engine-ranges.bin" : "engine-noranges.bin");
    EngineHarness h;
    h.engine->setMaxSplit(1); // one connection here; tests/segmented covers more
    h.start(ranges ? m_nginx.fileUrl() : m_nginx.noRangesUrl(), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains("DownloadComplete(-1)"), qPrintable(h.milestones().join('|')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    QCOMPARE(h.sentRequests.size(), 1);
    QVERIFY(h.replyHeaders.first().startsWith(ranges ? "HTTP/1.1 206" : "HTTP/1.1 200"));
}

void TstNginxPeer::engineMissingFile()
{
    const QString out = m_dir.filePath("missing.bin");
    QVERIFY(writeFile(out, "mine"));
    EngineHarness h;
    h.start(m_nginx.url("/no-such-file.bin"), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY(h.events.contains("EncounteredError(1,404, Not Found)"));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QCOMPARE(readFile(out), QByteArray("mine"));
}

void TstNginxPeer::cliFetch_data()
{
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<QString>("splits");
    QTest::newRow("one split") << true << "1";
    QTest::newRow("ranges ignored") << false << "1";
    QTest::newRow("four splits asked") << true << "4";
}

void TstNginxPeer::cliFetch()
{
    QFETCH(bool, ranges);
    QFETCH(QString, splits);
    const QString binDir = qEnvironmentVariable("VORTAQ_BIN_DIR");
    QVERIFY2(!binDir.isEmpty(), "VORTAQ_BIN_DIR is not set");
    const QString out = QStringLiteral("cli-%1-%2.bin").arg(ranges).arg(splits);
    QProcess cli;
    cli.setWorkingDirectory(m_dir.path()); // -o is relative: taken from the current folder
    cli.start(QDir(binDir).filePath("vortaq-get"),
              {"-s", splits, "-q", "-d", m_dir.filePath("data"), "-o", out,
               ranges ? m_nginx.fileUrl() : m_nginx.noRangesUrl()});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(cli.readAllStandardOutput(), QByteArray()); // -q
    QVERIFY(readFile(m_dir.filePath(out)) == m_nginx.fileContent());
}

QTEST_GUILESS_MAIN(TstNginxPeer)
#include "tst_nginxpeer.moc"
