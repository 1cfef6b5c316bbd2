/*
 * Checks the rules by which a download is divided into byte ranges, and the file names derived for
 * its parts and session. PlanRanges lays out the first ranges, ChooseCut picks a running split and
 * the position to divide it at, ApplyCut carries that out in the table, and RangesTileFile tells
 * whether a table still covers the file. Offset counts the bytes before a range, while CurPos and
 * EndMarker are positions counted from 1, so one range's end marker equals the next one's offset
 * and a finished range has CurPos at EndMarker + 1. Most tests compare single calls with rows of
 * data; cutsKeepTheFileTiled runs the functions together through a simulated download.
 */
#include "engine/PartFiles.h"
#include "engine/SessionFile.h"
#include "engine/SplitPlan.h"

#include <QLocale>
#include <QTest>

using SplitPlan::PlannedRange;
using SplitPlan::RunningRange;

namespace {

// "offset-endmarker" per range, joined by blanks; CurPos is always offset + 1.
QString rangesText(const QList<PlannedRange> &ranges)
{
    QStringList out;
    for (const PlannedRange &r : ranges) {
        QString text = QStringLiteral("%1-%2").arg(r.Offset).arg(r.EndMarker);
        // A position other than Offset + 1 is written out, so an expected text of plain "0-25000"
        // also asserts that CurPos is 1.
        if (r.CurPos != r.Offset + 1)
            text += QStringLiteral("(CurPos %1)").arg(r.CurPos);
        out << text;
    }
    return out.join(u' ');
}

// Builds a table record from its three positions; whatever else a record holds keeps its default.
// split(50, 60, 100) covers positions 51 to 100, has 51 to 59 behind it and gets position 60 next.
SplitRecord split(qint64 offset, qint64 curPos, qint64 endMarker)
{
    SplitRecord s;
    s.Offset = offset;
    s.CurPos = curPos;
    s.EndMarker = endMarker;
    return s;
}

} // namespace

// QTest runs each slot once per row of the slot with the same name plus _data, or just once where
// there is none. The class has no fields, so no test depends on what another left behind.
class TstSplitPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void planRanges_data();
    void planRanges();
    void fitName_data();
    void fitName();
    void longNamesDerived();
    void coversEveryByteOnce_data();
    void coversEveryByteOnce();
    void plannedSizeText_data();
    void plannedSizeText();
    void rangesTileFile_data();
    void rangesTileFile();
    void chooseCut_data();
    void chooseCut();
    void applyCut_data();
    void applyCut();
    void cutsKeepTheFileTiled();
    void farSlower_data();
    void farSlower();
};

// Names too long for the file system: shortened to the limit, the extension kept, and two long
// names that differ only at their end still differ.
void TstSplitPlan::fitName_data()
{
    // The limit counts bytes of the encoded name, not characters. A row with an empty expected
    // text leaves the exact shortened form open and has only its properties checked.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("expected"); // empty: only the checks below
    QTest::newRow("fits") << QStringLiteral("setup.exe") << 255 << QStringLiteral("setup.exe");
    QTest::newRow("exactly the limit") << QString(255, u'a') << 255 << QString(255, u'a');
    QTest::newRow("one byte over") << QString(256, u'a') << 255 << QString();
    QTest::newRow("long with extension")
        << QString(300, u'b') + QStringLiteral(".tar.gz") << 255 << QString();
    // 204 characters would pass a limit counted in characters, but each of the 200 accented ones
    // takes two bytes in UTF-8, which makes 404 bytes.
    QTest::newRow("two-byte characters")
        << QString(200, QChar(0xe9)) + QStringLiteral(".bin") << 255 << QString();
    QTest::newRow("a tiny limit drops the extension")
        << QString(40, u'c') + QStringLiteral(".extension") << 14 << QString();
}

void TstSplitPlan::fitName()
{
    QFETCH(QString, name);
    QFETCH(int, max);
    QFETCH(QString, expected);
    const QString fitted = PartFiles::FitName(name, max);
    if (!expected.isEmpty())
        QCOMPARE(fitted, expected);
    QVERIFY(QFile::encodeName(fitted).size() <= max);
    QCOMPARE(PartFiles::FitName(name, max), fitted); // always the same
    // A name that fits has to come back unchanged, so the marker, the extension and the
    // distinctness are checked only for shortened ones.
    if (fitted != name) {
        QVERIFY(fitted.contains(u'~'));
        // The extension starts at the last dot, so ".tar.gz" only has to keep ".gz". A dot at
        // index 0 does not count as the start of one, and limits of 30 or less are exempt because
        // an extension may not fit there.
        const qsizetype dot = name.lastIndexOf(u'.');
        if (max > 30 && dot > 0)
            QVERIFY(fitted.endsWith(name.mid(dot)));
        QString other = name;
        // Replaces the first character by x, or by y where it is x already, so that the two names
        // are certain to differ while having the same length.
        other[0] = other.at(0) == u'x' ? u'y' : u'x';
        QVERIFY(PartFiles::FitName(other, max) != fitted);
    }
}

// A local file of 250 bytes: it fits, and so do the part and session names made from it, each
// of them different.
void TstSplitPlan::longNamesDerived()
{
    // The 250 bytes fit by themselves, but the 7 of "_PART_2" would bring them to 257, so the
    // derived names have to be shortened.
    const QString local = QStringLiteral("/d/tmpDownloads/") + QString(250, u'n');
    QStringList names;
    for (int i = 1; i < 6; ++i)
        names << PartFiles::PartFileName(local, i);
    names << SessionFile::ConfFileName(QStringLiteral("/d/"), QString(), local)
          << SessionFile::ConfFileName(QStringLiteral("/d/"), QString(), local, 2);
    for (const QString &path : std::as_const(names)) {
        // The limit applies to a single path component, so the directory is taken off before
        // measuring.
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        // A session file leaves room for its lock and for the temporary file of a save.
        const int room = name.endsWith(QStringLiteral(".conf")) ? 7 : 0;
        QVERIFY2(QFile::encodeName(name).size() <= PartFiles::NameMax - room, qPrintable(name));
    }
    // The suffix is the split's index plus one: names.at(0) was made with index 1. It has to
    // survive the shortening, or the parts of one download could no longer be told apart.
    QVERIFY(names.at(0).endsWith(QStringLiteral("_PART_2")));
    QVERIFY(names.at(5).endsWith(QStringLiteral(".conf")));
    names.removeDuplicates();
    // Five part names and two session names went in; a smaller count means that two of them became
    // equal when shortened.
    QCOMPARE(names.size(), 7);
}

void TstSplitPlan::planRanges_data()
{
    // The minimum is given in units of 1024 bytes, so 10 stands for 10240. The expected count is
    // the largest one up to maxSplit whose equal share, total / count rounded down, reaches that
    // minimum; a file too small for two such ranges gets one.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maxSplit");
    QTest::addColumn<qint64>("minKb");
    QTest::addColumn<QString>("ranges");

    QTest::newRow("100000 over 4")
        << qint64(100000) << 4 << qint64(10) << "0-25000 25000-50000 50000-75000 75000-100000";
    QTest::newRow("30000: 7500 and 10000 are below 10240")
        << qint64(30000) << 4 << qint64(10) << "0-15000 15000-30000";
    // 61443 / 6 is 10240 with 3 left over. The share is exactly the minimum, so all six ranges
    // stay.
    QTest::newRow("61443 over 6: split 0 takes the remainder 3")
        << qint64(61443) << 6 << qint64(10)
        << "0-10243 10243-20483 20483-30723 30723-40963 40963-51203 51203-61443";
    QTest::newRow("5000 with any settings") << qint64(5000) << 6 << qint64(10) << "0-5000";
    QTest::newRow("MaxSplit 1") << qint64(100000000) << 1 << qint64(10) << "0-100000000";
    // A total of 0 still gives one record, 0-0, which RangesTileFile accepts together with a total
    // of 0.
    QTest::newRow("unknown size") << qint64(0) << 4 << qint64(10) << "0-0";
    QTest::newRow("exactly the minimum")
        << qint64(4 * 10240) << 4 << qint64(10) << "0-10240 10240-20480 20480-30720 30720-40960";
    // 40959 / 4 rounds down to 10239, one below the minimum, so the plan falls back to three
    // ranges of 13653.
    QTest::newRow("one byte short of the minimum")
        << qint64(4 * 10240 - 1) << 4 << qint64(10) << "0-13653 13653-27306 27306-40959";
    QTest::newRow("beyond 32 bits") << qint64(6000000001) << 3 << qint64(10)
                                    << "0-2000000001 2000000001-4000000001 4000000001-6000000001";
    // The minimum is 40960 here: thirds of 33333 are too small, halves of 50000 are not.
    QTest::newRow("larger minimum") << qint64(100000) << 6 << qint64(40) << "0-50000 50000-100000";
}

void TstSplitPlan::planRanges()
{
    QFETCH(qint64, total);
    QFETCH(int, maxSplit);
    QFETCH(qint64, minKb);
    QFETCH(QString, ranges);
    QCOMPARE(rangesText(SplitPlan::PlanRanges(total, maxSplit, minKb)), ranges);
}

void TstSplitPlan::coversEveryByteOnce_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maxSplit");
    // 10240 bytes stay in one range whatever the split count, while 65537 over 6 still gives
    // shares of 10922, so both sides of the minimum are met.
    for (const qint64 total : {qint64(10240), qint64(65537), qint64(1000003), qint64(3158073)}) {
        for (int k = 1; k <= 6; ++k)
            QTest::addRow("%lld over %d", total, k) << total << k;
    }
}

void TstSplitPlan::coversEveryByteOnce()
{
    QFETCH(qint64, total);
    QFETCH(int, maxSplit);
    const QList<PlannedRange> plan = SplitPlan::PlanRanges(total, maxSplit, 10);
    QVERIFY(plan.size() >= 1 && plan.size() <= maxSplit);
    qint64 next = 0;
    for (const PlannedRange &r : plan) {
        // Each range has to start where the one before ended. With the start at 0 and the final
        // comparison with total, this rules out gaps, overlaps and missing bytes.
        QCOMPARE(r.Offset, next);
        QVERIFY(r.size() >= 10240 || plan.size() == 1);
        next = r.EndMarker;
    }
    QCOMPARE(next, total);
    // Every range after the first has the same size.
    for (int i = 2; i < plan.size(); ++i)
        QCOMPARE(plan.at(i).size(), plan.at(1).size());
}

void TstSplitPlan::plannedSizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // One MB is 1048576 bytes here, shown with one decimal: 25000 bytes are 0.02 and give 0.0,
    // 1656750 are 1.58 and give 1.6.
    QTest::newRow("25000 bytes") << qint64(25000) << "C"
                                 << "0.0 MB";
    QTest::newRow("16 MiB") << qint64(16777216) << "C"
                            << "16.0 MB";
    QTest::newRow("rounded up") << qint64(1656750) << "C"
                                << "1.6 MB";
    QTest::newRow("decimal comma") << qint64(1572864) << "de_DE"
                                   << "1,5 MB";
}

void TstSplitPlan::plannedSizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(SplitPlan::PlannedSizeText(bytes, QLocale(locale)), text);
}

void TstSplitPlan::rangesTileFile_data()
{
    QTest::addColumn<SplitTable>("splits");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("tiles");
    // The second range is already under way at 60: progress inside a range does not affect tiling.
    QTest::newRow("planned") << SplitTable{split(0, 1, 50), split(50, 60, 100)} << qint64(100)
                             << true;
    // CurPos one past the end marker is the finished state and has to be accepted.
    QTest::newRow("complete") << SplitTable{split(0, 51, 50), split(50, 101, 100)} << qint64(100)
                              << true;
    QTest::newRow("no plan yet") << SplitTable{split(0, 1, 0)} << qint64(0) << true;
    QTest::newRow("gap") << SplitTable{split(0, 1, 50), split(51, 52, 100)} << qint64(100) << false;
    QTest::newRow("overlap") << SplitTable{split(0, 1, 50), split(40, 41, 100)} << qint64(100)
                             << false;
    QTest::newRow("short of the total")
        << SplitTable{split(0, 1, 50), split(50, 51, 90)} << qint64(100) << false;
    QTest::newRow("split 0 not at 0") << SplitTable{split(10, 11, 100)} << qint64(100) << false;
    // The lowest valid CurPos is Offset + 1, here 51; 50 belongs to the range before.
    QTest::newRow("position before the range")
        << SplitTable{split(0, 1, 50), split(50, 50, 100)} << qint64(100) << false;
    QTest::newRow("negative total") << SplitTable{split(0, 1, 0)} << qint64(-1) << false;
    // Two ranges that meet across an empty one: end markers and offsets read as 0 did.
    QTest::newRow("an empty range")
        << SplitTable{split(0, 1, 0), split(0, 1, 100)} << qint64(100) << false;
    // Records need not be in file order. Taken by offset these are 0-30, 30-50, 50-70 and 70-100,
    // which meet without a gap.
    QTest::newRow("re-split: second halves appended after the planned ranges")
        << SplitTable{split(0, 1, 30), split(50, 60, 70), split(70, 71, 100), split(30, 31, 50)}
        << qint64(100) << true;
    // The ranges cover the file, yet the table is refused because its first record has to be the
    // one at offset 0.
    QTest::newRow("re-split: split 0 no longer first in file order")
        << SplitTable{split(30, 31, 100), split(0, 1, 30)} << qint64(100) << false;
    QTest::newRow("re-split: an appended record overlapping another")
        << SplitTable{split(0, 1, 50), split(50, 51, 100), split(40, 41, 50)} << qint64(100)
        << false;
}

void TstSplitPlan::rangesTileFile()
{
    QFETCH(SplitTable, splits);
    QFETCH(qint64, total);
    QFETCH(bool, tiles);
    QCOMPARE(SplitPlan::RangesTileFile(splits, total), tiles);
}

namespace {

RunningRange running(int index, qint64 curPos, qint64 endMarker, double bytesPerSecond)
{
    RunningRange r;
    r.Split = index;
    r.CurPos = curPos;
    r.EndMarker = endMarker;
    r.BytesPerSecond = bytesPerSecond;
    return r;
}

// Has to agree with the 10 that the tests below pass to ChooseCut and PlanRanges.
constexpr qint64 kMin = 10 * 1024; // SplitMinSize 10

} // namespace

// The remainder is EndMarker - CurPos + 1, and the cut falls at CurPos - 1 plus half of it,
// rounded down. For 3000001 to 4000000 that is 3000000 + 500000 = 3500000. A split qualifies only
// with more than twice the minimum left, so that both halves reach it; among those the longest
// remaining time wins, then the larger remainder, then the lower index.
void TstSplitPlan::chooseCut_data()
{
    QTest::addColumn<QList<RunningRange>>("splits");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<double>("minSeconds");

    // 1 MB left at 100 kB/s (10 s) against 3 MB at 1 MB/s (3 s): the smaller one ends last.
    QTest::newRow("longest time, not most bytes")
        << QList<RunningRange>{running(1, 1, 3000000, 1e6), running(2, 3000001, 4000000, 1e5)} << 4
        << 2 << qint64(3500000) << 0.0;
    QTest::newRow("equal rates: the larger remainder")
        << QList<RunningRange>{running(0, 1, 100000, 5e5), running(3, 200001, 500000, 5e5)} << 4
        << 3 << qint64(350000) << 0.0;
    QTest::newRow("nothing received lately: slowest of all")
        << QList<RunningRange>{running(1, 1, 9000000, 1.0), running(2, 9000001, 9100000, 0)} << 4
        << 2 << qint64(9050000) << 0.0;
    QTest::newRow("two stalled: the larger remainder")
        << QList<RunningRange>{running(1, 1, 100000, 0), running(2, 100001, 400000, 0)} << 3 << 2
        << qint64(250000) << 0.0;
    QTest::newRow("a tie in time and bytes: the lower index")
        << QList<RunningRange>{running(4, 1, 100000, 1e3), running(2, 100001, 200000, 1e3)} << 5
        << 2 << qint64(150000) << 0.0;
    // Split 1 would need 20480 s, far longer than split 2, but size is tested before time. Split 2
    // has 20481 bytes left, and half of that, rounded down, is 10240.
    QTest::newRow("exactly twice the minimum is not halved, the next one is")
        << QList<RunningRange>{running(1, 1, 2 * kMin, 1.0), running(2, 1, 2 * kMin + 1, 1e6)} << 4
        << 2 << qint64(kMin) << 0.0;
    // Both are stalled, which makes their remaining time the longest possible, but that does not
    // lift the size rule.
    QTest::newRow("nothing above twice the minimum")
        << QList<RunningRange>{running(1, 1, 2 * kMin, 0), running(2, 101, 100 + kMin, 0)} << 4
        << -1 << qint64(0) << 0.0;
    QTest::newRow("table full at 16 records")
        << QList<RunningRange>{running(3, 1, 50000000, 1e3)} << 16 << -1 << qint64(0) << 0.0;
    QTest::newRow("15 records: one more may come")
        << QList<RunningRange>{running(3, 1, 50000000, 1e3)} << 15 << 3 << qint64(25000000) << 0.0;
    QTest::newRow("nothing running") << QList<RunningRange>{} << 1 << -1 << qint64(0) << 0.0;
    QTest::newRow("part-way through its range: the remainder is halved, not the range")
        << QList<RunningRange>{running(1, 60001, 100000, 1e3)} << 2 << 1 << qint64(80000) << 0.0;
    QTest::newRow("odd remainder: the running split keeps the smaller half")
        << QList<RunningRange>{running(1, 1, 100001, 1e3)} << 2 << 1 << qint64(50000) << 0.0;
    QTest::newRow("one second left, half a second the least")
        << QList<RunningRange>{running(1, 1, 400000, 1e6), running(2, 1, 100000, 1e5)} << 4 << 2
        << qint64(50000) << 0.5;
    // Both have 0.4 s left, under the least time of 1 s, although each has more than the 20480
    // bytes the size rule asks for.
    QTest::newRow("every one ends within the least time")
        << QList<RunningRange>{running(1, 1, 400000, 1e6), running(2, 1, 40000, 1e5)} << 4 << -1
        << qint64(0) << 1.0;
    QTest::newRow("stalled: past any least time")
        << QList<RunningRange>{running(1, 1, 40000, 0)} << 4 << 1 << qint64(20000) << 60.0;
    QTest::newRow("beyond 32 bits") << QList<RunningRange>{running(5, 4000000001, 6000000000, 1e6)}
                                    << 6 << 5 << qint64(5000000000) << 0.0;
}

void TstSplitPlan::chooseCut()
{
    QFETCH(QList<RunningRange>, splits);
    QFETCH(int, records);
    QFETCH(int, chosen);
    QFETCH(qint64, at);
    QFETCH(double, minSeconds);
    const SplitPlan::RangeCut cut = SplitPlan::ChooseCut(splits, records, 10, minSeconds);
    // -1 means that no split is to be cut; the position is then not compared.
    QCOMPARE(cut.Split, chosen);
    if (chosen >= 0)
        QCOMPARE(cut.At, at);
}

void TstSplitPlan::applyCut_data()
{
    QTest::addColumn<int>("splitIndex");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("ranges"); // the table after the cut; unchanged when refused

    // Table: 0-50 (CurPos 11), 50-100 (CurPos 61).
    QTest::newRow("halves split 1's remainder")
        << 1 << qint64(80) << "0-50(CurPos 11) 50-80(CurPos 61) 80-100";
    QTest::newRow("one byte left on the running side")
        << 0 << qint64(11) << "0-11(CurPos 11) 50-100(CurPos 61) 11-50";
    // The next position to receive is 11, so an end at 10 would leave the running split nothing. A
    // cut at 11, as in the row above, leaves it exactly one byte.
    QTest::newRow("refused: nothing would stay with the running split")
        << 0 << qint64(10) << "0-50(CurPos 11) 50-100(CurPos 61)";
    QTest::newRow("refused: nothing for the new record")
        << 1 << qint64(100) << "0-50(CurPos 11) 50-100(CurPos 61)";
    QTest::newRow("refused: no such split")
        << 2 << qint64(60) << "0-50(CurPos 11) 50-100(CurPos 61)";
}

void TstSplitPlan::applyCut()
{
    QFETCH(int, splitIndex);
    QFETCH(qint64, at);
    QFETCH(QString, ranges);
    SplitTable table{split(0, 11, 50), split(50, 61, 100)};
    SplitPlan::RangeCut cut;
    cut.Split = splitIndex;
    cut.At = at;
    const int added = SplitPlan::ApplyCut(table, cut);
    QList<PlannedRange> planned;
    for (const SplitRecord &s : std::as_const(table))
        planned.append(PlannedRange{s.Offset, s.CurPos, s.EndMarker});
    QCOMPARE(rangesText(planned), ranges);
    // ApplyCut returns the index of the appended record, 2 after the two existing ones, or -1 when
    // it refuses and leaves the table as it was.
    QCOMPARE(added, table.size() == 3 ? 2 : -1);
    if (added > 0)
        QVERIFY(SplitPlan::RangesTileFile(table, 100));
}

// A download simulated to its end: four planned splits, one of them at a tenth of the others'
// rate; whenever one completes, its connection takes the chosen half. Every step keeps the
// ranges tiling, never makes a range below the minimum, and never exceeds 16 records.
void TstSplitPlan::cutsKeepTheFileTiled()
{
    const qint64 total = 4 * 1048576 + 7;
    SplitTable table;
    // 4194311 bytes over 4 give one range of 1048580 and three of 1048577.
    for (const PlannedRange &r : SplitPlan::PlanRanges(total, 4, 10))
        table.append(split(r.Offset, r.CurPos, r.EndMarker));
    QList<int> active{0, 1, 2, 3};                          // connection -> record, -1 when free
    // The rate belongs to the connection, not to the record, so a half taken over from the slow
    // split runs at the speed of the connection that takes it.
    const QList<double> connectionRate{1e6, 1e5, 1e6, 1e6}; // bytes per second
    int cuts = 0;
    int step = 0; // hundredths of a second
    // The bound only keeps a simulation that makes no progress from running forever; a normal run
    // leaves through the break below.
    for (; step < 100000; ++step) {
        bool anyRunning = false;
        for (int c = 0; c < active.size(); ++c) {
            const int i = active.at(c);
            if (i < 0)
                continue;
            SplitRecord &s = table[i];
            // A step is 10 ms: 10000 bytes for a fast connection, 1000 for the slow one. What a
            // connection could still have received after finishing its range within the step is
            // lost.
            s.CurPos = qMin(s.EndMarker + 1, s.CurPos + qint64(connectionRate.at(c) / 100));
            anyRunning = true;
            if (s.CurPos <= s.EndMarker)
                continue;
            // Only splits that other connections are receiving can be cut; the record just
            // completed has nothing left to give.
            QList<RunningRange> runs;
            for (int o = 0; o < active.size(); ++o) {
                const int j = active.at(o);
                if (j >= 0 && j != i)
                    runs.append(running(j, table.at(j).CurPos, table.at(j).EndMarker,
                                        connectionRate.at(o)));
            }
            const SplitPlan::RangeCut cut = SplitPlan::ChooseCut(runs, table.size(), 10);
            // Appending to the table may move its records, so the reference s must not be used
            // from here on. A connection that gets no cut stays free for the rest of the run.
            active[c] = cut.valid() ? SplitPlan::ApplyCut(table, cut) : -1;
            if (cut.valid()) {
                ++cuts;
                // A refused cut would give -1, and index 0 is taken by a planned range, so a new
                // record is always above 0.
                QVERIFY(active.at(c) > 0);
                QVERIFY(SplitPlan::RangesTileFile(table, total));
                // The running side is measured from CurPos, since what it has already received
                // does not count; the new record below is measured whole, as nothing of it has
                // come yet.
                QVERIFY(table.at(cut.Split).EndMarker - table.at(cut.Split).CurPos + 1 >= kMin);
                QVERIFY(table.constLast().EndMarker - table.constLast().Offset >= kMin);
            }
        }
        if (!anyRunning)
            break;
    }
    QVERIFY(cuts > 0);
    QVERIFY(table.size() <= SplitPlan::MaxSplitRecords);
    // Every record, planned or appended, has to end one past its end marker, which means that each
    // byte of the file was received.
    for (const SplitRecord &s : std::as_const(table))
        QCOMPARE(s.CurPos, s.EndMarker + 1);
    QVERIFY(SplitPlan::RangesTileFile(table, total));
    // Planned once, the slow split alone would take 1 MiB / 100 kB/s = 10.5 s. Re-split, the
    // file ends close to what all four rates together allow.
    const double ideal = double(total) / 3.1e6 * 100;
    // The ideal is about 135 steps and the limit about 162, while the slow split left alone would
    // need 1049. The margin covers the parts of steps lost at range ends and the tail that is too
    // small to be cut again.
    QVERIFY2(step < 1.2 * ideal, qPrintable(QStringLiteral("%1 steps, %2 records, ideal %3")
                                                .arg(step)
                                                .arg(table.size())
                                                .arg(ideal)));
}

void TstSplitPlan::farSlower_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<double>>("others");
    QTest::addColumn<bool>("slower");
    // Slower means strictly below a twentieth of the median of the others, or below 1024 bytes per
    // second while the others are not. Without others there is nothing to compare with.
    QTest::newRow("no others") << 1.0 << QList<double>{} << false;
    QTest::newRow("under a twentieth of the median")
        << 49.0 << QList<double>{1000, 1000, 100000} << true;
    // The median is 1000 and a twentieth of it 50, which is not below 50. The mean, 34000, would
    // put the threshold at 1700 and let one fast connection condemn the rest.
    QTest::newRow("a twentieth exactly") << 50.0 << QList<double>{1000, 1000, 100000} << false;
    // Two others: their mean is the median (31000, a twentieth of it 1550).
    QTest::newRow("median of an even count, under") << 1500.0 << QList<double>{2000, 60000} << true;
    QTest::newRow("median of an even count, over") << 1600.0 << QList<double>{2000, 60000} << false;
    // A twentieth of 1024 is only about 51, so it is the 1 KiB/s rule alone that decides this row.
    QTest::newRow("under 1 KiB/s while the others run") << 1000.0 << QList<double>{1024} << true;
    // A twentieth of the median 125 is 6.25, which 10 exceeds, and the 1 KiB/s rule does not apply
    // since the others are below it too.
    QTest::newRow("under 1 KiB/s, the others too") << 10.0 << QList<double>{100, 150} << false;
    QTest::newRow("a stall") << 0.0 << QList<double>{5000} << true;
}

void TstSplitPlan::farSlower()
{
    QFETCH(double, rate);
    QFETCH(QList<double>, others);
    QFETCH(bool, slower);
    QCOMPARE(SplitPlan::FarSlower(rate, others), slower);
}

QTEST_GUILESS_MAIN(TstSplitPlan)
#include "tst_splitplan.moc"
