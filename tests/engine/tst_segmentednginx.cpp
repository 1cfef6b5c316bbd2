#include "support/EngineHarness.h"
#include "support/NginxFixture.h"

#include "engine/FileList.h"
#include "engine/HttpDate.h"
#include "engine/SplitPlan.h"
#include "platform/FileHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// Segmented downloads from a real HTTP server: the engine over one to six connections, and
// vortaq-get interrupted with Ctrl-C and resumed from its session file.
class TstSegmentedNginx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void engineSplits_data();
    void engineSplits();
    void cliInterruptedAndResumed();

private:
    QStringList listed(const QString &dataDir) const;
    NginxFixture m_nginx;
    QTemporaryDir m_dir;
};

void TstSegmentedNginx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    NginxFixture::Options options;
    options.slowRate = "256k"; // per connection: a 3 MiB file over four lasts a few seconds
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
}

void TstSegmentedNginx::cleanupTestCase()
{
    m_nginx.stop();
}

QStringList TstSegmentedNginx::listed(const QString &dataDir) const
{
    QStringList names;
    FileList::ReadFileList(dataDir + QStringLiteral("/DownloadConf/Global.gcf"), names, nullptr);
    return names;
}

void TstSegmentedNginx::engineSplits_data()
{
    QTest::addColumn<int>("splits");
    for (int n = 1; n <= 6; ++n)
        QTest::addRow("%d", n) << n;
}

void TstSegmentedNginx::engineSplits()
{
    QFETCH(int, splits);
    const QString out = m_dir.filePath(QStringLiteral("engine-%1.bin").arg(splits));
    EngineHarness h;
    h.engine->setDataDir(m_dir.filePath(u"data"_s));
    h.engine->setMaxSplit(splits);
    h.start(m_nginx.fileUrl(), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));

    const QByteArray content = m_nginx.fileContent();
    QVERIFY(readFile(out) == content);
    QCOMPARE(h.sentRequests.size(), splits);
    // The parts stay on disk, each holding its own range.
    const QList<SplitPlan::PlannedRange> plan = SplitPlan::PlanRanges(content.size(), splits, 10);
    QCOMPARE(plan.size(), splits);
    for (int i = 1; i < splits; ++i) {
        const QString part = out + QStringLiteral("_PART_") + QString::number(i + 1);
        QVERIFY(readFile(part) == content.mid(plan.at(i).Offset, plan.at(i).size()));
    }
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("_PART_") + QString::number(splits + 1)));

    if (splits > 1) {
        // Joined files carry the server's Last-Modified time.
        static const QRegularExpression re(QStringLiteral("Last-Modified: ([^\\r\\n]+)"));
        const QRegularExpressionMatch m = re.match(h.replyHeaders.last());
        QVERIFY(m.hasMatch());
        QDateTime stamp;
        QVERIFY(HttpDate::ParseHttpDate(m.captured(1), stamp));
        QCOMPARE(QFileInfo(out).lastModified().toUTC(), stamp);
        const QDateTime served = QFileInfo(m_nginx.filePath()).lastModified().toUTC();
        QCOMPARE(stamp.toSecsSinceEpoch(), served.toSecsSinceEpoch());
    }
}

void TstSegmentedNginx::cliInterruptedAndResumed()
{
    const QString binary = QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s);
    QVERIFY2(QFileInfo(binary).isExecutable(), qPrintable(binary));
    const QString dataDir = m_dir.filePath(u"cli-data"_s);
    const QString out = m_dir.filePath(u"cli.bin"_s);
    const QString conf = dataDir + QStringLiteral("/DownloadConf/HTTP_cli.bin.conf");

    QProcess cli;
    cli.start(binary, {u"-s"_s, u"4"_s, u"-d"_s, dataDir, u"-o"_s, out, m_nginx.slowUrl()});
    QVERIFY(cli.waitForStarted(10000));
    // Ctrl-C once every split has stored something.
    QVERIFY(QTest::qWaitFor([&] { return everyPartHasBytes(out, 4); }, 30000));
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(err.contains(u"vortaq-get: session saved in "_s + conf + u"\n"_s), qPrintable(err));
    QVERIFY2(err.contains(u"resume with: vortaq-get -d \""_s + dataDir + u"\" --resume \""_s +
                          conf + u"\""_s),
             qPrintable(err));
    QVERIFY2(!err.contains(u"No such file"_s), qPrintable(err)); // the list's first entry is quiet
    QCOMPARE(listed(dataDir), QStringList{conf});
    QVERIFY(FileHelpers::FileLength(out) < m_nginx.fileContent().size());

    // Resumed without -d: the session file's folder names its data folder.
    QProcess again;
    again.start(binary, {u"-q"_s, u"--resume"_s, conf});
    QVERIFY(again.waitForFinished(60000));
    const QString err2 = QString::fromLocal8Bit(again.readAllStandardError());
    QVERIFY2(again.exitCode() == 0, qPrintable(err2));
    QCOMPARE(again.readAllStandardOutput(), QByteArray());
    QVERIFY(readFile(out) == m_nginx.fileContent());
    QCOMPARE(listed(dataDir), QStringList());
    for (const char *suffix : {"_PART_2", "_PART_3", "_PART_4"}) // joined whole: removed
        QVERIFY(!QFileInfo::exists(out + QLatin1String(suffix)));
    QCOMPARE(QFileInfo(out).lastModified().toSecsSinceEpoch(),
             QFileInfo(m_nginx.filePath()).lastModified().toSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(TstSegmentedNginx)
#include "tst_segmentednginx.moc"
