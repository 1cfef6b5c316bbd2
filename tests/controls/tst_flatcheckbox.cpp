/*
 * Drives FlatCheckBox through simulated input, direct events and property calls, then compares its
 * state, its signals and the pixels it drew. Tests of real pointer or shortcut input put the
 * control inside a Host window; the others use a bare control and read its drawing surface without
 * showing it. recordEvents turns the control's signals into a list of strings, so one comparison
 * covers both arguments and order. Most tests are table driven: a slot ending in _data fills named
 * columns, and the slot of the same name without that ending runs once per row and fetches them.
 */
#include "controls/FlatCheckBox.h"
#include "platform/PropertyBag.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Red sits in the lowest byte of a ColourValue, green in the next and blue in the third: 65280 is
// 255 * 256 and 16711680 is 255 * 65536. A QRgb holds red and blue the other way round, so these
// numbers can't be passed to Qt as they are.
constexpr ColourValue Red = 255;
constexpr ColourValue Green = 65280;
constexpr ColourValue Blue = 16711680;
constexpr ColourValue White = 16777215;

// A host window with one check box, shown so that real input reaches it.
struct Host
{
    Host()
    {
        window.resize(300, 120);
        // The window is the parent of both children and deletes them when Host goes out of scope.
        // Nothing else may delete them, and pointers taken from a Host must not outlive it.
        box = new FlatCheckBox(&window);
        box->setGeometry(10, 10, 140, 24);
        other = new QLabel(QStringLiteral("other"), &window);
        // The label lies below the check box, which covers y 10 to 33, so the pointer can move to
        // a sibling without touching the box. The area right of both is bare window.
        other->setGeometry(10, 60, 80, 20);
        window.show();
    }
    // Runs the event loop until the window is exposed and returns false if that takes too long.
    // Tests wrap it in QVERIFY to stop before sending pointer input to a window that isn't there
    // yet.
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }

    QWidget window;
    FlatCheckBox *box = nullptr;
    QLabel *other = nullptr;
};

// Records the control's events as text, in the order they arrive.
QStringList *recordEvents(FlatCheckBox *box)
{
    // The list belongs to the control: it is deleted when the control emits destroyed. Callers
    // must not delete it or read it after the control is gone.
    auto *log = new QStringList;
    QObject::connect(box, &QObject::destroyed, [log] { delete log; });
    QObject::connect(box, &FlatCheckBox::Click, [log] { log->append(QStringLiteral("Click")); });
    QObject::connect(box, &FlatCheckBox::KeyDown, [log](int code, int shift) {
        log->append(QStringLiteral("KeyDown %1 %2").arg(code).arg(shift));
    });
    QObject::connect(box, &FlatCheckBox::KeyPress,
                     [log](int ascii) { log->append(QStringLiteral("KeyPress %1").arg(ascii)); });
    QObject::connect(box, &FlatCheckBox::KeyUp, [log](int code, int shift) {
        log->append(QStringLiteral("KeyUp %1 %2").arg(code).arg(shift));
    });
    QObject::connect(box, &FlatCheckBox::MouseDown, [log](int b, int s, double x, double y) {
        // QString::arg prints a whole double without decimals, so a press at (5, 6) with the left
        // button reads "MouseDown 1 0 5 6". The expected strings in the tests depend on this.
        log->append(QStringLiteral("MouseDown %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y));
    });
    QObject::connect(box, &FlatCheckBox::MouseMove, [log](int b, int s, double x, double y) {
        log->append(QStringLiteral("MouseMove %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y));
    });
    QObject::connect(box, &FlatCheckBox::MouseUp, [log](int b, int s, double x, double y) {
        log->append(QStringLiteral("MouseUp %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y));
    });
    return log;
}

QColor pixel(FlatCheckBox &box, int x, int y)
{
    // Reads what the control has drawn on its own surface, not a screen grab, so the result
    // doesn't depend on the window being visible. Coordinates are pixels from the control's top
    // left corner.
    return box.surface().image().pixelColor(x, y);
}

// A font whose line height makes a box of `size` pixels, if this machine has one.
bool useBoxSize(FlatCheckBox &box, int size)
{
    // BoxSize follows the font, so the search tries pixel sizes from 6 to 40 and stops at the
    // first that fits. On success that font stays set on the control; on failure the 40-pixel font
    // stays, so callers should skip the test.
    for (int px = 6; px <= 40; ++px) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(px);
        box.setFont(font);
        if (box.BoxSize() == size)
            return true;
    }
    return false;
}

// Columns in which two renderings differ, or an empty range.
QPair<int, int> differingColumns(const QImage &a, const QImage &b)
{
    // A first of -1 marks that no difference has been found. Identical images therefore return
    // {-1, -1}, which callers detect with first >= 0. Both images must have the same size, because
    // the loops take their limits from a alone.
    int first = -1, last = -1;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                // One differing pixel settles the column, so the rest of it is skipped. As x only
                // rises, last ends up as the rightmost differing column.
                break;
            }
    return {first, last};
}

} // namespace

// QTest finds the private slots through the meta-object and calls them by itself, so a new test
// needs only a new slot here. The names and types in QFETCH must match those given to addColumn.
class TestFlatCheckBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The value carries two facts: odd values are checked, and 2 and 3 are the grayed forms of 0
    // and 1. The rows cover all four combinations.
    void clickTogglesOnlyTheFirstTwoValues_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("unchecked becomes checked") << 0 << 1;
        QTest::newRow("checked becomes unchecked") << 1 << 0;
        QTest::newRow("grayed unchecked stays") << 2 << 2;
        QTest::newRow("grayed checked stays") << 3 << 3;
    }

    void clickTogglesOnlyTheFirstTwoValues()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        Host host;
        QVERIFY(host.exposed());
        host.box->setValue(before);
        // Recording and the spy start after setValue, so the signal from preparing the value is
        // not counted among those caused by the click.
        QStringList *events = recordEvents(host.box);
        QSignalSpy changed(host.box, &FlatCheckBox::PropertyChanged);

        QTest::mouseClick(host.box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));

        QCOMPARE(host.box->Value(), after);
        // Click comes last, after MouseUp, and is reported for the grayed values too, even though
        // their value stays as it was.
        QCOMPARE(*events,
                 (QStringList{QStringLiteral("MouseDown 1 0 5 6"),
                              QStringLiteral("MouseUp 1 0 5 6"), QStringLiteral("Click")}));
        QCOMPARE(changed.count(), 0); // a click does not notify the host
    }

    void checkedAndValueAssignment_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("checked");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("3") << 3 << true;
    }

    void checkedAndValueAssignment()
    {
        QFETCH(int, value);
        QFETCH(bool, checked);
        FlatCheckBox box;
        // Gives 1 for even values and 0 for odd ones: 0 becomes 1, 1 becomes 0, 2 becomes 1 and 3
        // becomes 0. The starting value thus differs from the tested one in every row, so the next
        // assignment is a real change.
        box.setValue(1 - (value & 1)); // something different first
        QSignalSpy changed(&box, &FlatCheckBox::PropertyChanged);
        box.setValue(value);
        QCOMPARE(box.Checked(), checked);
        box.setValue(value); // the same value again does nothing
        // Two assignments were made since the spy was created, but the repeated one is silent,
        // leaving one signal that carries the property's name.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Value"));
    }

    void accessKey_data()
    {
        // The position counts from 1 and points at the letter after the ampersand, with 0 for no
        // access key. In "&Log &Sent" the second ampersand is character 6, so the S is at 7. An
        // ampersand with nothing after it gives no key.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("key");
        QTest::newRow("&File Logging")
            << QStringLiteral("&File Logging") << 2 << QStringLiteral("F");
        QTest::newRow("only & is last") << QStringLiteral("Logging&") << 0 << QString();
        QTest::newRow("last & wins") << QStringLiteral("&Log &Sent") << 7 << QStringLiteral("S");
        QTest::newRow("none") << QStringLiteral("Plain") << 0 << QString();
        QTest::newRow("lone &") << QStringLiteral("&") << 0 << QString();
    }

    void accessKey()
    {
        QFETCH(QString, caption);
        QFETCH(int, position);
        QFETCH(QString, key);
        FlatCheckBox box;
        box.setCaption(caption);
        QCOMPARE(box.AccessKeyPosition(), position);
        // A null QChar turned into a QString would be one null character long and not equal an
        // empty string, so the null case is mapped to QString() first.
        QCOMPARE(box.AccessKey().isNull() ? QString() : QString(box.AccessKey()), key);
    }

    void accessKeyIsUnderlinedAndNotDrawn()
    {
        FlatCheckBox box;
        box.resize(160, 24);
        box.setCaption(QStringLiteral("File Logging"));
        // The image is kept by value so that it still shows the first caption after setCaption has
        // drawn the second.
        const QImage plain = box.surface().image();
        box.setCaption(QStringLiteral("&File Logging"));
        const QImage marked = box.surface().image();

        // Only the underline below the F differs: no u"&"_s is drawn, the text does not move.
        const int textLeft = box.BoxSize() + 9;
        const int fWidth = int(std::ceil(box.surface().TextWidth(QStringLiteral("F"))));
        const auto [first, last] = differingColumns(plain, marked);
        QVERIFY2(first >= 0, "the access key is not underlined");
        QVERIFY2(first >= textLeft - 1 && last <= textLeft + fWidth,
                 qPrintable(QStringLiteral("differs in columns %1..%2").arg(first).arg(last)));
    }

    void trailingAmpersandIsDrawn()
    {
        FlatCheckBox box;
        box.resize(160, 24);
        box.setCaption(QStringLiteral("Logging"));
        const QImage plain = box.surface().image();
        box.setCaption(QStringLiteral("Logging&"));
        const auto [first, last] = differingColumns(plain, box.surface().image());
        // This is the column where the unmarked caption ends. Both captions share the text up to
        // there, so a difference further left would mean that the text had moved or that a letter
        // was underlined.
        const int textEnd =
            box.BoxSize() + 9 + int(box.surface().TextWidth(QStringLiteral("Logging")));
        QVERIFY2(first >= textEnd - 1, qPrintable(QString::number(first))); // just the u"&"_s added
        // A drawn character covers more than one column, so the range must have some width.
        QVERIFY(last > first);
    }

    void accessKeyClicks()
    {
        Host host;
        host.box->setCaption(QStringLiteral("&File Logging"));
        QApplication::setActiveWindow(&host.window);
        // Qt matches shortcuts against the active window, so the key must wait until activation
        // has gone through.
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QSignalSpy clicks(host.box, &FlatCheckBox::Click);
        // The key goes to the window rather than to the check box, which shows that Alt+F reaches
        // the control without it being addressed directly.
        QTest::keyClick(&host.window, Qt::Key_F, Qt::AltModifier);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(host.box->Value(), 1);
    }

    void boxAndCheckMarkPixels_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("gray");
        QTest::addColumn<bool>("mark");
        QTest::newRow("unchecked") << 0 << false << false;
        QTest::newRow("checked") << 1 << false << true;
        QTest::newRow("grayed unchecked") << 2 << true << false;
        QTest::newRow("grayed checked") << 3 << true << true;
    }

    void boxAndCheckMarkPixels()
    {
        QFETCH(int, value);
        QFETCH(bool, gray);
        QFETCH(bool, mark);
        FlatCheckBox box;
        box.resize(120, 24);
        // The coordinates below hold for a 15-pixel box alone, so a machine whose fonts can't
        // produce one skips the test instead of failing it.
        if (!useBoxSize(box, 15))
            QSKIP("no font here gives a 15-pixel box");
        // With an empty caption no text can cover the long strokes of the mark, which reach past
        // the box into the caption's area.
        box.setCaption(QString());
        box.setBackColor(White);
        box.setCheckBoxColor(Red);
        box.setValue(value);
        const QColor back(Qt::white);
        const QColor ink = gray ? Colour::toQColor(Colour::system(Colour::GrayText), box.palette())
                                : QColor(Qt::red);
        // Grayed rows take their ink from the palette. Were it equal to the background, the pixel
        // checks below could no longer tell drawn from undrawn.
        QVERIFY(ink != back);

        // The 2-pixel outline of (3, 3)-(16, 16), with its four corner pixels cleared.
        for (const QPoint p :
             {QPoint(2, 9), QPoint(3, 9), QPoint(15, 9), QPoint(16, 9), QPoint(9, 2), QPoint(9, 3),
              QPoint(9, 15), QPoint(9, 16), QPoint(3, 3), QPoint(15, 15)})
            QVERIFY2(pixel(box, p.x(), p.y()) == ink,
                     qPrintable(QStringLiteral("outline at %1,%2").arg(p.x()).arg(p.y())));
        // The first four points are the cleared outer corners, the next three lie just outside the
        // outline, and (5, 14) is inside the box but off the mark.
        for (const QPoint p : {QPoint(2, 2), QPoint(16, 2), QPoint(16, 16), QPoint(2, 16),
                               QPoint(1, 9), QPoint(17, 9), QPoint(9, 17), QPoint(5, 14)})
            QVERIFY2(pixel(box, p.x(), p.y()) == back,
                     qPrintable(QStringLiteral("background at %1,%2").arg(p.x()).arg(p.y())));

        // The mark: P0 (6, 8), P1 (8, 8), the short leg's end (11, 12), and the long strokes
        // leaving the box to the top right.
        for (const QPoint p : {QPoint(6, 8), QPoint(8, 8), QPoint(11, 12), QPoint(18, 5),
                               QPoint(19, 5), QPoint(20, 3)})
            QVERIFY2((pixel(box, p.x(), p.y()) == ink) == mark,
                     qPrintable(QStringLiteral("mark at %1,%2").arg(p.x()).arg(p.y())));
    }

    void disabledGraysBoxAndCaption_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("grayBox");
        QTest::addColumn<bool>("grayCaption");
        QTest::newRow("disabled checked") << 1 << false << true << true;
        // A grayed value on an enabled control grays the box but leaves the caption in its own
        // colour; disabling grays both.
        QTest::newRow("enabled grayed checked") << 3 << true << true << false;
        QTest::newRow("enabled checked") << 1 << true << false << false;
    }

    void disabledGraysBoxAndCaption()
    {
        QFETCH(int, value);
        QFETCH(bool, enabled);
        QFETCH(bool, grayBox);
        QFETCH(bool, grayCaption);
        FlatCheckBox box;
        box.resize(140, 24);
        box.setBackColor(White);
        box.setCheckBoxColor(Red);
        box.setForeColor(Blue);
        box.setCaption(QStringLiteral("MMMM"));
        box.setValue(value);
        box.setEnabled(enabled);

        const QColor grayText = Colour::toQColor(Colour::system(Colour::GrayText), box.palette());
        // Column 2 is the outer pixel of the box's left outline, so it shows the box colour
        // whether or not a mark is drawn.
        QCOMPARE(pixel(box, 2, 9), grayBox ? grayText : QColor(Qt::red));
        int bluePixels = 0;
        const QImage image = box.surface().image();
        // Counting starts where the caption begins, which keeps the box out of the scan.
        for (int x = box.BoxSize() + 9; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // The limits accept nearly pure blue, because smoothed glyph edges blend with the
                // background. White fails on its high red, and a gray fails because its channels
                // are equal.
                if (c.blue() > 200 && c.red() < 100 && c.green() < 100)
                    ++bluePixels;
            }
        QCOMPARE(bluePixels == 0, grayCaption);
    }

    void focusRectangleDots()
    {
        FlatCheckBox box;
        box.resize(100, 20);
        box.setBackColor(White);
        box.setCaption(QString());
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        // The control is not shown, so the focus event is sent to it directly; sendEvent returns
        // after it has been handled, and the state can be read at once.
        QApplication::sendEvent(&box, &in);
        QVERIFY(box.isFocused());
        const QColor dot = Colour::toQColor(Colour::system(Colour::DarkShadow3D), box.palette());
        QVERIFY(dot != QColor(Qt::white));

        // Returns the first pixel that is wrong, so that a failure names it.
        auto firstWrong = [&]() -> QString {
            auto check = [&](int x, int y, bool expected) {
                // Comparing rgb() looks at 8 bits per channel and leaves out alpha and QColor's
                // internal form, which its equality operator would also compare.
                return (pixel(box, x, y).rgb() == dot.rgb()) == expected;
            };
            // Dots fall on every third pixel of the top row and on every second one elsewhere. The
            // corners belong to the rows: (99, 0) is a dot as 99 divides by 3, while (99, 19) is
            // not as 99 is odd. That is why the side columns run from 1 to 18.
            for (int x = 0; x < 100; ++x) {
                if (!check(x, 0, x % 3 == 0))
                    return QStringLiteral("top %1").arg(x);
                if (!check(x, 19, x % 2 == 0))
                    return QStringLiteral("bottom %1").arg(x);
            }
            for (int y = 1; y < 19; ++y) {
                if (!check(0, y, y % 2 == 0))
                    return QStringLiteral("left %1").arg(y);
                if (!check(99, y, y % 2 == 0))
                    return QStringLiteral("right %1").arg(y);
            }
            return QString();
        };
        const QString wrong = firstWrong();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &out);
        QVERIFY(!box.isFocused());
        // Steps through exactly the columns that held dots in the top row and expects the
        // background there again.
        for (int x = 0; x < 100; x += 3)
            QCOMPARE(pixel(box, x, 0), QColor(Qt::white));
    }

    void dotRectangleConvertsTwips_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("pixels");
        // A pixel is 15 twips, so 1485 becomes 99. The other rows land on halves: 7.5 is 0.5
        // pixels and goes to 0, 22.5 is 1.5 pixels and goes to 2. Ordinary rounding up would give
        // 1 for the first.
        QTest::newRow("1485") << 1485.0 << 99.0;
        QTest::newRow("half rounds down to even") << 7.5 << 0.0;
        QTest::newRow("half rounds up to even") << 22.5 << 2.0;
    }

    void dotRectangleConvertsTwips()
    {
        QFETCH(double, twips);
        QFETCH(double, pixels);
        DrawSurface surface(1);
        surface.resize(QSize(120, 120));
        // The coordinates are variables because DotRectangle takes them by reference and writes
        // the converted pixels back, which the test then reads.
        double x1 = 0, y1 = 0, x2 = twips, y2 = twips;
        FlatCheckBox::DotRectangle(surface, x1, y1, x2, y2, Red, 1);
        QCOMPARE(x2, pixels);
        QCOMPARE(y2, pixels);
        // The far corner follows the bottom row's rule of dots on even columns: 0 and 2 get one,
        // 99 does not.
        QCOMPARE(surface.image().pixelColor(int(pixels), int(pixels)) == QColor(Qt::red),
                 int(pixels) % 2 == 0);

        // Any other scale takes the numbers as pixels and leaves them alone.
        double a = 0, b = 0, c = 30, d = 20;
        FlatCheckBox::DotRectangle(surface, a, b, c, d, Red, 3);
        QCOMPARE(c, 30.0);
        // Column 30 is even, so the corner holds a dot. The earlier rectangles don't pass through
        // (30, 20), so the red must come from this call.
        QCOMPARE(surface.image().pixelColor(30, 20), QColor(Qt::red));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("events");
        // Click comes before KeyDown because the control acts on the press itself before reporting
        // it. By the time KeyDown handlers run, the value has already changed.
        QTest::newRow("Space clicks")
            << int(Qt::Key_Space) << 1
            << QStringList{QStringLiteral("Click"), QStringLiteral("KeyDown 32 0"),
                           QStringLiteral("KeyPress 32"), QStringLiteral("KeyUp 32 0")};
        QTest::newRow("Enter clicks")
            << int(Qt::Key_Return) << 1
            << QStringList{QStringLiteral("Click"), QStringLiteral("KeyDown 13 0"),
                           QStringLiteral("KeyPress 13"), QStringLiteral("KeyUp 13 0")};
        QTest::newRow("keypad Enter clicks")
            << int(Qt::Key_Enter) << 1
            << QStringList{QStringLiteral("Click"), QStringLiteral("KeyDown 13 0"),
                           QStringLiteral("KeyPress 13"), QStringLiteral("KeyUp 13 0")};
        // KeyDown and KeyUp carry the key code, 65 for A, while KeyPress carries the typed
        // character, 97 for a lower-case a as Shift is not held.
        QTest::newRow("a letter only reports")
            << int(Qt::Key_A) << 0
            << QStringList{QStringLiteral("KeyDown 65 0"), QStringLiteral("KeyPress 97"),
                           QStringLiteral("KeyUp 65 0")};
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, value);
        QFETCH(QStringList, events);
        FlatCheckBox box;
        QStringList *log = recordEvents(&box);
        QTest::keyClick(&box, Qt::Key(key));
        QCOMPARE(*log, events);
        QCOMPARE(box.Value(), value);
    }

    void hoverStartsOnTheBoxAndEndsOnTheHost()
    {
        Host host;
        host.box->setBackColor(White);
        host.box->setCheckBoxColor(Green);
        host.box->setHoverCheckColor(Red);
        QVERIFY(host.exposed());
        QStringList *events = recordEvents(host.box);

        QTest::mouseMove(host.box, QPoint(5, 5));
        // Pointer moves may arrive through the event loop, so the check is retried for a while
        // instead of being made once.
        QTRY_VERIFY(host.box->isHovering());
        QCOMPARE(pixel(*host.box, 2, 9), QColor(Qt::red));
        QTest::mouseMove(host.box, QPoint(8, 7)); // already hovering: no second event
        QCOMPARE(*events, QStringList{QStringLiteral("MouseMove 0 0 5 5")});

        // Leaving the box for another child of the host ends hovering.
        QTest::mouseMove(host.other, QPoint(5, 5));
        QTRY_VERIFY(!host.box->isHovering());
        QCOMPARE(pixel(*host.box, 2, 9), QColor(Qt::green));

        QTest::mouseMove(host.box, QPoint(6, 6));
        QTRY_VERIFY(host.box->isHovering());
        QTest::mouseMove(&host.window, QPoint(250, 100));
        QTRY_VERIFY(!host.box->isHovering());
        // Two entries for two entries into the box: leaving it, or moving on within it, adds
        // nothing to the log.
        QCOMPARE(events->count(), 2);
    }

    void moveOverTheHostSurfaceEndsHover()
    {
        // The host's own move event alone (no leave event on the box) ends hovering.
        Host host;
        QVERIFY(host.exposed());
        // The position (14, 14) is (4, 4) shifted by the box's offset of (10, 10) in the window.
        QMouseEvent overBox(QEvent::MouseMove, QPointF(4, 4), QPointF(14, 14), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier);
        // Sending the events directly bypasses the pointer handling that would produce enter and
        // leave events, so the host's move is the one possible cause of the hover ending.
        QApplication::sendEvent(host.box, &overBox);
        QVERIFY(host.box->isHovering());
        QMouseEvent overHost(QEvent::MouseMove, QPointF(250, 100), QPointF(250, 100), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&host.window, &overHost);
        QVERIFY(!host.box->isHovering());
    }

    void noHoverWithHoverOff()
    {
        Host host;
        host.box->setUseHover(false);
        QVERIFY(host.exposed());
        QSignalSpy moves(host.box, &FlatCheckBox::MouseMove);
        QTest::mouseMove(host.box, QPoint(5, 5));
        QTest::mouseMove(host.box, QPoint(9, 9));
        // The test expects nothing to happen, so there is no condition to wait for. Pending events
        // are handled first, so that a late move would still show up.
        QCoreApplication::processEvents();
        QVERIFY(!host.box->isHovering());
        QCOMPARE(moves.count(), 0);
    }

    void storeWritesNothingAtDefaults()
    {
        QWidget parent;
        FlatCheckBox box(&parent);
        PropertyBag bag;
        box.WriteProperties(bag);
        // A property equal to its default is left out of the bag. On failure the message lists the
        // keys that were written.
        QVERIFY2(bag.isEmpty(), qPrintable(bag.keys().join(u',')));
    }

    void storeRoundTripsWhatChanged()
    {
        QWidget parent;
        FlatCheckBox box(&parent);
        QSignalSpy changed(&box, &FlatCheckBox::PropertyChanged);
        QFont bold = parent.font();
        bold.setBold(true);
        // Each setter gets a value other than the default, as an unchanged value would neither
        // notify nor be stored. The calls must stay in the same sequence as the list of names
        // below, because the signals are compared in order.
        box.setValue(3);
        box.setCaption(QStringLiteral("&Monitor Clipboard"));
        box.setCheckBoxColor(Red);
        box.setHoverCheckColor(Green);
        box.setUseHover(false);
        box.setBackColor(White);
        box.setForeColor(Blue);
        box.setEnabled(false);
        box.setFont(bold);
        box.setBackStyle(0);
        box.setBorderStyle(1);
        box.setAppearance(0);
        const QStringList order{u"Value"_s,           u"Caption"_s,     u"CheckBoxColor"_s,
                                u"HoverCheckColor"_s, u"UseHover"_s,    u"BackColor"_s,
                                u"ForeColor"_s,       u"Enabled"_s,     u"Font"_s,
                                u"BackStyle"_s,       u"BorderStyle"_s, u"Appearance"_s};
        QStringList names;
        for (const auto &args : changed)
            names.append(args.at(0).toString());
        QCOMPARE(names, order);

        PropertyBag bag;
        box.WriteProperties(bag);
        QStringList keys = bag.keys();
        QStringList sorted = order;
        // The order of keys in the bag is not part of the check, so both lists are sorted. Equal
        // lists mean that no property is missing and none is extra.
        keys.sort();
        sorted.sort();
        QCOMPARE(keys, sorted);

        QWidget parent2;
        FlatCheckBox copy(&parent2);
        copy.ReadProperties(bag);
        QCOMPARE(copy.Value(), 3);
        QCOMPARE(copy.Caption(), QStringLiteral("&Monitor Clipboard"));
        // The position is not among the stored keys; it has to be worked out again from the
        // caption as that is read.
        QCOMPARE(copy.AccessKeyPosition(), 2);
        QCOMPARE(copy.CheckBoxColor(), Red);
        QCOMPARE(copy.HoverCheckColor(), Green);
        QCOMPARE(copy.UseHover(), false);
        QCOMPARE(copy.BackColor(), White);
        QCOMPARE(copy.ForeColor(), Blue);
        QCOMPARE(copy.Enabled(), false);
        QVERIFY(copy.Font().bold());
        QCOMPARE(copy.BackStyle(), 0);
        QCOMPARE(copy.BorderStyle(), 1);
        QCOMPARE(copy.Appearance(), 0);
    }

    void newlyPlacedCaptionIsTheNameWithoutItsPrefix()
    {
        FlatCheckBox box;
        // The name has to be set before InitProperties, which builds the caption from it by
        // dropping the leading "Flat".
        box.setObjectName(QStringLiteral("FlatCheckBox1"));
        box.InitProperties();
        QCOMPARE(box.Caption(), QStringLiteral("CheckBox1"));
    }
};

// Supplies a main that creates the QApplication widgets need and runs the class. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, and its generated code
// needs the full definition above.
QTEST_MAIN(TestFlatCheckBox)
#include "tst_flatcheckbox.moc"
