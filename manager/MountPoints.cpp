/*
 * Turns the kernel's mount table into a sorted list of folders and finds the entry a path belongs
 * to. current() reads the table and hands its bytes to fromMountTable, which decodes, filters and
 * sorts them; current() then checks the result against the real file system. driveOf works on such
 * a list but takes it as an argument, so it touches no disk.
 */
#include "manager/MountPoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace MountPoints {

namespace {

// File systems that hold no user's files: kernel interfaces and the system's bookkeeping.
bool isPseudoType(const QByteArray &type)
{
    static const QSet<QByteArray> pseudo{
        "proc",       "sysfs",      "devtmpfs",    "devpts",     "cgroup",
        "cgroup2",    "securityfs", "pstore",      "efivarfs",   "bpf",
        "debugfs",    "tracefs",    "configfs",    "fusectl",    "mqueue",
        "hugetlbfs",  "autofs",     "binfmt_misc", "rpc_pipefs", "nsfs",
        "ramfs",      "selinuxfs",  "devfs",       "usbfs",      "fuse.gvfsd-fuse",
        "fuse.portal"};
    return pseudo.contains(type);
}

bool isUnder(const QString &path, const QString &folder)
{
    // The added "/" keeps "/runner" from counting as part of "/run". It does not suit the root,
    // which would become "//"; driveOf therefore tests the root by itself.
    return path == folder || path.startsWith(folder + u'/');
}

// Trees that the system keeps for itself; removable media mounted under /run/media stay.
bool isSystemTree(const QString &path)
{
    if (isUnder(path, QStringLiteral("/run")))
        return !path.startsWith(QLatin1String("/run/media/"));
    for (const char *tree : {"/proc", "/sys", "/dev", "/snap"}) {
        if (isUnder(path, QLatin1String(tree)))
            return true;
    }
    return false;
}

// The table writes blank, tab, newline and backslash in names as a backslash and three octal
// digits.
QString decodeField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // For "my\040disk" the digits "040" give 32, a blank, and i skips them. A backslash
        // without three octal digits after it is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

} // namespace

QStringList fromMountTable(const QByteArray &table)
{
    QStringList folders;
    for (const QByteArray &line : table.split('\n')) {
        // Blanks inside names are still escaped here, so each blank separates two fields. Decoding
        // before the split would break such names apart.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        const QString folder = QDir::cleanPath(decodeField(fields.at(1)));
        if (!folder.startsWith(u'/') || isPseudoType(fields.at(2)) || isSystemTree(folder))
            continue;
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // Taking the root out and putting it in front makes it appear exactly once, whether or not the
    // table lists it.
    folders.removeAll(QStringLiteral("/"));
    std::sort(folders.begin(), folders.end());
    folders.prepend(QStringLiteral("/"));
    return folders;
}

QStringList current()
{
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return {QStringLiteral("/")};
    QStringList folders = fromMountTable(table.readAll());
    folders.removeIf([](const QString &folder) { return !QFileInfo(folder).isDir(); });
    if (folders.isEmpty() || folders.first() != QLatin1String("/"))
        folders.prepend(QStringLiteral("/"));
    return folders;
}

QString driveOf(const QString &path, const QStringList &drives)
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    for (const QString &drive : drives) {
        const bool holds =
            drive == QLatin1String("/") ? clean.startsWith(u'/') : isUnder(clean, drive);
        // The longest match wins: of "/" and "/home", the path "/home/data/x" belongs to "/home".
        if (holds && drive.size() > best.size())
            best = drive;
    }
    return best;
}

QString rootOf(const QString &drive)
{
    return drive.endsWith(u'/') ? drive : drive + u'/';
}

} // namespace MountPoints
