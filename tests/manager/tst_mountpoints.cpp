/*
 * Checks how mounted folders are picked from a mount table, how a path is matched to one of them,
 * and that the list for the running system obeys the same rules. The first two parts work on fixed
 * text and a fixed list, so their results are the same on every machine. The last reads the real
 * system and can therefore test only properties that hold for any list.
 */
#include "manager/MountPoints.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

class TstMountPoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromMountTable_data();
    void fromMountTable();
    void driveOf_data();
    void driveOf();
    void thisMachine();
};

void TstMountPoints::fromMountTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("drives");

    // Neither type nor place decides alone: tmpfs is kept at /tmp but dropped at /run, while a
    // disk below /run/media is kept. The result is sorted, so "/" comes first although /home
    // precedes it in the table. The table writes a blank in a name as \040.
    QTest::newRow("desktop") << QByteArray(
                                    "/dev/sda2 /home ext4 rw,relatime 0 0\n"
                                    "/dev/sda1 / ext4 rw,relatime 0 0\n"
                                    "proc /proc proc rw,nosuid 0 0\n"
                                    "sysfs /sys sysfs rw 0 0\n"
                                    "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                                    "udev /dev devtmpfs rw 0 0\n"
                                    "tmpfs /dev/shm tmpfs rw 0 0\n"
                                    "tmpfs /run tmpfs rw 0 0\n"
                                    "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                                    "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
                                    "tmpfs /tmp tmpfs rw 0 0\n"
                                    "/dev/sdb1 /media/ann/USB\\040Stick vfat rw 0 0\n"
                                    "/dev/sdc1 /run/media/ann/Backup ext4 rw 0 0\n"
                                    "systemd-1 /data autofs rw 0 0\n"
                                    "/dev/loop3 /snap/core22/1122 squashfs ro 0 0\n"
                                    "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n")
                             << QStringList{u"/"_s, u"/home"_s, u"/media/ann/USB Stick"_s,
                                            u"/run/media/ann/Backup"_s, u"/tmp"_s};
    // Containers mount single files over others; only current() can tell them from folders.
    QTest::newRow("container") << QByteArray("overlay / overlay rw,lowerdir=/a:/b 0 0\n"
                                             "proc /proc proc rw 0 0\n"
                                             "tmpfs /dev tmpfs rw 0 0\n"
                                             "mqueue /dev/mqueue mqueue rw 0 0\n"
                                             "/dev/vda1 /etc/hosts ext4 rw 0 0\n"
                                             "/dev/vda1 /work ext4 rw 0 0\n")
                               << QStringList{u"/"_s, u"/etc/hosts"_s, u"/work"_s};
    // The root is added when the table does not name it, so an absolute path always has a drive to
    // fall back on.
    QTest::newRow("root missing from the table")
        << QByteArray("/dev/sdb1 /srv/data xfs rw 0 0\n") << QStringList{u"/"_s, u"/srv/data"_s};
    // The trailing separator must go before duplicates are dropped, or /mnt/a and /mnt/a/ would be
    // listed as two drives.
    QTest::newRow("mounted twice, trailing separator")
        << QByteArray("/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /mnt/a ext4 rw 0 0\n"
                      "/dev/sdb1 /mnt/a/ ext4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n")
        << QStringList{u"/"_s, u"/mnt/a"_s};
    // The escapes are octal character codes: 011 is a tab and 134 a backslash.
    QTest::newRow("escaped tab and backslash")
        << QByteArray("/dev/sdb1 /mnt/a\\011b\\134c ext4 rw 0 0\n")
        << QStringList{u"/"_s, u"/mnt/a\tb\\c"_s};
    // Three fields are enough, as the /opt line shows, but the mount point must be an absolute
    // path.
    QTest::newRow("short and relative lines ignored")
        << QByteArray("garbage\n\nnone relative ext4 rw 0 0\n/dev/x /opt ext4\n")
        << QStringList{u"/"_s, u"/opt"_s};
    QTest::newRow("empty") << QByteArray() << QStringList{u"/"_s};
}

void TstMountPoints::fromMountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, drives);
    QCOMPARE(MountPoints::fromMountTable(table), drives);
}

void TstMountPoints::driveOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::newRow("inside a mount") << u"/home/ann/Downloads"_s << u"/home"_s;
    QTest::newRow("the mount itself") << u"/home"_s << u"/home"_s;
    // A match has to end at a separator: "/homework" begins with "/home" but does not lie inside
    // it.
    QTest::newRow("name that only begins alike") << u"/homework/x"_s << u"/"_s;
    QTest::newRow("deepest mount wins") << u"/home/ann/usb/file"_s << u"/home/ann/usb"_s;
    // The path is cleaned before matching: doubled separators and ".." are resolved, leaving
    // /home/ann.
    QTest::newRow("unclean path") << u"/home//ann/../ann/"_s << u"/home"_s;
    QTest::newRow("root") << u"/"_s << u"/"_s;
    QTest::newRow("relative") << u"data/x"_s << QString();
}

void TstMountPoints::driveOf()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    // The drives are nested on purpose: /home/ann/usb/file lies in three of them, and the longest
    // must win, not the first one found.
    const QStringList drives{u"/"_s, u"/home"_s, u"/home/ann/usb"_s, u"/media/x"_s};
    QCOMPARE(MountPoints::driveOf(path, drives), drive);
}

void TstMountPoints::thisMachine()
{
    const QStringList drives = MountPoints::current();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first(), u"/"_s);
    // What is mounted differs from machine to machine, so each entry is checked against the rules
    // instead of a fixed list.
    for (const QString &drive : drives) {
        // Needs the real file system: a table line does not tell whether its mount point is a
        // folder or a single file.
        QVERIFY2(QFileInfo(drive).isDir(), qPrintable(drive));
        QVERIFY2(!drive.startsWith(u"/proc"_s) && !drive.startsWith(u"/sys"_s), qPrintable(drive));
    }
    // The root already ends in its separator and must not become "//"; other drives get one
    // appended.
    QCOMPARE(MountPoints::rootOf(u"/"_s), u"/"_s);
    QCOMPARE(MountPoints::rootOf(u"/media/x"_s), u"/media/x/"_s);
}

// Nothing here draws, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TstMountPoints)
#include "tst_mountpoints.moc"
