/*
 * Tests the file that stores a segmented download's settings and positions, and the functions that
 * work on the table of parts. Sample settings are turned into text, saved, read back and compared;
 * other tests feed the reader hand-written text, good and bad, and check the resulting fields or
 * the error code and message. The rest cover the names of part and settings files, the correction
 * of positions from the part files on disk, and the progress computed from those positions.
 * Throughout, a part's CurPos is its offset plus the bytes it has, plus 1.
 */
#include "engine/SessionFile.h"

#include "engine/ModFileTime.h"

#include "support/RecordingPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestFiles.h"

using namespace ModFileTime;

namespace {

// Hidden entries count too, so a temporary file left by a save cannot go unnoticed.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One field of the reader's result as text, named as in the tables below.
QString fieldText(const SessionInfo &info, const SplitTable &splits, const QString &name)
{
    // Plain names are answered first, since the code at the end expects a name with an index in
    // brackets.
    if (name == "Url")
        return info.Url;
    if (name == "User")
        return info.User;
    if (name == "LocalFile")
        return info.LocalFile;
    if (name == "TotalSize")
        return QString::number(info.TotalSize);
    if (name == "TotalPackets")
        return QString::number(info.TotalPackets);
    if (name == "RemotePort")
        return QString::number(info.RemotePort);
    if (name == "Resume")
        return QString::number(info.Resume);
    if (name == "SplitCount")
        return QString::number(info.SplitCount);
    if (name == "splits")
        return QString::number(splits.size());
    // "Offset[1]", "CurPos[0]", "EndMarker[2]"
    const qsizetype open = name.indexOf('[');
    // For "CurPos[1]" the bracket is at 6 and the size is 9, so mid(7, 1) gives "1".
    const int index = name.mid(open + 1, name.size() - open - 2).toInt();
    // A table shorter than the row expects gives a readable mismatch instead of an access past its
    // end.
    if (index >= splits.size())
        return QStringLiteral("<no entry>");
    const QString field = name.left(open);
    const SplitRecord &split = splits.at(index);
    if (field == "Offset")
        return QString::number(split.Offset);
    if (field == "CurPos")
        return QString::number(split.CurPos);
    if (field == "EndMarker")
        return QString::number(split.EndMarker);
    return QStringLiteral("<unknown field>");
}

// Host and Path are filled in although the file has no lines for them, and Password so that the
// tests can see it is not saved. The size needs more than 32 bits, and SplitCount matches the
// table of sampleSplits.
SessionInfo sampleInfo()
{
    SessionInfo info;
    info.Url = "http://example.com:8080/dl/file.zip";
    info.Host = "example.com:8080";
    info.Path = "/dl/file.zip";
    info.User = "anonymous";
    info.Password = "secret";
    info.LocalFile = "/data/tmpDownloads/file.zip";
    info.TotalSize = 5000000000;
    info.TotalPackets = 42;
    info.SplitCount = 2;
    info.RemotePort = 8080;
    info.Resume = 3;
    return info;
}

// Part 0 has 100 bytes, so its CurPos is 0 + 100 + 1 = 101. Part 1 stands at 4294967396, which is
// 2^32 + 100 and would read 100 if cut to 32 bits. An EndMarker is the Offset of the next part, so
// the ranges meet without a gap.
SplitTable sampleSplits()
{
    SplitTable splits(2);
    splits[0].Offset = 0;
    splits[0].CurPos = 101;
    splits[0].EndMarker = 2500000000;
    splits[1].Offset = 2500000000;
    splits[1].CurPos = 4294967396;
    splits[1].EndMarker = 5000000000;
    return splits;
}

} // namespace

class TstSessionFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exactText();
    void writeAndReadBack();
    void writeFailureIsReported();
    void readerRules_data();
    void readerRules();
    void readerFailures_data();
    void readerFailures();
    void unnamedFieldsKeepCallerValues();
    void partFileName();
    void confFileName_data();
    void confFileName();
    void checkMarkers();
    void computeProgress();
    void computeProgressCountsAfresh();
};

void TstSessionFile::exactText()
{
    // The whole file byte for byte, as the order of lines, the CRLF ends and the spelling of the
    // header are all part of the format. PASSWORD stays empty although the sample has one, and ID
    // counts from 1 while the table counts from 0.
    const QByteArray expected =
        "# Vortaq Configuration file | Saved on 06/11/1994 08:49\r\n"
        "# Please don't modify this file as it stores the \r\n"
        "# download settings and restart marker for successfull \r\n"
        "# segmented download..! If you are confident then modify but with due care..\r\n"
        "URL=http://example.com:8080/dl/file.zip\r\n"
        "USER=anonymous\r\n"
        "PASSWORD=\r\n"
        "LOCAL_FILE=/data/tmpDownloads/file.zip\r\n"
        "TOTAL_SIZE=5000000000\r\n"
        "TOTAL_PACKETS=42\r\n"
        "SPLIT_COUNT=2\r\n"
        "REMOTE_PORT=8080\r\n"
        "RESUME=3\r\n"
        "<SPLIT>\r\n"
        "ID=1\r\n"
        "OFFSET=0\r\n"
        "CURPOS=101\r\n"
        "ENDMARKER=2500000000\r\n"
        "</SPLIT>\r\n"
        "<SPLIT>\r\n"
        "ID=2\r\n"
        "OFFSET=2500000000\r\n"
        "CURPOS=4294967396\r\n"
        "ENDMARKER=5000000000\r\n"
        "</SPLIT>\r\n"
        "COD_TIMEOUT=-5\r\n"
        "# -- End Config --\r\n";
    // The timeout and the time text appear as passed in; taking the time as an argument keeps the
    // output repeatable.
    QCOMPARE(SessionFileText(sampleInfo(), sampleSplits(), -5, "06/11/1994 08:49"), expected);

    // A split count beyond the table writes the entries there are.
    SessionInfo info = sampleInfo();
    info.SplitCount = 6;
    // The count says 6 and the table has 2 entries: two blocks are written, and nothing is read
    // past the table's end.
    const QByteArray text = SessionFileText(info, sampleSplits(), 0, "x");
    QCOMPARE(text.count("<SPLIT>"), 2);
}

void TstSessionFile::writeAndReadBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = ConfFileName(dir.path(), "example.com", "/data/file.iso");
    // The folder is made before the save, with the same helper the engine offers for it.
    QVERIFY(MakeDirTree(QFileInfo(path).path()));

    SessionInfo written = sampleInfo();
    written.SplitCount = 4;
    SplitTable splits(4);
    for (int i = 0; i < 4; ++i) {
        splits[i].Offset = qint64(i) * 1250000000;
        // A different position for each part, so mixed-up entries show. Part 3 starts at
        // 3750000000 and has 3000009 bytes, which gives CurPos 3753000010.
        splits[i].CurPos = splits[i].Offset + 1 + qint64(i) * 1000003;
        splits[i].EndMarker = qint64(i + 1) * 1250000000;
    }
    QString error;
    QVERIFY(WriteSessionFile(path, written, splits, 0, "now", &error));
    QVERIFY(error.isEmpty());
    // Written twice: the second save replaces the first and leaves no temporary file.
    QVERIFY(WriteSessionFile(path, written, splits, 0, "later", &error));
    QCOMPARE(entries(QFileInfo(path).path()), QStringList({"HTTP_file.iso.conf"}));

    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // Looks at the raw bytes, since the reader could hide a password that was written somewhere
    // else in the file.
    QVERIFY(!raw.readAll().contains("secret"));

    RecordingPrompt prompt;
    SessionInfo read;
    // The empty PASSWORD line must overwrite this: a field named in the file is taken even when
    // its value is empty.
    read.Password = "stale";
    // Starts empty; the SPLIT_COUNT line gives the table its four entries.
    SplitTable readSplits;
    QCOMPARE(ReadSessionFile(path, read, readSplits, &prompt), 0);
    QVERIFY(prompt.asked.isEmpty());
    // Host and Path are left out of the comparison because the file does not carry them.
    QCOMPARE(read.Url, written.Url);
    QCOMPARE(read.User, written.User);
    QCOMPARE(read.Password, QString());
    QCOMPARE(read.LocalFile, written.LocalFile);
    QCOMPARE(read.TotalSize, written.TotalSize);
    QCOMPARE(read.TotalPackets, written.TotalPackets);
    QCOMPARE(read.SplitCount, written.SplitCount);
    QCOMPARE(read.RemotePort, written.RemotePort);
    QCOMPARE(read.Resume, written.Resume);
    QCOMPARE(readSplits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(readSplits[i].Offset, splits[i].Offset);
        QCOMPARE(readSplits[i].CurPos, splits[i].CurPos);
        QCOMPARE(readSplits[i].EndMarker, splits[i].EndMarker);
    }
}

void TstSessionFile::writeFailureIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("plain"), "not a folder"));
    QString error;
    // "plain" is a file, so nothing can be created below it. The save must return false with a
    // reason and leave the folder as it was.
    QVERIFY(!WriteSessionFile(dir.path() + "/plain/HTTP_x.conf", sampleInfo(), sampleSplits(), 0,
                              "now", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(dir.path()), QStringList({"plain"}));
}

// Each row gives a file's text, the field to look at and its expected value. The reader starts
// with Url set to "caller" and a table of one entry, so "caller" as the result means the line was
// passed over.
void TstSessionFile::readerRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lower-case key outside a block is ignored")
        << QByteArray("url=http://other/\r\n") << "Url"
        << "caller";
    // Inside a block the case of keys and tags does not matter. ID=2 selects index 1.
    QTest::newRow("lower-case key inside a block is taken")
        << QByteArray("SPLIT_COUNT=2\r\n<split>\r\nid=2\r\ncurpos=5\r\n</split>\r\n") << "CurPos[1]"
        << "5";
    // Only the line as a whole is trimmed. A blank after the equals sign is inside the line, so it
    // belongs to the value.
    QTest::newRow("leading blank of a value is kept") << QByteArray("URL= http://a/b\r\n") << "Url"
                                                      << " http://a/b";
    QTest::newRow("line trimmed as a whole") << QByteArray("   URL=http://a/b   \r\n") << "Url"
                                             << "http://a/b";
    // Counts are held between 1 and 6: 9 becomes 6, and 0 becomes 1. Both the table and the
    // SplitCount field follow the held value.
    QTest::newRow("split count 9 reads as 6") << QByteArray("SPLIT_COUNT=9\r\n") << "splits"
                                              << "6";
    QTest::newRow("split count 9 is held as 6") << QByteArray("SPLIT_COUNT=9\r\n") << "SplitCount"
                                                << "6";
    QTest::newRow("split count 0 reads as 1") << QByteArray("SPLIT_COUNT=0\r\n") << "splits"
                                              << "1";
    // SPLIT_COUNT sets the table up anew, so the 77 read before it is lost. In a file the count
    // has to come before the blocks.
    QTest::newRow("split count replaces earlier blocks")
        << QByteArray("<SPLIT>\r\nOFFSET=77\r\n</SPLIT>\r\nSPLIT_COUNT=2\r\n") << "Offset[0]"
        << "0";
    // The index outlives its block: ID=2 chose index 1, the second block names none, and its 20
    // replaces the 10 there.
    QTest::newRow("block without ID uses the last index")
        << QByteArray("SPLIT_COUNT=3\r\n<SPLIT>\r\nID=2\r\nOFFSET=10\r\n</SPLIT>\r\n"
                      "<SPLIT>\r\nOFFSET=20\r\n</SPLIT>\r\n")
        << "Offset[1]"
        << "20";
    // The last block is not closed, and its value is kept all the same, because fields are stored
    // as their lines are read.
    QTest::newRow("LF-only lines")
        << QByteArray("SPLIT_COUNT=2\n<SPLIT>\nID=2\nENDMARKER=9\n") << "EndMarker[1]"
        << "9";
    QTest::newRow("lone CR ends a line")
        << QByteArray("TOTAL_SIZE=12\rTOTAL_PACKETS=3\r") << "TotalPackets"
        << "3";
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("# URL=http://commented/\r\n\r\n   \r\nURL=http://real/\r\n") << "Url"
        << "http://real/";
    QTest::newRow("line without key skipped") << QByteArray("=http://x/\r\n") << "Url"
                                              << "caller";
    // The key is everything before the equals sign, so "URL " with its blank is a different and
    // unknown key.
    QTest::newRow("key with blank does not match") << QByteArray("URL =http://x/\r\n") << "Url"
                                                   << "caller";
    // 80 is the port a new SessionInfo holds, so the 99 has gone nowhere.
    QTest::newRow("COD_TIMEOUT ignored") << QByteArray("COD_TIMEOUT=99\r\n") << "RemotePort"
                                         << "80";
    // Text without a number is no error and reads as 0; the codes in readerFailures are for
    // numbers that do not fit.
    QTest::newRow("text without number reads 0") << QByteArray("TOTAL_SIZE=abc\r\n") << "TotalSize"
                                                 << "0";
    // Leading blanks are skipped, and reading stops at the first character that cannot belong to
    // the number.
    QTest::newRow("number before text") << QByteArray("TOTAL_SIZE= 123 bytes\r\n") << "TotalSize"
                                        << "123";
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Anything above the
    // half goes up, as 2.5001 does to 3.
    QTest::newRow("half rounds to even, down") << QByteArray("TOTAL_SIZE=2.5\r\n") << "TotalSize"
                                               << "2";
    QTest::newRow("half rounds to even, up") << QByteArray("TOTAL_SIZE=3.5\r\n") << "TotalSize"
                                             << "4";
    QTest::newRow("above half rounds up") << QByteArray("TOTAL_SIZE=2.5001\r\n") << "TotalSize"
                                          << "3";
    // 2^53 + 1, the first whole number a double cannot hold; read through a double it would come
    // out as 9007199254740992.
    QTest::newRow("exact beyond double precision")
        << QByteArray("TOTAL_SIZE=9007199254740993\r\n") << "TotalSize"
        << "9007199254740993";
    QTest::newRow("largest qint64")
        << QByteArray("TOTAL_SIZE=9223372036854775807\r\n") << "TotalSize"
        << "9223372036854775807";
    // Its magnitude is one more than the largest qint64, so reading the digits first and negating
    // afterwards would overflow.
    QTest::newRow("lowest qint64") << QByteArray("SPLIT_COUNT=1\r\n<SPLIT>\r\n"
                                                 "OFFSET=-9223372036854775808\r\n")
                                   << "Offset[0]"
                                   << "-9223372036854775808";
    QTest::newRow("port") << QByteArray("REMOTE_PORT=8080\r\n") << "RemotePort"
                          << "8080";
    // The largest value of an unsigned 8-bit field; readerFailures has 256, the first one beyond
    // it.
    QTest::newRow("resume 255 fits") << QByteArray("RESUME=255\r\n") << "Resume"
                                     << "255";
    QTest::newRow("UTF-8 path") << QByteArray("LOCAL_FILE=/d/caf\xc3\xa9.bin\r\n") << "LocalFile"
                                << QString::fromUtf8("/d/caf\xc3\xa9.bin");
}

void TstSessionFile::readerRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("HTTP_x.conf");
    QVERIFY(writeFile(path, text));

    SessionInfo info;
    info.Url = "caller";
    SplitTable splits(1);
    RecordingPrompt prompt;
    // Whatever odd but readable text a row holds, the reader returns 0 and does not bother the
    // user.
    QCOMPARE(ReadSessionFile(path, info, splits, &prompt), 0);
    QVERIFY(prompt.asked.isEmpty());
    QCOMPARE(fieldText(info, splits, field), expected);
}

void TstSessionFile::readerFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");

    // The index would be 6 in a table of two. An ID without an entry is refused with code 9, not
    // held to the range as SPLIT_COUNT is.
    QTest::newRow("ID 7 with two splits")
        << QByteArray("SPLIT_COUNT=2\r\n<SPLIT>\r\nID=7\r\nOFFSET=1\r\n</SPLIT>\r\n") << 9;
    // IDs count from 1, so 0 would give index -1.
    QTest::newRow("ID 0") << QByteArray("<SPLIT>\r\nID=0\r\nCURPOS=1\r\n</SPLIT>\r\n") << 9;
    // 2^63, one more than the largest qint64. Code 6 stands in these rows for a number that does
    // not fit its field.
    QTest::newRow("size beyond qint64") << QByteArray("TOTAL_SIZE=9223372036854775808\r\n") << 6;
    QTest::newRow("position beyond qint64")
        << QByteArray("<SPLIT>\r\nCURPOS=99999999999999999999\r\n</SPLIT>\r\n") << 6;
    // The whole part still fits, but it is odd, so the half rounds up to 9223372036854775808. The
    // limit has to be checked after rounding.
    QTest::newRow("rounding past qint64")
        << QByteArray("TOTAL_SIZE=9223372036854775807.5\r\n") << 6;
    QTest::newRow("port beyond 32 bits") << QByteArray("REMOTE_PORT=2147483648\r\n") << 6;
    QTest::newRow("resume beyond 8 bits") << QByteArray("RESUME=256\r\n") << 6;
    QTest::newRow("negative resume") << QByteArray("RESUME=-1\r\n") << 6;
    // The limit is that of a signed 16-bit number, 32767. It applies before the count is held at
    // 6, which is why 9 is accepted and 40000 is not.
    QTest::newRow("split count beyond 16 bits") << QByteArray("SPLIT_COUNT=40000\r\n") << 6;
    // 2^32 + 1 cut to 32 bits would be 1, a valid ID, and the block would silently land in part 1.
    QTest::newRow("ID beyond 32 bits") << QByteArray("<SPLIT>\r\nID=4294967297\r\n") << 6;
}

void TstSessionFile::readerFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("HTTP_x.conf");
    QVERIFY(writeFile(path, text));
    SessionInfo info;
    SplitTable splits(1);
    RecordingPrompt prompt;
    QCOMPARE(ReadSessionFile(path, info, splits, &prompt), code);
    // One message for each failed read, without a title, and ending in the path so that the user
    // knows which file is meant.
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(prompt.asked[0].title.isEmpty());
    QVERIFY(prompt.asked[0].text.endsWith(path));
}

void TstSessionFile::unnamedFieldsKeepCallerValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    SessionInfo info;
    info.Host = "kept.host";
    info.User = "kept-user";
    info.TotalSize = 77;
    SplitTable splits(2);
    splits[1].Offset = 5;
    RecordingPrompt prompt;

    const QString missing = dir.filePath("HTTP_missing.conf");
    // A missing file has a code of its own, 53. The caller's fields and table must survive it, as
    // the checks after the second read show.
    QCOMPARE(ReadSessionFile(missing, info, splits, &prompt), 53);
    QCOMPARE(prompt.texts(), QStringList({"File not found: " + missing}));
    QVERIFY(!QFileInfo::exists(missing));

    const QString path = dir.filePath("HTTP_x.conf");
    // The file names the URL alone. The reader fills the caller's structures in place, so the
    // other fields keep their values, and without a SPLIT_COUNT line the table keeps its size and
    // content.
    QVERIFY(writeFile(path, "URL=http://a/\r\n"));
    QCOMPARE(ReadSessionFile(path, info, splits, &prompt), 0);
    QCOMPARE(info.Url, QString("http://a/"));
    QCOMPARE(info.Host, QString("kept.host"));
    QCOMPARE(info.User, QString("kept-user"));
    QCOMPARE(info.TotalSize, qint64(77));
    QCOMPARE(splits.size(), 2);
    QCOMPARE(splits[1].Offset, qint64(5));

    // A folder in the file's place cannot be read: an error other than 53.
    QVERIFY(QDir(dir.path()).mkdir("HTTP_folder.conf"));
    // The message about the missing file is still in the list and would be counted below.
    prompt.asked.clear();
    const int code = ReadSessionFile(dir.filePath("HTTP_folder.conf"), info, splits, &prompt);
    QVERIFY(code > 0 && code != 53);
    QCOMPARE(prompt.asked.size(), 1);
}

void TstSessionFile::partFileName()
{
    // The first part grows in the target file itself. Later parts have files of their own,
    // numbered from 1, so index 1 is _PART_2.
    QCOMPARE(PartFileName("/d/f.zip", 0), QString("/d/f.zip"));
    QCOMPARE(PartFileName("/d/f.zip", 1), QString("/d/f.zip_PART_2"));
    QCOMPARE(PartFileName("/d/f.zip", 5), QString("/d/f.zip_PART_6"));
}

// The name is built from what follows the last separator of the local file. Without a separator
// the host is put in front, as in "h_a.bin", and a separator inside the host becomes an
// underscore.
void TstSessionFile::confFileName_data()
{
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("localFile");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name after last separator") << "/data/"
                                               << "h"
                                               << "/data/tmpDownloads/setup.exe"
                                               << "/data/DownloadConf/HTTP_setup.exe.conf";
    QTest::newRow("data dir without closing separator") << "/data"
                                                        << "h"
                                                        << "/x/setup.exe"
                                                        << "/data/DownloadConf/HTTP_setup.exe.conf";
    QTest::newRow("bare name takes the host") << "/data/"
                                              << "srv:8080"
                                              << "file.bin"
                                              << "/data/DownloadConf/HTTP_srv:8080_file.bin.conf";
    QTest::newRow("empty data dir stays relative") << ""
                                                   << "h"
                                                   << "/x/a.bin"
                                                   << "DownloadConf/HTTP_a.bin.conf";
    // Nothing follows the last separator, so the name part is empty. The host is not used, because
    // the path does have a separator.
    QTest::newRow("local file ending in a separator") << "/data/"
                                                      << "h"
                                                      << "/x/dir/"
                                                      << "/data/DownloadConf/HTTP_.conf";
    // The three dots are the name ".." followed by the extension ".conf". With the prefix in front
    // it is an ordinary file name and no longer a step upwards.
    QTest::newRow("local file ending in ..") << "/data/"
                                             << "h"
                                             << "/x/.."
                                             << "/data/DownloadConf/HTTP_...conf";
    QTest::newRow("local file ending in .") << "/data/"
                                            << "h"
                                            << "/x/."
                                            << "/data/DownloadConf/HTTP_..conf";
    QTest::newRow("climbing path keeps only its last name")
        << "/data/"
        << "h"
        << "../../../etc/passwd"
        << "/data/DownloadConf/HTTP_passwd.conf";
    QTest::newRow("bare .. takes the host") << "/data/"
                                            << "h"
                                            << ".."
                                            << "/data/DownloadConf/HTTP_h_...conf";
    QTest::newRow("empty local file") << "/data/"
                                      << "h"
                                      << ""
                                      << "/data/DownloadConf/HTTP_h_.conf";
    // Both separators of the host become underscores, so the dots that remain cannot lead out of
    // the folder.
    QTest::newRow("separator in host replaced") << "/data/"
                                                << "../../evil"
                                                << "f"
                                                << "/data/DownloadConf/HTTP_.._.._evil_f.conf";
}

void TstSessionFile::confFileName()
{
    QFETCH(QString, dataDir);
    QFETCH(QString, host);
    QFETCH(QString, localFile);
    QFETCH(QString, expected);

    const QString name = ConfFileName(dataDir, host, localFile);
    QCOMPARE(name, expected);
    // Whatever the name, the file sits directly in the DownloadConf folder.
    const QString folder = ConfFolder(dataDir);
    // Both sides are made absolute and cleaned, since an empty data folder gives relative paths.
    QCOMPARE(QDir::cleanPath(QFileInfo(name).absolutePath()),
             QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void TstSessionFile::checkMarkers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath("file.bin");

    // Four ranges of 100 bytes: part 0 right, part 1 missing, part 2 shorter than its marker
    // says, part 3 longer than its whole range.
    SplitTable splits(4);
    for (int i = 0; i < 4; ++i) {
        splits[i].Offset = i * 100;
        splits[i].EndMarker = (i + 1) * 100;
    }
    QVERIFY(writeFile(PartFileName(local, 0), QByteArray(40, 'a')));
    // The marker agrees with the 40 bytes on disk, so this part is left alone and gives no log
    // line.
    splits[0].CurPos = 0 + 40 + 1;
    splits[1].CurPos = 100 + 60 + 1;
    QVERIFY(writeFile(PartFileName(local, 2), QByteArray(10, 'c')));
    splits[2].CurPos = 200 + 50 + 1;
    QVERIFY(writeFile(PartFileName(local, 3), QByteArray(150, 'd')));
    splits[3].CurPos = 300 + 20 + 1;

    // Holds the arguments of one call to the log function, so that text, category and style can be
    // checked afterwards.
    struct Line
    {
        QString text;
        int category;
        int style;
    };
    QList<Line> lines;
    QCOMPARE(CheckMarkers(local, splits,
                          [&lines](const QString &text, int category, int style) {
                              lines.append({text, category, style});
                          }),
             0);

    QCOMPARE(splits[0].CurPos, qint64(41));
    // A missing file counts as length 0: 100 + 0 + 1. The 60 bytes the marker claimed are given
    // up.
    QCOMPARE(splits[1].CurPos, qint64(101));
    // The length on disk wins over the marker: 200 + 10 + 1 = 211 instead of 251.
    QCOMPARE(splits[2].CurPos, qint64(211));
    // 300 + 150 + 1 = 451, beyond the end marker 400. CheckMarkers takes the length as it is and
    // leaves the range to ComputeProgress.
    QCOMPARE(splits[3].CurPos, qint64(451));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].text,
             "File: " + PartFileName(local, 1) + " is missing .. Modifying marker..");
    QCOMPARE(lines[1].text,
             "File: " + PartFileName(local, 2) + " is changed .. Modifying marker..");
    QCOMPARE(lines[2].text,
             "File: " + PartFileName(local, 3) + " is changed .. Modifying marker..");
    for (const Line &line : lines) {
        QCOMPARE(line.category, 3);
        QCOMPARE(line.style, 2);
    }

    // The part longer than its range is brought back and counts as complete.
    SessionInfo info;
    info.SplitCount = 4;
    info.TotalSize = 400;
    ComputeProgress(info, splits);
    // 400 + 1, the position of a part whose range is full.
    QCOMPARE(splits[3].CurPos, qint64(401));
    QCOMPARE(splits[3].Percent, 100.0f);
    // Part 3 adds the 100 bytes of its range, not the 150 in its file, so the sum is 150.
    QCOMPARE(info.DoneSize, qint64(40 + 0 + 10 + 100));

    // Without a log the same corrections are made.
    SplitTable again(2);
    again[1].Offset = 100;
    again[1].EndMarker = 200;
    again[1].CurPos = 180;
    CheckMarkers(local, again);
    // Nothing was set for part 0, but its 40-byte file from above still exists, so the position is
    // worked out from that.
    QCOMPARE(again[0].CurPos, qint64(41));
    QCOMPARE(again[1].CurPos, qint64(101));
}

void TstSessionFile::computeProgress()
{
    SessionInfo info;
    info.SplitCount = 3;
    info.TotalSize = 6000000000;
    SplitTable splits(3);
    splits[0] = {};
    splits[0].Offset = 0;
    splits[0].EndMarker = 3000000000;
    // 1500000001 - 0 - 1 = 1500000000 bytes of 3000000000.
    splits[0].CurPos = 1500000001; // half
    splits[1].Offset = 3000000000;
    splits[1].EndMarker = 6000000000;
    splits[1].CurPos = 6000000001; // complete
    splits[2].Offset = 10;
    // A range without bytes gives 0 percent, and its length must not be used as a divisor.
    splits[2].EndMarker = 10; // an empty range
    splits[2].CurPos = 11;
    ComputeProgress(info, splits);
    QCOMPARE(splits[0].Percent, 50.0f);
    QCOMPARE(splits[1].Percent, 100.0f);
    QCOMPARE(splits[2].Percent, 0.0f);
    QCOMPARE(info.DoneSize, qint64(4500000000));
    // 4500000000 of 6000000000. The overall percent comes from the byte counts; the mean of the
    // three part percents would be 50.
    QCOMPARE(info.Percent, 75.0f);

    // Done bytes beyond the total are held at the total, and at most 100 percent.
    SessionInfo over;
    over.SplitCount = 1;
    over.TotalSize = 50;
    SplitTable one(1);
    one[0].EndMarker = 100;
    // 80 bytes done in a range of 100, against a total of 50.
    one[0].CurPos = 81;
    ComputeProgress(over, one);
    QCOMPARE(over.DoneSize, qint64(50));
    QCOMPARE(over.Percent, 100.0f);

    // An unknown total leaves the overall percent as it was; a split count beyond the table
    // counts the entries there are.
    SessionInfo unknown;
    unknown.SplitCount = 6;
    unknown.TotalSize = 0;
    unknown.Percent = 12.5f;
    SplitTable two(2);
    two[0].EndMarker = 10;
    two[0].CurPos = 6;
    two[1].Offset = 10;
    two[1].EndMarker = 20;
    two[1].CurPos = 11;
    ComputeProgress(unknown, two);
    QCOMPARE(unknown.Percent, 12.5f);
    // The parts have 5 + 0 bytes, but the sum is held at the total, which is 0 here. The part's
    // own 50 percent does not depend on the total.
    QCOMPARE(unknown.DoneSize, qint64(0));
    QCOMPARE(two[0].Percent, 50.0f);
}

void TstSessionFile::computeProgressCountsAfresh()
{
    SessionInfo info;
    info.SplitCount = 1;
    info.TotalSize = 100;
    info.DoneSize = 999; // left over from another file
    SplitTable splits(1);
    splits[0].EndMarker = 100;
    splits[0].CurPos = 26;
    ComputeProgress(info, splits);
    // Called twice on purpose: the sum starts from 0 each time. Adding to the old value would give
    // 1024 after the first call before it is held at the total.
    ComputeProgress(info, splits);
    QCOMPARE(info.DoneSize, qint64(25));
    // 26 - 0 - 1 = 25 bytes of 100.
    QCOMPARE(info.Percent, 25.0f);
}

// A QCoreApplication is enough, since the prompt used here records messages instead of showing a
// window.
QTEST_GUILESS_MAIN(TstSessionFile)
#include "tst_sessionfile.moc"
