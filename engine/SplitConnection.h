#pragma once

#include "engine/ReplyChecks.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QFile;
class QTcpSocket;

// One split's connection: its socket, the reply coming in on it, the part file it stores
// into, and the wait before it tries again. The engine decides what a reply means and when
// a split is retried; this class carries one attempt at a time and reports its events
// through the signals below, only those of the attempt under way: once close() has ended
// an attempt, nothing of it is heard again.
class SplitConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitConnection)

public:
    // Makes the unopened file object of a part (a test puts a failing device here).
    using PartFileMaker = std::function<QFile *(const QString &path)>;

    SplitConnection(Clock &clock, PartFileMaker makePartFile, QObject *parent = nullptr);
    ~SplitConnection() override;

    // ---- attempts ----------------------------------------------------------------------
    // Ends whatever attempt was under way and starts a new one. A port outside 1..65535 is
    // refused before anything is sent, reported from the event loop as a failed connect.
    void connectTo(const QString &hostName, qint32 port);
    // Ends the attempt: the socket is dropped without a close event, the part file closed,
    // a retry that was waiting cancelled.
    void close();
    // Changes whenever close() ends an attempt; unique across all connections, so an event
    // handler can tell whether the attempt it started with is still the one under way.
    quint64 generation() const { return m_generation; }
    QAbstractSocket::SocketState state() const;
    // Connecting, connected, or waiting to try again.
    bool isRunning() const;
    QString peerAddress() const;
    void send(const QByteArray &bytes);

    // ---- the reply ---------------------------------------------------------------------
    enum class Arrival
    {
        HeaderPending,  // part of the reply header: it is kept until the rest comes
        Header,         // the reply header has come whole, with any body bytes after it
        Body,           // body bytes
        NotAReply,      // what came does not start like a reply header
        HeaderTooLarge, // no end of the header within HttpRequest::MaxHeaderBytes
    };
    struct Chunk
    {
        Arrival Kind = Arrival::Body;
        QByteArray Header; // the header text, without its blank line
        QByteArray Body;
    };
    qint64 bytesAvailable() const;
    // Reads `count` bytes that have arrived.
    Chunk read(qint64 count);
    // Where the body of the reply that was accepted lands, moved on by every chunk.
    void acceptBody(const ReplyChecks::Placement &placement);
    ReplyChecks::Placement &placement() { return m_placement; }
    // An accepted reply without a length: it ends when the server closes.
    bool endsAtClose() const { return m_bodyAccepted && m_placement.BodyLeft < 0; }

    // ---- the part file -----------------------------------------------------------------
    // Opens the part for writing at chosen positions: created when missing, never truncated.
    // Unbuffered, so that a failing write is seen at once and counts stay what is on disk.
    bool openPart(const QString &path, QString *error, qint32 *code);
    bool cutPart(qint64 length, QString *error);
    // Bytes written at offset of the part: all of them, or fewer with partErrorString() saying
    // why; -1 when the part is not open or cannot be positioned.
    qint64 writePart(qint64 offset, const QByteArray &bytes);
    QString partErrorString() const;
    // Hands what was written to the system; true without an open part.
    bool flushPart(QString *error);
    qint32 partError() const;

    // ---- retries -----------------------------------------------------------------------
    // retryDue is raised after ms milliseconds (0: from the event loop, as reconnecting from
    // inside a socket's own signal is not safe), unless close() comes first.
    void retryLater(qint64 ms);
    bool retryPending() const;

Q_SIGNALS:
    void connected();
    void dataArrived();
    void closedByPeer();
    void failed(const QString &description);
    void retryDue();

private:
    enum class Phase
    {
        Idle,
        Connecting,
        Connected
    };

    // The one place a socket is made; TLS and proxies set it up here.
    QTcpSocket *createSocket();

    PartFileMaker m_makePartFile;
    QTcpSocket *m_socket;
    std::unique_ptr<QFile> m_part;
    Phase m_phase = Phase::Idle;
    bool m_awaitingHeader = false;
    QByteArray m_headerBuf; // reply bytes collected until the blank line
    bool m_bodyAccepted = false;
    ReplyChecks::Placement m_placement;
    quint64 m_generation;
    qint32 m_refusedPort = 0;
    std::unique_ptr<ClockTimer> m_retry;
    std::unique_ptr<ClockTimer> m_refusal; // reports a refused port from the event loop
};
