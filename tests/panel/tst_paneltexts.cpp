/*
 * Checks the strings and numbers that PanelTexts produces for a download: share done, rate, meter
 * texts, the done line and heading formats. Apart from rate(), the tests come in pairs: a _data
 * slot fills a table, and the slot of the same name fetches one row and compares. The meter
 * strings are already built inside the data slot, so meters() itself only compares text. Where
 * number formatting matters the locale is passed in, which keeps results independent of the
 * machine's settings.
 */
#include "engine/SplitPlan.h"
#include "panel/PanelTexts.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Percent is the share shown so far; percent() passes it on as the value to fall back to.
SplitRecord split(qint64 offset, qint64 curPos, qint64 endMarker, float percent = 0.0f)
{
    SplitRecord s;
    s.Offset = offset;
    s.CurPos = curPos;
    s.EndMarker = endMarker;
    s.Percent = percent;
    return s;
}

constexpr qint64 MiB = 1048576;
constexpr qint64 Big = 6000000000; // a file beyond 2 GiB, and beyond 4 GiB

} // namespace

// Qt Test runs the private slots and takes a name ending in _data as the row source of the slot
// without that ending, so the two must be renamed together.
class TstPanelTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void percent_data();
    void percent();
    void rate();
    void meters_data();
    void meters();
    void doneText_data();
    void doneText();
    void headingFormat_data();
    void headingFormat();
};

void TstPanelTexts::percent_data()
{
    QTest::addColumn<SplitRecord>("split");
    QTest::addColumn<float>("expected");

    // The share is (CurPos - Offset) / (EndMarker - Offset): 501 of 1000 bytes gives 50.1.
    QTest::newRow("half of a range") << split(1000, 1501, 2000) << 50.1f;
    QTest::newRow("fresh range") << split(0, 1, 1000) << 0.1f;
    // Offset and EndMarker are equal, so there is no size to divide by and the 37.5 passed in
    // comes back.
    QTest::newRow("empty range keeps what it showed") << split(500, 501, 500, 37.5f) << 37.5f;
    QTest::newRow("zeroed entry") << split(0, 0, 0) << 0.0f;
    // 5000 of 1000 bytes would be 500 percent, so the result is capped at 100; the next row, -3990
    // of 4000, stops at 0.
    QTest::newRow("past its end") << split(0, 5000, 1000) << 100.0f;
    QTest::newRow("position before the range") << split(4000, 10, 8000) << 0.0f;
    // 64-bit positions: a 32-bit product would overflow and turn negative.
    QTest::newRow("last split of 6e9 bytes, half done")
        << split(4500000000, 5250000001, Big) << 50.0f;
    QTest::newRow("range of 3e9 bytes, a quarter") << split(0, 750000000, 3000000000) << 25.0f;
}

void TstPanelTexts::percent()
{
    QFETCH(SplitRecord, split);
    QFETCH(float, expected);
    QCOMPARE(PanelTexts::splitPercent(split, split.Percent), expected);
}

void TstPanelTexts::rate()
{
    QCOMPARE(PanelTexts::splitRate(10240), 10.0f);
    QCOMPARE(PanelTexts::splitRate(0), 0.0f);
    QCOMPARE(PanelTexts::splitRate(Big), float(Big / 1024.0));
}

void TstPanelTexts::meters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);

    QTest::newRow("connected") << PanelTexts::connectedMeter(45.2f, u"12.5 MB"_s, 10.3f, c)
                               << u"[ 45.20% of 12.5 MB][ 10.3KB/Sec]"_s;
    QTest::newRow("10240 bytes in a second")
        << PanelTexts::connectedMeter(100.0f, u"1.0 MB"_s, PanelTexts::splitRate(10240), c)
        << u"[ 100.00% of 1.0 MB][ 10.0KB/Sec]"_s;
    // 4500000000 / 1048576 is 4291.53, hence 4291.5 MB.
    QTest::newRow("row beyond 2 GiB")
        << PanelTexts::connectedMeter(PanelTexts::splitPercent(split(0, 2250000001, 4500000000), 0),
                                      SplitPlan::PlannedSizeText(4500000000, c), 0.0f, c)
        << u"[ 50.00% of 4291.5 MB][ 0.0KB/Sec]"_s;
    // The percentage and the rate take their comma from the locale; the size text is inserted as
    // given.
    QTest::newRow("user's decimal separator")
        << PanelTexts::connectedMeter(45.2f, u"12,5 MB"_s, 10.3f, german)
        << u"[ 45,20% of 12,5 MB][ 10,3KB/Sec]"_s;
    QTest::newRow("size unknown: so far, no share")
        << PanelTexts::soFarMeter(1572864, 10.3f, c) << u"[ 1.50MB so far][ 10.3KB/Sec]"_s;
    QTest::newRow("not connected")
        << PanelTexts::meterStatus(PanelTexts::notConnectedStatus(45.2f, c))
        << u"[Not Connected.. (45.2%)]"_s;
    // With one decimal, 99.96 rounds up to 100.0 although the split is not complete.
    QTest::newRow("not connected, rounded")
        << PanelTexts::notConnectedStatus(99.96f, c) << u"Not Connected.. (100.0%)"_s;
}

void TstPanelTexts::meters()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TstPanelTexts::doneText_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("expected");

    // The casts matter: Qt Test checks a streamed value's type against its column, and a plain 0
    // or 1000 is an int.
    QTest::newRow("1.5 of 10 MB") << qint64(MiB * 3 / 2) << qint64(10 * MiB)
                                  << u"File Size: Done 1.50MB/10.00MB[ 15.0% Complete]"_s;
    // 1000 / 1048576 is about 0.001, so even the known total prints as 0.00MB.
    QTest::newRow("nothing yet") << qint64(0) << qint64(1000)
                                 << u"File Size: Done 0.00MB/0.00MB[ 0.0% Complete]"_s;
    QTest::newRow("6e9 bytes, two thirds") << qint64(4000000000) << Big
                                           << u"File Size: Done 3814.70MB/5722.05MB[ 66.7% "
                                              "Complete]"_s;
    QTest::newRow("complete beyond 4 GiB")
        << Big << Big << u"File Size: Done 5722.05MB/5722.05MB[ 100.0% Complete]"_s;
    QTest::newRow("total unknown: no share")
        << qint64(MiB * 3 / 2) << qint64(0) << u"File Size: Done 1.50MB so far"_s;
}

void TstPanelTexts::doneText()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, expected);
    QCOMPARE(PanelTexts::doneText(u"File Size:"_s, done, total, QLocale::c()), expected);
}

void TstPanelTexts::headingFormat_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<ColourValue>("colour");
    QTest::addColumn<QString>("expected");

    QTest::newRow("red border, no blanks")
        << 7 << ColourValue(255) << u"l=7,bc=255,fc=16777215,font=b"_s;
    QTest::newRow("default blue") << 11 << ColourValue(16711680)
                                  << u"l=11,bc=16711680,fc=16777215,font=b"_s;
    // A system colour is written as the format language reads it back: a signed number.
    QTest::newRow("button face") << 4 << Colour::system(Colour::ButtonFace)
                                 << u"l=4,bc=-2147483633,fc=16777215,font=b"_s;
}

void TstPanelTexts::headingFormat()
{
    QFETCH(int, length);
    QFETCH(ColourValue, colour);
    QFETCH(QString, expected);
    QCOMPARE(PanelTexts::headingFormat(length, colour), expected);
}

// No application object is created here, so widgets cannot be tested in this program. The moc
// include is needed because the Q_OBJECT class lives in a .cpp file.
QTEST_APPLESS_MAIN(TstPanelTexts)
#include "tst_paneltexts.moc"
