#include "engine/SessionFile.h"

#include "engine/PartFiles.h"
#include "platform/DataFolders.h"
#include "platform/FileHelpers.h"

#include "support/FullDisk.h"
#include "support/RecordingPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestFiles.h"

using namespace Qt::StringLiterals;

using namespace SessionFile;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// One field of the reader's result as text, named as in the tables below.
QString fieldText(const SessionInfo &info, const SplitTable &splits, const QString &name)
{
    if (name == u"Url"_s)
        return info.Url;
    if (name == u"User"_s)
        return info.User;
    if (name == u"LocalFile"_s)
        return info.LocalFile;
    if (name == u"TotalSize"_s)
        return QString::number(info.TotalSize);
    if (name == u"TotalPackets"_s)
        return QString::number(info.TotalPackets);
    if (name == u"RemotePort"_s)
        return QString::number(info.RemotePort);
    if (name == u"Resume"_s)
        return QString::number(info.Resume);
    if (name == u"SplitCount"_s)
        return QString::number(info.SplitCount);
    if (name == u"splits"_s)
        return QString::number(splits.size());
    // u"Offset[1]"_s, u"CurPos[0]"_s, u"EndMarker[2]"_s
    const qsizetype open = name.indexOf(u'[');
    const int index = name.mid(open + 1, name.size() - open - 2).toInt();
    if (index >= splits.size())
        return QStringLiteral("<no entry>");
    const QString field = name.left(open);
    const SplitRecord &split = splits.at(index);
    if (field == u"Offset"_s)
        return QString::number(split.Offset);
    if (field == u"CurPos"_s)
        return QString::number(split.CurPos);
    if (field == u"EndMarker"_s)
        return QString::number(split.EndMarker);
    return QStringLiteral("<unknown field>");
}

SessionInfo sampleInfo()
{
    SessionInfo info;
    info.Url = u"http://example.com:8080/dl/file.zip"_s;
    info.Host = u"example.com:8080"_s;
    info.Path = u"/dl/file.zip"_s;
    info.User = u"anonymous"_s;
    info.Password = u"secret"_s;
    info.LocalFile = u"/data/tmpDownloads/file.zip"_s;
    info.TotalSize = 5000000000;
    info.TotalPackets = 42;
    info.SplitCount = 2;
    info.RemotePort = 8080;
    info.Resume = 3;
    return info;
}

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
    void resplitSessionReadsBack();
    void writeFailureIsReported();
    void lineBreakInValueIsNotWritten_data();
    void lineBreakInValueIsNotWritten();
    void fullDiskKeepsSession_data();
    void fullDiskKeepsSession();
    void readerRules_data();
    void readerRules();
    void readerFailures_data();
    void readerFailures();
    void checkSessionRecord_data();
    void checkSessionRecord();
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
    QCOMPARE(SessionFileText(sampleInfo(), sampleSplits(), -5, u"06/11/1994 08:49"_s), expected);

    // A split count beyond the table writes the entries there are.
    SessionInfo info = sampleInfo();
    info.SplitCount = 6;
    const QByteArray text = SessionFileText(info, sampleSplits(), 0, u"x"_s);
    QCOMPARE(text.count("<SPLIT>"), 2);

    // A password given in the URL is not written there either.
    info.Url = u"http://me:secret@example.com/f"_s;
    const QByteArray withUser = SessionFileText(info, sampleSplits(), 0, u"x"_s);
    QVERIFY(withUser.contains("\r\nURL=http://me@example.com/f\r\n"));
    QVERIFY(!withUser.contains("secret"));
}

void TstSessionFile::writeAndReadBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = ConfFileName(dir.path(), u"example.com"_s, u"/data/file.iso"_s);
    QVERIFY(FileHelpers::MakeDirTree(QFileInfo(path).path()));

    SessionInfo written = sampleInfo();
    written.SplitCount = 4;
    written.ETag = u"\"v1\""_s;
    written.LastModified = u"Sun, 06 Nov 1994 08:49:37 GMT"_s;
    written.Checksum = u"md5=0123456789abcdef0123456789abcdef"_s;
    SplitTable splits(4);
    for (int i = 0; i < 4; ++i) {
        splits[i].Offset = qint64(i) * 1250000000;
        splits[i].CurPos = splits[i].Offset + 1 + qint64(i) * 1000003;
        splits[i].EndMarker = qint64(i + 1) * 1250000000;
    }
    QString error;
    QVERIFY(WriteSessionFile(path, written, splits, 0, u"now"_s, &error));
    QVERIFY(error.isEmpty());
    // Written twice: the second save replaces the first and leaves no temporary file.
    QVERIFY(WriteSessionFile(path, written, splits, 0, u"later"_s, &error));
    QCOMPARE(entries(QFileInfo(path).path()), QStringList({u"HTTP_file.iso.conf"_s}));

    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("secret"));

    RecordingPrompt prompt;
    SessionInfo read;
    read.Password = u"stale"_s;
    SplitTable readSplits;
    QCOMPARE(ReadSessionFile(path, read, readSplits, &prompt), 0);
    QVERIFY(prompt.asked.isEmpty());
    QCOMPARE(read.Url, written.Url);
    QCOMPARE(read.User, written.User);
    QCOMPARE(read.Password, QString());
    QCOMPARE(read.LocalFile, written.LocalFile);
    QCOMPARE(read.TotalSize, written.TotalSize);
    QCOMPARE(read.TotalPackets, written.TotalPackets);
    QCOMPARE(read.SplitCount, written.SplitCount);
    QCOMPARE(read.RemotePort, written.RemotePort);
    QCOMPARE(read.Resume, written.Resume);
    QCOMPARE(read.ETag, written.ETag);
    QCOMPARE(read.LastModified, written.LastModified);
    QCOMPARE(read.Checksum, written.Checksum);
    QCOMPARE(readSplits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(readSplits[i].Offset, splits[i].Offset);
        QCOMPARE(readSplits[i].CurPos, splits[i].CurPos);
        QCOMPARE(readSplits[i].EndMarker, splits[i].EndMarker);
    }
}

// A re-split session: more records than planned splits, the added ones out of file order.
void TstSessionFile::resplitSessionReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"HTTP_big.bin.conf"_s);
    SessionInfo written = sampleInfo();
    written.TotalSize = 16000;
    written.SplitCount = 16;
    SplitTable splits;
    // Four planned ranges of 4000 bytes, then twelve halves cut off their tails in turn.
    for (int i = 0; i < 4; ++i) {
        SplitRecord s;
        s.Offset = i * 4000;
        s.CurPos = s.Offset + 1;
        s.EndMarker = s.Offset + 4000;
        splits.append(s);
    }
    for (int i = 4; i < 16; ++i) {
        SplitRecord &cut = splits[i % 4];
        SplitRecord s;
        s.Offset = (cut.CurPos - 1 + cut.EndMarker) / 2;
        s.CurPos = s.Offset + 1 + i;
        s.EndMarker = cut.EndMarker;
        cut.EndMarker = s.Offset;
        cut.CurPos = cut.Offset + 1 + i;
        splits.append(s);
    }
    QVERIFY(WriteSessionFile(path, written, splits, 0, u"now"_s));

    RecordingPrompt prompt;
    SessionInfo read;
    SplitTable readSplits;
    SplitLineTable lines;
    QCOMPARE(ReadSessionFile(path, read, readSplits, &prompt, nullptr, &lines), 0);
    QCOMPARE(read.SplitCount, qint16(16));
    QCOMPARE(readSplits.size(), 16);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(readSplits[i].Offset, splits[i].Offset);
        QCOMPARE(readSplits[i].CurPos, splits[i].CurPos);
        QCOMPARE(readSplits[i].EndMarker, splits[i].EndMarker);
    }
    QCOMPARE(CheckSessionRecord(read, readSplits, lines), 0);
    // Every value where the writer put it: six lines a block after the fourteen before them.
    QCOMPARE(lines.size(), 16);
    for (int i = 0; i < 16; ++i) {
        const int block = 14 + 6 * i;
        QCOMPARE(lines[i].Block, block);
        QCOMPARE(lines[i].Offset, block + 2);
        QCOMPARE(lines[i].CurPos, block + 3);
        QCOMPARE(lines[i].EndMarker, block + 4);
    }
}

void TstSessionFile::writeFailureIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"plain"_s), "not a folder"));
    QString error;
    QVERIFY(!WriteSessionFile(dir.path() + u"/plain/HTTP_x.conf"_s, sampleInfo(), sampleSplits(), 0,
                              u"now"_s, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(entries(dir.path()), QStringList({u"plain"_s}));
}

void TstSessionFile::lineBreakInValueIsNotWritten_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("LF in the local file") << u"LOCAL_FILE"_s << u"/d/a\nLOCAL_FILE=/etc/x"_s;
    QTest::newRow("CR in the local file") << u"LOCAL_FILE"_s << u"/d/a\rb"_s;
    QTest::newRow("LF in the user") << u"USER"_s << u"me\nTOTAL_SIZE=1"_s;
    QTest::newRow("CR LF in the URL") << u"URL"_s << u"http://h/f\r\nSPLIT_COUNT=6"_s;
}

// Written, the text after the break would read back as entries of its own.
void TstSessionFile::lineBreakInValueIsNotWritten()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"HTTP_x.conf"_s);
    QVERIFY(WriteSessionFile(path, sampleInfo(), sampleSplits(), 0, u"before"_s));
    const QByteArray before = readFile(path);

    SessionInfo info = sampleInfo();
    if (field == u"LOCAL_FILE"_s)
        info.LocalFile = text;
    else if (field == u"USER"_s)
        info.User = text;
    else
        info.Url = text;
    QString error;
    QVERIFY(!WriteSessionFile(path, info, sampleSplits(), 0, u"after"_s, &error));
    QCOMPARE(error, field + u" holds a line break: the session would not read back"_s);
    QCOMPARE(readFile(path), before);
}

void TstSessionFile::fullDiskKeepsSession_data()
{
    FullDisk::addRows();
}

// A save that finds no room leaves the session saved before whole (never shorter or empty)
// and says why in the system's words.
void TstSessionFile::fullDiskKeepsSession()
{
    QFETCH(FullDisk::Kind, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"DownloadConf"_s);
    FullDisk disk(kind, folder);
    QVERIFY(disk.ready());
    const QString path = folder + u"/HTTP_file.zip.conf"_s;
    QVERIFY(WriteSessionFile(path, sampleInfo(), sampleSplits(), 0, u"before"_s));
    const QByteArray before = readFile(path);

    QVERIFY(disk.fill());
    SplitTable later = sampleSplits();
    later[0].CurPos += 1000;
    QString error;
    const bool saved = WriteSessionFile(path, sampleInfo(), later, 0, u"after"_s, &error);
    disk.release();

    QVERIFY(!saved);
    QCOMPARE(error, disk.errorText());
    QCOMPARE(readFile(path), before);
    QCOMPARE(entries(folder).filter(u".conf"_s), QStringList({u"HTTP_file.zip.conf"_s}));
}

void TstSessionFile::readerRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lower-case key outside a block is ignored")
        << QByteArray("url=http://other/\r\n") << u"Url"_s << u"caller"_s;
    QTest::newRow("lower-case key inside a block is taken")
        << QByteArray("SPLIT_COUNT=2\r\n<split>\r\nid=2\r\ncurpos=5\r\n</split>\r\n")
        << u"CurPos[1]"_s << u"5"_s;
    QTest::newRow("leading blank of a value is kept")
        << QByteArray("URL= http://a/b\r\n") << u"Url"_s << u" http://a/b"_s;
    QTest::newRow("line trimmed as a whole")
        << QByteArray("   URL=http://a/b   \r\n") << u"Url"_s << u"http://a/b"_s;
    QTest::newRow("split count 9 of a re-split session is kept")
        << QByteArray("SPLIT_COUNT=9\r\n") << u"splits"_s << u"9"_s;
    QTest::newRow("split count 16 is the most")
        << QByteArray("SPLIT_COUNT=16\r\n") << u"SplitCount"_s << u"16"_s;
    QTest::newRow("split count 17 reads as 16")
        << QByteArray("SPLIT_COUNT=17\r\n") << u"splits"_s << u"16"_s;
    QTest::newRow("split count 40 is held as 16")
        << QByteArray("SPLIT_COUNT=40\r\n") << u"SplitCount"_s << u"16"_s;
    QTest::newRow("ID 16 of sixteen records")
        << QByteArray("SPLIT_COUNT=16\r\n<SPLIT>\r\nID=16\r\nENDMARKER=44\r\n</SPLIT>\r\n")
        << u"EndMarker[15]"_s << u"44"_s;
    QTest::newRow("split count 0 reads as 1")
        << QByteArray("SPLIT_COUNT=0\r\n") << u"splits"_s << u"1"_s;
    QTest::newRow("split count replaces earlier blocks")
        << QByteArray("<SPLIT>\r\nOFFSET=77\r\n</SPLIT>\r\nSPLIT_COUNT=2\r\n") << u"Offset[0]"_s
        << u"0"_s;
    QTest::newRow("block without ID uses the last index")
        << QByteArray("SPLIT_COUNT=3\r\n<SPLIT>\r\nID=2\r\nOFFSET=10\r\n</SPLIT>\r\n"
                      "<SPLIT>\r\nOFFSET=20\r\n</SPLIT>\r\n")
        << u"Offset[1]"_s << u"20"_s;
    QTest::newRow("LF-only lines")
        << QByteArray("SPLIT_COUNT=2\n<SPLIT>\nID=2\nENDMARKER=9\n") << u"EndMarker[1]"_s << u"9"_s;
    QTest::newRow("lone CR ends a line")
        << QByteArray("TOTAL_SIZE=12\rTOTAL_PACKETS=3\r") << u"TotalPackets"_s << u"3"_s;
    QTest::newRow("comments and blank lines skipped")
        << QByteArray("# URL=http://commented/\r\n\r\n   \r\nURL=http://real/\r\n") << u"Url"_s
        << u"http://real/"_s;
    QTest::newRow("line without key skipped")
        << QByteArray("=http://x/\r\n") << u"Url"_s << u"caller"_s;
    QTest::newRow("key with blank does not match")
        << QByteArray("URL =http://x/\r\n") << u"Url"_s << u"caller"_s;
    QTest::newRow("COD_TIMEOUT ignored")
        << QByteArray("COD_TIMEOUT=99\r\n") << u"RemotePort"_s << u"80"_s;
    QTest::newRow("blanks around a number")
        << QByteArray("<SPLIT>\r\nOFFSET= \t123\t\r\n") << u"Offset[0]"_s << u"123"_s;
    QTest::newRow("signed number")
        << QByteArray("<SPLIT>\r\nCURPOS=+7\r\n") << u"CurPos[0]"_s << u"7"_s;
    QTest::newRow("half rounds to even, down")
        << QByteArray("TOTAL_SIZE=2.5\r\n") << u"TotalSize"_s << u"2"_s;
    QTest::newRow("half rounds to even, up")
        << QByteArray("TOTAL_SIZE=3.5\r\n") << u"TotalSize"_s << u"4"_s;
    QTest::newRow("above half rounds up")
        << QByteArray("TOTAL_SIZE=2.5001\r\n") << u"TotalSize"_s << u"3"_s;
    QTest::newRow("exact beyond double precision")
        << QByteArray("TOTAL_SIZE=9007199254740993\r\n") << u"TotalSize"_s << u"9007199254740993"_s;
    QTest::newRow("largest qint64") << QByteArray("TOTAL_SIZE=9223372036854775807\r\n")
                                    << u"TotalSize"_s << u"9223372036854775807"_s;
    QTest::newRow("largest position") << QByteArray("SPLIT_COUNT=1\r\n<SPLIT>\r\n"
                                                    "ENDMARKER=576460752303423488\r\n")
                                      << u"EndMarker[0]"_s << u"576460752303423488"_s;
    QTest::newRow("lowest position") << QByteArray("SPLIT_COUNT=1\r\n<SPLIT>\r\n"
                                                   "OFFSET=-576460752303423488\r\n")
                                     << u"Offset[0]"_s << u"-576460752303423488"_s;
    QTest::newRow("port") << QByteArray("REMOTE_PORT=8080\r\n") << u"RemotePort"_s << u"8080"_s;
    QTest::newRow("resume 255 fits") << QByteArray("RESUME=255\r\n") << u"Resume"_s << u"255"_s;
    QTest::newRow("UTF-8 path") << QByteArray("LOCAL_FILE=/d/caf\xc3\xa9.bin\r\n") << u"LocalFile"_s
                                << QString::fromUtf8("/d/caf\xc3\xa9.bin");
}

void TstSessionFile::readerRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"HTTP_x.conf"_s);
    QVERIFY(writeFile(path, text));

    SessionInfo info;
    info.Url = u"caller"_s;
    SplitTable splits(1);
    RecordingPrompt prompt;
    QCOMPARE(ReadSessionFile(path, info, splits, &prompt), 0);
    QVERIFY(prompt.asked.isEmpty());
    QCOMPARE(fieldText(info, splits, field), expected);
}

void TstSessionFile::readerFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");

    QTest::newRow("ID 7 with two splits")
        << QByteArray("SPLIT_COUNT=2\r\n<SPLIT>\r\nID=7\r\nOFFSET=1\r\n</SPLIT>\r\n") << 9
        << u"Split index out of range in line 4 (OFFSET=1): split 7 of 2"_s;
    QTest::newRow("ID 0") << QByteArray("<SPLIT>\r\nID=0\r\nCURPOS=1\r\n</SPLIT>\r\n") << 9
                          << u"Split index out of range in line 3 (CURPOS=1): split 0 of 1"_s;
    QTest::newRow("size beyond qint64")
        << QByteArray("TOTAL_SIZE=9223372036854775808\r\n") << 6
        << u"Number too large for its field in line 1 (TOTAL_SIZE=9223372036854775808)"_s;
    QTest::newRow("position beyond qint64")
        << QByteArray("<SPLIT>\r\nCURPOS=99999999999999999999\r\n</SPLIT>\r\n") << 6
        << u"Number too large for its field in line 2 (CURPOS=99999999999999999999)"_s;
    // Positions this far out would overflow the split arithmetic of a resume.
    QTest::newRow("lowest qint64 offset")
        << QByteArray("<SPLIT>\r\nOFFSET=-9223372036854775808\r\n</SPLIT>\r\n") << 6
        << u"Number too large for its field in line 2 (OFFSET=-9223372036854775808)"_s;
    QTest::newRow("largest qint64 end marker")
        << QByteArray("<SPLIT>\r\nENDMARKER=9223372036854775807\r\n</SPLIT>\r\n") << 6
        << u"Number too large for its field in line 2 (ENDMARKER=9223372036854775807)"_s;
    QTest::newRow("position past the largest")
        << QByteArray("<SPLIT>\r\nCURPOS=576460752303423489\r\n</SPLIT>\r\n") << 6
        << u"Number too large for its field in line 2 (CURPOS=576460752303423489)"_s;
    QTest::newRow("position below the lowest")
        << QByteArray("<SPLIT>\r\nCURPOS=-576460752303423489\r\n</SPLIT>\r\n") << 6
        << u"Number too large for its field in line 2 (CURPOS=-576460752303423489)"_s;
    QTest::newRow("rounding past qint64")
        << QByteArray("TOTAL_SIZE=9223372036854775807.5\r\n") << 6
        << u"Number too large for its field in line 1 (TOTAL_SIZE=9223372036854775807.5)"_s;
    QTest::newRow("port beyond 32 bits")
        << QByteArray("REMOTE_PORT=2147483648\r\n") << 6
        << u"Number too large for its field in line 1 (REMOTE_PORT=2147483648)"_s;
    QTest::newRow("resume beyond 8 bits")
        << QByteArray("RESUME=256\r\n") << 6
        << u"Number too large for its field in line 1 (RESUME=256)"_s;
    QTest::newRow("negative resume") << QByteArray("RESUME=-1\r\n") << 6
                                     << u"Number too large for its field in line 1 (RESUME=-1)"_s;
    QTest::newRow("split count beyond 16 bits")
        << QByteArray("SPLIT_COUNT=40000\r\n") << 6
        << u"Number too large for its field in line 1 (SPLIT_COUNT=40000)"_s;
    QTest::newRow("ID beyond 32 bits")
        << QByteArray("<SPLIT>\r\nID=4294967297\r\n") << 6
        << u"Number too large for its field in line 2 (ID=4294967297)"_s;

    // Unreadable numbers: read as 0 (or their leading digits) they tiled the file with parts at
    // the wrong offsets.
    const QByteArray head = "# saved\r\nURL=http://h/f\r\nSPLIT_COUNT=2\r\n<SPLIT>\r\nID=1\r\n";
    QTest::newRow("offset of letters") << head + "OFFSET=abc\r\n"
                                       << 13 << u"Not a number in line 6 (OFFSET=abc)"_s;
    QTest::newRow("empty position") << head + "CURPOS=\r\n"
                                    << 13 << u"Not a number in line 6 (CURPOS=)"_s;
    QTest::newRow("digits then letters") << head + "ENDMARKER=12x4\r\n"
                                         << 13 << u"Not a number in line 6 (ENDMARKER=12x4)"_s;
    QTest::newRow("two numbers") << head + "OFFSET=1 2\r\n"
                                 << 13 << u"Not a number in line 6 (OFFSET=1 2)"_s;
    QTest::newRow("sign alone") << head + "OFFSET=-\r\n"
                                << 13 << u"Not a number in line 6 (OFFSET=-)"_s;
    QTest::newRow("fraction without digits before")
        << head + "OFFSET=.5\r\n"
        << 13 << u"Not a number in line 6 (OFFSET=.5)"_s;
    QTest::newRow("ID of letters") << head + "ID=two\r\n"
                                   << 13 << u"Not a number in line 6 (ID=two)"_s;
    QTest::newRow("size with a unit") << QByteArray("TOTAL_SIZE= 123 bytes\r\n") << 13
                                      << u"Not a number in line 1 (TOTAL_SIZE= 123 bytes)"_s;
    QTest::newRow("split count of letters") << QByteArray("SPLIT_COUNT=four\r\n") << 13
                                            << u"Not a number in line 1 (SPLIT_COUNT=four)"_s;
    QTest::newRow("port of letters") << QByteArray("REMOTE_PORT=http\r\n") << 13
                                     << u"Not a number in line 1 (REMOTE_PORT=http)"_s;
    QTest::newRow("resume of letters")
        << QByteArray("RESUME=yes\r\n") << 13 << u"Not a number in line 1 (RESUME=yes)"_s;
    QTest::newRow("packets of letters")
        << QByteArray("TOTAL_PACKETS=x\r\n") << 13 << u"Not a number in line 1 (TOTAL_PACKETS=x)"_s;
    QTest::newRow("long line quoted short")
        << "TOTAL_SIZE=" + QByteArray(100, 'z') + "\r\n"
        << 13 << u"Not a number in line 1 (TOTAL_SIZE="_s + QString(69, u'z') + u"..)"_s;
}

void TstSessionFile::readerFailures()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QFETCH(QString, words);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"HTTP_x.conf"_s);
    QVERIFY(writeFile(path, text));
    SessionInfo info;
    SplitTable splits(1);
    RecordingPrompt prompt;
    QString errorText;
    QCOMPARE(ReadSessionFile(path, info, splits, &prompt, &errorText), code);
    QCOMPARE(errorText, words);
    QCOMPARE(prompt.texts(), QStringList({words + u": "_s + path}));
    QVERIFY(prompt.asked[0].title.isEmpty());
}

void TstSessionFile::checkSessionRecord_data()
{
    QTest::addColumn<int>("splitCount");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<qint64>>("ranges"); // Offset, CurPos, EndMarker of each split
    QTest::addColumn<QString>("missing");      // a key split 2's block lacks; "block": no block
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");

    // Split i's block begins in line 10 + 6i, its OFFSET, CURPOS and ENDMARKER follow the ID.
    const QString noCount = u"No split count of 1 to 16 (SPLIT_COUNT)"_s;
    QTest::newRow("two splits tile")
        << 2 << qint64(100) << QList<qint64>{0, 1, 60, 60, 61, 100} << QString() << 0 << QString();
    QTest::newRow("no split count")
        << 0 << qint64(100) << QList<qint64>{} << QString() << 9 << noCount;
    QTest::newRow("count and table differ")
        << 2 << qint64(100) << QList<qint64>{0, 1, 100} << QString() << 9 << noCount;
    QTest::newRow("overlap") << 2 << qint64(100) << QList<qint64>{0, 1, 60, 40, 41, 100}
                             << QString() << 380
                             << u"Split 2 starts at OFFSET=40 in line 18, not where split 1 ends "
                                "(60)"_s;
    QTest::newRow("gap") << 2 << qint64(100) << QList<qint64>{0, 1, 40, 60, 61, 100} << QString()
                         << 380
                         << u"Split 2 starts at OFFSET=60 in line 18, not where split 1 ends "
                            "(40)"_s;
    QTest::newRow("short of the end")
        << 1 << qint64(100) << QList<qint64>{0, 1, 90} << QString() << 380
        << u"Split 1 ends at ENDMARKER=90 in line 14, not at TOTAL_SIZE=100"_s;
    QTest::newRow("split 0 not at 0")
        << 1 << qint64(100) << QList<qint64>{10, 11, 100} << QString() << 380
        << u"Split 1 starts at OFFSET=10 in line 12: the file starts at 0"_s;
    // Re-splitting appends each second half as a record of its own, out of file order.
    QTest::newRow("eight records, second halves appended")
        << 8 << qint64(100) << QList<qint64>{0,  1,  12, 25, 30, 40, 50, 51, 60, 75, 80, 90,
                                             12, 13, 25, 40, 41, 50, 60, 61, 75, 90, 91, 100}
        << QString() << 0 << QString();
    QTest::newRow("an appended half overlapping its origin")
        << 3 << qint64(100) << QList<qint64>{0, 1, 60, 60, 61, 100, 50, 51, 60} << QString() << 380
        << u"Split 3 starts at OFFSET=50 in line 24, not where split 1 ends (60)"_s;
    QTest::newRow("seventeen records")
        << 17 << qint64(100) << QList<qint64>{} << QString() << 9 << noCount;
    // No key the file lacks is taken for a 0, whatever the 0 would make of the ranges.
    QTest::newRow("a missing end marker that would tile as 0")
        << 2 << qint64(100) << QList<qint64>{0, 1, 0, 0, 1, 100} << u"ENDMARKER"_s << 380
        << u"Split 2 has no ENDMARKER (its block begins in line 16)"_s;
    QTest::newRow("a missing position")
        << 2 << qint64(100) << QList<qint64>{0, 1, 60, 60, 61, 100} << u"CURPOS"_s << 380
        << u"Split 2 has no CURPOS (its block begins in line 16)"_s;
    QTest::newRow("a split without a block")
        << 2 << qint64(100) << QList<qint64>{0, 1, 60, 60, 61, 100} << u"block"_s << 380
        << u"Split 2 has no OFFSET (no block with ID=2)"_s;
    QTest::newRow("an empty range")
        << 2 << qint64(100) << QList<qint64>{0, 1, 0, 0, 1, 100} << QString() << 380
        << u"Split 1 holds no bytes: ENDMARKER=0 in line 14 is not past OFFSET=0"_s;
    QTest::newRow("a position before its range")
        << 2 << qint64(100) << QList<qint64>{0, 1, 60, 60, 60, 100} << QString() << 380
        << u"Split 2 has CURPOS=60 in line 19, outside its range (61 to 101)"_s;
    QTest::newRow("a position past its range")
        << 2 << qint64(100) << QList<qint64>{0, 62, 60, 60, 61, 100} << QString() << 380
        << u"Split 1 has CURPOS=62 in line 13, outside its range (1 to 61)"_s;
    QTest::newRow("a negative size") << 1 << qint64(-5) << QList<qint64>{0, 1, 0} << QString()
                                     << 380 << u"TOTAL_SIZE=-5 is no size"_s;
    // Without a size nothing on disk is trusted: the download starts from byte 0.
    QTest::newRow("no size yet, whatever the ranges")
        << 2 << qint64(0) << QList<qint64>{0, 0, 0, 0, 0, 0} << u"block"_s << 0 << QString();
}

void TstSessionFile::checkSessionRecord()
{
    QFETCH(int, splitCount);
    QFETCH(qint64, total);
    QFETCH(QList<qint64>, ranges);
    QFETCH(QString, missing);
    QFETCH(int, code);
    QFETCH(QString, words);

    SessionInfo info;
    info.SplitCount = qint16(splitCount);
    info.TotalSize = total;
    SplitTable splits;
    SplitLineTable lines;
    for (qsizetype i = 0; i + 2 < ranges.size(); i += 3) {
        SplitRecord split;
        split.Offset = ranges[i];
        split.CurPos = ranges[i + 1];
        split.EndMarker = ranges[i + 2];
        const int block = int(10 + 2 * i);
        SplitLines at{block, block + 2, block + 3, block + 4};
        if (i == 3 && missing == u"block"_s)
            at = SplitLines();
        else if (i == 3 && missing == u"CURPOS"_s)
            at.CurPos = 0;
        else if (i == 3 && missing == u"ENDMARKER"_s)
            at.EndMarker = 0;
        splits.append(split);
        lines.append(at);
    }
    QString errorText;
    QCOMPARE(CheckSessionRecord(info, splits, lines, &errorText), code);
    QCOMPARE(errorText, words);
}

void TstSessionFile::unnamedFieldsKeepCallerValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    SessionInfo info;
    info.Host = u"kept.host"_s;
    info.User = u"kept-user"_s;
    info.TotalSize = 77;
    SplitTable splits(2);
    splits[1].Offset = 5;
    RecordingPrompt prompt;

    const QString missing = dir.filePath(u"HTTP_missing.conf"_s);
    QCOMPARE(ReadSessionFile(missing, info, splits, &prompt), 53);
    QCOMPARE(prompt.texts(), QStringList({u"File not found: "_s + missing}));
    QVERIFY(!QFileInfo::exists(missing));

    const QString path = dir.filePath(u"HTTP_x.conf"_s);
    QVERIFY(writeFile(path, "URL=http://a/\r\n"));
    QCOMPARE(ReadSessionFile(path, info, splits, &prompt), 0);
    QCOMPARE(info.Url, QString(u"http://a/"_s));
    QCOMPARE(info.Host, QString(u"kept.host"_s));
    QCOMPARE(info.User, QString(u"kept-user"_s));
    QCOMPARE(info.TotalSize, qint64(77));
    QCOMPARE(splits.size(), 2);
    QCOMPARE(splits[1].Offset, qint64(5));

    // A folder in the file's place cannot be read: an error other than 53.
    QVERIFY(QDir(dir.path()).mkdir(u"HTTP_folder.conf"_s));
    prompt.asked.clear();
    const int code = ReadSessionFile(dir.filePath(u"HTTP_folder.conf"_s), info, splits, &prompt);
    QVERIFY(code > 0 && code != 53);
    QCOMPARE(prompt.asked.size(), 1);
}

void TstSessionFile::partFileName()
{
    QCOMPARE(PartFiles::PartFileName(u"/d/f.zip"_s, 0), QString(u"/d/f.zip"_s));
    QCOMPARE(PartFiles::PartFileName(u"/d/f.zip"_s, 1), QString(u"/d/f.zip_PART_2"_s));
    QCOMPARE(PartFiles::PartFileName(u"/d/f.zip"_s, 5), QString(u"/d/f.zip_PART_6"_s));
    QCOMPARE(PartFiles::PartFileName(u"/d/f.zip"_s, 6), QString(u"/d/f.zip_PART_7"_s));
    QCOMPARE(PartFiles::PartFileName(u"/d/f.zip"_s, 15), QString(u"/d/f.zip_PART_16"_s));
}

void TstSessionFile::confFileName_data()
{
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("localFile");
    QTest::addColumn<QString>("expected");

    QTest::newRow("name after last separator")
        << u"/data/"_s << u"h"_s << u"/data/tmpDownloads/setup.exe"_s
        << u"/data/DownloadConf/HTTP_setup.exe.conf"_s;
    QTest::newRow("data dir without closing separator")
        << u"/data"_s << u"h"_s << u"/x/setup.exe"_s << u"/data/DownloadConf/HTTP_setup.exe.conf"_s;
    QTest::newRow("bare name takes the host")
        << u"/data/"_s << u"srv:8080"_s << u"file.bin"_s
        << u"/data/DownloadConf/HTTP_srv:8080_file.bin.conf"_s;
    QTest::newRow("empty data dir stays relative")
        << u""_s << u"h"_s << u"/x/a.bin"_s << u"DownloadConf/HTTP_a.bin.conf"_s;
    QTest::newRow("local file ending in a separator")
        << u"/data/"_s << u"h"_s << u"/x/dir/"_s << u"/data/DownloadConf/HTTP_.conf"_s;
    QTest::newRow("local file ending in ..")
        << u"/data/"_s << u"h"_s << u"/x/.."_s << u"/data/DownloadConf/HTTP_...conf"_s;
    QTest::newRow("local file ending in .")
        << u"/data/"_s << u"h"_s << u"/x/."_s << u"/data/DownloadConf/HTTP_..conf"_s;
    QTest::newRow("climbing path keeps only its last name")
        << u"/data/"_s << u"h"_s << u"../../../etc/passwd"_s
        << u"/data/DownloadConf/HTTP_passwd.conf"_s;
    QTest::newRow("bare .. takes the host")
        << u"/data/"_s << u"h"_s << u".."_s << u"/data/DownloadConf/HTTP_h_...conf"_s;
    QTest::newRow("empty local file")
        << u"/data/"_s << u"h"_s << u""_s << u"/data/DownloadConf/HTTP_h_.conf"_s;
    QTest::newRow("separator in host replaced") << u"/data/"_s << u"../../evil"_s << u"f"_s
                                                << u"/data/DownloadConf/HTTP_.._.._evil_f.conf"_s;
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
    const QString folder = DataFolders::sessionFolder(dataDir);
    QCOMPARE(QDir::cleanPath(QFileInfo(name).absolutePath()),
             QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void TstSessionFile::checkMarkers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath(u"file.bin"_s);

    // Four ranges of 100 bytes: part 0 right, part 1 missing, part 2 shorter than its marker
    // says, part 3 longer than its whole range.
    SplitTable splits(4);
    for (int i = 0; i < 4; ++i) {
        splits[i].Offset = i * 100;
        splits[i].EndMarker = (i + 1) * 100;
    }
    QVERIFY(writeFile(PartFiles::PartFileName(local, 0), QByteArray(40, 'a')));
    splits[0].CurPos = 0 + 40 + 1;
    splits[1].CurPos = 100 + 60 + 1;
    QVERIFY(writeFile(PartFiles::PartFileName(local, 2), QByteArray(10, 'c')));
    splits[2].CurPos = 200 + 50 + 1;
    QVERIFY(writeFile(PartFiles::PartFileName(local, 3), QByteArray(150, 'd')));
    splits[3].CurPos = 300 + 20 + 1;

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
    QCOMPARE(splits[1].CurPos, qint64(101));
    QCOMPARE(splits[2].CurPos, qint64(211));
    QCOMPARE(splits[3].CurPos, qint64(451));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].text, u"File: "_s + PartFiles::PartFileName(local, 1) +
                                u" is missing .. Modifying marker.."_s);
    QCOMPARE(lines[1].text, u"File: "_s + PartFiles::PartFileName(local, 2) +
                                u" is changed .. Modifying marker.."_s);
    QCOMPARE(lines[2].text, u"File: "_s + PartFiles::PartFileName(local, 3) +
                                u" is changed .. Modifying marker.."_s);
    for (const Line &line : lines) {
        QCOMPARE(line.category, 3);
        QCOMPARE(line.style, 2);
    }

    // The part longer than its range is brought back and counts as complete.
    SessionInfo info;
    info.SplitCount = 4;
    info.TotalSize = 400;
    ComputeProgress(info, splits);
    QCOMPARE(splits[3].CurPos, qint64(401));
    QCOMPARE(splits[3].Percent, 100.0f);
    QCOMPARE(info.DoneSize, qint64(40 + 0 + 10 + 100));

    // Without a log the same corrections are made.
    SplitTable again(2);
    again[1].Offset = 100;
    again[1].EndMarker = 200;
    again[1].CurPos = 180;
    CheckMarkers(local, again);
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
    splits[0].CurPos = 1500000001; // half
    splits[1].Offset = 3000000000;
    splits[1].EndMarker = 6000000000;
    splits[1].CurPos = 6000000001; // complete
    splits[2].Offset = 10;
    splits[2].EndMarker = 10; // an empty range
    splits[2].CurPos = 11;
    ComputeProgress(info, splits);
    QCOMPARE(splits[0].Percent, 50.0f);
    QCOMPARE(splits[1].Percent, 100.0f);
    QCOMPARE(splits[2].Percent, 0.0f);
    QCOMPARE(info.DoneSize, qint64(4500000000));
    QCOMPARE(info.Percent, 75.0f);

    // Done bytes beyond the total are held at the total, and at most 100 percent.
    SessionInfo over;
    over.SplitCount = 1;
    over.TotalSize = 50;
    SplitTable one(1);
    one[0].EndMarker = 100;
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
    ComputeProgress(info, splits);
    QCOMPARE(info.DoneSize, qint64(25));
    QCOMPARE(info.Percent, 25.0f);
}

QTEST_GUILESS_MAIN(TstSessionFile)
#include "tst_sessionfile.moc"
