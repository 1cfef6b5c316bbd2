/*
 * Checks how a Retry-After value becomes a wait, how a wait is put into words, and what a whole
 * reply leads to. Each check is a pair: the _data slot builds rows of input and expected result,
 * and Qt Test runs its partner once per row. The clock is passed in as a fixed time, so no result
 * depends on when the tests run. The reply rows combine the other two concerns, since the header
 * gives the wait and a refused wait is reported in words.
 */
#include "engine/RetryAfter.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

class TstRetryAfter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seconds_data();
    void seconds();
    void inWords_data();
    void inWords();
    void forReply_data();
    void forReply();
};

void TstRetryAfter::seconds_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("date");   // the reply's Date line
    QTest::addColumn<qint64>("seconds"); // -1: no wait given
    const QString serverNow = u"Sun, 06 Nov 1994 08:49:37 GMT"_s;

    // The qint64 casts are needed: Qt Test compares a value's type with its column's, and a plain
    // int would fail the row.
    QTest::newRow("seconds") << u"120"_s << QString() << qint64(120);
    QTest::newRow("blanks around") << u" 7 "_s << QString() << qint64(7);
    QTest::newRow("zero") << u"0"_s << QString() << qint64(0);
    QTest::newRow("beyond 64 bits saturates")
        << u"99999999999999999999999"_s << QString() << std::numeric_limits<qint64>::max();
    QTest::newRow("a date against the reply's Date")
        << u"Sun, 06 Nov 1994 08:51:07 GMT"_s << serverNow << qint64(90);
    // The two-digit year has to be read as 1994: 08:50:37 is then 60 s after the reply's Date.
    QTest::newRow("RFC 850 date") << u"Sunday, 06-Nov-94 08:50:37 GMT"_s << serverNow << qint64(60);
    // This form names no zone and is taken as GMT; 09:49:37 less 08:49:37 gives 3600 s.
    QTest::newRow("asctime date") << u"Sun Nov  6 09:49:37 1994"_s << serverNow << qint64(3600);
    // A moment already gone means a wait of 0, which differs from -1, no usable value.
    QTest::newRow("a date in the past")
        << u"Sun, 06 Nov 1994 08:00:00 GMT"_s << serverNow << qint64(0);
    // 2030-01-01 against the test's "now" of 2029-12-31 23:59:00 UTC.
    QTest::newRow("a date without the reply's Date: local time")
        << u"Tue, 01 Jan 2030 00:00:00 GMT"_s << QString() << qint64(60);
    QTest::newRow("an unreadable Date: local time")
        << u"Tue, 01 Jan 2030 00:00:00 GMT"_s << u"yesterday"_s << qint64(60);
    QTest::newRow("negative") << u"-5"_s << QString() << qint64(-1);
    QTest::newRow("fraction") << u"1.5"_s << QString() << qint64(-1);
    QTest::newRow("words") << u"soon"_s << QString() << qint64(-1);
    QTest::newRow("empty") << QString() << QString() << qint64(-1);
    QTest::newRow("digits and text") << u"120s"_s << QString() << qint64(-1);
}

void TstRetryAfter::seconds()
{
    QFETCH(QString, value);
    QFETCH(QString, date);
    QFETCH(qint64, seconds);
    const QDateTime now(QDate(2029, 12, 31), QTime(23, 59), Qt::UTC);
    // An empty optional is turned into -1 to fit the column, so a returned -1 would look the same
    // as no value.
    const std::optional<qint64> got = RetryAfter::Seconds(value, date, now);
    QCOMPARE(got.value_or(-1), seconds);
}

void TstRetryAfter::inWords_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("0") << qint64(0) << u"0 s"_s;
    QTest::newRow("45 s") << qint64(45) << u"45 s"_s;
    QTest::newRow("one minute") << qint64(60) << u"1 min"_s;
    QTest::newRow("minutes and seconds") << qint64(125) << u"2 min 5 s"_s;
    // At most two units are shown and the rest is cut off, not rounded: 5459 s is 1 h 30 min 59 s,
    // and the 59 s are dropped.
    QTest::newRow("hours and minutes") << qint64(5400 + 59) << u"1 h 30 min"_s;
    QTest::newRow("an hour") << qint64(3600) << u"1 h"_s;
    QTest::newRow("days and hours") << qint64(3 * 86400 + 4 * 3600 + 5) << u"3 d 4 h"_s;
    // The largest qint64 must pass through without overflow: 9223372036854775807 / 86400 is
    // 106751991167300 days, with 15 full hours left over.
    QTest::newRow("saturated") << std::numeric_limits<qint64>::max() << u"106751991167300 d 15 h"_s;
}

void TstRetryAfter::inWords()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, words);
    QCOMPARE(RetryAfter::InWords(seconds), words);
}

void TstRetryAfter::forReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // header lines after the status line
    QTest::addColumn<bool>("busy");
    // -1 stands both for no readable wait and for one that is too long; tooLong tells them apart.
    QTest::addColumn<qint64>("waitMs");
    QTest::addColumn<QString>("tooLong");

    QTest::newRow("503, seconds") << 503 << QStringList{u"Retry-After: 7"_s} << true << qint64(7000)
                                  << QString();
    QTest::newRow("429, name in any case")
        << 429 << QStringList{u"retry-after: 3"_s} << true << qint64(3000) << QString();
    // Measured against the test's own 2029 clock this date would be long past and give 0; 90000 ms
    // shows that the reply's Date is used.
    QTest::newRow("a date against Date")
        << 503
        << QStringList{u"Date: Sun, 06 Nov 1994 08:49:37 GMT"_s,
                       u"Retry-After: Sun, 06 Nov 1994 08:51:07 GMT"_s}
        << true << qint64(90000) << QString();
    QTest::newRow("the most that is waited")
        << 503 << QStringList{u"Retry-After: 300"_s} << true << qint64(300000) << QString();
    QTest::newRow("a second more")
        << 503 << QStringList{u"Retry-After: 301"_s} << true << qint64(-1)
        << u"the server asks to wait 5 min 1 s (503 Service Unavailable)"_s;
    // Taking the last line instead would give a wait of 1000 ms; 9000 s is over the limit and
    // reads as 2 h 30 min.
    QTest::newRow("the first Retry-After")
        << 429 << QStringList{u"Retry-After: 9000"_s, u"Retry-After: 1"_s} << true << qint64(-1)
        << u"the server asks to wait 2 h 30 min (429 Too Many Requests)"_s;
    QTest::newRow("none: the back-off") << 503 << QStringList{} << true << qint64(-1) << QString();
    QTest::newRow("unreadable: the back-off")
        << 503 << QStringList{u"Retry-After: later"_s} << true << qint64(-1) << QString();
    // The header alone does not make a reply busy: with status 500 its 7 s are ignored.
    QTest::newRow("another status is no wait")
        << 500 << QStringList{u"Retry-After: 7"_s} << false << qint64(-1) << QString();
}

void TstRetryAfter::forReply()
{
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(bool, busy);
    QFETCH(qint64, waitMs);
    QFETCH(QString, tooLong);
    // The table's first entry stands for the status line, and the header lines follow it.
    HeaderTable table{{u"HTTP/1.1"_s, QString::number(status)}};
    // Only the first colon separates name from value, so the colons inside a time such as 08:51:07
    // stay in the value.
    for (const QString &line : lines)
        table.append({line.section(u':', 0, 0).trimmed(), line.section(u':', 1).trimmed()});
    // The reason starts with a blank, yet the expected text has just one between the status and
    // the words.
    const QString reason = status == 503   ? u" Service Unavailable"_s
                           : status == 429 ? u" Too Many Requests"_s
                                           : u" Internal Server Error"_s;
    const QDateTime now(QDate(2029, 12, 31), QTime(23, 59), Qt::UTC);
    const RetryAfter::Answer answer = RetryAfter::ForReply(status, reason, table, now);
    QCOMPARE(answer.Busy, busy);
    QCOMPARE(answer.WaitMs, waitMs);
    QCOMPARE(answer.TooLong, tooLong);
}

// No application object is created, as these checks need no event loop.
QTEST_APPLESS_MAIN(TstRetryAfter)
#include "tst_retryafter.moc"
