#include "engine/SplitConnection.h"

#include "support/EngineHarness.h"
#include "support/ManualClock.h"
#include "support/NginxFixture.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

// What a connection keeps of what the server sends: never more than its bound, whatever the
// server sends and however slowly its reader takes it; what a reader leaves unread is handed
// on again, and what is buffered when the server closes comes before the close. Through the
// engine, a file far larger than the bound reaches the disk byte for byte through a reader
// that is always behind its server, plain and over TLS.
class TstSplitConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void unreadBytesComeAgain_data();
    void unreadBytesComeAgain();
    void slowReaderGetsTheFile_data();
    void slowReaderGetsTheFile();

private:
    NginxFixture m_nginx;
    QTemporaryDir m_dir;
};

void TstSplitConnection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    NginxFixture::Options options;
    options.tls = true;
    options.fileSize = 4 * 1024 * 1024 + 777;
    QString error;
    QVERIFY2(m_nginx.start(options, &error), qPrintable(error)); // never skips
}

void TstSplitConnection::cleanupTestCase()
{
    m_nginx.stop();
}

void TstSplitConnection::unreadBytesComeAgain_data()
{
    QTest::addColumn<bool>("closeAfterReply");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("perRead");
    // The server's whole reply waits in the system at once, many bounds of it.
    QTest::newRow("connection kept open") << false << qint64(8 * 1024) << qint64(1000);
    // The server's close comes while most of the reply is still unread.
    QTest::newRow("server closes after the reply") << true << qint64(8 * 1024) << qint64(1000);
    QTest::newRow("reads of the whole bound") << true << qint64(8 * 1024) << qint64(8 * 1024);
}

// A reader that takes less than has come, every time: the rest is handed on again although
// the socket has nothing new to tell, and nothing ever waits beyond the bound.
void TstSplitConnection::unreadBytesComeAgain()
{
    QFETCH(bool, closeAfterReply);
    QFETCH(qint64, bound);
    QFETCH(qint64, perRead);
    Behaviour behaviour;
    behaviour.closeAfterReply = closeAfterReply;
    const auto server = TestHttpServer::serve(300 * 1000, behaviour);
    QVERIFY(server);
    ManualClock clock;
    SplitConnection connection(clock);
    connection.setReadBound(bound);
    QCOMPARE(connection.readBound(), bound);

    QByteArray reply;
    qint64 mostBuffered = 0;
    qint64 mostRead = 0;
    bool closed = false;
    QByteArray readAtClose;
    connect(&connection, &SplitConnection::connected, this,
            [&] { connection.send("GET /file.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
    connect(&connection, &SplitConnection::dataArrived, this, [&] {
        mostBuffered = qMax(mostBuffered, connection.bytesAvailable());
        server->push(); // the server is always ahead
        const SplitConnection::Chunk chunk = connection.read(perRead);
        mostRead = qMax(mostRead, qint64(chunk.Bytes.size()));
        reply += chunk.Bytes;
    });
    connect(&connection, &SplitConnection::closedByPeer, this, [&] {
        closed = true;
        readAtClose = reply;
    });
    connection.connectTo({u"127.0.0.1"_s, server->port(), false, {}});

    QTRY_VERIFY_WITH_TIMEOUT(reply.endsWith(server->content()), 20000);
    QVERIFY2(reply.size() == reply.indexOf("\r\n\r\n") + 4 + server->content().size(),
             qPrintable(QString::number(reply.size())));
    // The bound was full, and held.
    QCOMPARE(mostBuffered, bound);
    QVERIFY(mostRead <= perRead);
    if (closeAfterReply) {
        // The close is told once every byte before it has been.
        QTRY_VERIFY(closed);
        QCOMPARE(readAtClose, reply);
    }
}

void TstSplitConnection::slowReaderGetsTheFile_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<qint64>("bound");
    QTest::newRow("plain") << false << qint64(16 * 1024);
    QTest::newRow("tls") << true << qint64(16 * 1024);
}

// Four splits of a file 256 times the bound, each through a reader that is behind its
// server: whatever the server has sent waits in the system, and each arrival hands on at most
// the bound.
void TstSplitConnection::slowReaderGetsTheFile()
{
    QFETCH(bool, tls);
    QFETCH(qint64, bound);
    std::unique_ptr<TestHttpServer> server;
    if (!tls) {
        server = TestHttpServer::serve(m_nginx.fileContent().size());
        QVERIFY(server);
        server->setContent(m_nginx.fileContent());
    }
    const QString out = m_dir.filePath(tls ? u"slow-tls.bin"_s : u"slow-plain.bin"_s);
    EngineHarness h;
    h.engine->setMaxSplit(4);
    QVERIFY(changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.ReadBound = bound;
        s.ExtraAuthorities = m_nginx.authority();
    }));
    if (server) {
        // Every time the reader is called, the server has already sent all it can: the
        // reader's bound is full.
        connect(h.engine.get(), &DownloadEngine::DataArrival, this,
                [&](qint16, qint64) { server->push(); });
    }
    h.start(tls ? m_nginx.httpsFileUrl() : server->url(), out);
    QVERIFY(h.waitForEnd(120000));
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == m_nginx.fileContent());

    const qint64 largest = *std::max_element(h.arrivals.cbegin(), h.arrivals.cend());
    QVERIFY2(largest <= bound, qPrintable(QString::number(largest)));
    if (server) // the premise: the reader was behind, its bound full
        QCOMPARE(largest, bound);
}

QTEST_MAIN(TstSplitConnection)
#include "tst_splitconnection.moc"
