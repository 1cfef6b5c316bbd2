/*
 * Builds the names of the files that hold a download's ranges, cuts, empties and removes those
 * files, checks the room for them, and joins them into the local file. Looking for parts,
 * emptying, removing and joining them all go through PartFileName, so they agree on where a range
 * lies. The join runs as a small state machine: the constructor sorts the records by offset, the
 * first Step opens the local file, and later ones copy a slice or end the join. Once the state has
 * left Going, it does not change again.
 */
#include "engine/PartFiles.h"

#include "engine/Url.h"

#include "engine/SplitPlan.h"
#include "platform/DataFolders.h"
#include "platform/FileHelpers.h"
#include "platform/UserPrompt.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <limits>

namespace PartFiles {

namespace {

QString cutFailure(const QString &path, const QFile &file)
{
    return QStringLiteral("Cannot cut part file ") + path + QStringLiteral(": ") +
           file.errorString();
}

void caught(UserPrompt &prompt)
{
    prompt.notify(QStringLiteral("Caught.."), QString(), UserPrompt::Icon::None);
}

} // namespace

namespace {

// File systems limit the encoded name, not its UTF-16 length, so every limit here is measured on
// the encoded bytes.
qsizetype bytesOf(const QString &text)
{
    return QFile::encodeName(text).size();
}

// The folder part of a path, with its last separator; empty without one.
qsizetype nameStart(const QString &path)
{
    // i is one past the character looked at, so the result counts the separator in: "/x/a.bin"
    // gives 3, and mid(3) is the bare name.
    for (qsizetype i = path.size(); i > 0; --i) {
        if (FileHelpers::IsPathSeparator(path.at(i - 1)))
            return i;
    }
    return 0;
}

// The start of text that takes at most maxBytes bytes, cut between characters.
QString startWithin(const QString &text, qsizetype maxBytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one character.
        const qsizetype width = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype bytes = bytesOf(text.mid(end, width));
        // Stops before a character that would not fit whole: where "é" takes two bytes, "aé"
        // within 2 bytes gives "a".
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        end += width;
    }
    return text.left(end);
}

} // namespace

// The hash is taken over the whole name, so a difference in the part cut away still shows in the
// tag. With a limit of 255, 300 ASCII characters ending in ".zip" become 242 of the stem, 9 of the
// tag and the 4 of the extension.
QString FitName(const QString &name, int maxBytes)
{
    if (bytesOf(name) <= maxBytes)
        return name;
    const QString tag =
        u'~' +
        QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts no extension, and a tail of more than 16 characters, dot included,
    // counts as part of the stem.
    QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    // An extension that would leave no byte for the stem is given up; the tag is kept, since it is
    // what tells names apart.
    if (bytesOf(extension) + bytesOf(tag) >= maxBytes)
        extension.clear();
    const QString stem = name.left(name.size() - extension.size());
    return startWithin(stem, maxBytes - bytesOf(tag) - bytesOf(extension)) + tag + extension;
}

QString PartFileName(const QString &localFile, int splitIndex)
{
    if (splitIndex <= 0)
        return localFile;
    // Only the name is shortened, never the suffix, so the parts of one long name still differ by
    // number. Split 1 gets "_PART_2", 7 bytes, which leaves 248 for the name.
    const QString suffix = QStringLiteral("_PART_") + QString::number(splitIndex + 1);
    const qsizetype start = nameStart(localFile);
    return localFile.left(start) + FitName(localFile.mid(start), NameMax - int(bytesOf(suffix))) +
           suffix;
}

QString LockFileName(const QString &localFile)
{
    // Room for the suffix, and for the helper file a lock's owner may make beside it.
    const QString suffix = QStringLiteral(".lock");
    const qsizetype start = nameStart(localFile);
    return localFile.left(start) +
           FitName(localFile.mid(start), NameMax - int(bytesOf(suffix)) - 8) + suffix;
}

bool Taken(const QString &localFile)
{
    // Every part a plan can have, re-split records included.
    for (int i = 0; i < SplitPlan::MaxSplitRecords; ++i) {
        // Index 0 gives the local file itself, so this one loop covers it as well as the parts.
        if (QFile::exists(PartFileName(localFile, i)))
            return true;
    }
    return false;
}

QString FreeLocalFile(const QString &localFile, const SpokenFor &spokenFor)
{
    const qsizetype start = nameStart(localFile);
    const QString folder = localFile.left(start);
    const QString name = localFile.mid(start);
    QString candidate = folder + FitName(name, NameMax);
    // The number goes before the last dot: "a.tar.gz" is tried as "a.tar(2).gz". It is added
    // before FitName runs, so even where a long name loses the number to the cut, the hash still
    // differs from one candidate to the next.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    const auto taken = [&](const QString &path) {
        // spokenFor may be empty, and calling an empty std::function throws, hence the test before
        // the call.
        return Taken(path) || (spokenFor && spokenFor(path));
    };
    // Bounded, so that a folder full of such names cannot keep the engine looking for ever.
    for (int n = 2; taken(candidate) && n < 10000; ++n)
        candidate = folder + FitName(stem + u'(' + QString::number(n) + u')' + extension, NameMax);
    return candidate;
}

QString LocalFileFor(const QString &dataDir, const QString &name, const SpokenFor &spokenFor)
{
    const QString folder = DataFolders::downloadFolder(dataDir);
    FileHelpers::MakeDirTree(folder);
    // The name is appended as it is, so the folder has to end with its separator already.
    return FreeLocalFile(folder + name, spokenFor);
}

void RemoveIfEmpty(const QString &path)
{
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0)
        QFile::remove(path);
}

bool Cut(QFile &open, qint64 length, QString *error)
{
    // Only ever shortens: resizing a shorter part up to length would pass off filler as fetched
    // bytes.
    if (open.size() <= length || open.resize(length))
        return true;
    *error = cutFailure(open.fileName(), open);
    return false;
}

bool Cut(const QString &path, qint64 length, QString *error)
{
    QFile file(path);
    if (!file.exists() || file.size() <= length || file.resize(length))
        return true;
    *error = cutFailure(path, file);
    return false;
}

QStringList Empty(const QString &localFile, int from, int to)
{
    QStringList failures;
    for (int i = from; i < to; ++i) {
        // With from at 0 this is the local file itself, so a caller that wants to keep it starts
        // at 1.
        QFile file(PartFileName(localFile, i));
        if (file.exists() && !file.resize(0))
            failures << file.fileName() + QStringLiteral(": ") + file.errorString();
    }
    return failures;
}

QStringList Remove(const QString &localFile, int from, int to)
{
    QStringList failures;
    for (int i = from; i < to; ++i) {
        // As in Empty, index 0 means the local file; one failure does not stop the parts after it
        // from being removed.
        QFile file(PartFileName(localFile, i));
        if (file.exists() && !file.remove())
            failures << QStringLiteral("Cannot remove part file ") + file.fileName() +
                            QStringLiteral(": ") + file.errorString();
    }
    return failures;
}

QString NoRoom(const QString &localFile, qint64 toFetch, qint64 toJoin)
{
    const QString folder = QFileInfo(localFile).absolutePath();
    const QStorageInfo storage(folder);
    const qint64 free = storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
    // Compares by subtraction, since toFetch + toJoin could overflow. With 100 free and 70 to
    // fetch, up to 30 to join still fits.
    if (free < 0 || (toFetch <= free && toJoin <= free - toFetch))
        return QString();
    // The sum shown to the user stops at the largest qint64 instead of wrapping to a negative
    // number.
    const qint64 needed = toFetch > std::numeric_limits<qint64>::max() - toJoin
                              ? std::numeric_limits<qint64>::max()
                              : toFetch + toJoin;
    return QStringLiteral("Not enough free space for ") + localFile +
           QStringLiteral(": it needs ") + QString::number(needed) +
           QStringLiteral(" more bytes, the file system of ") + folder + QStringLiteral(" has ") +
           QString::number(free) + QStringLiteral(" free");
}

bool FitLocalFile(const QString &localFile, qint64 size, QString *error, qint32 *code)
{
    QFile file(localFile);
    // A file that is already short enough is left alone, never lengthened.
    if (file.size() <= size || file.resize(size))
        return true;
    *error = QStringLiteral("Cannot cut local file ") + localFile +
             QStringLiteral(" to its size: ") + file.errorString();
    *code = file.error();
    return false;
}

Joiner::Joiner(QString localFile, SplitTable splits, int splitCount, UserPrompt &prompt)
    : m_localFile(std::move(localFile)), m_splits(std::move(splits)), m_splitCount(splitCount),
      m_prompt(prompt)
{
    // Re-splitting appends the second half of a range as a record of its own.
    for (int i = 1; i < m_splitCount && i < m_splits.size(); ++i)
        m_order.append(i);
    // Sorted by offset because a re-split record sits at the end of the table: splits 1, 2, 3 at
    // offsets 100, 200, 150 are joined as 1, 3, 2. Equal offsets keep their table order.
    std::stable_sort(m_order.begin(), m_order.end(), [this](int a, int b) {
        return m_splits.at(a).Offset < m_splits.at(b).Offset;
    });
    // With nothing to join, m_next is one past the last part number, which Step takes as the end.
    m_next = m_order.isEmpty() ? m_splitCount + 1 : m_order.first() + 1;
}

void Joiner::nextPart()
{
    ++m_nextInOrder;
    m_next = m_nextInOrder < m_order.size() ? m_order.at(m_nextInOrder) + 1 : m_splitCount + 1;
}

// Defined here, where QFile is a complete type: the header only declares it, and the unique_ptr
// members need it whole to delete it.
Joiner::~Joiner() = default;

// Ends the join for good: both files are closed and the state becomes Holes, which later Steps
// just return. Callers must pass the error text before the reset destroys the file it came from.
Joiner::State Joiner::Fail(const QString &failure, int part)
{
    m_prompt.notify(failure + QString::number(part), QString(), UserPrompt::Icon::None);
    m_part.reset();
    m_local.reset();
    return m_state = State::Holes;
}

Joiner::State Joiner::Begin()
{
    // Split 0's bytes are the local file itself. Lost or cut since, the join would build the
    // file from the other parts alone, with a hole where they belong: it ends here, and the
    // marker check finds what split 0 must fetch again.
    const qint64 first = m_splits.at(0).EndMarker - m_splits.at(0).Offset;
    const qint64 have = FileHelpers::FileLength(m_localFile);
    // A missing file has length -1 and passes this test, so that the open below fails and its
    // reason reaches the user.
    if (have >= 0 && have < first) {
        caught(m_prompt);
        return m_state = State::Holes;
    }
    m_local = std::make_unique<QFile>(m_localFile);
    if (!m_local->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return Fail(m_local->errorString(), 2);
    return State::Going;
}

Joiner::State Joiner::End()
{
    // Buffered writes may fail only now; flushing before the file is closed lets that failure
    // count instead of a Whole.
    if (!m_local->flush())
        return Fail(m_local->errorString(), m_splitCount);
    m_local.reset();
    return m_state = m_whole ? State::Whole : State::Holes;
}

// Each call copies from one part at most, though it may pass over several short ones first. Going
// is returned even after the last byte; the call after that finds no part left and ends the join.
Joiner::State Joiner::Step(qint64 maxBytes)
{
    if (m_state != State::Going)
        return m_state;
    if (!m_local && Begin() != State::Going)
        return m_state;
    while (!m_part) {
        const int k = m_next;
        if (k > m_splitCount || k - 1 >= m_splits.size())
            return End();
        const SplitRecord &split = m_splits.at(k - 1);
        const qint64 len = split.EndMarker - split.Offset;
        const QString partPath = PartFileName(m_localFile, k - 1);
        // A missing part fails to open below: that failure, not "Caught..", is what the user
        // must see, and the join ends there.
        const qint64 partLength = FileHelpers::FileLength(partPath);
        if (partLength >= 0 && partLength < len) {
            // The copy leaves that range as it is: the file is not complete.
            caught(m_prompt);
            m_whole = false;
            nextPart();
            continue;
        }
        m_part = std::make_unique<QFile>(partPath);
        if (!m_part->open(QIODevice::ReadOnly))
            return Fail(m_part->errorString(), k);
        m_copied = 0;
    }
    const SplitRecord &split = m_splits.at(m_next - 1);
    const qint64 len = split.EndMarker - split.Offset;
    // A 20 MiB range with steps of 8 MiB is copied as 8, 8 and 4. The lower bound of 1 keeps a
    // zero or negative maxBytes from stalling the join; an empty range gives 0 and copies nothing.
    const qint64 slice = qMin(qMax<qint64>(maxBytes, 1), len - m_copied);
    QString failure;
    // m_copied counts from the part's own first byte, while in the local file the same byte lies
    // split.Offset further on.
    if (slice > 0 && !FileHelpers::CopyFileRange(*m_part, m_copied, *m_local,
                                                 split.Offset + m_copied, slice, &failure))
        return Fail(failure, m_next);
    m_copied += slice;
    if (m_copied >= len) {
        m_part.reset();
        nextPart();
    }
    return State::Going;
}

} // namespace PartFiles
