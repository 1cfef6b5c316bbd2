/*
 * Checks number parsing that takes what it can from the start of a text, together with rounding
 * and addition that stay within 64 bits. Most cases are data rows, each passed to one function and
 * compared exactly. The last test covers the stricter reader, which reports failure where
 * leadingInteger() settles for the nearest limit.
 */
#include "platform/TextNumber.h"

#include <QTest>

#include <limits>

class TestTextNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "42" << 42.0;
        QTest::newRow("leading blanks and tab") << " \t 17" << 17.0;
        QTest::newRow("trailing text") << "100 Bytes" << 100.0;
        QTest::newRow("fraction") << "2.5" << 2.5;
        QTest::newRow("fraction then text") << "0.75kb" << 0.75;
        QTest::newRow("negative") << "-12" << -12.0;
        QTest::newRow("explicit plus") << "+8" << 8.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("only blanks") << "   " << 0.0;
        // A sign or a dot alone is not a number, so the result is 0 and not an error.
        QTest::newRow("sign without digits") << "-x" << 0.0;
        QTest::newRow("dot without digits") << "." << 0.0;
        QTest::newRow("leading dot") << ".5" << 0.5;
        QTest::newRow("letter before digits") << "x12" << 0.0;
        // Above 2147483647, so a parse through a signed 32-bit integer would fail here.
        QTest::newRow("beyond 32 bits") << "3000000000" << 3000000000.0;
        QTest::newRow("second dot ends it") << "1.2.3" << 1.2;
    }

    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(TextNumber::leadingNumber(text), expected);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("expected");
        // A tie goes to the even neighbour: 0.5 and 2.5 go down, 1.5 and 3.5 go up. Halves are
        // exact in binary, so these are real ties.
        QTest::newRow("0.5 to 0") << 0.5 << qint64(0);
        QTest::newRow("1.5 to 2") << 1.5 << qint64(2);
        QTest::newRow("2.5 to 2") << 2.5 << qint64(2);
        QTest::newRow("3.5 to 4") << 3.5 << qint64(4);
        QTest::newRow("-2.5 to -2") << -2.5 << qint64(-2);
        QTest::newRow("2.4 down") << 2.4 << qint64(2);
        QTest::newRow("2.6 up") << 2.6 << qint64(3);
        QTest::newRow("large") << 5000000000.5 << qint64(5000000000);
    }

    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(qint64, expected);
        QCOMPARE(TextNumber::roundHalfEven(value), expected);
    }

    void leadingInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("MaxDownload 3") << "3" << qint64(3);
        QTest::newRow("half to even") << "4.5" << qint64(4);
        QTest::newRow("garbage") << "six" << qint64(0);
        // This is 2^53 + 1, which a double cannot hold; going through one would give
        // 9007199254740992. Whole digits therefore have to be read as an integer.
        QTest::newRow("exact beyond a double") << "9007199254740993" << qint64(9007199254740993);
        QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
        QTest::newRow("negative half to even") << "-2.5" << qint64(-2);
        // Just past the half, so the tie rule no longer applies: 2.5 would give 2.
        QTest::newRow("above half rounds up") << "2.51" << qint64(3);
        QTest::newRow("beyond 64 bits saturates")
            << "99999999999999999999" << std::numeric_limits<qint64>::max();
    }

    void leadingInteger()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(TextNumber::leadingInteger(text), expected);
    }

    void saturatingAdd_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("sum");
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        QTest::newRow("plain") << qint64(40) << qint64(2) << qint64(42);
        QTest::newRow("one past the largest") << kMax << qint64(1) << kMax;
        QTest::newRow("far past the largest") << kMax - 5 << kMax << kMax;
        QTest::newRow("below the smallest") << kMin << qint64(-1) << kMin;
        // The sum fits exactly, so reaching the limit must not be mistaken for passing it.
        QTest::newRow("the largest reached exactly") << kMax - 1 << qint64(1) << kMax;
        QTest::newRow("back from the largest") << kMax << qint64(-1) << kMax - 1;
    }

    void saturatingAdd()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, sum);
        QCOMPARE(TextNumber::saturatingAdd(a, b), sum);
    }

    void leadingWholeRefusesWhatDoesNotFit()
    {
        // A marker that both refused calls must leave alone, as the check after them shows.
        qint64 out = 7;
        QVERIFY(!TextNumber::leadingWhole(u"9223372036854775808", out));
        // The digits before the dot fit, but 7 is odd, so the half rounds to the even
        // 9223372036854775808, one past the largest.
        QVERIFY(!TextNumber::leadingWhole(u"9223372036854775807.5", out));
        QCOMPARE(out, qint64(7));
        QVERIFY(TextNumber::leadingWhole(u"  12.5kB", out));
        // Another tie, between 12 and 13, which goes to the even 12; the blanks before it and the
        // unit after it are passed over.
        QCOMPARE(out, qint64(12));
    }
};

// The functions work on plain values, so no application object is needed.
QTEST_APPLESS_MAIN(TestTextNumber)
#include "tst_textnumber.moc"
