/*
 * Checks how a list of configuration file names is read, extended and cut down, mostly by
 * comparing the whole file byte for byte after a call. The disk tests each work in a fresh
 * temporary folder: they put a list in place, call the read, add or remove function, then look at
 * the file, the folder and the messages a RecordingPrompt collected. Add and remove answer false
 * both when there is nothing to change and when they fail, so the messages and the untouched bytes
 * tell the two apart. The rule behind most tests is that a list which cannot be read or rewritten
 * keeps its old content.
 */
#include "engine/FileList.h"

#include "support/FailDevice.h"
#include "support/FullDisk.h"
#include "support/RecordingPrompt.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestFiles.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace FileList;

namespace {

// Hidden and System are asked for so that a leftover temporary file shows up whatever its name,
// and so that a socket is listed too; QDir passes over such special files without System. Sorting
// by name keeps the comparison independent of the order on disk.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds the exact bytes a rewritten list must have: header, one name per line, closing tag. The
// header already opens the block, so no names at all gives an open and at once closed block, which
// is what removing the last name must leave behind.
QByteArray listWith(const QStringList &names)
{
    QByteArray out = FileListHeader();
    for (const QString &name : names)
        out += name.toUtf8() + "\r\n";
    return out + "</FileList>\r\n";
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without that ending.
class TstFileList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void header();
    void reader_data();
    void reader();
    void missingListIsReported();
    void readErrorKeepsNamesReadBefore();
    void addCreatesAndNormalises();
    void addKeepsListedName();
    void addAndRemoveWithLetterCase();
    void removeDropsEveryCopy();
    void removeLeavesFileWhenNothingMatches();
    void unreadableListIsNotRewritten();
    void failedRewriteKeepsOldList();
    void fullDiskKeepsList_data();
    void fullDiskKeepsList();
};

void TstFileList::header()
{
    // The 18 lines every list begins with, each ending in CR LF.
    const QList<QByteArray> expected{
        QByteArray(69, '#'),
        "#" + QByteArray(17, ' ') + "Stores the configuration file list" + QByteArray(16, ' ') +
            "#",
        "#" + QByteArray(67, '-') + "#",
        "#   Don't modify if you wish to utilise resumed download            #",
        "#   This file is needed by Vortaq Host in order to work properly  #",
        QByteArray(69, '#'),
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
    // Guards the expected text itself: this line is put together from counted blanks, 1 + 17 + 34
    // + 16 + 1 = 69, and must be as wide as the rows of '#'.
    QCOMPARE(expected.at(1).size(), 69);
    const QByteArray header = FileListHeader();
    // join() puts CR LF only between lines, so the one after the last line is added by hand.
    // Without it the first name would run on from the format comment.
    QCOMPARE(header, expected.join("\r\n") + "\r\n");

    // The header can be had as bytes or written to a device; both ways must give the same text.
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(WriteFileListHeader(buffer));
    QCOMPARE(buffer.data(), header);
}

void TstFileList::reader_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected"); // u"@"_s stands for the list's folder

    QTest::newRow("written layout") << listWith({u"/c/a.conf"_s, u"/c/b.conf"_s})
                                    << QStringList({u"/c/a.conf"_s, u"/c/b.conf"_s});
    // A block needs no closing tag: the end of the file ends it, and an empty block still counts
    // as a complete read.
    QTest::newRow("open block, no names, no end") << QByteArray("<FileList>\r\n") << QStringList();
    QTest::newRow("blanks and small letters open a block")
        << QByteArray("  <filelist>  \r\n/c/a.conf\r\n") << QStringList({u"/c/a.conf"_s});
    // Text after either tag does not stop it from being recognised. The closing tag works in
    // capitals with " x" behind it, so /c/out.conf lies outside and is dropped.
    QTest::newRow("rest of a tag line ignored")
        << QByteArray("<FileList> trailing\r\n/c/a.conf\r\n</FILELIST> x\r\n/c/out.conf\r\n")
        << QStringList({u"/c/a.conf"_s});
    // A relative name comes back joined to the folder of the list, not to the working directory of
    // the process.
    QTest::newRow("relative name")
        << QByteArray("<FileList>\r\nx.conf\r\n") << QStringList({u"@x.conf"_s});
    QTest::newRow("relative with folder")
        << QByteArray("<FileList>\r\nsub/x.conf\r\n") << QStringList({u"@sub/x.conf"_s});
#ifndef Q_OS_WIN
    // Only '/' separates here, so the name keeps its backslash and counts as relative. Windows
    // reads a leading backslash as a root, hence the row is left out there.
    QTest::newRow("backslash is no separator here")
        << QByteArray("<FileList>\r\n\\x.conf\r\n") << QStringList({u"@\\x.conf"_s});
#endif
    QTest::newRow("full path as it stands")
        << QByteArray("<FileList>\r\n/y/z.conf\r\n") << QStringList({u"/y/z.conf"_s});
    // The second comment is indented, which shows that blanks are stripped before the line is
    // tested for '#'.
    QTest::newRow("comment ignored")
        << QByteArray("<FileList>\r\n#/y/z.conf\r\n  # x\r\n") << QStringList();
    QTest::newRow("name outside a block ignored")
        << QByteArray("/before.conf\r\n<FileList>\r\n/in.conf\r\n</FileList>\r\n/after.conf\r\n")
        << QStringList({u"/in.conf"_s});
    QTest::newRow("second block read, gap not")
        << QByteArray("<FileList>\r\n/one.conf\r\n</FileList>\r\n/gap.conf\r\n"
                      "<FileList>\r\n/two.conf\r\n</FileList>\r\n")
        << QStringList({u"/one.conf"_s, u"/two.conf"_s});
    // Reading does not merge equal names; the caller gets both, in file order. Removal therefore
    // has to look for more than the first match.
    QTest::newRow("duplicates kept") << QByteArray("<FileList>\r\n/a.conf\r\n/a.conf\r\n")
                                     << QStringList({u"/a.conf"_s, u"/a.conf"_s});
    // Only the outer blanks go. The one inside the name is part of it.
    QTest::newRow("blanks stripped")
        << QByteArray("<FileList>\r\n   /a b.conf   \r\n") << QStringList({u"/a b.conf"_s});
    QTest::newRow("LF-only lines") << QByteArray("<FileList>\n/a.conf\nb.conf\n</FileList>\n")
                                   << QStringList({u"/a.conf"_s, u"@b.conf"_s});
    // At a regular end of file an unfinished last line is a whole name. After a read error it is
    // not, as readErrorKeepsNamesReadBefore shows.
    QTest::newRow("last line without end")
        << QByteArray("<FileList>\r\n/a.conf") << QStringList({u"/a.conf"_s});
}

void TstFileList::reader()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u"/DownloadConf/"_s;
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"Global.gcf"_s;
    QVERIFY(writeFile(path, text));
    // The temporary folder is known only at run time, so the rows carry '@' in its place. The
    // folder ends in '/', which makes "@x.conf" a full path; names without '@' stay as they are.
    for (QString &name : expected)
        name.replace(u"@"_s, folder);

    QStringList names;
    RecordingPrompt prompt;
    QCOMPARE(ReadFileList(path, names, &prompt), FileListRead::Complete);
    QVERIFY(prompt.asked.isEmpty());
    QCOMPARE(names, expected);
}

void TstFileList::missingListIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The list of names starts out filled, to show that a missing file leaves the caller's names
    // alone instead of clearing them.
    QStringList names({u"kept"_s});
    RecordingPrompt prompt;
    QCOMPARE(ReadFileList(dir.filePath(u"Global.gcf"_s), names, &prompt), FileListRead::Missing);
    QCOMPARE(names, QStringList({u"kept"_s}));
    // Exactly one message is expected, with a text but no title. Reading must not create the file
    // either.
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(!prompt.asked[0].text.isEmpty());
    QVERIFY(prompt.asked[0].title.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(u"Global.gcf"_s)));
}

void TstFileList::readErrorKeepsNamesReadBefore()
{
    // The last line has no line end when the device fails, so "/cut" may be half a name. It must
    // not be reported, while the two finished lines before it are kept.
    FailDevice device("<FileList>\r\n/a.conf\r\n/b.conf\r\n/cut");
    QVERIFY(device.open(QIODevice::ReadOnly));
    QStringList names;
    QString error;
    // A device has no folder of its own, so the one for relative names is passed in. False
    // together with a filled list means the names are good but may not be all of them.
    QVERIFY(!ReadFileListFrom(device, u"/d/"_s, names, &error));
    QCOMPARE(names, QStringList({u"/a.conf"_s, u"/b.conf"_s}));
    QCOMPARE(error, QString(u"Input/output error"_s));
}

void TstFileList::addCreatesAndNormalises()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + u"/"_s;
    const QString path = folder + u"Global.gcf"_s;
    RecordingPrompt prompt;

    // A list that does not exist is no obstacle to adding: it is created with the header and this
    // one name.
    QVERIFY(AddToFileList(path, u"/d/HTTP_a.conf"_s, &prompt));
    QCOMPARE(readFile(path), listWith({u"/d/HTTP_a.conf"_s}));
    // The first addition found no list to read and said so.
    QCOMPARE(prompt.asked.size(), 1);

    // Comments, extra blocks and relative names become one block of full paths.
    QVERIFY(writeFile(path, "# mine\r\n<FileList>\r\nrel.conf\r\n</FileList>\r\n"
                            "<filelist>\r\n/d/HTTP_b.conf\r\n"));
    // The rewrite keeps the order of reading and puts the new name last. The user's "# mine" is
    // lost, and rel.conf gains the folder of the list, so it still means the same file.
    QVERIFY(AddToFileList(path, u"/d/HTTP_c.conf"_s, &prompt));
    QCOMPARE(readFile(path),
             listWith({folder + u"rel.conf"_s, u"/d/HTTP_b.conf"_s, u"/d/HTTP_c.conf"_s}));
    // The list is the one entry in the folder, so rewriting left no temporary file beside it.
    QCOMPARE(entries(dir.path()), QStringList({u"Global.gcf"_s}));
}

void TstFileList::addKeepsListedName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Global.gcf"_s);
    // This text has no header and no closing tag, and it holds a note. Any rewrite would change
    // it, so equal bytes below prove that the file was not written again.
    const QByteArray before = "<FileList>\r\n/d/HTTP_a.conf\r\n# my note\r\n";
    QVERIFY(writeFile(path, before));
    RecordingPrompt prompt;
    // False here means that the name was listed already. That is no error, so the prompt stays
    // silent.
    QVERIFY(!AddToFileList(path, u"/d/HTTP_a.conf"_s, &prompt));
    QCOMPARE(readFile(path), before);
    QVERIFY(prompt.asked.isEmpty());
}

void TstFileList::addAndRemoveWithLetterCase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Global.gcf"_s);
    QVERIFY(writeFile(path, listWith({u"/d/HTTP_a.conf"_s})));
    RecordingPrompt prompt;

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    const bool caseCounts = false;
#else
    const bool caseCounts = true;
#endif
    // Add and remove have to agree with SameListEntry on when two names are one. Where case
    // counts, HTTP_A.conf is a new file and is added; elsewhere it matches the listed HTTP_a.conf
    // and is refused.
    QCOMPARE(SameListEntry(u"/d/HTTP_A.conf"_s, u"/d/HTTP_a.conf"_s), !caseCounts);
    QCOMPARE(AddToFileList(path, u"/d/HTTP_A.conf"_s, &prompt), caseCounts);
    if (caseCounts) {
        // Two different files: removing one keeps the other listed.
        QCOMPARE(readFile(path), listWith({u"/d/HTTP_a.conf"_s, u"/d/HTTP_A.conf"_s}));
        QVERIFY(RemoveFromFileList(path, u"/d/HTTP_a.conf"_s, &prompt));
        QCOMPARE(readFile(path), listWith({u"/d/HTTP_A.conf"_s}));
    } else {
        QCOMPARE(readFile(path), listWith({u"/d/HTTP_a.conf"_s}));
        // The folder is spelt differently as well, so the whole path is compared without regard to
        // case, not just the file name.
        QVERIFY(RemoveFromFileList(path, u"/D/http_A.CONF"_s, &prompt));
        QCOMPARE(readFile(path), listWith({}));
    }
}

void TstFileList::removeDropsEveryCopy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Global.gcf"_s);
    // Of x, y, x only y may remain. If removal stopped at the first match, the second x would keep
    // the file listed.
    QVERIFY(writeFile(path, listWith({u"/d/x.conf"_s, u"/d/y.conf"_s, u"/d/x.conf"_s})));
    RecordingPrompt prompt;
    QVERIFY(RemoveFromFileList(path, u"/d/x.conf"_s, &prompt));
    QCOMPARE(readFile(path), listWith({u"/d/y.conf"_s}));
    QVERIFY(RemoveFromFileList(path, u"/d/y.conf"_s, &prompt));
    // Removing the last name leaves an empty list with its header, not a deleted file.
    QCOMPARE(readFile(path), listWith({}));
    QCOMPARE(entries(dir.path()), QStringList({u"Global.gcf"_s}));
    QVERIFY(prompt.asked.isEmpty());
}

void TstFileList::removeLeavesFileWhenNothingMatches()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"Global.gcf"_s);
    // If this were rewritten, rel.conf would become a full path and the comment would go. The
    // comparison below thus shows that a removal without a match does not touch the file.
    const QByteArray before = "# hand-made\r\n<FileList>\r\nrel.conf\r\n";
    QVERIFY(writeFile(path, before));
    RecordingPrompt prompt;
    QVERIFY(!RemoveFromFileList(path, u"/d/other.conf"_s, &prompt));
    QCOMPARE(readFile(path), before);

    // A missing list stays missing.
    const QString missing = dir.filePath(u"none.gcf"_s);
    QVERIFY(!RemoveFromFileList(missing, u"/d/other.conf"_s, &prompt));
    QVERIFY(!QFile::exists(missing));
}

void TstFileList::unreadableListIsNotRewritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A socket where the list should be: it exists, its folder is writable, yet it cannot be
    // opened for reading, so what it lists is unknown and must not be overwritten.
    const QString path = dir.filePath(u"Global.gcf"_s);
    // bind() creates the socket file at the path, and closing the descriptor does not delete it,
    // so it stays in place for the checks below.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // sun_path is a short fixed array. The length must be strictly less than its size, so that a
    // zero byte from the cleared structure still ends the path after the copy.
    QVERIFY(size_t(encoded.size()) < sizeof address.sun_path);
    memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    // Checked only after the descriptor is closed, since a failing QVERIFY returns from the test
    // at once.
    QVERIFY(bound);
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());

    RecordingPrompt prompt;
    QStringList names;
    // Failed is kept apart from Missing: a missing list may be created by adding, an unreadable
    // one may not.
    QCOMPARE(ReadFileList(path, names, &prompt), FileListRead::Failed);
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(!AddToFileList(path, u"/d/a.conf"_s, &prompt));
    QVERIFY(!RemoveFromFileList(path, u"/d/a.conf"_s, &prompt));
    // The path still names something other than a regular file, so neither call put a new list in
    // the place of the socket.
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    QCOMPARE(entries(dir.path()), QStringList({u"Global.gcf"_s}));
}

void TstFileList::failedRewriteKeepsOldList()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The list's folder is a regular file: nothing can be written there.
    QVERIFY(writeFile(dir.filePath(u"DownloadConf"_s), "plain file"));
    RecordingPrompt prompt;
    // The path runs through a regular file as if it were a folder, so neither reading nor creating
    // the list can succeed, whatever rights the user running the test has.
    QVERIFY(!AddToFileList(dir.path() + u"/DownloadConf/Global.gcf"_s, u"/d/a.conf"_s, &prompt));
    QCOMPARE(readFile(dir.filePath(u"DownloadConf"_s)), QByteArray("plain file"));
    QCOMPARE(entries(dir.path()), QStringList({u"DownloadConf"_s}));
}

void TstFileList::fullDiskKeepsList_data()
{
    // The rows come from the helper and must supply the "kind" column that the test fetches.
    FullDisk::addRows();
}

// A list that cannot be rewritten for want of room keeps every entry, and the failure is told
// in the system's words, never passed over.
void TstFileList::fullDiskKeepsList()
{
    QFETCH(FullDisk::Kind, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"DownloadConf"_s);
    // The order matters: the disk is set up for the folder before mkpath() makes it, and the list
    // is written before fill() takes the room it needs.
    FullDisk disk(kind, folder);
    QVERIFY(disk.ready());
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/Global.gcf"_s;
    const QByteArray before = listWith({u"/d/HTTP_a.conf"_s, u"/d/HTTP_b.conf"_s});
    QVERIFY(writeFile(path, before));

    QVERIFY(disk.fill());
    RecordingPrompt prompt;
    // Both results are stored and checked only after release(). A failing check returns at once
    // and would otherwise leave the disk full.
    const bool added = AddToFileList(path, u"/d/HTTP_c.conf"_s, &prompt);
    QString error;
    // Even taking a name out needs room, because the shorter list is written anew. With an error
    // string passed in, the reason goes there and not to the prompt, which is why just one prompt
    // text is expected below.
    const bool removed = RemoveFromFileList(path, u"/d/HTTP_a.conf"_s, &prompt, &error);
    disk.release();

    QVERIFY(!added);
    QVERIFY(!removed);
    QCOMPARE(readFile(path), before);
    const QString told = disk.errorText() + u": "_s + path;
    QCOMPARE(prompt.texts(), QStringList({told})); // the addition's, to the prompt
    QCOMPARE(error, told);                         // the removal's, to the caller
    // Only names containing ".gcf" are compared, so other entries in the folder do not disturb the
    // check.
    QCOMPARE(entries(folder).filter(u".gcf"_s), QStringList({u"Global.gcf"_s})); // no leftovers
}

// The runner makes a core application without a GUI, so no display is needed. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstFileList)
#include "tst_filelist.moc"
