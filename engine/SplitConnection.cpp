#include "engine/SplitConnection.h"

#include "engine/Clock.h"
#include "engine/ModFileTime.h"
#include "engine/PartFiles.h"

#include <QFile>
#include <QHostAddress>
#include <QSignalBlocker>
#include <QTcpSocket>

namespace {

quint64 nextGeneration()
{
    static quint64 generations = 0;
    return ++generations;
}

} // namespace

SplitConnection::SplitConnection(Clock &clock, PartFileMaker makePartFile, QObject *parent)
    : QObject(parent), m_makePartFile(std::move(makePartFile)), m_socket(createSocket()),
      m_generation(nextGeneration())
{
    m_retry = clock.makeTimer(Clock::Repeat::Once, [this] { Q_EMIT retryDue(); });
    m_refusal = clock.makeTimer(Clock::Repeat::Once, [this] {
        Q_EMIT failed(QStringLiteral("Invalid port: ") + QString::number(m_refusedPort));
    });
}

SplitConnection::~SplitConnection()
{
    close();
}

QTcpSocket *SplitConnection::createSocket()
{
    auto *socket = new QTcpSocket(this);
    // Events count only while an attempt is under way on the socket: a late signal of an
    // attempt already ended is not news.
    connect(socket, &QTcpSocket::connected, this, [this] {
        if (m_phase != Phase::Connecting)
            return;
        m_phase = Phase::Connected;
        Q_EMIT connected();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        if (m_phase == Phase::Connected)
            Q_EMIT dataArrived();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        if (m_phase == Phase::Connected)
            Q_EMIT closedByPeer();
    });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                if (m_phase == Phase::Idle)
                    return;
                // A peer that closes a connected socket also reports it as an error; the
                // close event that follows handles it once.
                if (error == QAbstractSocket::RemoteHostClosedError && m_phase == Phase::Connected)
                    return;
                Q_EMIT failed(socket->errorString());
            });
    return socket;
}

void SplitConnection::connectTo(const QString &hostName, qint32 port)
{
    close();
    m_phase = Phase::Connecting;
    m_awaitingHeader = true;
    if (port < 1 || port > 65535) {
        m_refusedPort = port;
        m_refusal->start(0);
        return;
    }
    m_socket->connectToHost(hostName, quint16(port));
}

void SplitConnection::close()
{
    if (m_part) {
        m_part->close();
        m_part.reset();
    }
    {
        // Closing here must not come back as a close event of the peer.
        const QSignalBlocker blocker(m_socket);
        m_socket->abort();
    }
    m_generation = nextGeneration();
    m_phase = Phase::Idle;
    m_awaitingHeader = false;
    m_headerBuf.clear();
    m_bodyAccepted = false;
    m_placement = ReplyChecks::Placement();
    m_retry->stop();
    m_refusal->stop();
}

QAbstractSocket::SocketState SplitConnection::state() const
{
    return m_socket->state();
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

SplitConnection::Chunk SplitConnection::read(qint64 count)
{
    Chunk chunk;
    QByteArray data = m_socket->read(count);
    if (!m_awaitingHeader) {
        chunk.Body = std::move(data);
        return chunk;
    }
    m_headerBuf += data;
    const HttpRequest::HeaderCut cut = HttpRequest::ScanReplyHeader(m_headerBuf);
    switch (cut.Result) {
    case HttpRequest::HeaderScan::Incomplete:
        chunk.Kind = Arrival::HeaderPending; // the rest of the header is still on its way
        return chunk;
    case HttpRequest::HeaderScan::Bad:
        chunk.Kind = m_headerBuf.size() >= HttpRequest::MaxHeaderBytes ? Arrival::HeaderTooLarge
                                                                       : Arrival::NotAReply;
        break;
    case HttpRequest::HeaderScan::Complete:
        chunk.Kind = Arrival::Header;
        chunk.Header = m_headerBuf.left(cut.HeaderLength);
        chunk.Body = m_headerBuf.mid(cut.BodyStart);
        break;
    }
    m_awaitingHeader = false;
    m_headerBuf.clear();
    return chunk;
}

void SplitConnection::acceptBody(const ReplyChecks::Placement &placement)
{
    m_bodyAccepted = true;
    m_placement = placement;
}

bool SplitConnection::openPart(const QString &path, QString *error, qint32 *code)
{
    std::unique_ptr<QFile> file(m_makePartFile(path));
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        *error = file->errorString();
        *code = file->error();
        return false;
    }
    m_part = std::move(file);
    return true;
}

bool SplitConnection::cutPart(qint64 length, QString *error)
{
    return m_part ? PartFiles::Cut(*m_part, length, error) : true;
}

qint64 SplitConnection::writePart(qint64 offset, const QByteArray &bytes)
{
    if (!m_part || !m_part->seek(offset))
        return -1;
    // A short write (a disk filling up) sets no error: WriteFully goes on, so that the write
    // that fails gives the system's reason instead of "Unknown error".
    return ModFileTime::WriteFully(*m_part, bytes);
}

bool SplitConnection::flushPart(QString *error)
{
    if (!m_part || m_part->flush())
        return true;
    *error = m_part->errorString();
    return false;
}

QString SplitConnection::partErrorString() const
{
    return m_part ? m_part->errorString() : QString();
}

qint32 SplitConnection::partError() const
{
    return m_part ? qint32(m_part->error()) : 0;
}

void SplitConnection::retryLater(qint64 ms)
{
    m_retry->start(ms);
}

bool SplitConnection::retryPending() const
{
    return m_retry->isActive();
}
