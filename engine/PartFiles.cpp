#include "engine/PartFiles.h"

#include "engine/ModFileTime.h"
#include "engine/SplitPlan.h"
#include "platform/UserPrompt.h"

#include <QCryptographicHash>
#include <QFile>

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

qsizetype bytesOf(const QString &text)
{
    return QFile::encodeName(text).size();
}

// The folder part of a path, with its last separator; empty without one.
qsizetype nameStart(const QString &path)
{
    for (qsizetype i = path.size(); i > 0; --i) {
        if (ModFileTime::IsPathSeparator(path.at(i - 1)))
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
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        end += width;
    }
    return text.left(end);
}

} // namespace

QString FitName(const QString &name, int maxBytes)
{
    if (bytesOf(name) <= maxBytes)
        return name;
    const QString tag =
        u'~' +
        QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    if (bytesOf(extension) + bytesOf(tag) >= maxBytes)
        extension.clear();
    const QString stem = name.left(name.size() - extension.size());
    return startWithin(stem, maxBytes - bytesOf(tag) - bytesOf(extension)) + tag + extension;
}

QString PartFileName(const QString &localFile, int splitIndex)
{
    if (splitIndex <= 0)
        return localFile;
    const QString suffix = QStringLiteral("_PART_") + QString::number(splitIndex + 1);
    const qsizetype start = nameStart(localFile);
    return localFile.left(start) + FitName(localFile.mid(start), NameMax - int(bytesOf(suffix))) +
           suffix;
}

bool Taken(const QString &localFile)
{
    // Every part a plan can have, re-split records included.
    for (int i = 0; i < SplitPlan::MaxSplitRecords; ++i) {
        if (QFile::exists(PartFileName(localFile, i)))
            return true;
    }
    return false;
}

QString FreeLocalFile(const QString &localFile)
{
    const qsizetype start = nameStart(localFile);
    const QString folder = localFile.left(start);
    const QString name = localFile.mid(start);
    QString candidate = folder + FitName(name, NameMax);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const QString stem = name.left(name.size() - extension.size());
    // Bounded, so that a folder full of such names cannot keep the engine looking for ever.
    for (int n = 2; Taken(candidate) && n < 10000; ++n)
        candidate = folder + FitName(stem + u'(' + QString::number(n) + u')' + extension, NameMax);
    return candidate;
}

bool Cut(QFile &open, qint64 length, QString *error)
{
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
        QFile file(PartFileName(localFile, i));
        if (file.exists() && !file.remove())
            failures << QStringLiteral("Cannot remove part file ") + file.fileName() +
                            QStringLiteral(": ") + file.errorString();
    }
    return failures;
}

bool FitLocalFile(const QString &localFile, qint64 size, QString *error, qint32 *code)
{
    QFile file(localFile);
    if (file.size() <= size || file.resize(size))
        return true;
    *error = QStringLiteral("Cannot cut local file ") + localFile +
             QStringLiteral(" to its size: ") + file.errorString();
    *code = file.error();
    return false;
}

bool Join(const QString &localFile, const SplitTable &splits, int splitCount, UserPrompt &prompt)
{
    // Split 0's bytes are the local file itself. Lost or cut since, the join would build the
    // file from the other parts alone, with a hole where they belong: it ends here, and the
    // marker check finds what split 0 must fetch again.
    const qint64 first = splits.at(0).EndMarker - splits.at(0).Offset;
    const qint64 have = ModFileTime::FileLength(localFile);
    if (have >= 0 && have < first) {
        caught(prompt);
        return false;
    }
    QFile local(localFile);
    if (!local.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        prompt.notify(local.errorString() + u'2', QString(), UserPrompt::Icon::None);
        return false;
    }
    bool whole = true;
    for (int k = 2; k <= splitCount && k - 1 < splits.size(); ++k) {
        const SplitRecord &split = splits.at(k - 1);
        const qint64 len = split.EndMarker - split.Offset;
        const QString partPath = PartFileName(localFile, k - 1);
        // A missing part fails to open below: that failure, not "Caught..", is what the user
        // must see, and the join ends there.
        const qint64 partLength = ModFileTime::FileLength(partPath);
        if (partLength >= 0 && partLength < len) {
            // The copy leaves that range as it is: the file is not complete.
            caught(prompt);
            whole = false;
            continue;
        }
        QFile part(partPath);
        QString failure;
        if (!part.open(QIODevice::ReadOnly))
            failure = part.errorString();
        else
            ModFileTime::CopyFileRange(part, local, split.Offset, len, &failure); // sets failure
        if (!failure.isEmpty()) {
            prompt.notify(failure + QString::number(k), QString(), UserPrompt::Icon::None);
            return false;
        }
    }
    if (!local.flush()) {
        prompt.notify(local.errorString() + QString::number(splitCount), QString(),
                      UserPrompt::Icon::None);
        return false;
    }
    local.close();
    return whole;
}

} // namespace PartFiles
