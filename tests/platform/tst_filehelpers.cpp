/*
 * Checks the file helpers against real files in temporary folders: making folders, measuring
 * lengths, replacing a file in one step, writing to a device that fills up, and copying a range
 * between open files. Each test builds its own folder, which is removed when the test ends.
 * Failures are checked as closely as successes, through the returned value, the reason handed
 * back, and what is left on disk. Where a test changes something outside its own data, it stores
 * the result, undoes the change and only then checks, because a failed check returns from the
 * function at once.
 */
#include "platform/FileHelpers.h"

#include "support/FailDevice.h"
#include "support/FullDisk.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

using namespace FileHelpers;

namespace {

// Hidden and system entries are listed too, so a leftover temporary file shows up even if its name
// starts with a dot. The order by name lets callers compare with a fixed list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TstFileHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Several slots differ from the function they test only in the case of the first letter. With
    // the same spelling, the slot would hide the helper inside this class.
    void makeDirTree();
    void makeDirTreeFailsThroughRegularFile();
    void makeDirReportsTheSystemsReason_data();
    void makeDirReportsTheSystemsReason();
    void fileLength();
    void atomicWriteReplacesWithoutLeftovers();
    void atomicWriteKeepsRightsAndLinks();
    void writeFullyTellsWhyItStopped_data();
    void writeFullyTellsWhyItStopped();
    void atomicWriteKeepsOldFileWhenWriteFails_data();
    void atomicWriteKeepsOldFileWhenWriteFails();
    void atomicWriteReportsUnwritablePlace();
    void copyFileRangeWritesAtItsOffset();
    void copyFileRangeReportsShortSource();
};

void TstFileHelpers::makeDirTree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deep = dir.path() + u"/a/b/c/d/e/f"_s;
    QVERIFY(MakeDirTree(deep));
    QVERIFY(QFileInfo(deep).isDir());

    // With a closing separator, and again over folders that all exist.
    QVERIFY(MakeDirTree(dir.path() + u"/a/b/x/y/"_s));
    QVERIFY(QFileInfo(dir.path() + u"/a/b/x/y"_s).isDir());
    // A tree that already exists counts as success, unlike a single MakeDir on an existing folder,
    // which reports EEXIST.
    QVERIFY(MakeDirTree(deep));
    QCOMPARE(entries(dir.path() + u"/a/b"_s), QStringList({u"c"_s, u"x"_s}));

    // A relative path grows from the working folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The result is kept until the working folder is restored; a failing check at this point would
    // leave the following tests running in a folder that is about to be deleted.
    const bool relative = MakeDirTree(u"rel/one/two"_s);
    QDir::setCurrent(previous);
    QVERIFY(relative);
    QVERIFY(QFileInfo(dir.path() + u"/rel/one/two"_s).isDir());
}

void TstFileHelpers::makeDirTreeFailsThroughRegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(u"plain"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    QVERIFY(!MakeDirTree(dir.path() + u"/plain/sub/deeper"_s, &why));
    QVERIFY(QFileInfo(dir.filePath(u"plain"_s)).isFile());
    // The reason belongs to the level that blocks the way: making "plain" meets an existing name,
    // which is EEXIST. Going on to "plain/sub" would have given ENOTDIR instead.
    QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EEXIST)));
}

// One folder, refused for the reasons a user meets: the name is taken, the parent is missing,
// the name is too long. Each answer is the system's own description.
void TstFileHelpers::makeDirReportsTheSystemsReason_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error"); // 0: created
    QTest::newRow("new") << u"fresh"_s << 0;
    QTest::newRow("folder exists") << u"taken"_s << EEXIST;
    QTest::newRow("file exists") << u"file"_s << EEXIST;
    // Only the last part of the path is created; a missing parent is an error here and is not
    // filled in.
    QTest::newRow("parent missing") << u"gone/child"_s << ENOENT;
    // 300 characters exceed the 255 bytes that common Linux file systems allow for one name.
    QTest::newRow("name too long") << QString(300, u'n') << ENAMETOOLONG;
}

void TstFileHelpers::makeDirReportsTheSystemsReason()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"taken"_s));
    QFile file(dir.filePath(u"file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // The text is set beforehand to prove that success leaves the caller's string alone.
    QString why = u"untouched"_s;
    const QString path = dir.path() + u'/' + name;
    QCOMPARE(MakeDir(path, &why), error == 0);
    if (error == 0) {
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(why, u"untouched"_s);
    } else {
        // strerror gives text in the local 8-bit encoding, so it has to be converted the same way
        // to match in any language.
        QCOMPARE(why, QString::fromLocal8Bit(std::strerror(error)));
    }
}

void TstFileHelpers::fileLength()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A missing file, an empty path and a folder all give -1, which keeps them apart from an
    // existing file of length 0.
    QCOMPARE(FileLength(dir.filePath(u"missing"_s)), qint64(-1));
    QCOMPARE(FileLength(QString()), qint64(-1));
    QCOMPARE(FileLength(dir.path()), qint64(-1));

    QFile empty(dir.filePath(u"empty"_s));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(FileLength(empty.fileName()), qint64(0));

    // A sparse file past 4 GiB: lengths are 64-bit.
    QFile big(dir.filePath(u"big"_s));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // The cast comes before the shift, since 5 << 30 does not fit an int. The size is 5368709127;
    // cut to 32 bits it would read 1073741831.
    const qint64 size = (qint64(5) << 30) + 7;
    if (!big.resize(size))
        QSKIP("this file system cannot hold a sparse 5 GiB file");
    big.close();
    QCOMPARE(FileLength(big.fileName()), size);
}

void TstFileHelpers::atomicWriteReplacesWithoutLeftovers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"target.txt"_s);
    QVERIFY(WriteFileAtomically(path, "first\r\n"));
    QVERIFY(WriteFileAtomically(path, "second\r\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second\r\n"));
    // The target must be the only entry, so whatever the two writes used on the way has to be
    // gone.
    QCOMPARE(entries(dir.path()), QStringList({u"target.txt"_s}));
}

void TstFileHelpers::atomicWriteKeepsRightsAndLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"target.txt"_s);
    QVERIFY(WriteFileAtomically(path, "first\r\n"));
    // These rights are 0640, which differ from the usual 0644 of a new file and the 0600 of a
    // temporary one, so they can only have been taken over from the old file.
    const auto rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, rights));
    QVERIFY(WriteFileAtomically(path, "second\r\n"));
    // Qt also reports what the current user may do, in separate flags; they are masked out because
    // only the owner and group rights were set.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), rights);

    // Through a link: the file it names gets the text, and the link stays a link.
    const QString link = dir.filePath(u"link.txt"_s);
    QVERIFY(QFile::link(path, link));
    QVERIFY(WriteFileAtomically(link, "third\r\n"));
    // Renaming a new file onto the link's own path would have put a plain file in its place and
    // left the real target with the old text.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(path), QByteArray("third\r\n"));

    QCOMPARE(entries(dir.path()), (QStringList{u"link.txt"_s, u"target.txt"_s}));
}

void TstFileHelpers::writeFullyTellsWhyItStopped_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("perWrite");
    QTest::addColumn<qint64>("taken");
    QTest::addColumn<bool>("failed");

    // 1000 bytes are written each time.
    QTest::newRow("room for all") << qint64(5000) << qint64(1 << 30) << qint64(1000) << false;
    // The room is exactly the 1000 bytes: 142 pieces of 7 and a last one of 6. Filling the device
    // to the brim is no failure, as long as nothing more is written.
    QTest::newRow("room for all, taken in bits")
        << qint64(1000) << qint64(7) << qint64(1000) << false;
    QTest::newRow("full from the start") << qint64(0) << qint64(1 << 30) << qint64(0) << true;
    // A short write says nothing; only the write after it fails with the reason.
    QTest::newRow("fills up part-way") << qint64(600) << qint64(1 << 30) << qint64(600) << true;
    // The last piece taken is a short one: 600 is 9 * 64 + 24. The count must include those 24
    // bytes although the next write fails.
    QTest::newRow("fills up in bits") << qint64(600) << qint64(64) << qint64(600) << true;
}

void TstFileHelpers::writeFullyTellsWhyItStopped()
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
    // What arrived must be the first bytes in order, with none skipped or repeated after a short
    // write.
    QCOMPARE(device.written(), bytes.left(taken));
    QCOMPARE(error, failed ? u"No space left on device"_s : QString());
    // Writing stops at the first failure and is not tried again.
    QCOMPARE(device.failedWrites(), failed ? 1 : 0);
}

void TstFileHelpers::atomicWriteKeepsOldFileWhenWriteFails_data()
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

void TstFileHelpers::atomicWriteKeepsOldFileWhenWriteFails()
{
    QFETCH(FullDisk::Kind, kind);
    QFETCH(qint64, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"place"_s);
    // Declared after the temporary folder, so it is destroyed first, while the folder it works in
    // still exists.
    FullDisk disk(kind, folder);
    QVERIFY(disk.ready());
    const QString path = folder + u"/target.txt"_s;
    // The old contents have to be written before the disk is filled, or there would be nothing to
    // preserve.
    QVERIFY(WriteFileAtomically(path, "old contents\r\n"));

    QVERIFY(disk.fill());
    QString error;
    // The result is stored and not checked at once, so that the disk is released even if the write
    // wrongly succeeds.
    const bool written = WriteFileAtomically(path, QByteArray(size, 'x'), &error);
    disk.release();

    QVERIFY(!written);
    QCOMPARE(error, disk.errorText());
    QCOMPARE(readFile(path), QByteArray("old contents\r\n"));
    // Only names containing "target" are compared, so other entries in the folder do not count,
    // but a partial copy named after the target does.
    QCOMPARE(entries(folder).filter(u"target"_s), QStringList({u"target.txt"_s}));
}

void TstFileHelpers::atomicWriteReportsUnwritablePlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(u"plain"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    // A regular file stands where the folder should be, so nothing can be created beside the
    // target. This fails for every user, whereas missing write rights would not stop root.
    QVERIFY(!WriteFileAtomically(dir.path() + u"/plain/target.txt"_s, "x", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(dir.path()), QStringList({u"plain"_s}));
}

namespace {

// Fills the bytes with a sequence that repeats every 251 places. As 251 is prime and divides no
// power of two, a block copied from or to a place that is off by a buffer size does not match.
// Values past the range of char wrap, and every byte is set, so the uninitialized start does not
// show.
QByteArray patterned(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7) % 251);
    return bytes;
}

} // namespace

void TstFileHelpers::copyFileRangeWritesAtItsOffset()
{
    QTemporaryDir dir;
    // More than one copy step of the buffered path and an odd tail.
    const QByteArray part = patterned(3 * 1024 * 1024 + 1536, 'a');
    const QByteArray head = patterned(1000, 'z');
    QFile src(dir.filePath(QStringLiteral("p")));
    QVERIFY(src.open(QIODevice::WriteOnly));
    // The source is longer than the range asked for; the size check at the end fails if any of
    // this tail is copied.
    src.write(part + QByteArray("tail beyond the range"));
    src.close();
    QFile dst(dir.filePath(QStringLiteral("d")));
    QVERIFY(dst.open(QIODevice::WriteOnly));
    dst.write(head); // buffered bytes must land before the copied ones
    QVERIFY(src.open(QIODevice::ReadOnly));
    QString error;
    // The copy goes from offset 0 of the source to offset 1000 of the target, right behind the
    // head, which is not on a block boundary.
    QVERIFY2(FileHelpers::CopyFileRange(src, 0, dst, head.size(), part.size(), &error),
             qPrintable(error));
    dst.close();
    QVERIFY(dst.open(QIODevice::ReadOnly));
    const QByteArray all = dst.readAll();
    QCOMPARE(all.size(), head.size() + part.size());
    QVERIFY(all.startsWith(head));
    QVERIFY(all.mid(head.size()) == part);
}

void TstFileHelpers::copyFileRangeReportsShortSource()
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
    // The source holds 500 bytes and 501 are asked for: being one byte short is already a failure
    // with a reason, not a shorter copy reported as done.
    QVERIFY(!FileHelpers::CopyFileRange(src, 0, dst, 0, 501, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TstFileHelpers)
#include "tst_filehelpers.moc"
