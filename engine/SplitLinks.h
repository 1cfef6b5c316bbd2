#pragma once

#include "engine/DownloadSettings.h"
#include "engine/PartWriter.h"
#include "engine/SplitConnection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Clock;

// The connection and the part writer of every split, index for index, and their events told
// with the split they belong to. A split's pair is made when it is first needed and kept until
// the splits are cut back.
class SplitLinks final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitLinks)

public:
    // makePartFile makes the part files' file objects (a test makes ones that fail); empty:
    // plain files.
    SplitLinks(Clock &clock, PartWriter::FileMaker makePartFile, QObject *parent = nullptr);
    ~SplitLinks() override;

    int size() const { return int(m_connections.size()); }
    // Makes the pairs of the splits up to this one.
    void ensure(int split);
    // Closes and drops the pairs from `count` on. A connection goes from the event loop: this
    // may run inside one of its own signals.
    void shrinkTo(int count);
    SplitConnection &connection(int split) const { return *m_connections.at(split); }
    PartWriter &part(int split) const { return *m_parts.at(size_t(split)); }

    // The pairs of two splits change places: a connection goes on for another split, its
    // events told with that split from now on.
    void swap(int a, int b);
    // Starts an attempt on the split's connection, which its pair is made for when missing,
    // with the settings' time-out, authorities and read bound; the part stays closed until the
    // connection stands.
    void attempt(int split, const SplitConnection::Target &target,
                 const DownloadSettings &settings);
    // Ends the split's attempt: its connection and its part file are closed.
    void halt(int split);
    void haltAll();
    // Connecting, connected or about to try again; false for a split without a pair.
    bool running(int split) const;
    // Whether any of the first `count` splits is running.
    bool anyRunning(int count) const;
    bool isConnected(int split) const;
    // Hands what every part was given to the system; false with the reason of the first that
    // fails.
    bool flushParts(QString *error) const;
    // The download's own speed limit (bytes a second, 0: none), and the one it shares with
    // other downloads (none: null); every connection reads through both, the own one first.
    // A change holds for the reads that follow.
    void setLimits(qint64 rate, const std::shared_ptr<RateGate> &shared);

    // An attempt on a split's connection. It goes stale once that attempt is closed, which a
    // host's handler of an event may have done (stopped, restarted, reset).
    struct Attempt
    {
        int Split = 0;
        quint64 Generation = 0;
    };
    Attempt attemptOf(int split) const;
    bool stillOurs(const Attempt &attempt) const;

Q_SIGNALS:
    void connected(int split);
    void dataArrived(int split);
    void closedByPeer(int split);
    void retryDue(int split);
    void failed(int split, const QString &description);
    void tlsFailed(int split, const QString &reason);
    void timedOut(int split, SplitConnection::Wait what);

private:
    QList<std::shared_ptr<RateGate>> gates() const;

    Clock &m_clock;
    PartWriter::FileMaker m_makePartFile;
    QList<SplitConnection *> m_connections; // owned
    std::vector<std::unique_ptr<PartWriter>> m_parts;
    std::shared_ptr<RateGate> m_limit; // the download's own, shared by its connections
    std::shared_ptr<RateGate> m_sharedLimit;
};
