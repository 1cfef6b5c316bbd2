/*
 * Checks colour values, the conversion from twips to pixels, and a surface that is drawn on in
 * memory and then read back pixel by pixel. The surface tests set colours, font and size first and
 * then call Cls, which paints the background and puts the current position back to zero; only
 * after that do they position and draw. Coordinates passed to the surface are in its own units,
 * while those passed to its image are pixels.
 */
#include "platform/Colour.h"
#include "platform/DrawSurface.h"
#include "platform/Twips.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

class TestDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourValues_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QColor>("expected");
        // Red is the lowest byte, then green, then blue: 255, 255 * 256 = 65280 and 255 * 65536 =
        // 16711680.
        QTest::newRow("red") << quint32(255) << QColor(255, 0, 0);
        QTest::newRow("green") << quint32(65280) << QColor(0, 255, 0);
        QTest::newRow("blue") << quint32(16711680) << QColor(0, 0, 255);
        QTest::newRow("white") << quint32(16777215) << QColor(255, 255, 255);
        // 7364656 is 0x706030; read from the low byte up it gives red 0x30, green 0x60 and blue
        // 0x70. Three unequal bytes would show any swap of channels, which white cannot.
        QTest::newRow("dark grey-blue") << quint32(7364656) << QColor(0x30, 0x60, 0x70);
    }

    void colourValues()
    {
        QFETCH(quint32, value);
        QFETCH(QColor, expected);
        QCOMPARE(Colour::toQColor(value), expected);
        QCOMPARE(Colour::fromQColor(expected), value);
    }

    void systemColoursComeFromThePalette()
    {
        QPalette palette;
        palette.setColor(QPalette::Button, QColor(1, 2, 3));
        palette.setColor(QPalette::Highlight, QColor(4, 5, 6));
        // A system colour has the top bit set and an index in the low bits, here 0x80000000 + 15
        // and, for the highlight, 0x80000000 + 13. Such a value is looked up in the palette and
        // not read as red, green and blue.
        QCOMPARE(Colour::system(Colour::ButtonFace), 2147483663u);
        QCOMPARE(Colour::system(Colour::Highlight), 2147483661u);
        QCOMPARE(Colour::toQColor(2147483663u, palette), QColor(1, 2, 3));
        QCOMPARE(Colour::toQColor(2147483661u, palette), QColor(4, 5, 6));
    }

    void twips_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("14 still pixel 0") << 14.0 << 0;
        QTest::newRow("15") << 15.0 << 1;
        // A pixel is 15 twips and the fraction is dropped: 3100 / 15 = 206.67 gives 206.
        QTest::newRow("3100") << 3100.0 << 206;
        // Cutting toward zero would give 0 here, so that positions just left of or above the
        // origin would fall on the first pixel.
        QTest::newRow("negative floors") << -1.0 << -1;
    }

    void twips()
    {
        QFETCH(double, twips);
        QFETCH(int, pixels);
        QCOMPARE(Twips::toPixels(twips), pixels);
    }

    void surfaceFillBoxIncludesBothCorners()
    {
        DrawSurface s;
        s.setBackColor(Colour::White);
        s.resize(QSize(20, 10));
        s.Cls();
        s.FillBox(15, 15, 45, 30, Colour::Red); // pixels (1,1) to (3,2)
        const QImage &img = s.image();
        QCOMPARE(img.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(img.pixelColor(3, 2), QColor(Qt::red));
        QCOMPARE(img.pixelColor(4, 2), QColor(Qt::white));
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
        // Point takes twips: 45 / 15 and 30 / 15 lead to pixel (3,2), the far corner of the box.
        QCOMPARE(s.Point(45, 30), QColor(Qt::red));
    }

    void surfacePrintAdvancesOnlyX()
    {
        DrawSurface s;
        s.setBackColor(Colour::White);
        s.setForeColor(Colour::Black);
        s.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        s.resize(QSize(200, 40));
        s.Cls();
        // 30 twips is pixel row 2. The current position is the top of the text, not its baseline,
        // so no ink may appear in rows 0 and 1.
        s.setCurrentY(30);
        const double w = s.TextWidth(QStringLiteral("Status:"));
        QVERIFY(w > 0);
        s.Print(QStringLiteral("Status:"));
        // The position moves right by exactly the measured width, so pieces printed one after
        // another join up. The check holds for whatever font stands in if the named one is not
        // installed.
        QCOMPARE(s.CurrentX(), w);
        QCOMPARE(s.CurrentY(), 30.0);
        // Some ink landed below y = 2 pixels and none above.
        const QImage &img = s.image();
        bool inkAbove = false, inkBelow = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != QColor(Qt::white))
                    (y < 2 ? inkAbove : inkBelow) = true;
        QVERIFY(!inkAbove);
        QVERIFY(inkBelow);
    }

    // A text shaped once draws the same pixels as the text printed, and moves on as far.
    void shapedTextPrintsAsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::newRow("plain") << QStringLiteral("HTTP/1.1 206 Partial Content") << false;
        // Blanks at the end leave no ink, so only the comparisons of width and position can tell
        // if shaping dropped them.
        QTest::newRow("bold, blanks at the end") << QStringLiteral("[1]-> GET /f.bin  ") << true;
    }

    void shapedTextPrintsAsTheText()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        DrawSurface printed, shaped;
        // Both surfaces get the same state, so any difference in the images comes from the way the
        // text was drawn.
        for (DrawSurface *s : {&printed, &shaped}) {
            s->setBackColor(Colour::White);
            s->setForeColor(Colour::Black);
            QFont font(QStringLiteral("DejaVu Sans"), 9);
            font.setBold(bold);
            s->setFont(font);
            s->resize(QSize(300, 40));
            s->Cls();
            s->setCurrentX(45);
            s->setCurrentY(75);
        }
        printed.Print(text);
        const ShapedText once = shaped.Shape(text);
        QCOMPARE(once.width(), printed.TextWidth(text));
        shaped.Print(once);
        QCOMPARE(shaped.CurrentX(), printed.CurrentX());
        QCOMPARE(shaped.CurrentY(), printed.CurrentY());
        QCOMPARE(shaped.image(), printed.image());
        // Two blank images would also compare equal, so at least one pixel must differ from the
        // background.
        bool ink = false;
        for (int y = 0; y < printed.image().height() && !ink; ++y)
            for (int x = 0; x < printed.image().width() && !ink; ++x)
                ink = printed.image().pixelColor(x, y) != QColor(Qt::white);
        QVERIFY(ink);
    }

    void surfaceClsPaintsPictureAndResetsPosition()
    {
        // With a scale of 1 a unit is a pixel, so the coordinates below are pixels.
        DrawSurface s(1);
        s.setBackColor(Colour::Blue);
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        s.setPicture(picture);
        s.resize(QSize(5, 5));
        s.setCurrentX(3);
        s.setCurrentY(3);
        s.Cls();
        QCOMPARE(s.CurrentX(), 0.0);
        QCOMPARE(s.CurrentY(), 0.0);
        // The picture is drawn once at the top left in its own size: its 2 x 2 pixels end at
        // (1,1), and (2,2) shows the back colour.
        QCOMPARE(s.Point(1, 1), QColor(Qt::green));
        QCOMPARE(s.Point(2, 2), QColor(Qt::blue));
    }

    void surfaceXorTwiceRestores()
    {
        DrawSurface s(1);
        s.setBackColor(Colour::rgb(10, 20, 30));
        s.resize(QSize(6, 6));
        s.Cls();
        s.XorRect(1, 1, 3, 3, Colour::White);
        // Xor with white flips every bit of a channel: 10, 20, 30 become 245, 235, 225. A second
        // pass flips them back, so a mark can be removed without saving what was under it.
        QCOMPARE(s.Point(1, 1), QColor(245, 235, 225));
        QCOMPARE(s.Point(3, 3), QColor(245, 235, 225));
        QCOMPARE(s.Point(4, 4), QColor(10, 20, 30));
        s.XorRect(1, 1, 3, 3, Colour::White);
        QCOMPARE(s.Point(2, 2), QColor(10, 20, 30));
    }

    void surfaceStretchedPicture()
    {
        DrawSurface s(1);
        s.setBackColor(Colour::White);
        s.resize(QSize(10, 10));
        s.Cls();
        QImage dot(1, 1, QImage::Format_ARGB32);
        dot.fill(Qt::black);
        // The last two numbers are a width and a height, not a corner: 2 + 4 = 6 is the first
        // pixel left white.
        s.PaintPicture(dot, 2, 2, 4, 4);
        QCOMPARE(s.Point(2, 2), QColor(Qt::black));
        QCOMPARE(s.Point(5, 5), QColor(Qt::black));
        QCOMPARE(s.Point(6, 6), QColor(Qt::white));
    }
};

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
