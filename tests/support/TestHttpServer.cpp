/*
 * Answers HTTP requests on a local port exactly as a test scripts them. Every accepted socket gets
 * an Exchange, which collects one request, has the server number and record it, and picks a
 * Behaviour for it. The Exchange then turns the whole reply into a list of pieces, and sendNext()
 * writes them until a hold, a pause or the end. release() and dribble() move held replies on from
 * outside. Exchanges register themselves in the server's list and share its content and counters,
 * so they must be gone before the server's members are. Everything runs from the event loop.
 */
#include "support/TestHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The default keeps the status line complete for a code not listed here.
QByteArray usualReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 404:
        return "Not Found";
    case 401:
        return "Unauthorized";
    case 407:
        return "Proxy Authentication Required";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// "Range: bytes=a-b" or "bytes=a-": first and last (-1 for open); false when absent.
bool readRange(const QByteArray &request, qint64 &first, qint64 &last)
{
    // The first Range line decides. "bytes=100-199" gives 100 and 199, "bytes=100-" gives 100 and
    // -1. `first` may already be written when the result is false, so callers use the values only
    // on true.
    const QList<QByteArray> lines = request.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.toLower().startsWith("range:"))
            continue;
        QByteArray value = line.mid(6).trimmed();
        if (!value.startsWith("bytes="))
            return false;
        value = value.mid(6);
        const qsizetype dash = value.indexOf('-');
        // A suffix range such as "bytes=-500" has its dash at 0 and counts as no range.
        if (dash <= 0)
            return false;
        bool ok = false;
        first = value.left(dash).toLongLong(&ok);
        if (!ok)
            return false;
        const QByteArray tail = value.mid(dash + 1);
        // An open range leaves `ok` true from the first number. A list such as "bytes=0-1,5-6"
        // fails here, since "1,5-6" is not a number.
        last = tail.isEmpty() ? -1 : tail.toLongLong(&ok);
        return ok;
    }
    return false;
}

// Whether the request has the header line `name` with "Basic " and credentials in base 64.
bool carriesBasic(const QByteArray &request, const QByteArray &name, const QByteArray &credentials)
{
    // The header name matches in any case, but the value must match exactly, "Basic" included.
    const QByteArray expected = "Basic " + credentials.toBase64();
    for (QByteArray line : request.split('\n')) {
        line = line.trimmed();
        if (line.toLower().startsWith(name.toLower() + ':') &&
            line.mid(name.size() + 1).trimmed() == expected)
            return true;
    }
    return false;
}

// The body in chunks as Behaviour says: size lines, data, the last chunk, the trailer.
QByteArray chunkedBody(const QByteArray &body, const TestHttpServer::Behaviour &b)
{
    QList<QByteArray> chunks;
    // A body of 10 bytes in pieces of 4 gives chunks sized 4, 4 and 2. An empty body gives no
    // chunks, only the closing "0" line.
    const qint64 piece = b.chunkedPiece > 0 ? b.chunkedPiece : qMax<qint64>(body.size(), 1);
    for (qint64 at = 0; at < body.size(); at += piece)
        chunks.append(body.mid(at, piece));
    QByteArray out;
    const qsizetype bad = chunks.size() > 1 ? 1 : 0;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // Sizes are hexadecimal, so 16 bytes are announced as "10". badChunkSize replaces the
        // extension along with the number, while the chunk's data stays as it is.
        const QByteArray size =
            !b.badChunkSize.isEmpty() && i == bad
                ? b.badChunkSize
                : QByteArray::number(chunks.at(i).size(), 16) + b.chunkExtension;
        out += size + "\r\n" + chunks.at(i) + "\r\n";
    }
    out += "0" + b.chunkExtension + "\r\n";
    for (const QByteArray &line : b.trailerLines)
        out += line + "\r\n";
    out += "\r\n";
    return out;
}

} // namespace

TestHttpServer::Behaviour TestHttpServer::Behaviour::stalled()
{
    Behaviour b;
    b.stall = true;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::heldAfter(qint64 bodyBytes)
{
    Behaviour b;
    b.holdAfter = bodyBytes;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::chunked(qint64 size, int pauseMs)
{
    Behaviour b;
    b.chunkSize = size;
    b.pauseMs = pauseMs;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::stepped(qint64 size)
{
    Behaviour b;
    b.chunkSize = size;
    b.holdEachPiece = true;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::paced(qint64 bytesPerSecond)
{
    Behaviour b;
    b.bytesPerSecond = bytesPerSecond;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::raw(const QByteArray &header,
                                                         const QByteArray &body)
{
    // The close tells the client where the body ends when the verbatim header states no length.
    Behaviour b;
    b.rawHeader = header;
    b.useBody = true;
    b.body = body;
    b.closeAfterReply = true;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::coded(const QByteArray &transferEncoding,
                                                           qint64 piece)
{
    // Content-Length is left out because HTTP does not allow it beside a Transfer-Encoding.
    Behaviour b;
    b.transferEncoding = transferEncoding;
    b.chunkedPiece = piece;
    b.contentLength = false;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::busy(int status, const QByteArray &retryAfter)
{
    // useBody also turns range handling off, so a request with a Range gets the whole page under
    // this status.
    Behaviour b;
    b.status = status;
    b.useBody = true;
    b.body = "busy, come back later\n";
    if (!retryAfter.isEmpty())
        b.extraHeaderLines << "Retry-After: " + retryAfter;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::named(const QByteArray &disposition)
{
    Behaviour b;
    b.extraHeaderLines << "Content-Disposition: " + disposition;
    return b;
}

// One connection: reads one request, answers it as its Behaviour says.
class TestHttpServer::Exchange final : public QObject
{
public:
    // The server is the parent, and the list entry made here is what heldCount(), release(),
    // push() and dribble() go through; the destructor takes it out again.
    Exchange(TestHttpServer *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket)
    {
        // Takes the socket over from the QTcpServer, which owns it until then, so that it lives
        // and dies with the exchange.
        socket->setParent(this);
        m_server->m_exchanges.append(this);
        connect(socket, &QTcpSocket::readyRead, this, &Exchange::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this,
                [this](qint64 bytes) { m_server->m_bytesSent += bytes; });
        // Deferred, because the signal comes from a socket that this object owns and would delete
        // while it is still emitting.
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }
    ~Exchange() override { m_server->m_exchanges.removeOne(this); }

    // A reply whose client has left stays marked as held, so the socket's state is checked too.
    bool isHeld() const { return m_held && m_socket->state() == QAbstractSocket::ConnectedState; }

    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        sendNext();
    }

    void push() { m_socket->flush(); }

    // Takes the bytes off the front of the waiting pieces, across their borders: with pieces of 10
    // and 20 left, 15 bytes send the first one whole and 5 of the second, which keeps 15. m_held
    // stays set while anything remains, so the next call goes on from there.
    void dribble(qint64 bytes)
    {
        if (!m_held)
            return;
        while (bytes > 0 && m_next < m_pieces.size()) {
            QByteArray &piece = m_pieces[m_next];
            const qint64 now = qMin<qint64>(bytes, piece.size());
            m_socket->write(piece.left(now));
            piece.remove(0, now);
            bytes -= now;
            if (piece.isEmpty())
                ++m_next;
        }
        m_socket->flush();
        if (m_next < m_pieces.size())
            return;
        m_held = false;
        sendNext(); // nothing left to send: the close, when the reply ends with one
    }

private:
    // Without If-Range, or with one naming the current version, a range may be honoured.
    bool rangeStillValid(const QByteArray &request) const
    {
        // The value must equal a validator the server has set; one left empty never matches, not
        // even an empty If-Range.
        for (QByteArray line : request.split('\n')) {
            line = line.trimmed();
            if (!line.toLower().startsWith("if-range:"))
                continue;
            const QByteArray value = line.mid(9).trimmed();
            return (!m_server->m_eTag.isEmpty() && value == m_server->m_eTag) ||
                   (!m_server->m_lastModified.isEmpty() && value == m_server->m_lastModified);
        }
        return true;
    }

    void onReadyRead()
    {
        // A request may arrive over several reads, so the bytes gather in m_in until the blank
        // line that ends the header is there.
        m_in += m_socket->readAll();
        // One reply per connection: later bytes are still read off the socket but start nothing.
        if (m_answered)
            return;
        // Blank lines ahead of the request line are skipped, or they could be taken for the end of
        // the header.
        qsizetype start = 0;
        while (m_in.mid(start, 2) == "\r\n")
            start += 2;
        const qsizetype end = m_in.indexOf("\r\n\r\n", start);
        if (end < 0)
            return;
        // Set before recordRequest() emits its signal, so that a handler that runs the event loop
        // cannot cause a second answer.
        m_answered = true;
        const QByteArray raw = m_in.left(end + 4);
        // Recorded before the behaviour is looked up, so a directly connected handler of
        // requestReceived can still set the behaviour for this very request.
        const int number = m_server->recordRequest(raw);
        m_behaviour = m_server->behaviourFor(number, raw);
        respond(raw);
    }

    // Builds the complete reply first and sends afterwards: credentials, range, header, body
    // coding, truncation, then the split into pieces. The order matters, because each step works
    // on the sizes the one before it left.
    void respond(const QByteArray &request)
    {
        Behaviour b = m_behaviour;
        // Without the credentials asked for, the answer is a refusal, whatever else was set.
        const auto refuse = [&b](int status, const QByteArray &challenge) {
            b.status = status;
            b.useBody = true;
            b.body = "credentials needed\n";
            b.transferEncoding.clear();
            b.contentLength = true;
            b.extraHeaderLines = {challenge + ": Basic realm=\"vortaq test\""};
        };
        // The proxy is asked first: a request lacking both kinds of credentials gets 407, and 401
        // only once the proxy's are right.
        if (!b.proxyCredentials.isEmpty() &&
            !carriesBasic(request, "Proxy-Authorization", b.proxyCredentials))
            refuse(407, "Proxy-Authenticate");
        else if (!b.basicCredentials.isEmpty() &&
                 !carriesBasic(request, "Authorization", b.basicCredentials))
            refuse(401, "WWW-Authenticate");
        // The socket stays open with no pieces queued, so such a reply does not count as held and
        // release() sends nothing.
        if (b.stall)
            return;
        if (b.closeWithoutReply) {
            m_socket->disconnectFromHost();
            return;
        }
        const QByteArray content = b.useBody ? b.body : m_server->m_content;
        const qint64 total = content.size();
        qint64 first = 0;
        qint64 last = total - 1;
        bool ranged = false;
        bool unsatisfiable = false;
        qint64 askedFirst = 0;
        qint64 askedLast = -1;
        // With 100 bytes of content, "bytes=90-199" is cut to 90-99 and sends 10 bytes, while
        // "bytes=100-" starts past the end and gets 416 with an empty body.
        if (b.rangeSupport && !b.useBody && rangeStillValid(request) &&
            readRange(request, askedFirst, askedLast)) {
            if (askedFirst >= total) {
                unsatisfiable = true;
            } else {
                ranged = true;
                first = askedFirst;
                last = askedLast < 0 ? total - 1 : qMin(askedLast, total - 1);
            }
        }
        // A status set by the test changes only the status line: an honoured range still sends its
        // part and its Content-Range.
        const int status = b.status ? b.status : (unsatisfiable ? 416 : ranged ? 206 : 200);
        QByteArray body = unsatisfiable ? QByteArray() : content.mid(first, last - first + 1);

        // Only the last coding counts, so "gzip, chunked" is sent in chunks too.
        const bool chunked = b.transferEncoding.trimmed().toLower().endsWith("chunked");
        QByteArray header = b.rawHeader;
        if (header.isEmpty()) {
            header = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                     (b.reason.isEmpty() ? usualReason(status) : b.reason) + "\r\n";
            header += "Content-Type: application/octet-stream\r\n";
            // Measured before chunking and before dropAfter cuts the body, so a dropped reply
            // announces more bytes than it sends.
            if (b.contentLength)
                header += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            if (ranged)
                header += "Content-Range: bytes " + QByteArray::number(first) + '-' +
                          QByteArray::number(last) + '/' + QByteArray::number(total) + "\r\n";
            if (unsatisfiable)
                header += "Content-Range: bytes */" + QByteArray::number(total) + "\r\n";
            if (b.rangeSupport && b.acceptRanges)
                header += "Accept-Ranges: bytes\r\n";
            if (!m_server->m_lastModified.isEmpty())
                header += "Last-Modified: " + m_server->m_lastModified + "\r\n";
            if (!m_server->m_eTag.isEmpty())
                header += "ETag: " + m_server->m_eTag + "\r\n";
            if (!b.transferEncoding.isEmpty())
                header += "Transfer-Encoding: " + b.transferEncoding + "\r\n";
            for (const QByteArray &line : b.extraHeaderLines)
                header += line + "\r\n";
            header += "\r\n";
            if (b.lfOnly)
                header.replace("\r\n", "\n");
        }
        // Applies beside a verbatim rawHeader as well, since only transferEncoding is looked at.
        if (chunked)
            body = chunkedBody(body, b);

        bool close = b.closeAfterReply;
        // A dropAfter equal to the body's size or beyond it cuts nothing and does not force a
        // close.
        if (b.dropAfter >= 0 && b.dropAfter < body.size()) {
            body.truncate(b.dropAfter);
            close = true;
        }
        m_closeAtEnd = close;

        // m_pieces holds the interim replies, then the header, then the body; m_holdAt and m_next
        // are indexes into it.
        for (const QByteArray &reply : b.interim)
            m_pieces.append(reply);
        // A header of 200 bytes in 3 pieces has a step of 66 and goes out as 66, 66 and 68.
        // holdInHeader makes two pieces instead, the first with that many bytes but at least one.
        const int pieces = b.holdInHeader >= 0 ? 2 : qMax(1, b.headerPieces);
        const qsizetype step = b.holdInHeader >= 0 ? qMax<qsizetype>(1, b.holdInHeader)
                                                   : qMax<qsizetype>(1, header.size() / pieces);
        if (b.holdInHeader >= 0)
            m_holdAt = b.interim.size() + 1; // held inside the final reply's header
        for (qsizetype at = 0; at < header.size(); at += step) {
            // The last piece takes what is left, so there are exactly `pieces` of them.
            if (m_pieces.size() == b.interim.size() + pieces - 1) {
                m_pieces.append(header.mid(at));
                break;
            }
            m_pieces.append(header.mid(at, step));
        }
        // A piece ends at the hold, so that exactly holdAfter body bytes go out before it.
        const qint64 hold = b.holdAfter < body.size() ? b.holdAfter : -1;
        // The next piece to be added is the body's first, so the complete header goes out before
        // the hold. A holdAfter at or past the end of the body has become -1 and holds nothing.
        if (hold == 0)
            m_holdAt = m_pieces.size();
        qint64 chunk = b.chunkSize > 0 ? b.chunkSize : qMax<qint64>(body.size(), 1);
        qint64 firstChunk = chunk;
        m_pauseMs = b.pauseMs;
        if (b.bytesPerSecond > 0) {
            // 10000 bytes a second make 200 bytes every 20 ms. Below 50 a second the division
            // gives 0, and the minimum of one byte keeps the loop below moving.
            chunk = qMax<qint64>(1, b.bytesPerSecond * Behaviour::PaceGapMs / 1000);
            // The burst only enlarges the first body piece, and never below the normal one.
            firstChunk = qMax(chunk, b.burst);
            m_pauseMs = Behaviour::PaceGapMs;
        }
        // With 100 bytes, a chunk of 40 and a hold at 50, the pieces are 0-40, 40-50, 50-90 and
        // 90-100, and m_holdAt points to the one that starts at 50.
        for (qint64 at = 0; at < body.size();) {
            qint64 next = qMin<qint64>(at + (at == 0 ? firstChunk : chunk), body.size());
            if (hold > at && hold < next)
                next = hold;
            m_pieces.append(body.mid(at, next - at));
            if (next == hold)
                m_holdAt = m_pieces.size();
            at = next;
        }
        // With an empty body there is only the header, which goes out without stepping.
        if (b.holdEachPiece && m_pieces.size() > 1) {
            m_pieces[1].prepend(m_pieces.takeFirst()); // the header with the first piece
            m_stepped = true;
        }
        sendNext();
    }

    // Writes pieces from m_next on and returns at a hold, after a step or for a pause; release(),
    // dribble() or the timer calls it again to continue. Without any of these, all pieces are
    // queued in one go.
    void sendNext()
    {
        while (m_next < m_pieces.size()) {
            if (m_next == m_holdAt) {
                // Cleared so that the call after release() passes this point instead of holding
                // again.
                m_holdAt = -1;
                m_held = true;
                // Pushes out what was queued before the hold without waiting for the event loop,
                // so the client can get all of it while the reply stands still.
                m_socket->flush();
                return;
            }
            m_socket->write(m_pieces.at(m_next++));
            // No hold after the last piece, so the final release() also reaches the close below.
            if (m_stepped && m_next < m_pieces.size()) {
                m_held = true;
                m_socket->flush();
                return;
            }
            // The pause follows any piece but the last, so it also separates interim replies and
            // header pieces.
            if (m_pauseMs > 0 && m_next < m_pieces.size()) {
                m_socket->flush();
                // With `this` as the context, the timer does nothing once the exchange is gone.
                QTimer::singleShot(m_pauseMs, this, [this] { sendNext(); });
                return;
            }
        }
        if (m_closeAtEnd)
            m_socket->disconnectFromHost(); // after what is queued has gone out
    }

    // Also the parent of this object; not owned here.
    TestHttpServer *m_server;
    QTcpSocket *m_socket;
    QByteArray m_in;
    bool m_answered = false;
    Behaviour m_behaviour;
    qsizetype m_holdAt = -1; // the piece before which the reply is held
    bool m_held = false;
    QList<QByteArray> m_pieces;
    qsizetype m_next = 0;
    bool m_closeAtEnd = false;
    int m_pauseMs = 0;      // between body pieces
    bool m_stepped = false; // held after every piece
};

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // Before the members they report to are gone.
    const QList<Exchange *> open = m_exchanges;
    // Goes over the copy, because each exchange removes itself from m_exchanges as it is deleted.
    qDeleteAll(open);
}

// Content and behaviour may be set after listen(), because connections are handled only once the
// event loop runs.
std::unique_ptr<TestHttpServer> TestHttpServer::serve(qint64 size, const Behaviour &behaviour)
{
    auto server = std::make_unique<TestHttpServer>();
    if (!server->listen())
        return nullptr;
    server->setGeneratedContent(size);
    server->setDefaultBehaviour(behaviour);
    return server;
}

std::unique_ptr<TestHttpServer> TestHttpServer::serve(qint64 size)
{
    return serve(size, Behaviour());
}

int TestHttpServer::heldCount() const
{
    int held = 0;
    for (const Exchange *exchange : m_exchanges)
        held += exchange->isHeld() ? 1 : 0;
    return held;
}

void TestHttpServer::release()
{
    // A copy, so that the list may change while the exchanges write and close.
    const QList<Exchange *> open = m_exchanges;
    for (Exchange *exchange : open)
        exchange->release();
}

void TestHttpServer::push()
{
    const QList<Exchange *> open = m_exchanges;
    for (Exchange *exchange : open)
        exchange->push();
}

void TestHttpServer::dribble(qint64 bytes)
{
    const QList<Exchange *> open = m_exchanges;
    for (Exchange *exchange : open)
        exchange->dribble(bytes);
}

bool TestHttpServer::listen()
{
    return listen(QHostAddress(QHostAddress::LocalHost));
}

bool TestHttpServer::listen(const QHostAddress &address)
{
    m_host = address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                                 : address.toString();
    // Port 0 lets the system choose a free one, which port() then reports.
    return m_server->listen(address, 0);
}

// Replaces the plain server by a TLS one and starts listening, so it is called instead of
// listen(). Files that do not load return false before anything is replaced.
bool TestHttpServer::listenTls(const QString &certificateFile, const QString &keyFile)
{
    QFile keyText(keyFile);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile);
    if (chain.isEmpty() || !keyText.open(QIODevice::ReadOnly))
        return false;
    // Read as an elliptic curve key; a PEM file with an RSA key gives a null key and so false.
    const QSslKey key(&keyText, QSsl::Ec);
    if (key.isNull())
        return false;
    auto *server = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // The client is not asked for a certificate of its own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    // A connection is handed over once its handshake is done.
    connect(server, &QTcpServer::pendingConnectionAvailable, this,
            &TestHttpServer::onNewConnection);
    delete m_server;
    m_server = server;
    m_tls = true;
    return listen(QHostAddress(QHostAddress::LocalHost));
}

quint16 TestHttpServer::port() const
{
    return m_server->serverPort();
}

QString TestHttpServer::url(const QString &path) const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + m_host + u':' +
           QString::number(port()) + path;
}

void TestHttpServer::setBehaviourFor(int requestNumber, const Behaviour &behaviour)
{
    m_perRequest.insert(requestNumber, behaviour);
}

void TestHttpServer::setBehaviourForPath(const QByteArray &path, const Behaviour &behaviour)
{
    m_perPath.insert(path, behaviour);
}

void TestHttpServer::setBehaviourForRangeFrom(qint64 firstByte, const Behaviour &behaviour)
{
    m_perRangeStart.insert(firstByte, behaviour);
}

// Looks by request number, then by path, then by the start of the range, and falls back to the
// default.
TestHttpServer::Behaviour TestHttpServer::behaviourFor(int requestNumber,
                                                       const QByteArray &request) const
{
    if (m_perRequest.contains(requestNumber))
        return m_perRequest.value(requestNumber);
    if (!m_perPath.isEmpty()) {
        // "GET /file.bin HTTP/1.1" splits into three, and the second part, "/file.bin", is
        // compared as sent, query included.
        const QList<QByteArray> requestLine = request.left(request.indexOf('\r')).split(' ');
        if (requestLine.size() >= 2 && m_perPath.contains(requestLine.at(1)))
            return m_perPath.value(requestLine.at(1));
    }
    qint64 first = 0;
    qint64 last = -1;
    // A range start without an entry gets the default, as does a request without a readable Range.
    if (!m_perRangeStart.isEmpty() && readRange(request, first, last))
        return m_perRangeStart.value(first, m_default);
    return m_default;
}

// The number is the list's size after the append, so it starts at 1 and counts over all
// connections in the order the requests were completed.
int TestHttpServer::recordRequest(const QByteArray &raw)
{
    m_requests.append(raw);
    const int number = int(m_requests.size());
    Q_EMIT requestReceived(number);
    return number;
}

void TestHttpServer::onNewConnection()
{
    // Takes every waiting connection, since several may have queued up by the time this runs.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        new Exchange(this, socket);
    }
}

// Mixes the position by multiplying and shifting in unsigned arithmetic, where overflow simply
// wraps, and keeps the top 8 bits. The result depends on the position alone; position 0 gives 0.
char TestHttpServer::byteAt(qint64 position)
{
    quint64 x = quint64(position) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ULL;
    return char(x >> 56);
}

// pattern(1000, 50) equals bytes 1000 to 1049 of any generated content that long, so a test can
// check a part without building the whole.
QByteArray TestHttpServer::pattern(qint64 offset, qint64 length)
{
    QByteArray out(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        out[i] = byteAt(offset + i);
    return out;
}

bool TestHttpServer::requestedRange(const QByteArray &request, qint64 &first, qint64 &last)
{
    return readRange(request, first, last);
}

// Lets the system pick a free port and gives it up again. The number is not reserved afterwards,
// so it is best used soon.
quint16 TestHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
