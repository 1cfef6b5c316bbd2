#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class UserPrompt;

// The global file list ("Global.gcf"): the session files of interrupted downloads, one full
// path a line inside <FileList> blocks. Every change rewrites it whole, in one step.
namespace FileList {

// How a read of the list ended.
enum class FileListRead
{
    Complete, // every line was read
    Missing,  // there is no list file yet
    Failed,   // it could not be opened, or reading stopped part-way
};

// The 18 header lines every rewrite starts with, each ending in CR LF.
QByteArray FileListHeader();

// Writes the header to an open output device; false when the device takes less.
bool WriteFileListHeader(QIODevice &out);

// The list's folder: its path up to and including the last separator; empty without one.
QString FileListFolder(const QString &listPath);

// True for a name that is a full path on this platform and is taken as it stands.
bool IsFullListPath(const QString &name);

// A listed name as a path: a full path as it stands, a name starting with a separator as
// the folder + the name without it, any other as the folder + the name.
QString ResolveListName(const QString &folder, const QString &name);

// Two listed paths name the same file: letter case counts where the file system's does.
bool SameListEntry(const QString &a, const QString &b);

// Appends the resolved names of every block in device to names, in file order, duplicates
// included. On a read error the names of the lines read before it stay, errorText (when
// given) gets the description, and the result is false.
bool ReadFileListFrom(QIODevice &device, const QString &folder, QStringList &names,
                      QString *errorText = nullptr);

// Reads the list at listPath into names (appending). A missing or unreadable file is told to
// prompt, when given, with the system's description of the error.
FileListRead ReadFileList(const QString &listPath, QStringList &names, UserPrompt *prompt);

// Adds a session file's path to the list, creating the list when it does not exist. False
// when it was listed already, when the list could not be read completely (rewriting it
// would lose the entries not read), or when the new list could not be written; the old list
// then stays as it was. A failed write is described (the system's words, then ": " and the
// list's path) in writeError when given, else told to prompt.
bool AddToFileList(const QString &listPath, const QString &name, UserPrompt *prompt,
                   QString *writeError = nullptr);

// Drops every line naming the session file. False when it was not listed, when the list
// could not be read completely, or when the new list could not be written (told as by
// AddToFileList).
bool RemoveFromFileList(const QString &listPath, const QString &name, UserPrompt *prompt,
                        QString *writeError = nullptr);

} // namespace FileList
