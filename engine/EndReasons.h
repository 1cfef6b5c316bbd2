#pragma once

#include "engine/SplitConnection.h"

#include <QHash>
#include <QSet>
#include <QString>

// Why a download ends, gathered while it runs: why each split's last attempt failed, the
// failure that ended the download, whether no retry or resume can change it, and whether
// the local file was there before the download, so that an empty one it made does not stay.
class EndReasons final
{
public:
    // A new start or resume: nothing has failed yet.
    void clear();
    void localFileBefore(const QString &localFile);

    // A split's attempt failed; why is what its status says.
    void attemptFailed(int split, const QString &why) { m_splitFailure[split] = why; }
    // A split's attempts are used up: its row's text, "Timeout occured...." with why the last
    // attempt failed beside it. That failure is the download's reason from now on.
    QString attemptsUsedUp(int split);
    bool usedUp(int split) const { return m_usedUp.contains(split); }
    // A failure that a retry would only repeat; forGood: a resume would too.
    void gaveUp(const QString &why, bool forGood);

    // The failure that ended the download; empty while none has.
    const QString &reason() const { return m_reason; }
    bool forGood() const { return m_forGood; }

    // The local file goes when this download made it and left it empty.
    void dropEmptyLocalFile(const QString &localFile) const;

    // The failures the engine's connections report in its own words.
    static QString TimedOut(SplitConnection::Wait what, int seconds);
    static QString ClosedByServer() { return QStringLiteral("Connection closed by the server"); }
    // What the engine found and mended on the way (split counts from 0), and the end of a file
    // that changed on the server a second time.
    static QString SlowPartTakenOver(int split, qint64 bytesPerSecond);
    static QString NotTheServersBytes(int split, const QString &partFile);
    static QString ChangedAgain(qint64 newTotal);

private:
    QHash<int, QString> m_splitFailure;
    QSet<int> m_usedUp; // splits whose attempts ran out
    QString m_reason;
    bool m_forGood = false;
    bool m_localFileExisted = true;
};
