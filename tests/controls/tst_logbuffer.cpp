/*
 * Exercises LogBuffer as a plain object: additions, the entry and line limits, the way from a line
 * number to an entry, and the settings. Entries and lines count from 1, and entry 0 means that no
 * entry was found. A slot ending in _data fills the table for the slot of the same name, which
 * runs once per row with a new buffer. The tests share no state, so their order does not matter.
 * Most expected counts rest on the default wrap length of 255 characters.
 */
#include "controls/LogBuffer.h"

#include <QTest>
#include <stdexcept>

class TestLogBuffer : public QObject
{
    Q_OBJECT

private:
    static LogBuffer withLineCounts(const QList<int> &counts)
    {
        LogBuffer buffer;
        for (int lines : counts)
            buffer.AddLog(QString(lines * 255, u'x'), 0);
        return buffer;
    }

private Q_SLOTS:
    // The line count is the length divided by 255, rounded up, but at least 1. So 510 gives 2, 511
    // gives 3, and an empty text still takes a line.
    void lineCount_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << 0 << 1;
        QTest::newRow("255 fits one line") << 255 << 1;
        QTest::newRow("256 takes two") << 256 << 2;
        QTest::newRow("510 exactly two") << 510 << 2;
        QTest::newRow("511 takes three") << 511 << 3;
    }

    void lineCount()
    {
        QFETCH(int, length);
        QFETCH(int, lines);
        LogBuffer buffer;
        QVERIFY(buffer.AddLog(QString(length, u'a'), 0));
        QCOMPARE(int(buffer.entry(1).lineCount), lines);
        QCOMPARE(buffer.TotalLines(), lines);
        // An addition moves the selection to the last line of the new entry, which for a single
        // entry is also the total.
        QCOMPARE(buffer.SelectedLine(), lines);
    }

    void lineCountComesFromTheTextBeforeCleanUp()
    {
        LogBuffer buffer;
        // 100 + 2 + 154 is 256 characters, one more than a line holds. CR LF shrinks to one blank,
        // so the kept text has 255 and would fit on one line; a count of 2 shows that the raw text
        // was measured.
        const QString text = QString(100, u'a') + QStringLiteral("\r\n") + QString(154, u'b');
        QCOMPARE(text.size(), 256);
        QVERIFY(buffer.AddLog(text, 0));
        QCOMPARE(buffer.getLog(1).size(), 255);
        QCOMPARE(buffer.getLog(1).at(100), u' ');
        QCOMPARE(int(buffer.entry(1).lineCount), 2);
    }

    void lineBreaksBecomeBlanks()
    {
        LogBuffer buffer;
        // A CR LF pair gives one blank, not two, and a CR or LF on its own gives one as well.
        QVERIFY(buffer.AddLog(QStringLiteral("a\r\nb\rc\nd"), 0));
        QCOMPARE(buffer.getLog(1), QStringLiteral("a b c d"));
    }

    void styleAboveAllBitsIsClampedAndHandedBack()
    {
        LogBuffer buffer;
        // AddLog takes the style by reference and writes back the value it kept, so the caller
        // sees 30 turn into 23. A style in range, such as 17, comes back unchanged.
        quint8 style = 30;
        QVERIFY(buffer.AddLog(QStringLiteral("x"), 1, style));
        QCOMPARE(int(style), 23);
        QCOMPARE(int(buffer.entry(1).style), 23);
        quint8 kept = 17;
        QVERIFY(buffer.AddLog(QStringLiteral("y"), 1, kept));
        QCOMPARE(int(kept), 17);
        QCOMPARE(int(buffer.entry(2).style), 17);
    }

    // The valid categories are 0 to 7; the rows sit just outside both ends.
    void categoryOutsideTableIsRefused_data()
    {
        QTest::addColumn<int>("category");
        QTest::newRow("8") << 8;
        QTest::newRow("-1") << -1;
    }

    void categoryOutsideTableIsRefused()
    {
        QFETCH(int, category);
        LogBuffer buffer;
        QVERIFY(!buffer.AddLog(QStringLiteral("x"), category));
        QCOMPARE(buffer.GetCount(), 0);
        QCOMPARE(buffer.TotalLines(), 0);
        // The highest valid category is still accepted after the refusal.
        QVERIFY(buffer.AddLog(QStringLiteral("x"), 7));
    }

    void entryLimitAsksTheHost_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("host keeps the entries") << false;
        QTest::newRow("host clears") << true;
    }

    // Filling the buffer up to its limit asks nothing; the next addition does. If the host agrees,
    // the old entries go and the new one becomes entry 1. If not, the addition fails and the three
    // entries stay.
    void entryLimitAsksTheHost()
    {
        QFETCH(bool, answer);
        LogBuffer buffer;
        QVERIFY(buffer.setMaxLogs(3));
        int asked = 0;
        buffer.onBufferFull = [&](bool &clear) {
            // The flag arrives as false, so a handler that leaves it alone refuses the addition.
            QVERIFY(!clear);
            ++asked;
            clear = answer;
        };
        for (const char *text : {"one", "two", "three"})
            QVERIFY(buffer.AddLog(QString::fromLatin1(text), 0));
        QCOMPARE(asked, 0);

        QCOMPARE(buffer.AddLog(QStringLiteral("four"), 2), answer);
        QCOMPARE(asked, 1);
        if (answer) {
            QCOMPARE(buffer.GetCount(), 1);
            QCOMPARE(buffer.getLog(1), QStringLiteral("four"));
            QCOMPARE(buffer.TotalLines(), 1);
        } else {
            QCOMPARE(buffer.GetCount(), 3);
            QCOMPARE(buffer.getLog(3), QStringLiteral("three"));
        }
    }

    void lineLimitAsksOnceAndAnswerDecides_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("refused") << false;
        QTest::newRow("cleared") << true;
    }

    void lineLimitAsksOnceAndAnswerDecides()
    {
        QFETCH(bool, answer);
        LogBuffer buffer;
        // 128 entries of 255 lines is 32640 lines; one more of 61 lines passes 32700.
        for (int i = 0; i < 128; ++i)
            QVERIFY(buffer.AddLog(QString(255 * 255, u'x'), 0));
        QVERIFY(buffer.setMaxLogs(128)); // the entry limit would trigger too
        int asked = 0;
        buffer.onBufferFull = [&](bool &clear) {
            ++asked;
            clear = answer;
        };
        // This addition runs into both limits, yet the host is asked once and its answer covers
        // both. After a clearing only the 61 new lines remain.
        QCOMPARE(buffer.AddLog(QString(61 * 255, u'y'), 0), answer);
        QCOMPARE(asked, 1);
        QCOMPARE(buffer.GetCount(), answer ? 1 : 128);
        QCOMPARE(buffer.TotalLines(), answer ? 61 : 128 * 255);
    }

    void categoryCheckComesAfterTheClearing()
    {
        LogBuffer buffer;
        buffer.setMaxLogs(1);
        buffer.AddLog(QStringLiteral("old"), 0);
        buffer.onBufferFull = [](bool &clear) {
            clear = true;
        };
        // The buffer is full, so the host is asked and clears it before category 9 is looked at.
        // The old entry is gone although nothing takes its place.
        QVERIFY(!buffer.AddLog(QStringLiteral("bad"), 9));
        QCOMPARE(buffer.GetCount(), 0);
    }

    // An index below 1 or above the count gives an empty string instead of failing.
    void getLogOutsideTheEntries()
    {
        LogBuffer buffer;
        buffer.AddLog(QStringLiteral("one"), 0);
        buffer.AddLog(QStringLiteral("two"), 0);
        QCOMPARE(buffer.getLog(0), QString());
        QCOMPARE(buffer.getLog(3), QString());
        QCOMPARE(buffer.getLog(2), QStringLiteral("two"));
    }

    void lineInfo_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("within");
        QTest::newRow("line 0 resolves to entry 1") << 0 << 1 << 0;
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("2 starts entry 2") << 2 << 2 << 1;
        QTest::newRow("4 ends entry 2") << 4 << 2 << 3;
        QTest::newRow("5 starts entry 3") << 5 << 3 << 1;
        QTest::newRow("6 ends entry 3") << 6 << 3 << 2;
        QTest::newRow("7 is past the end") << 7 << 0 << 0;
    }

    void lineInfo()
    {
        QFETCH(int, line);
        QFETCH(int, entry);
        QFETCH(int, within);
        const LogBuffer buffer = withLineCounts({1, 3, 2});
        const LineInfo info = buffer.GetLineInfo(line);
        QCOMPARE(info.entry, entry);
        // Past the end only entry 0 is promised; the place within it is left open.
        if (entry != 0)
            QCOMPARE(info.lineInEntry, within);
    }

    // The current entry is derived from the selected line. setSelectedLine takes 7 although there
    // are only 6 lines, and the lookup then answers with entry 0 and an empty text.
    void currentLogFollowsTheSelectedLine()
    {
        LogBuffer buffer = withLineCounts({1, 3, 2});
        QCOMPARE(buffer.SelectedLine(), 6);
        QCOMPARE(buffer.CurrentLogIndex(), 3);
        buffer.setSelectedLine(3);
        QCOMPARE(buffer.CurrentLogIndex(), 2);
        QCOMPARE(buffer.CurrentLog(), QString(3 * 255, u'x'));
        buffer.setSelectedLine(0);
        QCOMPARE(buffer.CurrentLogIndex(), 1);
        buffer.setSelectedLine(7);
        QCOMPARE(buffer.CurrentLogIndex(), 0);
        QCOMPARE(buffer.CurrentLog(), QString());
        QCOMPARE(LogBuffer().GetLineInfo(1).entry, 0);
    }

    void clearingResetsEverything()
    {
        LogBuffer buffer = withLineCounts({2, 2});
        int cleared = 0;
        buffer.onCleared = [&] {
            ++cleared;
        };
        buffer.ClearLogs();
        QCOMPARE(cleared, 1);
        QCOMPARE(buffer.GetCount(), 0);
        QCOMPARE(buffer.TotalLines(), 0);
        QCOMPARE(buffer.SelectedLine(), 0);
        QVERIFY(buffer.AddLog(QStringLiteral("again"), 0));
        QCOMPARE(buffer.GetLineInfo(1).entry, 1);
    }

    // The range is 150 to 500 with both ends included; a refused value leaves the default of 255.
    void wrapLength_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("149") << 149 << false;
        QTest::newRow("150") << 150 << true;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("501") << 501 << false;
    }

    void wrapLength()
    {
        QFETCH(int, value);
        QFETCH(bool, taken);
        LogBuffer buffer;
        QCOMPARE(buffer.setWordWrapLength(value), taken);
        QCOMPARE(buffer.WordWrapLength(), taken ? value : 255);
    }

    void storedWrapLengthIsTakenAsItIs()
    {
        LogBuffer buffer;
        // A stored value skips the 150 to 500 check of setWordWrapLength. With 100 in force, 201
        // characters need 3 lines.
        QVERIFY(buffer.takeStoredWordWrapLength(100));
        QCOMPARE(buffer.WordWrapLength(), 100);
        QVERIFY(buffer.AddLog(QString(201, u'a'), 0));
        QCOMPARE(int(buffer.entry(1).lineCount), 3);
        // A stored 0 would divide by zero in every addition.
        QVERIFY(!buffer.takeStoredWordWrapLength(0));
        QCOMPARE(buffer.WordWrapLength(), 100);
    }

    // 1 is the smallest limit accepted, and refused values leave the default of 32767.
    void maxLogsIgnoresZeroAndBelow()
    {
        LogBuffer buffer;
        QVERIFY(!buffer.setMaxLogs(0));
        QVERIFY(!buffer.setMaxLogs(-4));
        QCOMPARE(buffer.MaxLogs(), 32767);
        QVERIFY(buffer.setMaxLogs(1));
        QCOMPARE(buffer.MaxLogs(), 1);
    }

    void textBeyond255LinesKeepsItsCharacters()
    {
        LogBuffer buffer;
        const QString text(300 * 255, u'z');
        QVERIFY(buffer.AddLog(text, 0));
        // The count of a single entry stops at 255, and the total grows by that capped count, not
        // by the 300 lines the text would fill.
        QCOMPARE(int(buffer.entry(1).lineCount), 255);
        QCOMPARE(buffer.TotalLines(), 255);
        QCOMPARE(buffer.getLog(1), text);
    }

    void categoryColours()
    {
        LogBuffer buffer;
        const QList<ColourValue> expected = {16711680, 255,      25855, 3279615,
                                             4210752,  16776960, 65535, 2147483662u};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(buffer.LogColors(i), expected.at(i));
        buffer.setLogColors(0, 16777215);
        QCOMPARE(buffer.LogColors(0), ColourValue(16777215));
        // The colour table throws for an index outside 0 to 7, for reading and for writing,
        // whereas AddLog just returns false for such a category.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, buffer.LogColors(8));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, buffer.setLogColors(-1, 0));
    }
};

// Creates no application object, so these tests must get by without an event loop or widgets. The
// moc include has to stay because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestLogBuffer)
#include "tst_logbuffer.moc"
