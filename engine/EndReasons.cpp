/*
 * Gathers failure texts while a download's splits retry and settles on one reason for its end. A
 * failed attempt leaves its text under the split's index; once that split runs out of attempts the
 * text becomes the reason, while gaveUp sets the reason directly. The static functions only build
 * messages and touch no state.
 */
#include "engine/EndReasons.h"

#include <QFile>
#include <QFileInfo>

// Leaves the local-file flag alone, so localFileBefore may run before or after it.
void EndReasons::clear()
{
    m_splitFailure.clear();
    m_usedUp.clear();
    m_reason.clear();
    m_forGood = false;
}

void EndReasons::localFileBefore(const QString &localFile)
{
    m_localFileExisted = QFileInfo::exists(localFile);
}

QString EndReasons::attemptsUsedUp(int split)
{
    const QString timeout = QStringLiteral("Timeout occured....");
    const QString why = m_splitFailure.value(split);
    m_usedUp.insert(split);
    // With "refused" recorded, the reason is "refused" and the row reads "Timeout occured....
    // (refused)"; with nothing recorded, both are the bare timeout text.
    m_reason = why.isEmpty() ? timeout : why;
    return why.isEmpty() ? timeout : timeout + QStringLiteral(" (") + why + u')';
}

void EndReasons::gaveUp(const QString &why, bool forGood)
{
    m_reason = why.trimmed(); // a status line's text keeps the blank after the code
    // Stays set until clear(), even when a later failure that a resume could mend replaces the
    // reason.
    m_forGood = m_forGood || forGood;
}

void EndReasons::dropEmptyLocalFile(const QString &localFile) const
{
    const QFileInfo local(localFile);
    // The flag starts out true, so without a localFileBefore call nothing is removed.
    if (!m_localFileExisted && local.isFile() && local.size() == 0)
        QFile::remove(local.filePath());
}

QString EndReasons::TimedOut(SplitConnection::Wait what, int seconds)
{
    return (what == SplitConnection::Wait::Connect
                ? QStringLiteral("Timed out: not connected after ")
            : what == SplitConnection::Wait::Header
                ? QStringLiteral("Timed out: no whole reply header after ")
                : QStringLiteral("Timed out: nothing received for ")) +
           QString::number(seconds) + QStringLiteral(" s");
}

QString EndReasons::SlowPartTakenOver(int split, qint64 bytesPerSecond)
{
    return QStringLiteral("Part ") + QString::number(split + 1) + QStringLiteral(" came at ") +
           QString::number(bytesPerSecond) +
           QStringLiteral(" bytes/s, far slower than the others: a new connection takes over its "
                          "remainder..");
}

QString EndReasons::NotTheServersBytes(int split, const QString &partFile)
{
    return QStringLiteral("Part ") + QString::number(split + 1) +
           QStringLiteral(" does not hold the server's bytes (") + partFile +
           QStringLiteral("): its range is fetched again from its start..");
}

QString EndReasons::ChangedAgain(qint64 newTotal)
{
    return QStringLiteral("File changed on the server again (now ") + QString::number(newTotal) +
           QStringLiteral(" bytes): download stopped..");
}
