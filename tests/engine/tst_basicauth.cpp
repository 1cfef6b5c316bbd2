#include "engine/Credentials.h"
#include "support/EngineHarness.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

namespace {

const QByteArray kCredentials = "alice:s3cret";
// What "alice:s3cret" looks like in a request: the password, all but in the clear.
const QByteArray kOnTheWire = "Basic " + kCredentials.toBase64();

Behaviour guarded()
{
    Behaviour b;
    b.basicCredentials = kCredentials;
    return b;
}

} // namespace

// Basic authentication against the test server, over TLS with the test authority and over
// plain http when the host gave the credentials itself: sent to the server that asked, never
// shown, never stored; a 401 is told in words and not retried.
class TstBasicAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void overHttpsFromTheUrl();
    void overHttpGivenByTheHost();
    void userInformationOverHttpRefused();
    void unauthorized_data();
    void unauthorized();
    void neverToAnotherServer();
    void proxyAuthorization_data();
    void proxyAuthorization();

private:
    // Every request the server saw carried the credentials.
    static bool allCarry(const TestHttpServer &server, const QByteArray &name);
    // The password shows nowhere the engine reports or stores it.
    static void neverShown(const EngineHarness &h);
    static QStringList warnings(const EngineHarness &h)
    {
        QStringList out;
        for (const RecordingPrompt::Asked &a : h.prompt.asked) {
            if (a.icon == UserPrompt::Icon::Warning)
                out << a.text;
        }
        return out;
    }

    QTemporaryDir m_dir;
    TestCertificates m_certificates;
};

void TstBasicAuth::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_certificates.make(m_dir.path(), &error), qPrintable(error));
}

bool TstBasicAuth::allCarry(const TestHttpServer &server, const QByteArray &name)
{
    for (const QByteArray &request : server.requests()) {
        if (!request.contains("\r\n" + name + ": " + kOnTheWire + "\r\n"))
            return false;
    }
    return server.requestCount() > 0;
}

void TstBasicAuth::neverShown(const EngineHarness &h)
{
    const QString secret = QString::fromLatin1(kCredentials.toBase64());
    for (const QString &request : h.sentRequests) {
        QVERIFY2(!request.contains(secret), qPrintable(request));
        QVERIFY2(!request.contains(u"s3cret"_s), qPrintable(request));
    }
    QVERIFY(
        h.sentRequests.join(u'\n').contains(u"Authorization: Basic "_s + HttpRequest::HeldBack));
    for (const QString &status : h.view.statuses)
        QVERIFY2(!status.contains(u"s3cret"_s) && !status.contains(secret), qPrintable(status));
    QVERIFY(!h.view.urlLines.filter(u"127.0.0.1"_s).isEmpty());
    for (const QString &line : h.view.urlLines)
        QVERIFY2(!line.contains(u"s3cret"_s), qPrintable(line));
    if (!h.savedSession.isEmpty()) {
        const QByteArray session = readFile(h.savedSession);
        QVERIFY2(!session.contains("s3cret") && !session.contains(kCredentials.toBase64()),
                 session.constData());
        QVERIFY(session.contains("\r\nPASSWORD=\r\n"));
    }
}

// https://alice:s3cret@host/: the user information goes as Basic over TLS, on every split.
void TstBasicAuth::overHttpsFromTheUrl()
{
    TestHttpServer server;
    QVERIFY(server.listenTls(m_certificates.serverCertificate(), m_certificates.serverKey()));
    server.setGeneratedContent(200000);
    server.setDefaultBehaviour(guarded());
    EngineHarness h;
    changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.ExtraAuthorities = QSslCertificate::fromPath(m_certificates.caFile());
    });
    const QString out = h.dataDir.filePath(u"tls.bin"_s);
    h.start(u"https://alice:s3cret@127.0.0.1:%1/file.bin"_s.arg(server.port()), out);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == server.content());
    QCOMPARE(server.requestCount(), 4);
    QVERIFY(allCarry(server, "Authorization"));
    neverShown(h);
    QVERIFY(warnings(h).isEmpty()); // nothing to warn about
}

// Credentials the host gave (--user, the window's boxes) go over plain http too, with a
// warning that they travel in the clear.
void TstBasicAuth::overHttpGivenByTheHost()
{
    auto server = TestHttpServer::serve(200000, guarded());
    QVERIFY(server);
    EngineHarness h;
    h.engine->setCredentials(Credentials::FromUserOption(QString::fromLatin1(kCredentials)));
    const QString out = h.dataDir.filePath(u"plain.bin"_s);
    h.start(server->url(), out);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == server->content());
    QVERIFY(allCarry(*server, "Authorization"));
    neverShown(h);
    QCOMPARE(warnings(h),
             QStringList{u"The user name and password go unencrypted over http://, where anybody "
                         "on the way can read them.."_s});
}

// In the URL, a password over plain http would go in the clear without anybody choosing so.
void TstBasicAuth::userInformationOverHttpRefused()
{
    auto server = TestHttpServer::serve(1000, guarded());
    QVERIFY(server);
    EngineHarness h;
    h.start(u"http://alice:s3cret@127.0.0.1:%1/f"_s.arg(server->port()),
            h.dataDir.filePath(u"no.bin"_s));
    QVERIFY(h.idle());
    QCOMPARE(server->connectionCount(), 0);
    QVERIFY(h.view.statusesOf(-1).last().startsWith(u"Refused: the URL holds a user name"_s));
}

void TstBasicAuth::unauthorized_data()
{
    QTest::addColumn<QString>("user"); // empty: none given
    QTest::newRow("none given") << QString();
    QTest::newRow("wrong ones") << u"alice:guess"_s;
    QTest::newRow("anonymous is nobody") << u"anonymous:guest@vortaq.example"_s;
}

// A 401 is said in words, not retried, and not offered for resuming: only other credentials
// can change it.
void TstBasicAuth::unauthorized()
{
    QFETCH(QString, user);
    auto server = TestHttpServer::serve(1000, guarded());
    QVERIFY(server);
    EngineHarness h;
    if (!user.isEmpty())
        h.engine->setCredentials(Credentials::FromUserOption(user));
    h.start(server->url(), h.dataDir.filePath(u"denied.bin"_s));
    QVERIFY(h.waitForEnd());
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), 1);
    if (user.startsWith(u"anonymous"_s))
        QVERIFY(!server->requests().first().contains("Authorization:"));
    const QString text = u"the server asks for a user name and password (401 Unauthorized)"_s;
    QVERIFY2(h.events.filter(u"EncounteredError"_s).join(u'|').contains(text),
             qPrintable(h.events.join(u'|')));
    QVERIFY(h.events.contains(u"DownloadInComplete"_s));
    QVERIFY(!h.events.contains(u"PartialInfoSaved(1)"_s));
    QCOMPARE(QFileInfo(h.dataDir.filePath(u"denied.bin"_s)).size(), 0);
}

// A redirect to another server takes no credentials along: they were given for the first.
void TstBasicAuth::neverToAnotherServer()
{
    auto other = TestHttpServer::serve(5000);
    QVERIFY(other);
    auto first = TestHttpServer::serve(5000, guarded());
    QVERIFY(first);
    Behaviour away = guarded();
    away.status = 302;
    away.useBody = true;
    away.extraHeaderLines << "Location: " + other->url().toLatin1();
    first->setDefaultBehaviour(away);
    EngineHarness h;
    h.engine->setCredentials(Credentials::FromUserOption(QString::fromLatin1(kCredentials)));
    const QString out = h.dataDir.filePath(u"away.bin"_s);
    h.start(first->url(), out);
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out) == other->content());
    QVERIFY(allCarry(*first, "Authorization"));
    QVERIFY(!other->requests().first().contains("Authorization:"));
}

void TstBasicAuth::proxyAuthorization_data()
{
    QTest::addColumn<QString>("userInfo"); // of the proxy's URL
    QTest::addColumn<bool>("complete");
    QTest::newRow("the proxy's user information") << u"alice:s3cret@"_s << true;
    QTest::newRow("none: 407") << QString() << false;
}

// The test server as an HTTP proxy that checks Proxy-Authorization: a plain request carries it
// when the proxy's URL holds user information, and shows it hidden.
void TstBasicAuth::proxyAuthorization()
{
    QFETCH(QString, userInfo);
    QFETCH(bool, complete);
    Behaviour asProxy;
    asProxy.proxyCredentials = kCredentials;
    auto proxy = TestHttpServer::serve(100000, asProxy);
    QVERIFY(proxy);
    EngineHarness h;
    ProxyRules::Settings settings;
    settings.HttpProxy = u"http://"_s + userInfo + u"127.0.0.1:"_s + QString::number(proxy->port());
    changeSettings(*h.engine, [&](DownloadSettings &s) { s.Proxies = settings; });
    const QString out = h.dataDir.filePath(u"proxied.bin"_s);
    h.start(u"http://files.example/big.bin"_s, out);
    QVERIFY(h.waitForEnd());
    QVERIFY(proxy->requests().first().startsWith("GET http://files.example/big.bin HTTP/1.1"));
    if (!complete) {
        QVERIFY2(h.events.filter(u"EncounteredError"_s).join(u'|').contains(u"407"_s),
                 qPrintable(h.events.join(u'|')));
        return;
    }
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == proxy->content());
    QVERIFY(allCarry(*proxy, "Proxy-Authorization"));
    for (const QString &request : h.sentRequests)
        QVERIFY2(request.contains(u"Proxy-Authorization: Basic "_s + HttpRequest::HeldBack) &&
                     !request.contains(QString::fromLatin1(kCredentials.toBase64())),
                 qPrintable(request));
}

QTEST_GUILESS_MAIN(TstBasicAuth)
#include "tst_basicauth.moc"
