#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A scriptable HTTP/1.1 server on 127.0.0.1 for engine tests. It serves one content (given
// bytes, or generated deterministic bytes of a given size) under any path, answers every
// request according to a Behaviour (a default one, or one set for the n-th request so that
// a retry can succeed), handles many connections at once, and records every request as
// the raw bytes received.
class TestHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestHttpServer)

public:
    struct Behaviour
    {
        int status = 0;           // 0: 206 for an honoured range, else 200
        QByteArray reason;        // empty: the usual text for the status
        bool rangeSupport = true; // honour "bytes=a-b" and "bytes=a-"
        bool contentLength = true;
        bool acceptRanges = true; // send "Accept-Ranges: bytes" while ranges are supported
        QList<QByteArray> extraHeaderLines; // without CR LF
        QByteArray rawHeader; // when set: sent verbatim instead of the generated header
        bool useBody = false; // send `body` instead of the content (error pages)
        QByteArray body;
        qint64 chunkSize = 0;           // 0: the body in one write
        int pauseMs = 0;                // between writes
        int headerPieces = 1;           // the header split over this many writes
        qint64 dropAfter = -1;          // close the connection after this many body bytes
        bool stall = false;             // read the request, never answer
        bool closeWithoutReply = false; // read the request, close at once
        bool closeAfterReply = false;   // close once the reply is written (no keep-alive)
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen(); // 127.0.0.1, a free port
    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/file.bin")) const;

    void setContent(const QByteArray &content) { m_content = content; }
    void setGeneratedContent(qint64 size) { m_content = pattern(0, size); }
    const QByteArray &content() const { return m_content; }
    void setLastModified(const QByteArray &httpDate) { m_lastModified = httpDate; }

    void setDefaultBehaviour(const Behaviour &behaviour) { m_default = behaviour; }
    void setBehaviourFor(int requestNumber, const Behaviour &behaviour); // 1-based

    QList<QByteArray> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    int connectionCount() const { return m_connections; }

    // Deterministic bytes that do not repeat over short distances, so a byte stored at a
    // wrong position shows.
    static char byteAt(qint64 position);
    static QByteArray pattern(qint64 offset, qint64 length);

    // A loopback port nothing listens on.
    static quint16 closedPort();

Q_SIGNALS:
    void requestReceived(int requestNumber);

private:
    class Exchange;
    friend class Exchange;

    void onNewConnection();
    Behaviour behaviourFor(int requestNumber) const;
    int recordRequest(const QByteArray &raw);

    QTcpServer *m_server;
    QByteArray m_content;
    QByteArray m_lastModified;
    Behaviour m_default;
    QHash<int, Behaviour> m_perRequest;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
