/*
 * Keeps a connection and a part writer for each split in two parallel lists, where one index means
 * one split. ensure, shrinkTo and swap change both lists together, and the other methods rely on
 * that. A connection's signals are passed on with the index it holds at that moment, so receivers
 * deal in splits, not in connection objects. A handler may close or restart a split while an event
 * is being told; attemptOf before and stillOurs after let a caller notice.
 */
#include "engine/SplitLinks.h"

#include "engine/SplitConnection.h"

SplitLinks::SplitLinks(Clock &clock, PartWriter::FileMaker makePartFile, QObject *parent)
    : QObject(parent), m_clock(clock), m_makePartFile(std::move(makePartFile)),
      m_limit(std::make_shared<RateGate>(clock))
{}

SplitLinks::~SplitLinks()
{
    // Gone before anything else, so that no event of theirs reaches an owner half-made.
    haltAll();
    qDeleteAll(m_connections);
}

void SplitLinks::ensure(int split)
{
    while (m_connections.size() <= split) {
        auto *connection = new SplitConnection(m_clock, this);
        connection->setGates(gates());
        m_connections.append(connection);
        m_parts.push_back(std::make_unique<PartWriter>(m_makePartFile));
        // Each event is told with the split the connection belongs to, while it belongs to one.
        const auto tell = [this, connection](auto signal) {
            return [this, connection, signal](auto... arguments) {
                // The index is looked up when the signal comes, not captured: after swap(0, 2) the
                // connection made for split 0 reports 2, and one that shrinkTo has taken out finds
                // -1 and stays silent.
                if (const int i = int(m_connections.indexOf(connection)); i >= 0)
                    Q_EMIT(this->*signal)(i, arguments...);
            };
        };
        connect(connection, &SplitConnection::connected, this, tell(&SplitLinks::connected));
        connect(connection, &SplitConnection::dataArrived, this, tell(&SplitLinks::dataArrived));
        connect(connection, &SplitConnection::closedByPeer, this, tell(&SplitLinks::closedByPeer));
        connect(connection, &SplitConnection::retryDue, this, tell(&SplitLinks::retryDue));
        connect(connection, &SplitConnection::failed, this, tell(&SplitLinks::failed));
        connect(connection, &SplitConnection::tlsFailed, this, tell(&SplitLinks::tlsFailed));
        connect(connection, &SplitConnection::timedOut, this, tell(&SplitLinks::timedOut));
    }
}

void SplitLinks::shrinkTo(int count)
{
    // halt reaches both lists by index, so it runs while the pairs are still in place: with five
    // splits and a count of 3 it closes 3 and 4.
    for (int i = count; i < size(); ++i)
        halt(i);
    while (size() > count)
        m_connections.takeLast()->deleteLater();
    // size() counts the connections, so this has to follow their removal.
    m_parts.resize(size_t(size()));
}

void SplitLinks::swap(int a, int b)
{
    m_connections.swapItemsAt(a, b);
    std::swap(m_parts[size_t(a)], m_parts[size_t(b)]);
}

void SplitLinks::attempt(int split, const SplitConnection::Target &target,
                         const DownloadSettings &settings)
{
    ensure(split);
    part(split).close();
    SplitConnection &c = connection(split);
    // Widened before the multiplication, so that a large time-out does not overflow int; a
    // negative one becomes 0.
    c.setTimeout(qint64(qMax(settings.ConnectTimeout, 0)) * 1000);
    c.setExtraAuthorities(settings.ExtraAuthorities);
    c.setReadBound(settings.ReadBound);
    c.connectTo(target);
}

void SplitLinks::halt(int split)
{
    connection(split).close();
    part(split).close();
}

void SplitLinks::haltAll()
{
    for (int i = 0; i < size(); ++i)
        halt(i);
}

bool SplitLinks::running(int split) const
{
    return split >= 0 && split < size() && connection(split).isRunning();
}

bool SplitLinks::anyRunning(int count) const
{
    for (int i = 0; i < count && i < size(); ++i) {
        if (connection(i).isRunning())
            return true;
    }
    return false;
}

bool SplitLinks::isConnected(int split) const
{
    return split >= 0 && split < size() &&
           connection(split).state() == QAbstractSocket::ConnectedState;
}

bool SplitLinks::flushParts(QString *error) const
{
    for (const std::unique_ptr<PartWriter> &part : m_parts) {
        if (!part->flush(error))
            return false;
    }
    return true;
}

SplitLinks::Attempt SplitLinks::attemptOf(int split) const
{
    return {split, connection(split).generation()};
}

bool SplitLinks::stillOurs(const Attempt &attempt) const
{
    // The split may have been cut away since the attempt was noted, so the index is tested before
    // it is used.
    return attempt.Split < size() && connection(attempt.Split).generation() == attempt.Generation;
}

void SplitLinks::setLimits(qint64 rate, const std::shared_ptr<RateGate> &shared)
{
    // The connections hold this same gate, so a new rate needs no handing out; only another shared
    // gate changes their lists.
    m_limit->setRate(rate);
    if (shared == m_sharedLimit)
        return;
    m_sharedLimit = shared;
    for (SplitConnection *connection : std::as_const(m_connections))
        connection->setGates(gates());
}

QList<std::shared_ptr<RateGate>> SplitLinks::gates() const
{
    QList<std::shared_ptr<RateGate>> all{m_limit};
    if (m_sharedLimit)
        all.append(m_sharedLimit);
    return all;
}
