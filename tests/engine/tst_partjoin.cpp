#include "engine/PartFiles.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray fileBytes(qint64 from, qint64 count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        out[i] = char('a' + (from + i) % 23);
    return out;
}

} // namespace

// The join of the parts into the local file, a slice at a time.
class TstPartJoin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growsFromTheStart_data();
    void growsFromTheStart();
};

void TstPartJoin::growsFromTheStart_data()
{
    // Offset and EndMarker of each record; split 0 first. Re-splitting appends the second
    // half of a range as a record of its own, out of file order.
    QTest::addColumn<QList<qint64>>("ranges");
    QTest::newRow("planned ranges") << QList<qint64>{0, 100, 100, 200, 200, 300};
    QTest::newRow("second halves appended")
        << QList<qint64>{0, 100, 100, 150, 200, 250, 150, 200, 250, 300};
}

void TstPartJoin::growsFromTheStart()
{
    QFETCH(QList<qint64>, ranges);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.filePath(u"f.bin"_s);
    SplitTable splits;
    for (qsizetype i = 0; i + 1 < ranges.size(); i += 2) {
        SplitRecord split;
        split.Offset = ranges.at(i);
        split.EndMarker = ranges.at(i + 1);
        split.CurPos = split.EndMarker + 1;
        const int index = int(splits.size());
        QVERIFY(writeFile(PartFiles::PartFileName(local, index),
                          fileBytes(split.Offset, split.EndMarker - split.Offset)));
        splits.append(split);
    }
    RecordingPrompt prompt;
    PartFiles::Joiner join(local, splits, int(splits.size()), prompt);
    PartFiles::Joiner::State state = PartFiles::Joiner::State::Going;
    while (state == PartFiles::Joiner::State::Going) {
        state = join.Step(30);
        // Whenever the join stops (a full disk, a kill), what the local file holds from its
        // start is the file's, without a hole: its length tells how far the join got.
        const QByteArray now = readFile(local);
        QVERIFY2(now == fileBytes(0, now.size()), qPrintable(QString::number(now.size())));
    }
    QCOMPARE(state, PartFiles::Joiner::State::Whole);
    QCOMPARE(readFile(local), fileBytes(0, 300));
    QVERIFY(prompt.asked.isEmpty());
}

QTEST_GUILESS_MAIN(TstPartJoin)
#include "tst_partjoin.moc"
