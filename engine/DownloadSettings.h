#pragma once

#include "engine/ProxyRules.h"
#include "engine/RateGate.h"
#include "engine/SplitConnection.h"
#include "platform/DataFolders.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QtGlobal>

#include <memory>

// The engine's settings as one value, so that either host (the panel from the window's
// settings, vortaq-get from its options) hands them over in one call.
struct DownloadSettings
{
    // The agent sent unless another is set.
    static QString DefaultAgent()
    {
        return QStringLiteral("Vortaq/0.8 (compatible; MSIE 6.0; Windows 98)");
    }
    // The ranges the engine takes; a value outside is refused with "Invalid value..?".
    static bool MaxSplitValid(int value) { return value >= 1 && value <= 6; }
    static bool SplitMinSizeValid(qint32 kilobytes) { return kilobytes > 9; }
    // Takes the wanted settings into `kept`, except each value outside its range, which stays
    // as it was; returns how many were refused.
    static int TakeValid(DownloadSettings &kept, const DownloadSettings &wanted)
    {
        const DownloadSettings before = kept;
        kept = wanted;
        int refused = 0;
        if (!SplitMinSizeValid(wanted.SplitMinSize)) {
            kept.SplitMinSize = before.SplitMinSize;
            ++refused;
        }
        if (!MaxSplitValid(wanted.MaxSplit)) {
            kept.MaxSplit = before.MaxSplit;
            ++refused;
        }
        return refused;
    }

    int MaxSplit = 4;         // most splits a download uses at once, 1..6
    qint32 SplitMinSize = 10; // the smallest split, in units of 1024 bytes; above 9
    quint8 MaxConTry = 5;     // limit on a split's connection attempts in a row
    // Whether a connection that has finished its range takes over half of the remainder that
    // would end the download last. Off, every split keeps its range; the splits of a session
    // that has more of them than connections still take turns.
    bool Resplit = true;
    // Whether a connection far slower than the others gives its whole remainder to a free one
    // (SplitBoard::nextFor), so that no connection holds a download; with re-splitting on or
    // off. Both rest on rates measured on the engine's clock: a test that moves its clock apart
    // from the data turns them off.
    bool TakeOverSlow = true;
    // Downloads without a named file go to its "tmpDownloads", session files to its
    // "DownloadConf".
    QString DataDir = DataFolders::engineDefaultDataDir();
    // The global file list the session is entered in as soon as its plan is saved, so that a
    // download cut short by a kill is offered for resuming; the hosts drop it on
    // DownloadComplete(-1). Empty: the engine lists nothing.
    QString GlobalListPath;
    // Whether the part files of splits 1.. are removed once a complete join was verified.
    bool CleanPartFiles = false;
    // Seconds a connect may take, and a connection may go without receiving a byte, before it
    // is closed and tried again as a dropped one; 0 (or less): no time-out. Saved as
    // COD_TIMEOUT.
    qint32 ConnectTimeout = 0;
    qint32 CommandTimeout = 0;        // kept and returned; it does not affect the transfer
    QString AgentID = DefaultAgent(); // sent as User-Agent; empty sends no such line
    // Authorities trusted beside the system's own for https:// (certificates are always
    // verified, host name included).
    QList<QSslCertificate> ExtraAuthorities;
    // The proxies to use, as the host read them (ProxyRules::FromEnvironment); none by default.
    ProxyRules::Settings Proxies;
    // The download's speed limit in bytes a second, shared by its connections; 0: none. A
    // change holds at once, also while it runs.
    qint64 LimitRate = 0;
    // A limit the download shares with others (the window's, for all its panels); null: none.
    std::shared_ptr<RateGate> SharedLimit;
    // Bytes each connection keeps received and unread at most, and reads at a time: beyond
    // them the server waits (SplitConnection::setReadBound).
    qint64 ReadBound = SplitConnection::DefaultReadBound;
};
