#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The "drives" of this platform: the folders where the file systems a user works with are
// mounted. The directory selector lists them, the root first.
namespace MountPoints {

// The mount points of a table in the form of /proc/self/mounts ("device folder type options
// dump pass", blanks in names written as \040): the root first, then the others in order of
// their paths, each once. Pseudo file systems (proc, sysfs, cgroup, ...) and the system's own
// trees (/proc, /sys, /dev, /run but its /run/media, /snap) are left out; the root is always
// there.
QStringList fromMountTable(const QByteArray &table);

// The mount points of this machine, as above, without those that are no folder (a file
// mounted over another, as containers do). The root alone when the table cannot be read.
QStringList current();

// The entry of `drives` that holds `path`: the longest one that is the path or one of its
// parents. Empty when none does (a relative path, for one).
QString driveOf(const QString &path, const QStringList &drives);

// The drive's root as the selector shows and names it: the drive with one closing "/".
QString rootOf(const QString &drive);

} // namespace MountPoints
