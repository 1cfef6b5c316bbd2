#include "support/EngineHarness.h"
#include "support/TestHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

namespace {

// The request line and the Host line of a raw request.
QByteArray requestLine(const QByteArray &request)
{
    return request.left(request.indexOf("\r\n"));
}

QByteArray hostLine(const QByteArray &request)
{
    const qsizetype at = request.indexOf("\r\nHost: ");
    return at < 0 ? QByteArray() : request.mid(at + 2, request.indexOf("\r\n", at + 2) - at - 2);
}

} // namespace

// URLs as RFC 3986 reads them, and the request target as it goes on the wire: the authority
// ends at the first "/", "?" or "#", an "@" in a query is no user information, IPv6 literals
// connect, and the target is percent-encoded from UTF-8 once, also after a Location. The log
// (RequestSent) shows what was sent.
class TstRequestTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void targets_data();
    void targets();
    void ipv6Literal();
    void badIpv6Refused();
    void locationEncodedOnce_data();
    void locationEncodedOnce();
};

void TstRequestTargets::targets_data()
{
    QTest::addColumn<QString>("rest"); // after "http://127.0.0.1:PORT"
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name"); // the local file in tmpDownloads

    // Read up to the first "/", this sent "GET /59" with "Host: 127.0.0.1:PORT?x".
    QTest::newRow("authority ends at ?") << u"?x/59"_s << "GET /?x/59 HTTP/1.1"_ba << u"download"_s;
    QTest::newRow("authority ends at #") << u"#a/b"_s << "GET / HTTP/1.1"_ba << u"download"_s;
    // Read as user information, this was refused as a password over http.
    QTest::newRow("@ in the query")
        << u"/f.bin?mail=a@b.example"_s << "GET /f.bin?mail=a@b.example HTTP/1.1"_ba << u"f.bin"_s;
    QTest::newRow("a space") << u"/my file.bin"_s << "GET /my%20file.bin HTTP/1.1"_ba
                             << u"my file.bin"_s;
    // Sent one byte per character, this went out as "?".
    QTest::newRow("non-ASCII") << u"/\u20ac/caf\u00e9.bin"_s
                               << "GET /%E2%82%AC/caf%C3%A9.bin HTTP/1.1"_ba << u"caf\u00e9.bin"_s;
    QTest::newRow("encoded already, kept")
        << u"/a%20b%2Fc.bin"_s << "GET /a%20b%2Fc.bin HTTP/1.1"_ba << u"c.bin"_s;
    QTest::newRow("a lone %") << u"/100%.bin"_s << "GET /100%25.bin HTTP/1.1"_ba << u"100%.bin"_s;
    QTest::newRow("fragment never sent")
        << u"/f.bin#part2"_s << "GET /f.bin HTTP/1.1"_ba << u"f.bin"_s;
}

void TstRequestTargets::targets()
{
    QFETCH(QString, rest);
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    auto server = TestHttpServer::serve(3000);
    QVERIFY(server);
    EngineHarness h;
    const QString hostPort = u"127.0.0.1:"_s + QString::number(server->port());
    h.engine->DownloadByURL(u"http://"_s + hostPort + rest);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QCOMPARE(server->requestCount(), 1);
    const QByteArray request = server->requests().first();
    QCOMPARE(requestLine(request), line);
    QCOMPARE(hostLine(request), "Host: " + hostPort.toLatin1());
    // What the log shows is what went out.
    QCOMPARE(h.sentRequests.first().toLatin1(), request);
    QVERIFY(readFile(h.dataDir.filePath(u"tmpDownloads/"_s + name)) == server->content());
}

// http://[::1]:PORT/ connects to ::1 (it connected to "[" on port 80) and keeps the brackets
// in the Host line.
void TstRequestTargets::ipv6Literal()
{
    TestHttpServer server;
    if (!server.listen(QHostAddress(QHostAddress::LocalHostIPv6)))
        QSKIP("this machine has no IPv6 loopback");
    server.setGeneratedContent(120000);
    EngineHarness h;
    const QString out = h.dataDir.filePath(u"six.bin"_s);
    h.start(server.url(), out);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == server.content());
    QCOMPARE(server.requestCount(), 4);
    for (const QByteArray &request : server.requests())
        QCOMPARE(hostLine(request), "Host: [::1]:" + QByteArray::number(server.port()));
    QVERIFY2(!h.view.statusesOf(0).filter(u"Connect->[::1]:"_s).isEmpty(),
             qPrintable(h.view.statusesOf(0).join(u'\n')));
}

void TstRequestTargets::badIpv6Refused()
{
    EngineHarness h;
    h.start(u"http://[::1/f"_s, h.dataDir.filePath(u"no.bin"_s));
    QVERIFY(h.idle());
    QVERIFY(h.sentRequests.isEmpty());
    QCOMPARE(h.view.statusesOf(-1).last(),
             u"Invalid URL: an IPv6 address must be closed with \"]\".."_s);
}

void TstRequestTargets::locationEncodedOnce_data()
{
    QTest::addColumn<QByteArray>("location"); // as the server sends it, byte for byte
    QTest::addColumn<QByteArray>("line");     // the request that follows it
    // Read one byte per character and encoded again, "é" went out as %C3%83%C2%A9.
    QTest::newRow("raw UTF-8") << "/caf\xc3\xa9 1.bin"_ba
                               << "GET /caf%C3%A9%201.bin HTTP/1.1"_ba;
    QTest::newRow("encoded") << "/caf%C3%A9%201.bin"_ba
                             << "GET /caf%C3%A9%201.bin HTTP/1.1"_ba;
    // Bytes that are no UTF-8 are the server's own: encoded as they are.
    QTest::newRow("raw Latin-1") << "/caf\xe9.bin"_ba
                                 << "GET /caf%E9.bin HTTP/1.1"_ba;
}

void TstRequestTargets::locationEncodedOnce()
{
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, line);
    auto server = TestHttpServer::serve(3000);
    QVERIFY(server);
    Behaviour moved;
    moved.status = 302;
    moved.useBody = true;
    moved.extraHeaderLines << "Location: " + location;
    server->setBehaviourFor(1, moved);
    EngineHarness h;
    const QString out = h.dataDir.filePath(u"moved.bin"_s);
    h.start(server->url(u"/old"_s), out);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QCOMPARE(server->requestCount(), 2);
    QCOMPARE(requestLine(server->requests().at(1)), line);
}

QTEST_GUILESS_MAIN(TstRequestTargets)
#include "tst_requesttargets.moc"
