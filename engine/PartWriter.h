#pragma once

#include "engine/ReplyChecks.h"
#include "engine/SessionTypes.h"
#include "engine/TailCheck.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QFile;

// One split's part file while a reply's body is stored into it: the file, where the body
// lands, and the cut of each chunk to the split's range. Bytes come in from the connection and
// go nowhere else; only bytes whose position is known are stored, and only there.
class PartWriter final
{
    Q_DISABLE_COPY_MOVE(PartWriter)

public:
    // Makes the unopened file object of a part; a test makes one that fails as a full disk
    // does. Empty: a plain QFile.
    using FileMaker = std::function<std::unique_ptr<QFile>(const QString &path)>;

    explicit PartWriter(FileMaker makeFile = {});
    ~PartWriter();

    // Opens the part for writing at chosen positions: created when missing, never truncated.
    // Unbuffered, so that a failing write is seen at once and counts stay what is on disk.
    // False with the system's description and error number.
    bool open(const QString &path, QString *error, qint32 *code);
    // Closes the part and forgets the reply.
    void close();
    bool isOpen() const { return bool(m_file); }
    QString path() const;

    // The reply whose body lands from placement on. The part keeps exactly the `stored` bytes
    // its split has: a longer tail is left over from something else, and a later resume would
    // take it for this file's bytes. False with "Cannot cut part file <path>: <reason>".
    bool accept(const ReplyChecks::Placement &placement, qint64 stored, QString *error);
    // The accepted reply was asked from file position fromPos, `bytes` before the split's next
    // one: those bytes of the part (the split's range starts after splitOffset) are compared
    // with the first the reply sends, and nothing of it is stored unless each is the same.
    // False with "Cannot read part file <path>: <reason>" when the part cannot be read.
    bool expectTail(qint64 fromPos, qint64 bytes, qint64 splitOffset, QString *error);
    // The reply for split, asked `overlap` bytes before where the split stands: accepted with
    // what the split has stored, and those bytes compared (none asked again: no comparison).
    bool acceptFor(const ReplyChecks::Placement &placement, const SplitRecord &split,
                   qint64 overlap, QString *error);
    // What the comparison has found so far; None when no check was asked for.
    TailCheck::Result tail() const { return m_tail.result(); }
    // An accepted reply without a length: it ends when the server closes.
    bool endsAtClose() const
    {
        return m_accepted && m_placement.BodyLeft < 0 && !m_placement.EndsAtLastChunk;
    }
    // The accepted reply has sent all it owes.
    bool replyDone() const { return m_placement.BodyLeft == 0; }

    // Where the split stands: its range's offset, its next position and its last one (0: no
    // bound yet).
    struct Range
    {
        qint64 Offset = 0;
        qint64 CurPos = 1;
        qint64 LastPos = 0;
    };
    // Of the chunk, Kept bytes belong at the split's position; Written of them reached the
    // part (-1 when it is not open or cannot be positioned). Written below Kept is a failed
    // write, with errorString() saying why. Tail: the check of the bytes asked again, after
    // this chunk; a chunk that shows them Different stores nothing.
    struct Stored
    {
        qint64 Kept = 0;
        qint64 Written = 0;
        TailCheck::Result Tail = TailCheck::Result::None;
        bool failed() const { return Written != Kept; }
    };
    Stored write(QByteArrayView chunk, const Range &range);

    // Hands what was written to the system; true without an open part.
    bool flush(QString *error);
    QString errorString() const;
    qint32 error() const;

private:
    FileMaker m_makeFile;
    std::unique_ptr<QFile> m_file;
    ReplyChecks::Placement m_placement;
    TailCheck m_tail;
    bool m_accepted = false;
};
