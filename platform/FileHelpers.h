#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QFile;
class QIODevice;

// File and folder helpers every layer shares: folder trees, file lengths, path separators,
// copying ranges between files, and the atomic replacement of the text files another run
// reads back.
namespace FileHelpers {

// "/" everywhere, and also the native separator where that differs.
bool IsPathSeparator(QChar c);

// Creates the one folder path; its parent must exist. False when it cannot be made, also
// when something of that name exists already; errorText (when given) then gets the
// system's description ("File exists", "Permission denied", ...).
bool MakeDir(const QString &path, QString *errorText = nullptr);

// Creates every missing folder of path, shortest prefix first. False when one of them
// cannot be created (for example because a regular file stands in its place), with the
// system's description in errorText when given.
bool MakeDirTree(const QString &path, QString *errorText = nullptr);

// The length of a regular file in bytes; -1 when it is missing or no regular file.
qint64 FileLength(const QString &path);

// Copies `length` bytes of `from`, starting at `fromOffset`, to `to` at offset `toOffset`.
// Both must be open (from for reading, to for writing). On Linux the kernel copies the bytes
// itself, so joining large part files costs about what a plain file copy costs. False with the
// system's error text when a read or write fails or `from` ends early.
bool CopyFileRange(QFile &from, qint64 fromOffset, QFile &to, qint64 toOffset, qint64 length,
                   QString *error);

// Writes all of bytes to out, going on after a short write, so that a device that takes only
// part (a disk filling up) ends with its own description of why. Returns how many bytes it
// took; when fewer than all, errorText (when given) gets that description.
qint64 WriteFully(QIODevice &out, const char *bytes, qint64 size, QString *errorText = nullptr);
inline qint64 WriteFully(QIODevice &out, const QByteArray &bytes, QString *errorText = nullptr)
{
    return WriteFully(out, bytes.constData(), bytes.size(), errorText);
}

// Replaces the file at path with bytes in one step: the bytes go to a temporary file beside
// it, every write is checked, the data is flushed and handed to the disk (fsync), and only
// then is it renamed over the old file. So a full disk or any other failure leaves the old
// file whole (never shorter, never empty) and no temporary file behind. On failure
// errorText (when given) gets the system's description.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes,
                         QString *errorText = nullptr);

} // namespace FileHelpers
