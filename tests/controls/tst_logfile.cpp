/*
 * Checks the two directions of the log format in memory: Read turns bytes into lines with a
 * category and a style, and Text turns a buffer into bytes. Readings are flattened to strings, so
 * that a single list comparison covers texts, numbers and a failure. The last test feeds the
 * output of Text back into Read.
 */
#include "controls/LogBuffer.h"
#include "controls/LogFile.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "text|category,style" per line read, then "!failure" when the reading stopped.
QStringList describe(const LogFile::Reading &reading)
{
    QStringList out;
    for (const LogFile::Line &line : reading.lines)
        out << u"%1|%2,%3"_s.arg(line.text).arg(line.category).arg(line.style);
    // The failure comes after the lines read before it, so a stopped reading still shows what it
    // delivered.
    if (!reading.failure.isEmpty())
        out << u'!' + reading.failure;
    return out;
}

} // namespace

// The log view's files as text: what a save writes and what a reading gives back, without a
// widget or a file.
class TestLogFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A line is split at its last bar, and the part behind it at the comma. Numbers that are
    // absent count as 0, and without a bar the whole line is text.
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("category and style") << QByteArray("t|3,1\r\n") << QStringList{u"t|3,1"_s};
        QTest::newRow("no bar") << QByteArray("plain, text") << QStringList{u"plain, text|0,0"_s};
        QTest::newRow("last bar counts")
            << QByteArray("x, y|z,w|4,16") << QStringList{u"x, y|z,w|4,16"_s};
        QTest::newRow("category alone") << QByteArray("t|7") << QStringList{u"t|7,0"_s};
        // With nothing before the comma the style is dropped too: the 5 reads as 0.
        QTest::newRow("comma first") << QByteArray("t|,5") << QStringList{u"t|0,0"_s};
        QTest::newRow("empty suffix") << QByteArray("t|") << QStringList{u"t|0,0"_s};
        // Blanks are ignored even between digits, so "2 2" is 22.
        QTest::newRow("blanks inside numbers")
            << QByteArray("t| 1 ,2 2") << QStringList{u"t|1,22"_s};
        QTest::newRow("halves to even") << QByteArray("t|2.5,3.5") << QStringList{u"t|2,4"_s};
        // The buffer, not the file, keeps categories and styles in range.
        QTest::newRow("a byte is read as it is")
            << QByteArray("t|9,200") << QStringList{u"t|9,200"_s};
        // A CR ends a line and takes a directly following LF with it, while an LF alone stays in
        // the text. In CR CR LF the first CR ends the line and the other two end an empty one.
        QTest::newRow("line ends") << QByteArray("cr\rcr lf\r\nlone\nfeed|3,0\r\r\nno end")
                                   << QStringList{u"cr|0,0"_s, u"cr lf|0,0"_s, u"lone\nfeed|3,0"_s,
                                                  u"|0,0"_s, u"no end|0,0"_s};
        // 300 does not fit in a byte. The line before it is kept, the line itself is dropped and
        // the third is not reached.
        QTest::newRow("above a byte stops the reading")
            << QByteArray("one|1,0\r\ntwo|300,0\r\nthree|2,0\r\n")
            << QStringList{u"one|1,0"_s, u"!Overflow"_s};
        QTest::newRow("negative style stops it")
            << QByteArray("one|1,-1\r\n") << QStringList{u"!Overflow"_s};
    }

    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(describe(LogFile::Read(bytes)), lines);
    }

    // An empty header leaves out its line altogether instead of writing a blank one.
    void textOfASave_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("with a header") << u"Generic Test"_s
                                       << QByteArray("Generic Test\r\n"
                                                     "Saved By Logger On: 22/12/2026 10:00:00\r\n"
                                                     "GET /a|5,3\r\na|b|2,1\r\n");
        QTest::newRow("without") << QString()
                                 << QByteArray("Saved By Logger On: 22/12/2026 10:00:00\r\n"
                                               "GET /a|5,3\r\na|b|2,1\r\n");
    }

    void textOfASave()
    {
        QFETCH(QString, header);
        QFETCH(QByteArray, text);
        LogBuffer buffer;
        buffer.AddLog(u"GET /a"_s, 5, 3);
        // The bar in the text is written as it is; reading copes because the last bar is the one
        // that counts.
        buffer.AddLog(u"a|b"_s, 2, 1);
        QCOMPARE(LogFile::Text(buffer, header, u"22/12/2026 10:00:00"_s), text);
    }

    // What a save writes reads back as the entries it was made of, after the line that says
    // when, whatever the entries hold.
    void savedAndReadBack()
    {
        LogBuffer buffer;
        buffer.AddLog(u"x, y|z,w"_s, 4, 16);
        buffer.AddLog(u"ends with a bar|"_s, 7, 23);
        buffer.AddLog(QString(), 0, 0);
        // AddLog has already turned the break into a blank, so this entry takes a single line in
        // the file.
        buffer.AddLog(u"line\r\nbreak"_s, 1, 1);
        // The line with the time has no bar and therefore comes back as an ordinary entry with
        // category and style 0.
        const LogFile::Reading reading = LogFile::Read(LogFile::Text(buffer, QString(), u"now"_s));
        QCOMPARE(describe(reading),
                 (QStringList{u"Saved By Logger On: now|0,0"_s, u"x, y|z,w|4,16"_s,
                              u"ends with a bar||7,23"_s, u"|0,0"_s, u"line break|1,1"_s}));
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
