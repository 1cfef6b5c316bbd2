#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The data one download keeps. Sizes and byte positions are 64-bit so that files beyond
// 2 GiB work; in text files they stay plain decimal numbers.

// The session block: what a session file records besides the splits.
struct SessionInfo
{
    QString Url;
    QString Host; // as written in the URL, port part included
    QString Path = QStringLiteral("/");
    qint32 RemotePort = 80;
    QString User = QStringLiteral("anonymous");
    QString Password; // memory only: never sent, never saved
    QString LocalFile;
    quint8 Resume = 0;    // 0: no Accept-Ranges seen; else 1 + its HeaderTable index
    qint64 TotalSize = 0; // 0 while unknown
    qint64 DoneSize = 0;
    qint64 TotalPackets = 0;
    float Percent = 0.0f;
    qint16 SplitCount = 1;
    // The server's validators of the file whose bytes the parts hold; empty when it sent none.
    QString ETag;
    QString LastModified;
    // The sum the file must have, "ALGO=HEX", when the host gave one of its own; empty when
    // none was given (a sum at the end of the URL stays in the URL).
    QString Checksum;
};

// Whether the bytes a split holds are proven the server's (memory only).
enum class TailProof : quint8
{
    Trusted,  // stored by this run, or nothing stored yet
    Due,      // from an earlier run: its next reply's first bytes are compared with the part's
    Same,     // the server sent them again, each the same
    Different // it did not: the part was emptied, and its range is fetched from its start
};

// One byte range. Positions count from 1, offsets from 0: the range's first position is
// Offset + 1, it has stored CurPos - Offset - 1 bytes, and it is complete when
// CurPos > EndMarker.
struct SplitRecord
{
    qint64 Offset = 0;
    qint64 CurPos = 0;
    qint64 EndMarker = 0;
    qint64 Received = 0;
    quint8 Tries = 0;
    qint64 SecondBytes = 0;
    float Rate = 0.0f; // kilobytes in the last second
    float Percent = 0.0f;
    qint16 StatusCode = 0;
    QString StatusText; // keeps its leading blank: " OK"
    // Memory only: when the split's current attempt began (-1: none yet), and what it had
    // received by then.
    qint64 RunStartMs = -1;
    qint64 RunStartReceived = 0;
    // Memory only: the wait a busy server asked for before the split's next attempt; -1 when
    // it asked none (the back-off applies).
    qint64 AskedWaitMs = -1;
    TailProof Tail = TailProof::Trusted;
    // Memory only: the furthest position this session's attempts reached. A reply without a
    // length is stored again from byte 0 after each retry: bytes below this are no progress.
    qint64 Reached = 0;
    // Memory only: every byte the split's connections received, header and bytes not stored
    // included: how fast a connection is, whatever becomes of what it brings.
    qint64 Arrived = 0;
};

struct HeaderField
{
    QString Name;
    QString Value;
};

// Entry 0 is the status line split at its first blank; the table is never empty.
using HeaderTable = QList<HeaderField>;
using SplitTable = QList<SplitRecord>;
