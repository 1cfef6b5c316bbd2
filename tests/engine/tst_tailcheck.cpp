#include "engine/TailCheck.h"

#include <QTest>

using Result = TailCheck::Result;
using Arrivals = QList<QPair<qint64, qint64>>;
Q_DECLARE_METATYPE(Result)

namespace {

// The file's byte at position p (from 1), so that a byte from elsewhere shows.
QByteArray fileBytes(qint64 fromPos, qint64 count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        out[i] = char((fromPos - 1 + i) * 7 % 251);
    return out;
}

} // namespace

// The comparison of a part's tail with the bytes a server sends again, as they arrive.
class TstTailCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void overlapFor_data();
    void overlapFor();
    void nothingExpected();
};

void TstTailCheck::compare_data()
{
    // The part holds file positions 101..200 as its tail. Each arrival is a file position and a
    // count of the file's bytes from there; wrongAt: a position that arrives with another byte
    // (0: none).
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<qint64>("wrongAt");
    QTest::addColumn<Result>("result");
    QTest::newRow("in one piece") << Arrivals{{101, 100}} << qint64(0) << Result::Same;
    QTest::newRow("in pieces") << Arrivals{{101, 1}, {102, 49}, {151, 50}} << qint64(0)
                               << Result::Same;
    QTest::newRow("more than the tail") << Arrivals{{101, 500}} << qint64(0) << Result::Same;
    QTest::newRow("from the file's start")
        << Arrivals{{1, 60}, {61, 200}} << qint64(0) << Result::Same;
    QTest::newRow("not all yet") << Arrivals{{101, 99}} << qint64(0) << Result::Pending;
    QTest::newRow("only bytes before it") << Arrivals{{1, 100}} << qint64(0) << Result::Pending;
    QTest::newRow("its first byte differs")
        << Arrivals{{101, 100}} << qint64(101) << Result::Different;
    QTest::newRow("its last byte differs")
        << Arrivals{{101, 100}} << qint64(200) << Result::Different;
    QTest::newRow("a byte before it differs") << Arrivals{{51, 150}} << qint64(100) << Result::Same;
    QTest::newRow("a byte after it differs") << Arrivals{{101, 150}} << qint64(201) << Result::Same;
    // A reply that starts inside the tail leaves bytes unproven.
    QTest::newRow("starting inside it") << Arrivals{{150, 51}} << qint64(0) << Result::Different;
    QTest::newRow("a found difference stays")
        << Arrivals{{101, 10}, {111, 90}} << qint64(105) << Result::Different;
}

void TstTailCheck::compare()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(qint64, wrongAt);
    QFETCH(Result, result);
    TailCheck check;
    check.expect(101, fileBytes(101, 100));
    QCOMPARE(check.result(), Result::Pending);
    for (const auto &[pos, count] : std::as_const(arrivals)) {
        QByteArray bytes = fileBytes(pos, count);
        if (wrongAt >= pos && wrongAt < pos + count)
            bytes[wrongAt - pos] = char(bytes.at(wrongAt - pos) ^ 1);
        check.compare(pos, bytes);
    }
    QCOMPARE(check.result(), result);
}

void TstTailCheck::overlapFor_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("overlap");
    QTest::newRow("nothing stored") << qint64(0) << qint64(0);
    QTest::newRow("less than 4 KiB: all of it") << qint64(1700) << qint64(1700);
    QTest::newRow("exactly 4 KiB") << qint64(4096) << qint64(4096);
    QTest::newRow("more: its last 4 KiB") << qint64(1000000) << qint64(4096);
}

void TstTailCheck::overlapFor()
{
    QFETCH(qint64, stored);
    QFETCH(qint64, overlap);
    QCOMPARE(TailCheck::OverlapFor(stored), overlap);
}

void TstTailCheck::nothingExpected()
{
    TailCheck check;
    QCOMPARE(check.compare(1, fileBytes(1, 10)), Result::None);
    check.expect(1, QByteArray());
    QCOMPARE(check.result(), Result::Same); // nothing to prove
    check.expect(1, fileBytes(1, 5));
    check.clear();
    QCOMPARE(check.compare(1, QByteArray(5, 'x')), Result::None);
}

QTEST_APPLESS_MAIN(TstTailCheck)
#include "tst_tailcheck.moc"
