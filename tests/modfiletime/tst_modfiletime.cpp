/*
 * Tests date and file helpers on real files in temporary folders: reading HTTP dates, stamping a
 * file with one, making folders, measuring lengths, replacing a file in one step and copying a
 * range between open files. Tables drive the cases that differ in their values alone; the other
 * tests build their files by hand and look at the disk afterwards. Failures come from real
 * obstacles, such as a plain file where a folder is needed, or from a device and a disk that run
 * full. Tests share no files, but the working folder belongs to the whole process and has to be
 * put back.
 */
#include "engine/ModFileTime.h"

#include "support/FailDevice.h"
#include "support/FullDisk.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace ModFileTime;

namespace {

// Months count from 1. The fixed UTC zone keeps the expected instants the same on a machine in any
// time zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Asks the system directly, which gives nanoseconds and does not itself change the access time. A
// failed stat gives a zero time, which is 1970 and so matches none of the dates used here.
struct timespec statTime(const QString &path, bool access)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return access ? st.st_atim : st.st_mtim;
}

// Hidden and system entries are included so that a leftover temporary file shows even if its name
// starts with a dot. Sorting by name makes the list comparable as a whole.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TstModFileTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseHttpDate_data();
    void parseHttpDate();
    void dayAndMonthNames_data();
    void dayAndMonthNames();
    void setFileTimeKeepsAccessTime();
    void setFileTimeLeavesFilesAloneOnBadInput();
    void makeDirTree();
    void makeDirTreeFailsThroughRegularFile();
    void makeDirReportsTheSystemsReason_data();
    void makeDirReportsTheSystemsReason();
    void fileLength();
    void atomicWriteReplacesWithoutLeftovers();
    void writeFullyTellsWhyItStopped_data();
    void writeFullyTellsWhyItStopped();
    void atomicWriteKeepsOldFileWhenWriteFails_data();
    void atomicWriteKeepsOldFileWhenWriteFails();
    void atomicWriteReportsUnwritablePlace();
    void copyFileRangeWritesAtItsOffset();
    void copyFileRangeReportsShortSource();
};

void TstModFileTime::parseHttpDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("expected");

    // The same instant in the three date forms HTTP allows; the first three rows must agree on it.
    const QDateTime nov6 = utc(1994, 11, 6, 8, 49, 37);
    QTest::newRow("rfc1123") << u"Sun, 06 Nov 1994 08:49:37 GMT"_s << 2024 << true << nov6;
    QTest::newRow("rfc850") << u"Sunday, 06-Nov-94 08:49:37 GMT"_s << 2024 << true << nov6;
    QTest::newRow("asctime") << u"Sun Nov  6 08:49:37 1994"_s << 2024 << true << nov6;
    QTest::newRow("asctime two-digit day")
        << u"Wed Nov 16 23:00:01 2022"_s << 2024 << true << utc(2022, 11, 16, 23, 0, 1);
    QTest::newRow("lower-case names") << u"sun, 06 nov 1994 08:49:37 gmt"_s << 2024 << true << nov6;
    // 6 November 1994 was a Sunday, so the wrong day name is passed over and the date still
    // counts.
    QTest::newRow("day of week not checked")
        << u"Mon, 06 Nov 1994 08:49:37 GMT"_s << 2024 << true << nov6;
    // A two-digit year is placed in a century relative to currentYear: 05 becomes 2005, the past
    // year nearest to 2024.
    QTest::newRow("rfc850 year 05 in 2024")
        << u"Saturday, 05-Mar-05 01:02:03 GMT"_s << 2024 << true << utc(2005, 3, 5, 1, 2, 3);
    // The last year still taken as the future: 2074 - 2024 = 50.
    QTest::newRow("rfc850 year 74 in 2024 is 50 years on")
        << u"Friday, 01-Jan-74 00:00:00 GMT"_s << 2024 << true << utc(2074, 1, 1, 0, 0, 0);
    // 2075 would be 51 years ahead, one more than allowed, so 100 is taken off and the result is
    // 1975.
    QTest::newRow("rfc850 year 75 in 2024 falls back a century")
        << u"Friday, 01-Jan-75 00:00:00 GMT"_s << 2024 << true << utc(1975, 1, 1, 0, 0, 0);
    QTest::newRow("leap day") << u"Thu, 29 Feb 2024 12:00:00 GMT"_s << 2024 << true
                              << utc(2024, 2, 29, 12, 0, 0);
    // Past the range of a signed 32-bit count of seconds, which ends in January 2038.
    QTest::newRow("beyond 2038") << u"Sat, 01 Jan 2050 00:00:00 GMT"_s << 2024 << true
                                 << utc(2050, 1, 1, 0, 0, 0);

    QTest::newRow("unknown month")
        << u"Sun, 06 Xyz 1994 08:49:37 GMT"_s << 2024 << false << QDateTime();
    // 2023 is not a leap year, so the day has to be checked against month and year together.
    QTest::newRow("no leap day") << u"Sun, 29 Feb 2023 08:49:37 GMT"_s << 2024 << false
                                 << QDateTime();
    QTest::newRow("day 31 of November")
        << u"Sun, 31 Nov 1994 08:49:37 GMT"_s << 2024 << false << QDateTime();
    QTest::newRow("hour 24") << u"Sun, 06 Nov 1994 24:00:00 GMT"_s << 2024 << false << QDateTime();
    QTest::newRow("minute 60") << u"Sun, 06 Nov 1994 08:60:00 GMT"_s << 2024 << false
                               << QDateTime();
    // HTTP's grammar has room for a leap second, but QTime holds seconds from 0 to 59, so 60 is
    // refused.
    QTest::newRow("second 60") << u"Sun, 06 Nov 1994 08:49:60 GMT"_s << 2024 << false
                               << QDateTime();
    // A valid calendar date, refused all the same: the parser has a lower limit for years.
    QTest::newRow("year 1600") << u"Sun, 06 Nov 1600 08:49:37 GMT"_s << 2024 << false
                               << QDateTime();
    QTest::newRow("empty") << u""_s << 2024 << false << QDateTime();
    QTest::newRow("no blank") << u"19941106T084937Z"_s << 2024 << false << QDateTime();
    // Counted from 1, the first blank is the third character here. It is the fourth in "Sun Nov"
    // and the fifth in "Sun, 06", so this fits neither form.
    QTest::newRow("blank at 3") << u"Su 06 Nov 1994 08:49:37"_s << 2024 << false << QDateTime();
    QTest::newRow("asctime cut short") << u"Sun Nov  6"_s << 2024 << false << QDateTime();
    QTest::newRow("rfc850 without comma")
        << u"Sunday 06-Nov-94 08:49:37 GMT"_s << 2024 << false << QDateTime();
    // Twenty nines do not fit even 64 bits; the year must be refused and not wrap round to some
    // plausible number.
    QTest::newRow("asctime huge year")
        << u"Sun Nov  6 08:49:37 99999999999999999999"_s << 2024 << false << QDateTime();
}

void TstModFileTime::parseHttpDate()
{
    QFETCH(QString, text);
    QFETCH(int, currentYear);
    QFETCH(bool, ok);
    QFETCH(QDateTime, expected);

    QDateTime result;
    QCOMPARE(ParseHttpDate(text, result, currentYear), ok);
    // On failure the content of result is left open, so it is compared for accepted dates alone.
    if (ok) {
        QCOMPARE(result, expected);
        // QDateTime compares instants, so a result in local time could equal the expected one; the
        // zone is checked separately.
        QCOMPARE(result.timeSpec(), Qt::UTC);
    }
}

// Both lookups get the same name. Days run from 0 for Sunday, months from 1 for January, and 0 is
// also the answer to a name that is not found. For a day, 0 therefore means either Sunday or no
// match, while for a month it means no match.
void TstModFileTime::dayAndMonthNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");

    QTest::newRow("sun/lower") << u"sun"_s << 0 << 0;
    QTest::newRow("SAT") << u"SAT"_s << 6 << 0;
    QTest::newRow("Wednesday") << u"Wednesday"_s << 3 << 0;
    QTest::newRow("nov") << u"nov"_s << 0 << 11;
    QTest::newRow("January") << u"January"_s << 0 << 1;
    QTest::newRow("DEC") << u"DEC"_s << 0 << 12;
    QTest::newRow("unknown") << u"xyz"_s << 0 << 0;
    // Two letters are not enough to match, although no other month starts with "Ja".
    QTest::newRow("too short") << u"Ja"_s << 0 << 0;
    QTest::newRow("empty") << u""_s << 0 << 0;
}

void TstModFileTime::dayAndMonthNames()
{
    QFETCH(QString, name);
    QFETCH(int, day);
    QFETCH(int, month);
    QCOMPARE(DayIndex(name), day);
    QCOMPARE(MonthIndex(name), month);
}

void TstModFileTime::setFileTimeKeepsAccessTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"download.bin"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("payload");
        // Closed and opened again before the times are set: payload bytes still in the buffer
        // would be written out later and move the modification time to now.
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(utc(2001, 2, 3, 4, 5, 6), QFileDevice::FileAccessTime));
        QVERIFY(file.setFileTime(utc(2010, 1, 1, 0, 0, 0), QFileDevice::FileModificationTime));
    }
    const struct timespec accessBefore = statTime(path, true);
    // Makes sure the file system kept the access time at all, as the comparison further down would
    // mean little without it.
    QCOMPARE(qint64(accessBefore.tv_sec), utc(2001, 2, 3, 4, 5, 6).toSecsSinceEpoch());

    // The date is 784111777 seconds after the start of 1970, and that is what the modification
    // time must read.
    QCOMPARE(SetFileTimeFromHttpDate(path, u"Sun, 06 Nov 1994 08:49:37 GMT"), 0);

    const struct timespec modified = statTime(path, false);
    const struct timespec accessAfter = statTime(path, true);
    QCOMPARE(qint64(modified.tv_sec), utc(1994, 11, 6, 8, 49, 37).toSecsSinceEpoch());
    QCOMPARE(qint64(accessAfter.tv_sec), qint64(accessBefore.tv_sec));
    // Unchanged means equal to the nanosecond, not just to the second.
    QCOMPARE(qint64(accessAfter.tv_nsec), qint64(accessBefore.tv_nsec));

    // The content is read last, because reading may move the access time checked above.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("payload"));
}

void TstModFileTime::setFileTimeLeavesFilesAloneOnBadInput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"download.bin"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(utc(2010, 1, 1, 0, 0, 0), QFileDevice::FileModificationTime));
    }
    // A date that cannot be read also returns 0, so the return value does not tell whether the
    // file was stamped; the unchanged 2010 time does.
    QCOMPARE(SetFileTimeFromHttpDate(path, u"Sun, 06 Xyz 1994 08:49:37 GMT"), 0);
    QCOMPARE(qint64(statTime(path, false).tv_sec), utc(2010, 1, 1, 0, 0, 0).toSecsSinceEpoch());

    const QString missing = dir.filePath(u"missing.bin"_s);
    // A missing file is no error either, and it must not be created by the attempt.
    QCOMPARE(SetFileTimeFromHttpDate(missing, u"Sun, 06 Nov 1994 08:49:37 GMT"), 0);
    QVERIFY(!QFileInfo::exists(missing));
}

void TstModFileTime::makeDirTree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deep = dir.path() + u"/a/b/c/d/e/f"_s;
    QVERIFY(MakeDirTree(deep));
    QVERIFY(QFileInfo(deep).isDir());

    // With a closing separator, and again over folders that all exist.
    QVERIFY(MakeDirTree(dir.path() + u"/a/b/x/y/"_s));
    QVERIFY(QFileInfo(dir.path() + u"/a/b/x/y"_s).isDir());
    QVERIFY(MakeDirTree(deep));
    // Both trees share a/b: c came from the first call, x from the second, and the repeated call
    // added nothing.
    QCOMPARE(entries(dir.path() + u"/a/b"_s), QStringList({u"c"_s, u"x"_s}));

    // A relative path grows from the working folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const bool relative = MakeDirTree(u"rel/one/two"_s);
    // Put back before the first check that could fail, since a failing QVERIFY returns at once and
    // would leave later tests in a folder that is about to be deleted.
    QDir::setCurrent(previous);
    QVERIFY(relative);
    QVERIFY(QFileInfo(dir.path() + u"/rel/one/two"_s).isDir());
}

void TstModFileTime::makeDirTreeFailsThroughRegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(u"plain"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    QVERIFY(!MakeDirTree(dir.path() + u"/plain/sub/deeper"_s, &why));
    QVERIFY(QFileInfo(dir.filePath(u"plain"_s)).isFile());
    // EEXIST is the answer for making "plain" itself, where the name is taken. Going on to
    // plain/sub would have given ENOTDIR, so the reason comes from the step that met the file.
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EEXIST)));
}

// One folder, refused for the reasons a user meets: the name is taken, the parent is missing,
// the name is too long. Each answer is the system's own description.
void TstModFileTime::makeDirReportsTheSystemsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error"); // 0: created
    QTest::newRow("new") << u"fresh"_s << 0;
    // Making a single folder treats an existing one as a failure, unlike MakeDirTree, which
    // accepts it.
    QTest::newRow("folder exists") << u"taken"_s << EEXIST;
    QTest::newRow("file exists") << u"file"_s << EEXIST;
    // MakeDir makes the last level alone and does not fill in missing parents.
    QTest::newRow("parent missing") << u"gone/child"_s << ENOENT;
    // 300 characters exceed the 255 bytes that common file systems allow for one name.
    QTest::newRow("name too long") << QString(300, u'n') << ENAMETOOLONG;
}

void TstModFileTime::makeDirReportsTheSystemsReason()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"taken"_s));
    QFile file(dir.filePath(u"file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // A marker text: success must leave the caller's string as it was, and failure must replace
    // it.
    QString why = u"untouched"_s;
    const QString path = dir.path() + u'/' + name;
    QCOMPARE(MakeDir(path, &why), error == 0);
    if (error == 0) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(why, u"untouched"_s);
    } else {
        QCOMPARE(why, QString::fromLocal8Bit(std::strerror(error)));
    }
}

void TstModFileTime::fileLength()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(FileLength(dir.filePath(u"missing"_s)), qint64(-1));
    QCOMPARE(FileLength(QString()), qint64(-1));
    // A folder has no file length: like a missing file and an empty name it gives -1, which keeps
    // 0 free for a file that exists and is empty.
    QCOMPARE(FileLength(dir.path()), qint64(-1));

    QFile empty(dir.filePath(u"empty"_s));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(FileLength(empty.fileName()), qint64(0));

    // A sparse file past 4 GiB: lengths are 64-bit.
    QFile big(dir.filePath(u"big"_s));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 5368709127 bytes. Cut to 32 bits this would read 1073741831, so a narrow type anywhere on
    // the way shows.
    const qint64 size = (qint64(5) << 30) + 7;
    // Resizing sets the length without writing the bytes. Where the file system refuses, the
    // checks above have already run and the rest is skipped.
    if (!big.resize(size))
        QSKIP("this file system cannot hold a sparse 5 GiB file");
    big.close();
    QCOMPARE(FileLength(big.fileName()), size);
}

void TstModFileTime::atomicWriteReplacesWithoutLeftovers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"target.txt"_s);
    QVERIFY(WriteFileAtomically(path, "first\r\n"));
    QVERIFY(WriteFileAtomically(path, "second\r\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second\r\n"));
    // Nothing but the target may remain after two saves; a temporary file left by either would be
    // listed here.
    QCOMPARE(entries(dir.path()), QStringList({u"target.txt"_s}));
}

void TstModFileTime::writeFullyTellsWhyItStopped_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("perWrite");
    QTest::addColumn<qint64>("taken");
    QTest::addColumn<bool>("failed");

    // 1000 bytes are written each time.
    QTest::newRow("room for all") << qint64(5000) << qint64(1 << 30) << qint64(1000) << false;
    // 142 writes of 7 bytes make 994, and one more takes the last 6. Running exactly full is no
    // failure.
    QTest::newRow("room for all, taken in bits")
        << qint64(1000) << qint64(7) << qint64(1000) << false;
    QTest::newRow("full from the start") << qint64(0) << qint64(1 << 30) << qint64(0) << true;
    // A short write says nothing; only the write after it fails with the reason.
    QTest::newRow("fills up part-way") << qint64(600) << qint64(1 << 30) << qint64(600) << true;
    // Nine writes of 64 bytes make 576, the tenth takes the remaining 24, and the eleventh is
    // refused.
    QTest::newRow("fills up in bits") << qint64(600) << qint64(64) << qint64(600) << true;
}

void TstModFileTime::writeFullyTellsWhyItStopped()
{
    QFETCH(qint64, capacity);
    QFETCH(qint64, perWrite);
    QFETCH(qint64, taken);
    QFETCH(bool, failed);

    FailDevice device({}, capacity, perWrite);
    QVERIFY(device.open(QIODevice::WriteOnly));
    const QByteArray bytes(1000, 'b');
    QString error;
    QCOMPARE(WriteFully(device, bytes, &error), taken);
    // The device must hold exactly the leading bytes that the return value counts, with no gap or
    // repeat between the partial writes.
    QCOMPARE(device.written(), bytes.left(taken));
    QCOMPARE(error, failed ? u"No space left on device"_s : QString());
    // One refusal ends the loop; it is not tried again.
    QCOMPARE(device.failedWrites(), failed ? 1 : 0);
}

void TstModFileTime::atomicWriteKeepsOldFileWhenWriteFails_data()
{
    QTest::addColumn<FullDisk::Kind>("kind");
    QTest::addColumn<qint64>("size");
    for (FullDisk::Kind kind : FullDisk::kinds()) {
        // A text that fits a write buffer is the one a buffered write lost: it seemed written,
        // and the short file was renamed over the old one.
        QTest::addRow("%s, short text", FullDisk::name(kind)) << kind << qint64(600);
        QTest::addRow("%s, long text", FullDisk::name(kind)) << kind << qint64(64 * 1024);
    }
}

void TstModFileTime::atomicWriteKeepsOldFileWhenWriteFails()
{
    QFETCH(FullDisk::Kind, kind);
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"place"_s);
    FullDisk disk(kind, folder);
    QVERIFY(disk.ready());
    const QString path = folder + u"/target.txt"_s;
    // The old file has to be in place before the disk is filled, as its survival is the point of
    // the test.
    QVERIFY(WriteFileAtomically(path, "old contents\r\n"));

    QVERIFY(disk.fill());
    QString error;
    const bool written = WriteFileAtomically(path, QByteArray(size, 'x'), &error);
    // The result is kept and the disk released before the first check, because a failing QVERIFY
    // would return with the disk still full.
    disk.release();

    QVERIFY(!written);
    QCOMPARE(error, disk.errorText());
    QCOMPARE(readFile(path), QByteArray("old contents\r\n"));
    // The filter looks at names containing "target" alone, so other entries in the folder do not
    // matter, while a leftover named after the target would.
    QCOMPARE(entries(folder).filter(u"target"_s), QStringList({u"target.txt"_s}));
}

void TstModFileTime::atomicWriteReportsUnwritablePlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(u"plain"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    // A folder part of the path is a plain file, so no temporary file can be made beside the
    // target. The call must fail with a reason and leave "plain" as the only entry.
    QVERIFY(!WriteFileAtomically(dir.path() + u"/plain/target.txt"_s, "x", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(dir.path()), QStringList({u"plain"_s}));
}

namespace {

// Bytes repeat after 251 positions, a prime, so data shifted by a power of two such as 512 or 4096
// does not match. With seed 'a' (97) byte 1 is 104, and byte 36 is 98 because 252 % 251 = 1.
QByteArray patterned(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7) % 251);
    return bytes;
}

} // namespace

void TstModFileTime::copyFileRangeWritesAtItsOffset()
{
    QTemporaryDir dir;
    // More than one copy step of the buffered path and an odd tail.
    const QByteArray part = patterned(3 * 1024 * 1024 + 1536, 'a');
    const QByteArray head = patterned(1000, 'z');
    QFile src(dir.filePath(QStringLiteral("p")));
    QVERIFY(src.open(QIODevice::WriteOnly));
    // The source is 21 bytes longer than the range, so copying to the end of the file instead of
    // counting would show in the size.
    src.write(part + QByteArray("tail beyond the range"));
    src.close();
    QFile dst(dir.filePath(QStringLiteral("d")));
    QVERIFY(dst.open(QIODevice::WriteOnly));
    dst.write(head); // buffered bytes must land before the copied ones
    QVERIFY(src.open(QIODevice::ReadOnly));
    QString error;
    // The range goes to offset 1000, right behind the head and off any block boundary.
    QVERIFY2(ModFileTime::CopyFileRange(src, 0, dst, head.size(), part.size(), &error),
             qPrintable(error));
    dst.close();
    QVERIFY(dst.open(QIODevice::ReadOnly));
    const QByteArray all = dst.readAll();
    // 1000 + 3147264 = 3148264 bytes, with the source's tail left out.
    QCOMPARE(all.size(), head.size() + part.size());
    QVERIFY(all.startsWith(head));
    QVERIFY(all.mid(head.size()) == part);
}

void TstModFileTime::copyFileRangeReportsShortSource()
{
    QTemporaryDir dir;
    QFile src(dir.filePath(QStringLiteral("p")));
    QVERIFY(src.open(QIODevice::WriteOnly));
    src.write(patterned(500, 'b'));
    src.close();
    QVERIFY(src.open(QIODevice::ReadOnly));
    QFile dst(dir.filePath(QStringLiteral("d")));
    QVERIFY(dst.open(QIODevice::WriteOnly));
    QString error;
    // One byte more than the 500 there are: a range that cannot be filled is a failure with a
    // reason, not a shorter copy.
    QVERIFY(!ModFileTime::CopyFileRange(src, 0, dst, 0, 501, &error));
    QVERIFY(!error.isEmpty());
}

// No widgets are used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(TstModFileTime)
#include "tst_modfiletime.moc"
