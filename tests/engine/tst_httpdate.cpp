/*
 * Checks the parsing of the three HTTP date layouts and the stamping of a file with such a date.
 * ParseHttpDate gets the current year as an argument, so the rows with two-digit years give the
 * same result whenever they run. DayIndex and MonthIndex are tested alone, since 0 has a double
 * meaning for days. The file tests set known times first, call SetFileTimeFromHttpDate and read
 * the times back with stat, because its return value is 0 in the success case and in both
 * bad-input cases.
 */
#include "engine/HttpDate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace HttpDate;

namespace {

// Names UTC explicitly; without it QDateTime would take the numbers as local time and the results
// would depend on the machine's time zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Returns seconds and nanoseconds, so that even a small change of a time is seen. If stat() fails
// the result is all zero, which reads as the start of 1970 and does not match the dates used here.
struct timespec statTime(const QString &path, bool access)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return access ? st.st_atim : st.st_mtim;
}

} // namespace

class TstHttpDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseHttpDate_data();
    void parseHttpDate();
    void dayAndMonthNames_data();
    void dayAndMonthNames();
    void setFileTimeKeepsAccessTime();
    void setFileTimeLeavesFilesAloneOnBadInput();
};

void TstHttpDate::parseHttpDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime nov6 = utc(1994, 11, 6, 8, 49, 37);
    QTest::newRow("rfc1123") << u"Sun, 06 Nov 1994 08:49:37 GMT"_s << 2024 << true << nov6;
    // The two-digit year 94 would be 2094 seen from 2024, which is 70 years ahead, so it is read
    // as 1994.
    QTest::newRow("rfc850") << u"Sunday, 06-Nov-94 08:49:37 GMT"_s << 2024 << true << nov6;
    // asctime pads a one-digit day with a second blank, so the fields cannot be split at single
    // blanks. The next row has a two-digit day in the same place.
    QTest::newRow("asctime") << u"Sun Nov  6 08:49:37 1994"_s << 2024 << true << nov6;
    QTest::newRow("asctime two-digit day")
        << u"Wed Nov 16 23:00:01 2022"_s << 2024 << true << utc(2022, 11, 16, 23, 0, 1);
    QTest::newRow("lower-case names") << u"sun, 06 nov 1994 08:49:37 gmt"_s << 2024 << true << nov6;
    // 6 November 1994 was a Sunday. The wrong day name is accepted, and the date comes from the
    // other fields.
    QTest::newRow("day of week not checked")
        << u"Mon, 06 Nov 1994 08:49:37 GMT"_s << 2024 << true << nov6;
    QTest::newRow("rfc850 year 05 in 2024")
        << u"Saturday, 05-Mar-05 01:02:03 GMT"_s << 2024 << true << utc(2005, 3, 5, 1, 2, 3);
    // The limit of the century rule: 2074 is exactly 50 years after 2024 and stays. In the next
    // row 2075 would be 51 years on, so it becomes 1975.
    QTest::newRow("rfc850 year 74 in 2024 is 50 years on")
        << u"Friday, 01-Jan-74 00:00:00 GMT"_s << 2024 << true << utc(2074, 1, 1, 0, 0, 0);
    QTest::newRow("rfc850 year 75 in 2024 falls back a century")
        << u"Friday, 01-Jan-75 00:00:00 GMT"_s << 2024 << true << utc(1975, 1, 1, 0, 0, 0);
    QTest::newRow("leap day") << u"Thu, 29 Feb 2024 12:00:00 GMT"_s << 2024 << true
                              << utc(2024, 2, 29, 12, 0, 0);
    // A 32-bit count of seconds ends in January 2038; this date must come through unharmed.
    QTest::newRow("beyond 2038") << u"Sat, 01 Jan 2050 00:00:00 GMT"_s << 2024 << true
                                 << utc(2050, 1, 1, 0, 0, 0);

    QTest::newRow("unknown month")
        << u"Sun, 06 Xyz 1994 08:49:37 GMT"_s << 2024 << false << QDateTime();
    QTest::newRow("no leap day") << u"Sun, 29 Feb 2023 08:49:37 GMT"_s << 2024 << false
                                 << QDateTime();
    QTest::newRow("day 31 of November")
        << u"Sun, 31 Nov 1994 08:49:37 GMT"_s << 2024 << false << QDateTime();
    QTest::newRow("hour 24") << u"Sun, 06 Nov 1994 24:00:00 GMT"_s << 2024 << false << QDateTime();
    QTest::newRow("minute 60") << u"Sun, 06 Nov 1994 08:60:00 GMT"_s << 2024 << false
                               << QDateTime();
    // A leap second written as 60 is refused, not carried over into the next minute.
    QTest::newRow("second 60") << u"Sun, 06 Nov 1994 08:49:60 GMT"_s << 2024 << false
                               << QDateTime();
    QTest::newRow("year 1600") << u"Sun, 06 Nov 1600 08:49:37 GMT"_s << 2024 << false
                               << QDateTime();
    QTest::newRow("empty") << u""_s << 2024 << false << QDateTime();
    QTest::newRow("no blank") << u"19941106T084937Z"_s << 2024 << false << QDateTime();
    QTest::newRow("blank at 3") << u"Su 06 Nov 1994 08:49:37"_s << 2024 << false << QDateTime();
    QTest::newRow("asctime cut short") << u"Sun Nov  6"_s << 2024 << false << QDateTime();
    QTest::newRow("rfc850 without comma")
        << u"Sunday 06-Nov-94 08:49:37 GMT"_s << 2024 << false << QDateTime();
    // The year does not fit an integer. It must be refused and not wrap round to some other year.
    QTest::newRow("asctime huge year")
        << u"Sun Nov  6 08:49:37 99999999999999999999"_s << 2024 << false << QDateTime();
}

void TstHttpDate::parseHttpDate()
{
    QFETCH(QString, text);
    QFETCH(int, currentYear);
    QFETCH(bool, ok);
    QFETCH(QDateTime, expected);

    QDateTime result;
    QCOMPARE(ParseHttpDate(text, result, currentYear), ok);
    // On failure the result is not looked at, so these tests promise nothing about its content
    // then.
    if (ok) {
        QCOMPARE(result, expected);
        // Comparing two QDateTime values compares moments in time, so an equal time held as local
        // time would pass the line above. The time spec therefore needs its own check.
        QCOMPARE(result.timeSpec(), Qt::UTC);
    }
}

void TstHttpDate::dayAndMonthNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");

    // Days count from 0 for Sunday and months from 1. A day index of 0 is thus also the answer for
    // an unknown name, while a month index of 0 means only that.
    QTest::newRow("sun/lower") << u"sun"_s << 0 << 0;
    QTest::newRow("SAT") << u"SAT"_s << 6 << 0;
    QTest::newRow("Wednesday") << u"Wednesday"_s << 3 << 0;
    QTest::newRow("nov") << u"nov"_s << 0 << 11;
    QTest::newRow("January") << u"January"_s << 0 << 1;
    QTest::newRow("DEC") << u"DEC"_s << 0 << 12;
    QTest::newRow("unknown") << u"xyz"_s << 0 << 0;
    // Two letters are too few to match, even though only January starts with them.
    QTest::newRow("too short") << u"Ja"_s << 0 << 0;
    QTest::newRow("empty") << u""_s << 0 << 0;
}

void TstHttpDate::dayAndMonthNames()
{
    QFETCH(QString, name);
    QFETCH(int, day);
    QFETCH(int, month);
    QCOMPARE(DayIndex(name), day);
    QCOMPARE(MonthIndex(name), month);
}

void TstHttpDate::setFileTimeKeepsAccessTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"download.bin"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("payload");
        // Closing writes out the buffered data. Were it still pending when the times are set,
        // writing it later would replace the modification time with the present one.
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An access time far in the past shows up any code that sets both times to the new date or
        // to now.
        QVERIFY(file.setFileTime(utc(2001, 2, 3, 4, 5, 6), QFileDevice::FileAccessTime));
        QVERIFY(file.setFileTime(utc(2010, 1, 1, 0, 0, 0), QFileDevice::FileModificationTime));
    }
    const struct timespec accessBefore = statTime(path, true);
    // Makes sure that the old access time really was set, otherwise the comparison afterwards
    // would prove nothing.
    QCOMPARE(qint64(accessBefore.tv_sec), utc(2001, 2, 3, 4, 5, 6).toSecsSinceEpoch());

    QCOMPARE(SetFileTimeFromHttpDate(path, u"Sun, 06 Nov 1994 08:49:37 GMT"), 0);

    const struct timespec modified = statTime(path, false);
    const struct timespec accessAfter = statTime(path, true);
    QCOMPARE(qint64(modified.tv_sec), utc(1994, 11, 6, 8, 49, 37).toSecsSinceEpoch());
    QCOMPARE(qint64(accessAfter.tv_sec), qint64(accessBefore.tv_sec));
    QCOMPARE(qint64(accessAfter.tv_nsec), qint64(accessBefore.tv_nsec));

    // The content is read only after both times were taken, since reading may itself move the
    // access time.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("payload"));
}

void TstHttpDate::setFileTimeLeavesFilesAloneOnBadInput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"download.bin"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(utc(2010, 1, 1, 0, 0, 0), QFileDevice::FileModificationTime));
    }
    // The unknown month makes the date unusable. The call still returns 0, so the proof is the
    // modification time, which must stay at 2010.
    QCOMPARE(SetFileTimeFromHttpDate(path, u"Sun, 06 Xyz 1994 08:49:37 GMT"), 0);
    QCOMPARE(qint64(statTime(path, false).tv_sec), utc(2010, 1, 1, 0, 0, 0).toSecsSinceEpoch());

    const QString missing = dir.filePath(u"missing.bin"_s);
    // With a good date but no file, the call must not create one just to stamp it.
    QCOMPARE(SetFileTimeFromHttpDate(missing, u"Sun, 06 Nov 1994 08:49:37 GMT"), 0);
    QVERIFY(!QFileInfo::exists(missing));
}

QTEST_GUILESS_MAIN(TstHttpDate)
#include "tst_httpdate.moc"
