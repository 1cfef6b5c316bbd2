#pragma once

#include "engine/ChunkedBody.h"
#include "engine/HttpReply.h"
#include "engine/ProxyRules.h"
#include "engine/RateGate.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QSslSocket;
class QTcpSocket;

// One split's connection: its socket (TLS, proxy), its time-outs, the reply header coming in
// on it, and the wait before it tries again. It hands what arrives on as chunks and never
// touches a file. The engine decides what a reply means and when a split is retried; this
// class carries one attempt at a time and reports its events through the signals below, only
// those of the attempt under way: once close() has ended an attempt, nothing of it is heard
// again.
class SplitConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitConnection)

public:
    explicit SplitConnection(Clock &clock, QObject *parent = nullptr);
    ~SplitConnection() override;

    // ---- settings ----------------------------------------------------------------------
    // Authorities trusted beside the system's own, for the attempts that follow.
    void setExtraAuthorities(const QList<QSslCertificate> &authorities);
    // A connect that takes longer, a connection that receives no byte for that long, or a reply
    // header not whole that long after the connect, ends with timedOut(). 0: no time-out.
    void setTimeout(qint64 ms) { m_timeoutMs = qMax<qint64>(ms, 0); }
    // The speed limits its reads pass, in order (none: no limit). A reader they refuse leaves
    // the bytes in the socket and hears dataArrived() again once its turn comes.
    void setGates(const QList<std::shared_ptr<RateGate>> &gates);
    // The most bytes the connection keeps received and unread, and hands on per read; what the
    // server sends beyond waits in the system, so that TCP slows the server down instead of
    // memory growing. Taken by the next attempt; at least MinReadBound.
    void setReadBound(qint64 bytes) { m_readBound = qMax(bytes, MinReadBound); }
    qint64 readBound() const { return m_readBound; }
    static constexpr qint64 DefaultReadBound = 256 * 1024;
    static constexpr qint64 MinReadBound = 1024;
    // What a time-out waited for.
    enum class Wait
    {
        Connect, // the connection never stood
        Header,  // the reply header came, if at all, too slowly to be whole in time
        Silence, // nothing more came
    };
    // "Timed out: not connected after ", and the like: what the status says of a time-out.
    static QString TimedOutWords(Wait what);

    // ---- attempts ----------------------------------------------------------------------
    struct Target
    {
        QString Host; // the name or address of the server; also what its certificate names
        qint32 Port = 80;
        bool Tls = false;
        ProxyRules::Proxy Proxy;
    };
    // Ends whatever attempt was under way and starts a new one. A port outside 1..65535 is
    // refused before anything is sent, reported from the event loop as a failed connect.
    // With TLS, connected() comes once the server's certificate has been verified.
    void connectTo(const Target &target);
    // Requests go to an HTTP proxy itself, in absolute form: a plain http:// target through
    // an HTTP proxy (https:// goes through a CONNECT tunnel instead).
    static bool SendsToProxy(const Target &target)
    {
        return target.Proxy.Type == ProxyRules::Kind::Http && !target.Tls;
    }
    // Whether the attempt under way sends its requests to an HTTP proxy.
    bool sendsToProxy() const { return SendsToProxy(m_target); }
    // "HOST:PORT" of the attempt's proxy.
    QString proxyAddress() const { return m_target.Proxy.address(); }
    // The HTTP proxy that answers in the server's place; empty when requests go elsewhere.
    QString answeringProxy() const { return sendsToProxy() ? proxyAddress() : QString(); }
    const ProxyRules::Proxy &proxy() const { return m_target.Proxy; }
    // Ends the attempt: the socket is dropped without a close event, a retry that was waiting
    // cancelled.
    void close();
    // Changes whenever close() ends an attempt; unique across all connections, so an event
    // handler can tell whether the attempt it started with is still the one under way.
    quint64 generation() const { return m_generation; }
    QAbstractSocket::SocketState state() const;
    // The state as hosts know it: 0 closed, 4 resolving the host, 6 connecting, 7 connected,
    // 8 closing, 2 bound or listening.
    int stateCode() const;
    // Connecting, connected, or waiting to try again.
    bool isRunning() const;
    QString peerAddress() const;
    void send(const QByteArray &bytes);

    // ---- the reply ---------------------------------------------------------------------
    enum class Arrival
    {
        HeaderPending, // part of the reply header: it is kept until the rest comes
        Header,        // the reply header has come whole, with any body bytes after it
        Body,          // body bytes
        // No reply to read (not a reply header, or none within HttpReply::MaxHeaderBytes):
        // the same would come again. Problem says what.
        NoReply,
        // A reply broken off (101 Switching Protocols, which nobody asked for), tried again as
        // a cut one. Problem says what.
        Broken,
    };
    // Where a chunked body stands after a read; a body in no coding is Open until the close.
    enum class BodyEnd
    {
        Open,   // more is to come
        Done,   // the last chunk and its trailer have come: the reply is whole
        Broken, // a chunk size or line end that is no chunked body: the reply is cut short
    };
    // What one read handed on: the bytes as they came, with the final header and the body's
    // start marked inside them (interim replies before it skipped), so that no byte is copied
    // to be cut. A chunked body is handed on decoded.
    struct Chunk
    {
        Arrival Kind = Arrival::Body;
        QByteArray Bytes;
        qsizetype HeaderStart = 0;
        qsizetype HeaderLength = 0; // the header text, without its blank line
        qsizetype BodyFrom = 0;
        bool Decoded = false; // the body is in DecodedBody, its chunk framing taken off
        QByteArray DecodedBody;
        BodyEnd End = BodyEnd::Open;
        QString Problem; // NoReply, Broken, and a Broken End: in the words shown
        QByteArrayView header() const
        {
            return QByteArrayView(Bytes).sliced(HeaderStart, HeaderLength);
        }
        QByteArrayView body() const
        {
            return Decoded ? QByteArrayView(DecodedBody) : QByteArrayView(Bytes).sliced(BodyFrom);
        }
    };
    // The bytes that have arrived and are not read yet: about the bound at most.
    qint64 bytesAvailable() const;
    // What may be read now: the bytes that have arrived, up to the bound, as far as the speed
    // limits allow; 0 while they hold the reader back. Once the peer has closed, a read's
    // worth of what is left: those bytes cannot wait.
    qint64 readable();
    // Reads `count` bytes that have arrived, at most the bound; the limits count them. Those
    // left unread are handed on again from the event loop: the socket tells only of bytes that
    // are new.
    Chunk read(qint64 count);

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
    // The TLS handshake failed: the certificate was refused, or the server speaks no TLS.
    void tlsFailed(const QString &reason);
    void timedOut(SplitConnection::Wait what);
    void retryDue();

private:
    enum class Phase
    {
        Idle,
        Connecting,
        Connected
    };

    // The one place a socket is made: a plain one, or one that speaks TLS.
    QAbstractSocket *createSocket(bool tls);
    // The one place the socket is read: up to count bytes, appended to into. Into an empty
    // array the socket's own block is taken as it is, without a copy.
    void readSocket(QByteArray &into, qint64 count);
    // Raises dataArrived; what the handler left unread comes again from the event loop.
    void handOn();
    // At the peer's close: what is still buffered arrived before it, and is handed on first.
    // False when a handler ended the attempt meanwhile.
    bool handOnRest();
    void onTimeoutCheck();
    void noteActivity();
    // The connection stands (TLS: its handshake is done): the reply header is due from now.
    void becomeConnected();

    Clock &m_clock;
    QTcpSocket *m_tcpSocket = nullptr;
    QSslSocket *m_tlsSocket = nullptr; // made for the first https:// attempt
    QAbstractSocket *m_socket;         // the one of the attempt under way, or the last
    QList<QSslCertificate> m_extraAuthorities;
    qint64 m_timeoutMs = 0;
    qint64 m_readBound = DefaultReadBound;
    qint64 m_lastActivity = 0; // the clock's time of the last event of the attempt
    qint64 m_headerDue = 0;    // when the reply header must be whole
    QString m_tlsErrors;       // what the certificate check found, for the failure
    Target m_target;           // of the attempt under way
    Phase m_phase = Phase::Idle;
    bool m_awaitingHeader = false;
    QByteArray m_headerBuf; // reply bytes collected until the blank line
    // The decoder of the reply's chunked body; none for a body in no coding.
    std::optional<ChunkedBody::Decoder> m_chunks;
    // Takes the chunk framing off raw body bytes into the chunk.
    void decode(QByteArrayView raw, Chunk &chunk);
    quint64 m_generation;
    qint32 m_refusedPort = 0;
    std::unique_ptr<ClockTimer> m_retry;
    std::unique_ptr<ClockTimer> m_refusal; // reports a refused port from the event loop
    std::unique_ptr<ClockTimer> m_watch;   // the time-out
    std::unique_ptr<ClockTimer> m_drain;   // hands on what is unread, from the event loop
    RateGates m_gates;                     // last: it leaves its gates before the rest goes
};
