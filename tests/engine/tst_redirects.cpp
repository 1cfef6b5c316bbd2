#include "support/EngineHarness.h"
#include "support/NginxFixture.h"
#include "support/TestHttpServer.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Redirects against a real nginx (with TLS for the hop to https://) and the test server:
// chains absolute and relative, every code, the limits, the schemes refused, the other
// splits asking the final URL, and the redirect's own body never stored.
class TstRedirects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void followed_data();
    void followed();
    void refused_data();
    void refused();
    void splitsAskTheFinalUrl();
    void bodyNeverStoredAndGivenUrlKept();
    void httpsToHttpRefused();
    void otherSchemesRefused_data();
    void otherSchemesRefused();

private:
    // Runs a download of url into out; the harness tells how it went.
    void fetch(EngineHarness &h, const QString &url, const QString &out, int splits = 1);

    NginxFixture m_nginx;
    QTemporaryDir m_dir;
};

void TstRedirects::initTestCase()
{
    QVERIFY(m_dir.isValid());
    NginxFixture::Options options;
    options.tls = true;
    options.fileSize = 512 * 1024 + 17;
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
}

void TstRedirects::cleanupTestCase()
{
    m_nginx.stop();
}

void TstRedirects::fetch(EngineHarness &h, const QString &url, const QString &out, int splits)
{
    h.engine->setMaxSplit(splits);
    changeSettings(*h.engine,
                   [&](DownloadSettings &s) { s.ExtraAuthorities = m_nginx.authority(); });
    h.start(url, out);
    QVERIFY(h.waitForEnd(30000));
}

void TstRedirects::followed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("hops");
    for (int code : {301, 302, 303, 307, 308})
        QTest::addRow("%d", code) << m_nginx.redirectUrl(code) << 1;
    // 302 absolute, 301 absolute path, 307 relative path.
    QTest::newRow("chain of three") << m_nginx.redirectChainUrl() << 3;
    QTest::newRow("10 hops, the most") << m_nginx.redirectHopsUrl(10) << 10;
    QTest::newRow("to https") << m_nginx.redirectToHttpsUrl() << 1;
}

void TstRedirects::followed()
{
    QFETCH(QString, url);
    QFETCH(int, hops);
    const QString out = m_dir.filePath(u"followed.bin"_s);
    QFile::remove(out);
    EngineHarness h;
    fetch(h, url, out);
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    QCOMPARE(h.replyHeaders.size(), hops + 1);
    for (int i = 0; i < hops; ++i)
        QVERIFY2(h.replyHeaders.at(i).startsWith(u"HTTP/1.1 30"_s),
                 qPrintable(h.replyHeaders.at(i)));
    QVERIFY2(h.sentRequests.last().startsWith(u"GET /"_s + m_nginx.fileName() + u" HTTP/1.1"_s),
             qPrintable(h.sentRequests.last()));
    QCOMPARE(h.engine->UrlAddress(), url);
}

void TstRedirects::refused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");
    QTest::newRow("loop") << m_nginx.redirectLoopUrl() << u"Redirect loop: "_s << 2;
    QTest::newRow("11 hops") << m_nginx.redirectHopsUrl(11)
                             << u"Too many redirects (more than 10)"_s << 11;
    QTest::newRow("ftp") << m_nginx.redirectToFtpUrl() << u"Redirect refused: ftp://"_s << 1;
}

void TstRedirects::refused()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    QFETCH(int, requests);
    const QString out = m_dir.filePath(u"refused.bin"_s);
    QFile::remove(out);
    EngineHarness h;
    fetch(h, url, out, 4);
    QVERIFY2(h.events.contains(u"DownloadInComplete"_s), qPrintable(h.milestones().join(u'|')));
    const QStringList errors = h.events.filter(u"EncounteredError("_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    QCOMPARE(h.sentRequests.size(), requests);
    QVERIFY(!QFileInfo::exists(out) || QFileInfo(out).size() == 0);
    QVERIFY(!h.engine->IsActive());
}

void TstRedirects::splitsAskTheFinalUrl()
{
    const QString out = m_dir.filePath(u"four.bin"_s);
    EngineHarness h;
    fetch(h, m_nginx.redirectChainUrl(), out, 4);
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    // Three redirects for split 0, then one request per split, each for the file itself.
    QCOMPARE(h.sentRequests.size(), 3 + 4);
    for (int i = 3; i < h.sentRequests.size(); ++i)
        QVERIFY2(h.sentRequests.at(i).startsWith(u"GET /"_s + m_nginx.fileName() + u" "_s),
                 qPrintable(h.sentRequests.at(i)));
    QCOMPARE(h.engine->TargetUrl(), QString()); // a complete download forgets where it went
}

void TstRedirects::bodyNeverStoredAndGivenUrlKept()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(300 * 1024 + 5);
    TestHttpServer::Behaviour redirect;
    redirect.status = 302;
    redirect.extraHeaderLines = {"Location: ../final/file.bin?x=1"};
    redirect.useBody = true;
    redirect.body = QByteArray(4096, 'R');
    server.setBehaviourFor(1, redirect);

    EngineHarness h;
    const QString given = server.url(u"/dir/given.bin"_s);
    h.engine->setMaxSplit(2);
    h.engine->setUrlAddress(given);
    h.engine->StartDownload(); // no destination named: the engine chooses one
    QVERIFY(h.waitForEnd(30000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QCOMPARE(QFileInfo(h.engine->LocalFilePath()).fileName(), u"given.bin"_s);
    QVERIFY(readFile(h.engine->LocalFilePath()) == server.content());
    QVERIFY(server.requestCount() >= 3);
    QVERIFY(server.requests().at(1).startsWith("GET /final/file.bin?x=1 HTTP/1.1\r\n"));
    // The session file names the URL the user gave.
    const QByteArray saved = readFile(h.savedSession);
    QVERIFY2(saved.contains("URL=" + given.toLatin1() + "\r\n") ||
                 saved.contains("URL=" + given.toLatin1() + "\n"),
             saved.constData());
}

void TstRedirects::httpsToHttpRefused()
{
    // A TLS server of its own that sends every client to a plain http:// location.
    QSslServer tls;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile certificateFile(m_nginx.certificates().serverCertificate());
    QFile keyFile(m_nginx.certificates().serverKey());
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    config.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
    config.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    tls.setSslConfiguration(config);
    const QByteArray location = m_nginx.fileUrl().toLatin1();
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, &tls, [&tls, location] {
        QSslSocket *socket = static_cast<QSslSocket *>(tls.nextPendingConnection());
        QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, location] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\n\r\n");
        });
    });
    QVERIFY(tls.listen(QHostAddress::LocalHost));

    const QString out = m_dir.filePath(u"downgrade.bin"_s);
    EngineHarness h;
    fetch(h, u"https://127.0.0.1:"_s + QString::number(tls.serverPort()) + u"/file.bin"_s, out);
    QVERIFY2(h.events.contains(u"DownloadInComplete"_s), qPrintable(h.milestones().join(u'|')));
    const QStringList errors = h.events.filter(u"EncounteredError("_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"Redirect refused: from https:// to "_s + m_nginx.fileUrl()),
             qPrintable(errors.first()));
    QCOMPARE(h.sentRequests.size(), 1);
    QVERIFY(!QFileInfo::exists(out) || QFileInfo(out).size() == 0);
    QVERIFY(!h.events.contains(u"PartialInfoSaved(1)"_s)); // refused again on a resume
}

void TstRedirects::otherSchemesRefused_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("ftp") << u"ftp"_s;
    QTest::newRow("FTP") << u"FTP"_s;
    QTest::newRow("gopher") << u"gopher"_s;
}

void TstRedirects::otherSchemesRefused()
{
    QFETCH(QString, scheme);
    TestHttpServer server; // listening where the URL points: nothing may reach it
    QVERIFY(server.listen());
    EngineHarness h;
    h.start(scheme + u"://127.0.0.1:"_s + QString::number(server.port()) + u"/file.bin"_s,
            m_dir.filePath(u"scheme.bin"_s));
    const QString text = u"Unsupported scheme \""_s + scheme.toLower() +
                         u"://\": only http:// and https:// URLs can be fetched.."_s;
    QCOMPARE(h.engine->status(), text);
    QCOMPARE(h.prompt.texts(), QStringList{text});
    QVERIFY(!h.engine->IsActive());
    QTest::qWait(0);
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(u"scheme.bin"_s)));
}

QTEST_GUILESS_MAIN(TstRedirects)
#include "tst_redirects.moc"
