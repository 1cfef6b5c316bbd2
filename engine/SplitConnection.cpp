#include "engine/SplitConnection.h"

#include "engine/Clock.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSignalBlocker>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>

namespace {

quint64 nextGeneration()
{
    static quint64 generations = 0;
    return ++generations;
}

bool isProxyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return true;
    default:
        return false;
    }
}

bool isTlsError(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SslHandshakeFailedError ||
           error == QAbstractSocket::SslInternalError ||
           error == QAbstractSocket::SslInvalidUserDataError;
}

QNetworkProxy socketProxy(const SplitConnection::Target &target)
{
    const ProxyRules::Proxy &proxy = target.Proxy;
    switch (proxy.Type) {
    case ProxyRules::Kind::Direct:
        break;
    case ProxyRules::Kind::Http:
        if (SplitConnection::SendsToProxy(target))
            break; // the requests go to the proxy itself, over a plain connection
        return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Host, proxy.Port, proxy.User,
                             proxy.Password);
    case ProxyRules::Kind::Socks5:
    case ProxyRules::Kind::Socks5h: {
        QNetworkProxy socks(QNetworkProxy::Socks5Proxy, proxy.Host, proxy.Port, proxy.User,
                            proxy.Password);
        // Without the capability the socket looks the name up itself and hands the proxy
        // an address.
        if (proxy.Type == ProxyRules::Kind::Socks5)
            socks.setCapabilities(socks.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
        return socks;
    }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

SplitConnection::SplitConnection(Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_socket(createSocket(false)), m_generation(nextGeneration())
{
    m_watch = clock.makeTimer(Clock::Repeat::Once, [this] { onTimeoutCheck(); });
    m_drain = clock.makeTimer(Clock::Repeat::Once, [this] {
        if (m_phase == Phase::Connected)
            handOn();
    });
    m_retry = clock.makeTimer(Clock::Repeat::Once, [this] { Q_EMIT retryDue(); });
    m_refusal = clock.makeTimer(Clock::Repeat::Once, [this] {
        Q_EMIT failed(QStringLiteral("Invalid port: ") + QString::number(m_refusedPort));
    });
}

SplitConnection::~SplitConnection()
{
    close();
}

QAbstractSocket *SplitConnection::createSocket(bool tls)
{
    QAbstractSocket *socket = nullptr;
    if (tls) {
        auto *secure = new QSslSocket(this);
        connect(secure, &QSslSocket::encrypted, this, [this, secure] {
            if (secure != m_socket || m_phase != Phase::Connecting)
                return;
            noteActivity();
            becomeConnected();
        });
        connect(secure, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
            QStringList texts;
            for (const QSslError &error : errors)
                texts << error.errorString();
            m_tlsErrors = texts.join(QStringLiteral("; "));
        });
        m_tlsSocket = secure;
        socket = secure;
    } else {
        m_tcpSocket = new QTcpSocket(this);
        socket = m_tcpSocket;
    }
    // Events count only while an attempt is under way on the socket: a late signal of an
    // attempt already ended, or of the other socket, is not news.
    connect(socket, &QAbstractSocket::connected, this, [this, socket] {
        if (socket != m_socket || m_phase != Phase::Connecting)
            return;
        noteActivity();
        if (m_target.Tls)
            return; // connected once the handshake is done
        becomeConnected();
    });
    connect(socket, &QAbstractSocket::readyRead, this, [this, socket] {
        if (socket != m_socket || m_phase != Phase::Connected)
            return;
        noteActivity();
        // TLS tells every few kilobytes it decrypts, all in one go: the reply is read once
        // that is done, in pieces as large as plain connections give.
        if (m_target.Tls) {
            if (!m_drain->isActive())
                m_drain->start(0);
            return;
        }
        handOn();
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (socket == m_socket && m_phase == Phase::Connected && handOnRest())
            Q_EMIT closedByPeer();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                if (socket != m_socket || m_phase == Phase::Idle)
                    return;
                // A peer that closes a connected socket also reports it as an error; the
                // close event that follows handles it once.
                if (error == QAbstractSocket::RemoteHostClosedError && m_phase == Phase::Connected)
                    return;
                if (isTlsError(error) && m_phase == Phase::Connecting) {
                    Q_EMIT tlsFailed(m_tlsErrors.isEmpty() ? socket->errorString() : m_tlsErrors);
                    return;
                }
                // Through a proxy, a failure before the server is reached is told by the
                // proxy, and said to be.
                const bool proxyFailed = m_target.Proxy.Type != ProxyRules::Kind::Direct &&
                                         (isProxyError(error) || m_phase == Phase::Connecting);
                if (proxyFailed) {
                    Q_EMIT failed(QStringLiteral("Proxy ") + m_target.Proxy.address() +
                                  QStringLiteral(": ") + socket->errorString());
                    return;
                }
                Q_EMIT failed(socket->errorString());
            });
    return socket;
}

void SplitConnection::setExtraAuthorities(const QList<QSslCertificate> &authorities)
{
    m_extraAuthorities = authorities;
}

void SplitConnection::connectTo(const Target &target)
{
    close();
    m_target = target;
    m_phase = Phase::Connecting;
    m_awaitingHeader = true;
    if (target.Port < 1 || target.Port > 65535) {
        m_refusedPort = target.Port;
        m_refusal->start(0);
        return;
    }
    noteActivity();
    if (m_timeoutMs > 0)
        m_watch->start(m_timeoutMs);
    // A plain socket for plain http: one that could speak TLS would copy every byte it reads
    // once more, through a socket of its own inside.
    if (target.Tls)
        m_socket = m_tlsSocket ? m_tlsSocket : createSocket(true);
    else
        m_socket = m_tcpSocket;
    m_socket->setProxy(socketProxy(target));
    // Plain or TLS (where it bounds the decrypted bytes and the encrypted ones alike), direct
    // or through a proxy.
    m_socket->setReadBufferSize(m_readBound);
    if (SendsToProxy(target)) {
        m_socket->connectToHost(target.Proxy.Host, target.Proxy.Port);
        return;
    }
    if (!target.Tls) {
        m_socket->connectToHost(target.Host, quint16(target.Port));
        return;
    }
    // The system's authorities and the extra ones; the peer is always verified, its name
    // included.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(m_extraAuthorities);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_tlsSocket->setSslConfiguration(tls);
    m_tlsSocket->connectToHostEncrypted(target.Host, quint16(target.Port));
}

void SplitConnection::noteActivity()
{
    m_lastActivity = m_clock.now();
}

void SplitConnection::becomeConnected()
{
    m_phase = Phase::Connected;
    m_headerDue = m_clock.now() + m_timeoutMs;
    Q_EMIT connected();
}

void SplitConnection::onTimeoutCheck()
{
    if (m_phase == Phase::Idle || m_timeoutMs <= 0)
        return;
    const qint64 now = m_clock.now();
    const qint64 quiet = now - m_lastActivity;
    if (quiet >= m_timeoutMs) {
        Q_EMIT timedOut(m_phase == Phase::Connecting ? Wait::Connect : Wait::Silence);
        return;
    }
    // A header a byte at a time is never silent for long, yet never done.
    const bool headerDue = m_phase == Phase::Connected && m_awaitingHeader;
    if (headerDue && now >= m_headerDue) {
        Q_EMIT timedOut(Wait::Header);
        return;
    }
    m_watch->start(headerDue ? qMin(m_timeoutMs - quiet, m_headerDue - now) : m_timeoutMs - quiet);
}

void SplitConnection::close()
{
    {
        // Closing here must not come back as a close event of the peer.
        const QSignalBlocker blocker(m_socket);
        m_socket->abort();
    }
    m_generation = nextGeneration();
    m_phase = Phase::Idle;
    m_awaitingHeader = false;
    m_headerBuf.clear();
    m_chunks.reset();
    m_tlsErrors.clear();
    m_retry->stop();
    m_refusal->stop();
    m_watch->stop();
    m_drain->stop();
}

QAbstractSocket::SocketState SplitConnection::state() const
{
    return m_socket->state();
}

int SplitConnection::stateCode() const
{
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return 0;
    case QAbstractSocket::HostLookupState:
        return 4;
    case QAbstractSocket::ConnectingState:
        return 6;
    case QAbstractSocket::ConnectedState:
        return 7;
    case QAbstractSocket::ClosingState:
        return 8;
    case QAbstractSocket::BoundState:
    case QAbstractSocket::ListeningState:
        return 2;
    }
    return 0;
}

bool SplitConnection::isRunning() const
{
    return m_socket->state() != QAbstractSocket::UnconnectedState || m_retry->isActive() ||
           m_refusal->isActive();
}

QString SplitConnection::peerAddress() const
{
    return m_socket->peerAddress().toString();
}

void SplitConnection::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

qint64 SplitConnection::bytesAvailable() const
{
    return m_socket->bytesAvailable();
}

void SplitConnection::setGates(const QList<std::shared_ptr<RateGate>> &gates)
{
    m_gates.clear();
    for (const auto &gate : gates)
        m_gates.add(gate, [this] {
            if (m_phase == Phase::Connected && m_socket->bytesAvailable() > 0)
                handOn();
        });
}

qint64 SplitConnection::readable()
{
    const qint64 next = qMin(m_socket->bytesAvailable(), m_readBound);
    // Once the peer has closed, what is left arrived before the close and cannot wait.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return next;
    return m_gates.allow(next);
}

void SplitConnection::handOn()
{
    const quint64 attempt = m_generation;
    Q_EMIT dataArrived();
    // What a speed limit holds back is handed on when the limit wakes the reader: asked now,
    // so that its turn is queued.
    if (attempt == m_generation && m_phase == Phase::Connected && m_socket->bytesAvailable() > 0 &&
        !m_drain->isActive() && m_gates.allow(m_socket->bytesAvailable()) > 0)
        m_drain->start(0);
}

bool SplitConnection::handOnRest()
{
    m_drain->stop();
    const quint64 attempt = m_generation;
    // Each round takes a read's worth; one that takes nothing ends it.
    for (qint64 left = m_socket->bytesAvailable(); left > 0 && attempt == m_generation;) {
        Q_EMIT dataArrived();
        const qint64 now = m_socket->bytesAvailable();
        if (now >= left)
            break;
        left = now;
    }
    m_drain->stop();
    return attempt == m_generation;
}

void SplitConnection::readSocket(QByteArray &into, qint64 count)
{
    if (count <= 0)
        return;
    if (into.isEmpty()) {
        // A read of the socket's whole first block hands that block over as it is.
        into = m_socket->read(count);
        m_gates.took(into.size());
        return;
    }
    const qsizetype had = into.size();
    into.resize(had + qsizetype(count));
    const qint64 got = m_socket->read(into.data() + had, count);
    into.resize(had + qsizetype(qMax<qint64>(got, 0)));
    m_gates.took(qMax<qint64>(got, 0));
}

void SplitConnection::decode(QByteArrayView raw, Chunk &chunk)
{
    chunk.Decoded = true;
    switch (m_chunks->feed(raw, chunk.DecodedBody)) {
    case ChunkedBody::Decoder::State::Going:
        chunk.End = BodyEnd::Open;
        break;
    case ChunkedBody::Decoder::State::Done:
        chunk.End = BodyEnd::Done;
        break;
    case ChunkedBody::Decoder::State::Broken:
        chunk.End = BodyEnd::Broken;
        chunk.Problem = QStringLiteral("Invalid reply: a broken chunked body");
        break;
    }
}

SplitConnection::Chunk SplitConnection::read(qint64 count)
{
    count = qMin(count, m_readBound);
    Chunk chunk;
    if (!m_awaitingHeader) {
        readSocket(chunk.Bytes, count);
        if (m_chunks)
            decode(chunk.Bytes, chunk);
        return chunk;
    }
    readSocket(m_headerBuf, count);
    const HttpReply::HeaderCut cut = HttpReply::ScanReplyHeader(m_headerBuf);
    switch (cut.Result) {
    case HttpReply::HeaderScan::Incomplete:
        chunk.Kind = Arrival::HeaderPending; // the rest of the header is still on its way
        return chunk;
    case HttpReply::HeaderScan::Bad:
        chunk.Kind = Arrival::NoReply;
        chunk.Problem = m_headerBuf.size() >= HttpReply::MaxHeaderBytes
                            ? QStringLiteral("Reply header too large (over 64 KB)")
                            : QStringLiteral("Invalid reply: not an HTTP reply header");
        break;
    case HttpReply::HeaderScan::Switching:
        chunk.Kind = Arrival::Broken;
        chunk.Problem = QStringLiteral("Invalid reply: 101 Switching Protocols, which was not "
                                       "asked for");
        break;
    case HttpReply::HeaderScan::Complete:
        chunk.Kind = Arrival::Header;
        chunk.HeaderStart = cut.HeaderStart;
        chunk.HeaderLength = cut.HeaderLength;
        chunk.BodyFrom = cut.BodyStart;
        chunk.Bytes = std::move(m_headerBuf);
        // The framing of the body is the connection's to take off; what the reply means is
        // the engine's to judge.
        if (ChunkedBody::CodingOf(HttpReply::ParseHeaderLines(HttpReply::fromWire(chunk.header())))
                .Result == ChunkedBody::Coding::Kind::Chunked) {
            m_chunks.emplace();
            decode(QByteArrayView(chunk.Bytes).sliced(chunk.BodyFrom), chunk);
        }
        break;
    }
    m_awaitingHeader = false;
    m_headerBuf = QByteArray();
    return chunk;
}

void SplitConnection::retryLater(qint64 ms)
{
    m_retry->start(ms);
}

bool SplitConnection::retryPending() const
{
    return m_retry->isActive();
}

QString SplitConnection::TimedOutWords(Wait what)
{
    switch (what) {
    case Wait::Connect:
        return QStringLiteral("Timed out: not connected after ");
    case Wait::Header:
        return QStringLiteral("Timed out: no whole reply header after ");
    case Wait::Silence:
        break;
    }
    return QStringLiteral("Timed out: nothing received for ");
}
