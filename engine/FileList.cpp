/*
 * Reads a text list of session file paths and changes it by rewriting it. Reading gathers the
 * device's bytes, splits them into lines and keeps the names inside blocks, resolved against the
 * list's own folder. Adding and removing work on that list of names in memory and then hand the
 * full text to one atomic write. A rewrite therefore replaces the old file's comments and block
 * layout with the standard header and a single block.
 */
#include "engine/FileList.h"

#include "platform/FileHelpers.h"
#include "platform/TextLines.h"
#include "platform/UserPrompt.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

namespace FileList {

namespace {

// The header already opens the block with its <FileList> line, so only the names and the closing
// tag follow it here.
QByteArray listText(const QStringList &names)
{
    QByteArray out = FileListHeader();
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        out += name.toUtf8();
        out += TextLines::LineEnd;
    }
    out += "</FileList>";
    out += TextLines::LineEnd;
    return out;
}

bool rewriteList(const QString &listPath, const QStringList &names, UserPrompt *prompt,
                 QString *writeError)
{
    QString error;
    if (FileHelpers::WriteFileAtomically(listPath, listText(names), &error))
        return true;
    const QString text = error + QStringLiteral(": ") + listPath;
    if (writeError)
        *writeError = text;
    else if (prompt)
        prompt->notify(text, QString(), UserPrompt::Icon::None);
    return false;
}

} // namespace

QByteArray FileListHeader()
{
    // The '#' lines after <FileList> lie inside the block, yet reading skips them as comments, so
    // they never turn into names.
    static const char *const lines[] = {
        "#####################################################################",
        "#                 Stores the configuration file list                #",
        "#-------------------------------------------------------------------#",
        "#   Don't modify if you wish to utilise resumed download            #",
        "#   This file is needed by Vortaq Host in order to work properly  #",
        "#####################################################################",
        "#",
        "# <----- General Information : Plain text setting format --------->",
        "# 1. Lines Starting with a '#' are comments and can appear anywhere.",
        "# 2. A Line which has no character will also be ignored.",
        "# 3. Leading and trailing spaces will be removed during processing.",
        "#",
        "<FileList>",
        "# Any filename outside this block will not be processed",
        "# Multiple such block are allowed in same file",
        "# Relative pathnames are assumed to be in the directory of this file.",
        "# Fully Qualified filespaths are 'WELCOME'",
        "# Format: FileName (one on each line, No split should be there)",
    };
    QByteArray out;
    for (const char *line : lines) {
        out += line;
        out += TextLines::LineEnd;
    }
    return out;
}

bool WriteFileListHeader(QIODevice &out)
{
    const QByteArray header = FileListHeader();
    return out.write(header) == header.size();
}

QString FileListFolder(const QString &listPath)
{
    // Keeping the separator lets ResolveListName simply append a name: "C:/a/Global.gcf" gives
    // "C:/a/".
    for (qsizetype i = listPath.size() - 1; i >= 0; --i) {
        if (FileHelpers::IsPathSeparator(listPath.at(i)))
            return listPath.left(i + 1);
    }
    return QString();
}

bool IsFullListPath(const QString &name)
{
#ifdef Q_OS_WIN
    // A drive letter with its root, or a network share.
    if (name.size() >= 3 && name.at(1) == u':' && FileHelpers::IsPathSeparator(name.at(2)))
        return true;
    // Both leading characters must be separators; a name with just one is not full and is placed
    // under the list's folder.
    return name.size() >= 2 && FileHelpers::IsPathSeparator(name.at(0)) &&
           FileHelpers::IsPathSeparator(name.at(1));
#else
    return name.startsWith(u'/');
#endif
}

QString ResolveListName(const QString &folder, const QString &name)
{
    if (IsFullListPath(name))
        return name;
    // The folder already ends in a separator, so the name's own is dropped: on Windows "C:/a/"
    // with "/b.x" gives "C:/a/b.x", not a doubled slash.
    if (!name.isEmpty() && FileHelpers::IsPathSeparator(name.at(0)))
        return folder + name.mid(1);
    return folder + name;
}

bool SameListEntry(const QString &a, const QString &b)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    // Session files whose names differ only in letter case are different files here.
    return a == b;
#endif
}

bool ReadFileListFrom(QIODevice &device, const QString &folder, QStringList &names,
                      QString *errorText)
{
    QByteArray bytes;
    bool failed = false;
    char block[16384];
    for (;;) {
        // Zero bytes is taken as the end of the data and a negative count as an error, which suits
        // a file.
        const qint64 got = device.read(block, sizeof block);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        bytes.append(block, got);
    }
    if (failed) {
        if (errorText)
            *errorText = device.errorString();
        // Only lines that ended before the failure count: the last one may be cut short.
        const qsizetype lastEnd = qMax(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r'));
        // For "a\r\nb" the last line end is at index 2, so three bytes stay and "b" goes. Without
        // any line end the index is -1 and nothing is kept.
        bytes.truncate(lastEnd + 1);
    }

    bool inBlock = false;
    // Decoding waits until all bytes are together, because a UTF-8 character may straddle two
    // blocks of the read loop.
    for (const QString &raw : TextLines::SplitLines(QString::fromUtf8(bytes))) {
        const QString line = TextLines::TrimSpaces(raw);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the start of the line is compared, so text after a tag on the same line is ignored.
        // Blocks do not nest: one closing tag ends the block, and an unclosed one runs to the end
        // of the data.
        if (line.startsWith(QLatin1String("<FileList>"), Qt::CaseInsensitive)) {
            inBlock = true;
            continue;
        }
        if (line.startsWith(QLatin1String("</FileList>"), Qt::CaseInsensitive)) {
            inBlock = false;
            continue;
        }
        if (inBlock)
            names.append(ResolveListName(folder, line));
    }
    return !failed;
}

FileListRead ReadFileList(const QString &listPath, QStringList &names, UserPrompt *prompt)
{
    QFile file(listPath);
    QString errorText;
    FileListRead result = FileListRead::Complete;
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = file.errorString();
        // The distinction matters to AddToFileList, which creates a missing list but must not
        // overwrite one that exists and could not be opened.
        result = file.exists() ? FileListRead::Failed : FileListRead::Missing;
    } else if (!ReadFileListFrom(file, FileListFolder(listPath), names, &errorText)) {
        result = FileListRead::Failed;
    }
    if (result != FileListRead::Complete && prompt)
        prompt->notify(errorText, QString(), UserPrompt::Icon::None);
    return result;
}

bool AddToFileList(const QString &listPath, const QString &name, UserPrompt *prompt,
                   QString *writeError)
{
    QStringList names;
    // A missing list passes this test with no names, and the rewrite below then creates it.
    if (ReadFileList(listPath, names, prompt) == FileListRead::Failed)
        return false;
    for (const QString &listed : names) {
        if (SameListEntry(listed, name))
            return false;
    }
    // The name is stored as given, while the names read back are resolved, so it should be a full
    // path for later comparisons to match.
    names.append(name);
    return rewriteList(listPath, names, prompt, writeError);
}

bool RemoveFromFileList(const QString &listPath, const QString &name, UserPrompt *prompt,
                        QString *writeError)
{
    QStringList names;
    // Stricter than adding: a missing list ends here too, since it has nothing to remove.
    if (ReadFileList(listPath, names, prompt) != FileListRead::Complete)
        return false;
    const qsizetype before = names.size();
    // Removes duplicates of the entry as well. Relative lines were resolved on reading, so they
    // match by full path, and the rewrite stores them in that resolved form.
    names.removeIf([&name](const QString &listed) { return SameListEntry(listed, name); });
    if (names.size() == before)
        return false;
    return rewriteList(listPath, names, prompt, writeError);
}

} // namespace FileList
