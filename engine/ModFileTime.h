#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

class QDateTime;

// Small helpers shared by the engine and the manager: HTTP dates, file times, folder trees,
// file lengths, and the atomic replacement of the text files another run reads back.
class QFile;
class QIODevice;

namespace ModFileTime {

// "SUN".."SAT" by their first three letters in any case: 0..6; anything else 0.
int DayIndex(QStringView name);

// "JAN".."DEC" by their first three letters in any case: 1..12; anything else 0.
int MonthIndex(QStringView name);

// Reads an HTTP/1.1 date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"); the moment is taken as UTC.
// False when the text is no date or its fields make no valid moment (years 1601 to 9999).
// A two-digit year is placed no more than 50 years after currentYear (0: this year).
bool ParseHttpDate(QStringView text, QDateTime &utc, int currentYear = 0);

// Gives the file the date's moment as its modification time and leaves its access time as
// it was. An unreadable date, a missing file or one that cannot be opened for writing are
// left alone. Always 0.
int SetFileTimeFromHttpDate(const QString &path, QStringView date);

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

// "/" everywhere, and also the native separator where that differs.
bool IsPathSeparator(QChar c);

// Copies `length` bytes of `from`, starting at `fromOffset`, to `to` at offset `toOffset`.
// Both must be open (from for reading, to for writing). On Linux the kernel copies the bytes
// itself, so joining large part files costs about what a plain file copy costs. False with the
// system's error text when a read or write fails or `from` ends early.
bool CopyFileRange(QFile &from, qint64 fromOffset, QFile &to, qint64 toOffset, qint64 length,
                   QString *error);

// Writes all of bytes to out, going on after a short write, so that a device that takes only
// part (a disk filling up) ends with its own description of why. Returns how many bytes it
// took; when fewer than all, errorText (when given) gets that description.
qint64 WriteFully(QIODevice &out, const QByteArray &bytes, QString *errorText = nullptr);

// Replaces the file at path with bytes in one step: the bytes go to a temporary file beside
// it, every write is checked, the data is flushed and handed to the disk (fsync), and only
// then is it renamed over the old file. So a full disk or any other failure leaves the old
// file whole (never shorter, never empty) and no temporary file behind. On failure
// errorText (when given) gets the system's description.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes,
                         QString *errorText = nullptr);

} // namespace ModFileTime
