/*
 * Checks the text of a download's progress line, the wording of byte sizes, and which past mark a
 * speed is measured from. Each test slot runs once per row of its _data partner, matching columns
 * by name and type. The line rows hand progressLine two marks, an earlier and a current one, so
 * speed and time left follow from their difference; the window rows check how SpeedWindow picks
 * that earlier mark.
 */
#include "cli/ProgressLine.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The progress line and its speed window: pure, time handed in, so nothing here waits.
class TstProgressLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void line_data();
    void line();
    void sizes_data();
    void sizes();
    void window_data();
    void window();
};

namespace {

// The first factor is qint64 so the whole product, and multiples such as 6 * GiB, is computed in
// 64 bits.
constexpr qint64 GiB = qint64(1024) * 1024 * 1024;

// Splits written as (Offset, CurPos, EndMarker) triples.
SplitTable splitsOf(const QList<qint64> &triples)
{
    SplitTable table;
    // An empty list gives an empty table, hence a line without bars; a trailing incomplete triple
    // would be dropped.
    for (qsizetype i = 0; i + 2 < triples.size(); i += 3) {
        SplitRecord split;
        split.Offset = triples.at(i);
        split.CurPos = triples.at(i + 1);
        split.EndMarker = triples.at(i + 2);
        table.append(split);
    }
    return table;
}

} // namespace

void TstProgressLine::line_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("sinceMs");
    QTest::addColumn<qint64>("sinceDone");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<qint64>("nowDone");
    QTest::addColumn<QList<qint64>>("splits");
    QTest::addColumn<QString>("expected");

    // CurPos stands one past the next offset, so 1000001 from Offset 0 means 1000000 bytes held.
    // That is 2.67 of 8 cells, drawn as 2; the 2000000 bytes left at 1000000 B/s take 2 seconds.
    QTest::newRow("a third at a megabyte a second")
        << qint64(3000000) << qint64(0) << qint64(0) << qint64(1000) << qint64(1000000)
        << QList<qint64>{0, 1000001, 3000000}
        << u"33.3% 976.6 KiB/2.86 MiB  976.6 KiB/s  left 0:02 [##......]"_s;
    // Sizes, speed and the bars' arithmetic all pass 32 bits here.
    QTest::newRow("beyond 2 GiB")
        << 6 * GiB << qint64(0) << 2 * GiB << qint64(8000) << 3 * GiB
        << QList<qint64>{0, 3 * GiB + 1, 3 * GiB, 3 * GiB, 3 * GiB + 1, 6 * GiB}
        << u"50.0% 3.00 GiB/6.00 GiB  128.00 MiB/s  left 0:24 [########] [........]"_s;
    // Cells round down: 410 of 1000 bytes is 3.28 cells, drawn as 3, and 990 is 7.92, drawn as 7.
    // The time left rounds down too: 1600 bytes at 2000 B/s is 0.8 s, shown as 0:00.
    QTest::newRow("a bar is full only when its split is")
        << qint64(4000) << qint64(0) << qint64(1400) << qint64(500) << qint64(2400)
        << QList<qint64>{0, 1, 1000, 1000, 1411, 2000, 2000, 3001, 3000, 3000, 3991, 4000}
        << u"60.0% 2.3 KiB/3.9 KiB  2.0 KiB/s  left 0:00 [........] [###.....] [########] "
           "[#######.]"_s;
    // An EndMarker of 0 gives the split no length to measure against, so its bar stays empty
    // despite 5000 bytes held.
    QTest::newRow("unknown total: no percent, no time left")
        << qint64(0) << qint64(0) << qint64(0) << qint64(2000) << qint64(5000)
        << QList<qint64>{0, 5001, 0} << u"4.9 KiB  2.4 KiB/s [........]"_s;
    QTest::newRow("no speed: no time left")
        << qint64(1000) << qint64(0) << qint64(500) << qint64(3000) << qint64(500)
        << QList<qint64>{0, 501, 1000} << u"50.0% 500 B/1000 B  0 B/s [####....]"_s;
    // Equal times would divide by zero, so the speed must come out as 0. CurPos 0 lies below the
    // usual Offset + 1 and must still draw an empty bar.
    QTest::newRow("first mark: no time has passed")
        << qint64(1000) << qint64(0) << qint64(0) << qint64(0) << qint64(0)
        << QList<qint64>{0, 0, 1000} << u"0.0% 0 B/1000 B  0 B/s [........]"_s;
    // A download that starts over from byte 0 has fewer bytes than a moment ago.
    QTest::newRow("fewer bytes than before: no speed")
        << qint64(1000) << qint64(0) << qint64(900) << qint64(1000) << qint64(100)
        << QList<qint64>{0, 101, 1000} << u"10.0% 100 B/1000 B  0 B/s [........]"_s;
    // 1048575 seconds remain, which is 17476 minutes and 15 seconds.
    QTest::newRow("minutes go past an hour")
        << GiB << qint64(0) << qint64(0) << qint64(1000) << qint64(1024) << QList<qint64>{}
        << u"0.0% 1.0 KiB/1.00 GiB  1.0 KiB/s  left 17476:15"_s;
}

void TstProgressLine::line()
{
    QFETCH(qint64, total);
    QFETCH(qint64, sinceMs);
    QFETCH(qint64, sinceDone);
    QFETCH(qint64, nowMs);
    QFETCH(qint64, nowDone);
    QFETCH(QList<qint64>, splits);
    QFETCH(QString, expected);
    QCOMPARE(progressLine(total, {sinceMs, sinceDone}, {nowMs, nowDone}, splitsOf(splits)),
             expected);
}

void TstProgressLine::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bytes") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("one KiB") << qint64(1024) << u"1.0 KiB"_s;
    QTest::newRow("one MiB") << qint64(1024 * 1024) << u"1.00 MiB"_s;
    QTest::newRow("one GiB") << GiB << u"1.00 GiB"_s;
    // GiB is the largest unit, so the number before it keeps growing.
    QTest::newRow("many GiB") << 5000 * GiB + GiB / 4 << u"5000.25 GiB"_s;
}

void TstProgressLine::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(sizeText(bytes), expected);
}

// Marks at the given times (with as many bytes as milliseconds); the oldest mark the window
// answers after the last one.
void TstProgressLine::window_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<qint64>("oldest");
    QTest::newRow("one mark: itself") << QList<qint64>{0} << qint64(0);
    QTest::newRow("three seconds stay") << QList<qint64>{0, 1000, 3000} << qint64(0);
    // At 3400 the mark at 250 is 3150 ms old and goes, while the one at 500, 2900 ms old, stays.
    // The row above shows that exactly 3000 ms still counts.
    QTest::newRow("older marks go") << QList<qint64>{0, 250, 500, 3000, 3400} << qint64(500);
    QTest::newRow("the last two always stay") << QList<qint64>{0, 10000} << qint64(0);
    // Every earlier mark is too old at 9000, but a speed needs two marks, so the newest of them,
    // 500, is kept.
    QTest::newRow("after a gap, the mark before it")
        << QList<qint64>{0, 250, 500, 9000} << qint64(500);
}

void TstProgressLine::window()
{
    QFETCH(QList<qint64>, times);
    QFETCH(qint64, oldest);
    SpeedWindow speed;
    ProgressMark got;
    // Only the answer to the last add is compared; the earlier calls just fill the window.
    for (const qint64 at : times)
        got = speed.add({at, at});
    QCOMPARE(got.AtMs, oldest);
    QCOMPARE(got.Done, oldest);
}

QTEST_APPLESS_MAIN(TstProgressLine)
#include "tst_progressline.moc"
