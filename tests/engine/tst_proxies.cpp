/*
 * Sends downloads through a local proxy, around one, and into one that turns them away, then
 * judges each run by the stored file, the engine's events, its status lines and, where the proxy
 * should carry the traffic, the proxy's own log. The web server and the two accepting proxies
 * start once and are shared, so a test that reads a log first has to note how long it already is.
 * A refusing proxy is built for its own row instead. Proxy settings go into the engine before the
 * download starts.
 */
#include "support/EngineHarness.h"
#include "support/NginxFixture.h"
#include "support/ProxyFixture.h"
#include "support/TestHttpServer.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Kind = ProxyFixture::Kind;
// Lets the enum travel through the QVariant-based columns of the data tables; the macro has to
// stand outside any namespace or class.
Q_DECLARE_METATYPE(ProxyFixture::Kind)

// Real proxies on loopback, tinyproxy for HTTP (plain requests and CONNECT) and dante for
// SOCKS5, in front of nginx with TLS: the file comes through byte for byte over four
// connections, every connection goes through the proxy, no_proxy is honoured, and a proxy
// that refuses, or is not there, is named in the reason.
class TstProxies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void through_data();
    void through();
    void noProxyHonoured();
    void refused_data();
    void refused();

private:
    // Returns a reference to the shared fixture, so callers read the log and address of the proxy
    // that is running.
    ProxyFixture &proxy(Kind kind) { return kind == Kind::Http ? m_http : m_socks; }

    NginxFixture m_nginx;
    ProxyFixture m_http{Kind::Http};
    ProxyFixture m_socks{Kind::Socks5};
    QTemporaryDir m_dir;
};

void TstProxies::initTestCase()
{
    QVERIFY(m_dir.isValid());
    NginxFixture::Options options;
    options.tls = true;
    // 1048653 bytes, one more than a multiple of four, so four ranges cannot all have the same
    // length.
    options.fileSize = 1024 * 1024 + 77;
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
    QVERIFY2(m_http.start(&error), qPrintable(error));
    QVERIFY2(m_socks.start(&error), qPrintable(error));
}

void TstProxies::cleanupTestCase()
{
    m_http.stop();
    m_socks.stop();
    m_nginx.stop();
}

void TstProxies::through_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("remoteNames");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("passed"); // what the proxy logs for each connection
    // The ports can be read here because Qt Test runs initTestCase() before it asks for any test's
    // data.
    const QString plain = QString::number(m_nginx.port());
    const QString tls = QString::number(m_nginx.httpsPort());
    // A plain request gives an HTTP proxy the full URL, so the path shows in its log; with CONNECT
    // it sees only the host and port of the tunnel.
    QTest::newRow("http proxy, http://")
        << Kind::Http << false << false
        << u"GET http://127.0.0.1:"_s + plain + u'/' + m_nginx.fileName() + u" HTTP/1.1"_s;
    QTest::newRow("http proxy, https://: CONNECT")
        << Kind::Http << false << true << u"CONNECT 127.0.0.1:"_s + tls + u" HTTP/1.1"_s;
    QTest::newRow("socks5, http://") << Kind::Socks5 << false << false << u"127.0.0.1:"_s + plain;
    QTest::newRow("socks5, https://") << Kind::Socks5 << false << true << u"127.0.0.1:"_s + tls;
    // The proxy is given the name "localhost" and logs the address it reached.
    QTest::newRow("socks5h, https://localhost")
        << Kind::Socks5 << true << true << u"127.0.0.1:"_s + tls;
}

void TstProxies::through()
{
    QFETCH(Kind, kind);
    QFETCH(bool, remoteNames);
    QFETCH(bool, https);
    QFETCH(QString, passed);
    ProxyFixture &peer = proxy(kind);
    // Rows of one kind share a log: the second HTTP row starts with the first row's lines in it,
    // and only what comes after this count is its own.
    const qsizetype before = peer.requests().size();
    ProxyRules::Settings settings;
    (https ? settings.HttpsProxy : settings.HttpProxy) = peer.proxyUrl(remoteNames);
    settings.NoProxy = u"example.com,.other.invalid"_s; // names neither host
    const QString out = m_dir.filePath(u"through.bin"_s);
    // All rows write to the same name, so a good file left by an earlier row could otherwise hide
    // a failure.
    QFile::remove(out);

    EngineHarness h;
    h.engine->setMaxSplit(4);
    changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.Proxies = settings;
        s.ExtraAuthorities = m_nginx.authority();
    });
    QString url = https ? m_nginx.httpsFileUrl() : m_nginx.fileUrl();
    // The fixture's URLs hold a numeric address, which would leave the proxy no name to resolve.
    if (remoteNames)
        url.replace(u"127.0.0.1"_s, u"localhost"_s);
    h.start(url, out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + peer.log()));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    // The new lines must be exactly four copies of the expected one: a connection that bypassed
    // the proxy leaves the list short, an extra one makes it too long.
    QCOMPARE(peer.requests().mid(before), QStringList(4, passed));
    const QStringList connects = h.view.statusesOf(0).filter(u"Connect->"_s);
    // Has to come before first(), which must not be called on an empty list.
    QVERIFY(!connects.isEmpty());
    QVERIFY2(connects.first().contains(u" via proxy 127.0.0.1:"_s), qPrintable(connects.first()));
}

void TstProxies::noProxyHonoured()
{
    // The proxy named is not there: any use of it would fail.
    ProxyRules::Settings settings;
    settings.AllProxy = u"http://127.0.0.1:"_s + QString::number(TestHttpServer::closedPort());
    // The URL's host matches the second entry, so the blank after the comma must not become part
    // of the name.
    settings.NoProxy = u"localhost, 127.0.0.1"_s;
    const QString out = m_dir.filePath(u"direct.bin"_s);
    EngineHarness h;
    h.engine->setMaxSplit(4);
    changeSettings(*h.engine, [&](DownloadSettings &s) { s.Proxies = settings; });
    h.start(m_nginx.fileUrl(), out);
    QVERIFY(h.waitForEnd(60000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == m_nginx.fileContent());
    // A complete file alone would not rule out a failed try at the proxy followed by a direct
    // connection.
    QVERIFY(h.view.statusesOf(0).filter(u"via proxy"_s).isEmpty());
}

void TstProxies::refused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<QString>("reason");
    // Only part of each message is listed, because the proxy's port is known only at run time.
    QTest::newRow("tinyproxy, http://") << Kind::Http << false << false << u"(through proxy "_s;
    QTest::newRow("tinyproxy, CONNECT") << Kind::Http << true << false << u"Proxy 127.0.0.1:"_s;
    QTest::newRow("dante") << Kind::Socks5 << false << false << u"Proxy 127.0.0.1:"_s;
    QTest::newRow("http proxy not there") << Kind::Http << false << true << u"Proxy 127.0.0.1:"_s;
    QTest::newRow("socks5 proxy not there")
        << Kind::Socks5 << true << true << u"Proxy 127.0.0.1:"_s;
}

void TstProxies::refused()
{
    QFETCH(Kind, kind);
    QFETCH(bool, https);
    QFETCH(bool, absent);
    QFETCH(QString, reason);
    // In the rows with an absent proxy this fixture is never started, and the URL points at a
    // closed port instead.
    ProxyFixture refusing(kind);
    QString proxyUrl;
    if (absent) {
        proxyUrl = (kind == Kind::Http ? u"http://127.0.0.1:"_s : u"socks5://127.0.0.1:"_s) +
                   QString::number(TestHttpServer::closedPort());
    } else {
        ProxyFixture::Options options;
        options.refuse = true;
        QString error;
        QVERIFY2(refusing.start(options, &error), qPrintable(error));
        proxyUrl = refusing.proxyUrl();
    }
    const QString out = m_dir.filePath(u"refused.bin"_s);
    QFile::remove(out);
    EngineHarness h;
    // Keeps the number of tries small, so that the engine gives up well within the wait below.
    h.engine->setMaxConTry(2);
    changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.Proxies = ProxyRules::WithProxy({}, proxyUrl);
        s.ExtraAuthorities = m_nginx.authority();
    });
    h.start(https ? m_nginx.httpsFileUrl() : m_nginx.fileUrl(), out);
    QVERIFY(h.waitForEnd(30000));
    QVERIFY2(h.events.contains(u"DownloadInComplete"_s), qPrintable(h.milestones().join(u'|')));
    // The reason may appear in a status line or in an event, so both are searched as one text.
    const QString told = h.view.statusesOf(-1).join(u'\n') + h.events.join(u'\n');
    QVERIFY2(told.contains(reason), qPrintable(told));
    // Either no file or an empty one will do, but no byte of a proxy's error page may be stored as
    // file data.
    QVERIFY(!QFileInfo::exists(out) || QFileInfo(out).size() == 0);
}

QTEST_GUILESS_MAIN(TstProxies)
#include "tst_proxies.moc"
