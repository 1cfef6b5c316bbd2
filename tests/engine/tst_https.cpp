#include "engine/SplitPlan.h"
#include "platform/FileHelpers.h"
#include "support/EngineHarness.h"
#include "support/NginxFixture.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// https:// against a real nginx with TLS on loopback, its certificates made by the fixture:
// fetched byte for byte and stamped over one and four connections, a certificate that cannot
// be trusted refused at once with nothing stored, and a download resumed over TLS.
class TstHttps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fetch_data();
    void fetch();
    void refused_data();
    void refused();
    void resumeOverTls();

private:
    NginxFixture m_nginx;
    QTemporaryDir m_dir;
};

void TstHttps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    NginxFixture::Options options;
    options.tls = true;
    options.slowRate = "256k"; // per connection: four take a few seconds for the file
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
    QCOMPARE(m_nginx.authority().size(), 1);
}

void TstHttps::cleanupTestCase()
{
    m_nginx.stop();
}

void TstHttps::fetch_data()
{
    QTest::addColumn<int>("splits");
    QTest::addRow("1") << 1;
    QTest::addRow("4") << 4;
}

void TstHttps::fetch()
{
    QFETCH(int, splits);
    const QString out = m_dir.filePath(QStringLiteral("fetch-%1.bin").arg(splits));
    EngineHarness h;
    h.engine->setMaxSplit(splits);
    changeSettings(*h.engine,
                   [&](DownloadSettings &s) { s.ExtraAuthorities = m_nginx.authority(); });
    h.start(m_nginx.httpsFileUrl(), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    QCOMPARE(h.sentRequests.size(), splits);
    for (const QString &reply : std::as_const(h.replyHeaders))
        QVERIFY2(reply.startsWith(u"HTTP/1.1 206"_s), qPrintable(reply));
    // The port is named in the Host line, as the URL wrote it.
    QVERIFY2(h.sentRequests.first().contains(u"Host: 127.0.0.1:"_s +
                                             QString::number(m_nginx.httpsPort()) + u"\r\n"_s),
             qPrintable(h.sentRequests.first()));
    // A joined file carries the server's Last-Modified time (one split is never joined).
    if (splits > 1)
        QCOMPARE(QFileInfo(out).lastModified().toSecsSinceEpoch(),
                 QFileInfo(m_nginx.filePath()).lastModified().toSecsSinceEpoch());
}

void TstHttps::refused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("trustAuthority");
    QTest::addColumn<QString>("reason");
    const QString path = u'/' + m_nginx.fileName();
    QTest::newRow("untrusted authority")
        << m_nginx.untrustedUrl(path) << true << u"issuer certificate"_s;
    QTest::newRow("wrong host name") << m_nginx.wrongHostUrl(path) << true << u"host name"_s;
    // The system's store alone does not know the test's authority.
    QTest::newRow("authority not given")
        << m_nginx.httpsUrl(path) << false << u"issuer certificate"_s;
}

void TstHttps::refused()
{
    QFETCH(QString, url);
    QFETCH(bool, trustAuthority);
    QFETCH(QString, reason);
    const QString out = m_dir.filePath(
        QStringLiteral("refused-%1.bin").arg(QLatin1String(QTest::currentDataTag())));
    EngineHarness h;
    h.engine->setMaxSplit(4);
    if (trustAuthority)
        changeSettings(*h.engine,
                       [&](DownloadSettings &s) { s.ExtraAuthorities = m_nginx.authority(); });
    h.start(url, out);
    QVERIFY(h.waitForEnd(30000));
    QVERIFY2(h.events.contains(u"DownloadInComplete"_s), qPrintable(h.milestones().join(u'|')));
    // The reason is named, once, and no request ever went out.
    const QStringList errors = h.events.filter(u"EncounteredError(1,"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"Secure connection failed: "_s), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(reason, Qt::CaseInsensitive), qPrintable(errors.first()));
    QVERIFY(h.sentRequests.isEmpty());
    // Not retried: one connect.
    QCOMPARE(h.view.statusesOf(0).filter(u"Connect->"_s).size(), 1);
    QVERIFY(!QFileInfo::exists(out) || QFileInfo(out).size() == 0);
    QVERIFY(!h.engine->IsActive());
    // The same certificate would be refused again: nothing is offered for resuming.
    QVERIFY(!h.events.contains(u"PartialInfoSaved(1)"_s));
}

void TstHttps::resumeOverTls()
{
    const QString out = m_dir.filePath(u"resumed.bin"_s);
    const QString url = m_nginx.httpsUrl(u"/slow/"_s + m_nginx.fileName());
    QString conf;
    {
        EngineHarness h;
        h.engine->setDataDir(m_dir.filePath(u"data/"_s));
        h.engine->setMaxSplit(4);
        changeSettings(*h.engine,
                       [&](DownloadSettings &s) { s.ExtraAuthorities = m_nginx.authority(); });
        h.start(url, out);
        QVERIFY(QTest::qWaitFor([&] { return everyPartHasBytes(out, 4); }, 30000));
        h.prompt.fallbackAnswer = true; // yes, drop the running session
        h.engine->StopDownload();
        conf = h.savedSession;
        QVERIFY(!conf.isEmpty());
    }
    // The session keeps the URL with its scheme.
    QVERIFY2(QString::fromLatin1(readFile(conf)).contains(u"URL="_s + url), qPrintable(conf));
    QVERIFY(FileHelpers::FileLength(out) < m_nginx.fileContent().size());

    EngineHarness h;
    h.engine->setDataDir(m_dir.filePath(u"data/"_s));
    changeSettings(*h.engine,
                   [&](DownloadSettings &s) { s.ExtraAuthorities = m_nginx.authority(); });
    h.engine->ResumeDownload(conf);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    // Every split continued where its part ended, over TLS: none asked its range's start.
    QCOMPARE(h.sentRequests.size(), 4);
    const QList<SplitPlan::PlannedRange> plan =
        SplitPlan::PlanRanges(m_nginx.fileContent().size(), 4, 10);
    for (const QString &request : std::as_const(h.sentRequests)) {
        for (const SplitPlan::PlannedRange &range : plan)
            QVERIFY2(!request.contains(u"Range: bytes="_s + QString::number(range.Offset) + u'-'),
                     qPrintable(request));
    }
}

QTEST_GUILESS_MAIN(TstHttps)
#include "tst_https.moc"
