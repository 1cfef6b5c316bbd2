#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

// A scriptable HTTP/1.1 server on 127.0.0.1 for engine tests. It serves one content (given
// bytes, or generated deterministic bytes of a given size) under any path, answers every
// request according to a Behaviour (a default one, or one set for the n-th request so that
// a retry can succeed), handles many connections at once, and records every request as
// the raw bytes received. A reply can be held after a set number of body bytes until the
// test releases it, so that a pause or a stop lands at a known position however loaded the
// machine is.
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
        qint64 holdAfter = -1; // stop after this many body bytes until release() (0: the header)
        // Stop after this many bytes of the header itself until release() or dribble(): a
        // header that comes in slowly. -1: the header goes out as headerPieces says.
        qint64 holdInHeader = -1;
        // The header in one write with the body's first piece (chunkSize), then each further
        // piece only when the test calls release(): the client sees one arrival per piece,
        // however loaded the machine is.
        bool holdEachPiece = false;
        // The body at about this many bytes a second (a slow connection), in pieces every
        // PaceGapMs; 0: as chunkSize and pauseMs say.
        qint64 bytesPerSecond = 0;
        static constexpr int PaceGapMs = 20;
        // With bytesPerSecond: this many body bytes at once before the pace begins (a
        // connection that was fast and then slowed down).
        qint64 burst = 0;

        // Sent as "Transfer-Encoding: ..." when set. When its last coding is "chunked", the
        // body goes out in chunks of chunkedPiece bytes (0: one chunk) and a last chunk; any
        // other coding sends the body as it is. dropAfter and holdAfter then count the bytes
        // of the coded body on the wire.
        QByteArray transferEncoding;
        qint64 chunkedPiece = 0;
        QByteArray chunkExtension;      // after every chunk size: ";name=value"
        QList<QByteArray> trailerLines; // after the last chunk, without CR LF
        QByteArray badChunkSize;        // the second chunk's size line (the first's if only one)
        // Whole interim replies (status line, fields, blank line) sent before the final one.
        QList<QByteArray> interim;
        bool lfOnly = false; // the generated header's lines end in LF alone
        // "user:password": a request without "Authorization: Basic" naming them gets 401.
        QByteArray basicCredentials;
        // The same for "Proxy-Authorization", answered with 407: the server as an HTTP proxy.
        QByteArray proxyCredentials;

        // Scripts many tests use.
        static Behaviour stalled();                         // reads the request, never answers
        static Behaviour heldAfter(qint64 bodyBytes);       // holds there until release()
        static Behaviour chunked(qint64 size, int pauseMs); // the body in pieces, paced
        static Behaviour stepped(qint64 size);              // a piece each release()
        static Behaviour paced(qint64 bytesPerSecond);      // the body at about that rate
        // The header verbatim, then the body, then the close.
        static Behaviour raw(const QByteArray &header, const QByteArray &body);
        // The body in the transfer coding named, chunks of `piece` bytes, no Content-Length.
        static Behaviour coded(const QByteArray &transferEncoding, qint64 piece = 0);
        // 503 or 429 with a short page and, when given, a Retry-After line.
        static Behaviour busy(int status, const QByteArray &retryAfter = QByteArray());
        // The content with a Content-Disposition line.
        static Behaviour named(const QByteArray &disposition);
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // A server listening on a free loopback port that serves `size` generated bytes and
    // answers as `behaviour` says; null when it cannot listen.
    static std::unique_ptr<TestHttpServer> serve(qint64 size, const Behaviour &behaviour);
    static std::unique_ptr<TestHttpServer> serve(qint64 size);

    bool listen(); // 127.0.0.1, a free port
    // Another address, IPv6 loopback ::1 for one; url() writes it as a URL does ("[::1]").
    bool listen(const QHostAddress &address);
    // The same over TLS with this certificate and key (PEM files); url() then says https://.
    bool listenTls(const QString &certificateFile, const QString &keyFile);
    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/file.bin")) const;

    void setContent(const QByteArray &content) { m_content = content; }
    void setGeneratedContent(qint64 size) { m_content = pattern(0, size); }
    const QByteArray &content() const { return m_content; }
    void setLastModified(const QByteArray &httpDate) { m_lastModified = httpDate; }
    // Sent as ETag. A request whose If-Range names neither it nor the Last-Modified date gets
    // the whole content with 200, as a server does for a file that changed.
    void setETag(const QByteArray &eTag) { m_eTag = eTag; }

    void setDefaultBehaviour(const Behaviour &behaviour) { m_default = behaviour; }
    void setBehaviourFor(int requestNumber, const Behaviour &behaviour); // 1-based
    // For every request whose Range starts at firstByte ("bytes=firstByte-..."), whatever its
    // number: one split of a download, however the requests happen to arrive. A behaviour set
    // for a request's number comes first.
    void setBehaviourForRangeFrom(qint64 firstByte, const Behaviour &behaviour);
    // For every request of this path (the request line's target, query included): a page
    // beside the file, a path that is not found. Before a range start's behaviour, after a
    // request number's.
    void setBehaviourForPath(const QByteArray &path, const Behaviour &behaviour);

    QList<QByteArray> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    int connectionCount() const { return m_connections; }
    // Bytes handed to the system for sending over all connections, headers included: what
    // crossed the network, give or take what the last writes left in flight.
    qint64 bytesSent() const { return m_bytesSent; }

    // Replies held at their holdAfter byte whose connection is still open.
    int heldCount() const;
    // Lets every held reply go on, a stepped one by one piece; a later holdAfter in the same
    // reply does not hold again.
    void release();
    // Hands what every reply has queued to the system at once, as much as it takes. Called
    // from a client's handlers, it makes a server that is always ahead of its client.
    void push();

    // Lets every held reply send `bytes` more of itself, header or body, and holds it again
    // there: a connection that trickles at the pace the test sets. One whose last byte has gone
    // is no longer held (and closes when its reply says so).
    void dribble(qint64 bytes);

    // Deterministic bytes that do not repeat over short distances, so a byte stored at a
    // wrong position shows.
    static char byteAt(qint64 position);
    static QByteArray pattern(qint64 offset, qint64 length);

    // The "Range: bytes=first-last" of a raw request (last -1 for an open range); false when
    // it has none.
    static bool requestedRange(const QByteArray &request, qint64 &first, qint64 &last);

    // A loopback port nothing listens on.
    static quint16 closedPort();

Q_SIGNALS:
    void requestReceived(int requestNumber);

private:
    class Exchange;
    friend class Exchange;

    void onNewConnection();
    Behaviour behaviourFor(int requestNumber, const QByteArray &request) const;
    int recordRequest(const QByteArray &raw);

    bool m_tls = false;
    QString m_host = QStringLiteral("127.0.0.1"); // as url() writes it
    QTcpServer *m_server;
    QByteArray m_content;
    QByteArray m_lastModified;
    QByteArray m_eTag;
    Behaviour m_default;
    QHash<int, Behaviour> m_perRequest;
    QHash<qint64, Behaviour> m_perRangeStart;
    QHash<QByteArray, Behaviour> m_perPath;
    QList<QByteArray> m_requests;
    QList<Exchange *> m_exchanges; // open connections
    int m_connections = 0;
    qint64 m_bytesSent = 0;
};
