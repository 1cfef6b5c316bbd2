#pragma once

#include "engine/SessionTypes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class QFile;
class UserPrompt;

// The files a download stores its ranges in: their names, cutting them, and joining them into
// the local file. Split 0's part is the local file itself, with its bytes at their final
// positions; the part of split i > 0 holds that split's range from its own first byte on.
namespace PartFiles {

// The longest file name (one path element) the file systems in use take, in bytes.
constexpr int NameMax = 255;

// A file name of at most maxBytes bytes: the name itself when it fits; otherwise its start, a
// "~" with 8 hex digits of a hash of the whole name, and its extension, so that two long
// names that differ anywhere stay different, and the same long name is always shortened the
// same way.
QString FitName(const QString &name, int maxBytes);

// The local file itself for split 0, the local file + "_PART_" + (index + 1) for the others
// (with the local file's name shortened where that would be too long).
QString PartFileName(const QString &localFile, int splitIndex);

// The lock beside a local file that says which running download writes it and its parts:
// the local file + ".lock" (with the name shortened where that would be too long).
QString LockFileName(const QString &localFile);

// Whether a local file or any of its part files exists.
bool Taken(const QString &localFile);

// Whether a name is spoken for although nothing of it is on disk yet (a download that has just
// chosen it).
using SpokenFor = std::function<bool(const QString &localFile)>;

// localFile when it is neither Taken nor spoken for; otherwise the first free "name(2).ext",
// "name(3).ext", ... in the same folder. A name too long is shortened to fit either way.
QString FreeLocalFile(const QString &localFile, const SpokenFor &spokenFor = {});

// The local file of a download whose host names none: `name` (a safe one, FileNaming) in the
// download folder of dataDir (made when missing), free: another download's file, finished,
// waiting for its resume or just named, keeps its name, and this one takes the first free
// variant (FreeLocalFile).
QString LocalFileFor(const QString &dataDir, const QString &name, const SpokenFor &spokenFor = {});

// Removes the file at path when it holds nothing (a file this program made and never wrote).
void RemoveIfEmpty(const QString &path);

// Cuts a part to `length` bytes when it is longer (an open one, or the file at path; a missing
// file needs no cut). False with "Cannot cut part file <path>: <reason>" in error.
bool Cut(QFile &open, qint64 length, QString *error);
bool Cut(const QString &path, qint64 length, QString *error);

// Empties the parts of splits from..to - 1 that exist. Each part that could not be emptied
// gives one "<path>: <reason>" entry.
QStringList Empty(const QString &localFile, int from, int to);

// Removes the parts of splits from..to - 1 that exist. Each part that could not be removed
// gives one "Cannot remove part file <path>: <reason>" entry.
QStringList Remove(const QString &localFile, int from, int to);

// Why a local file cannot fit on its file system: toFetch bytes still to come and toJoin bytes
// the join copies beside the parts, against the free space ("Not enough free space for ...").
// Empty when it fits, or when the free space cannot be told (the writes then tell).
QString NoRoom(const QString &localFile, qint64 toFetch, qint64 toJoin);

// A complete file ends where its size says, whatever an older file at that path held. False
// with "Cannot cut local file <path> to its size: <reason>" in error and the system's error
// number in code when it is longer and cannot be cut.
bool FitLocalFile(const QString &localFile, qint64 size, QString *error, qint32 *code);

// The slice a join copies in one step: large enough that the steps cost little, small enough
// that an event loop between them stays responsive. On a busy machine a step of 32 MiB held
// the window's loop for about 100 ms; one of 8 MiB takes a quarter of that.
constexpr qint64 JoinSlice = qint64(8) << 20;

// The join of the parts into the local file, a slice at a time, so that an event loop can run
// between the slices. Copies the parts of splits 1..splitCount - 1 into the local file, each at
// its offset, in the order of the offsets (so that the file grows from its start, and a join cut
// short by a full disk is told by its length), and tells the user of every part that falls short
// ("Caught..", that range is left as it is) and of the failure that ends the join (the system's
// description followed by the part number). Dropping it before the end leaves the parts as they are
// and the local file partly joined, which a later join completes.
class Joiner
{
public:
    enum class State
    {
        Going, // more to copy
        Whole, // every range was copied whole
        Holes  // a part fell short or a copy failed: the file is not complete
    };

    Joiner(QString localFile, SplitTable splits, int splitCount, UserPrompt &prompt);
    ~Joiner();
    Joiner(const Joiner &) = delete;
    Joiner &operator=(const Joiner &) = delete;

    // Copies at most maxBytes more (at least one byte while there is any); Going until the end.
    State Step(qint64 maxBytes);

private:
    State Begin();
    State End();
    State Fail(const QString &failure, int part);
    void nextPart();

    QString m_localFile;
    SplitTable m_splits;
    int m_splitCount;
    UserPrompt &m_prompt;
    std::unique_ptr<QFile> m_local; // open from the first step to the end
    std::unique_ptr<QFile> m_part;  // the part being copied
    QList<int> m_order;             // the splits 1.. in the order of their offsets
    int m_nextInOrder = 0;          // of m_order, the one to copy next
    int m_next = 2;                 // its part number (split index + 1)
    qint64 m_copied = 0;            // of the open part
    bool m_whole = true;
    State m_state = State::Going;
};

} // namespace PartFiles
