/*
 * Checks the translation of Qt key and mouse events into numeric event arguments, first by calling
 * the InputCodes functions directly and then through three controls. The direct tests take their
 * events from tables and compare the results as short strings. The last test sends one fixed
 * series of events to each control in turn, records the signals that come out and expects the same
 * list from all three.
 */
#include "controls/ActiveLabel.h"
#include "controls/FlatCheckBox.h"
#include "controls/InputCodes.h"
#include "controls/LogPad.h"
#include "controls/Logger.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A letter beyond 8 bits (Cyrillic capital zhe): a key Qt names by its character.
constexpr int KeyZhe = 0x0416;

// KeyCode first, then Shift, where Shift counts 1 for the shift key, 2 for Ctrl and 4 for Alt.
QString describe(const InputCodes::KeyArgs &a)
{
    return u"%1 %2"_s.arg(a.KeyCode).arg(a.Shift);
}

QString describe(const InputCodes::MouseArgs &a)
{
    return u"%1 %2 %3 %4"_s.arg(a.Button).arg(a.Shift).arg(a.X).arg(a.Y);
}

// What the three events of a key carry, as "KeyDown|KeyPress|KeyUp" ("-" for none).
QString keyEvents(const QKeyEvent &press, const QKeyEvent &release)
{
    // Both results may be empty: keyAscii when the key gives no character to report, keyUpArgs
    // when the release is an auto-repeat. They are tested before being dereferenced, and an empty
    // one prints as "-".
    const auto ascii = InputCodes::keyAscii(press);
    const auto up = InputCodes::keyUpArgs(release);
    return describe(InputCodes::keyArgs(press)) + u'|' +
           (ascii ? QString::number(*ascii) : u"-"_s) + u'|' + (up ? describe(*up) : u"-"_s);
}

} // namespace

// The one translation of key and mouse events into the arguments of the controls' events,
// and the three controls that raise them.
class TestInputCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data()
    {
        // The values of a row must match these columns in order and type, hence the int() casts
        // around the Qt enumerators.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QString>("expected");
        const int shift = Qt::ShiftModifier;
        const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // KeyDown and KeyUp name the key, 65 with or without shift, while KeyPress names the
        // character: 97 for "a" here, 65 for "A" in the next row.
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << u"a"_s << false << u"65 0|97|65 0"_s;
        QTest::newRow("shifted letter")
            << int(Qt::Key_A) << shift << u"A"_s << false << u"65 1|65|65 1"_s;
        // Ctrl and Alt add up to 2 + 4 = 6. The event carries no text, so there is no KeyPress.
        QTest::newRow("ctrl and alt")
            << int(Qt::Key_Q) << ctrlAlt << QString() << false << u"81 6|-|81 6"_s;
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << u"7"_s << false << u"55 0|55|55 0"_s;
        // The keypad modifier selects another key code, 96 + 7 = 103 instead of 48 + 7 = 55, and
        // adds nothing to Shift. The character is the same.
        QTest::newRow("keypad digit")
            << int(Qt::Key_7) << int(Qt::KeypadModifier) << u"7"_s << false << u"103 0|55|103 0"_s;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0 << QString() << false << u"112 0|-|112 0"_s;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << QString() << false << u"38 0|-|38 0"_s;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << u"\r"_s << false << u"13 0|13|13 0"_s;
        // The key has no code and reads as 0, but its character still arrives: hex 436 is 1078.
        QTest::newRow("letter beyond 8 bits")
            << KeyZhe << 0 << u"\u0436"_s << false << u"0 0|1078|0 0"_s;
        // Hex AC00 is 44032, above the 32767 that a signed 16-bit KeyAscii can hold, so no
        // KeyPress is reported.
        QTest::newRow("character beyond 16-bit KeyAscii")
            << int(Qt::Key_unknown) << 0 << u"\uac00"_s << false << u"0 0|-|0 0"_s;
        // Held down, the keyboard repeats press and release: KeyUp waits for the real one.
        QTest::newRow("repeated") << int(Qt::Key_B) << 0 << u"b"_s << true << u"66 0|98|-"_s;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, repeat);
        QFETCH(QString, expected);
        // Press and release are built from the same row, repeat flag included, so one row covers
        // all three events of the key.
        const auto mods = Qt::KeyboardModifiers(modifiers);
        const QKeyEvent press(QEvent::KeyPress, key, mods, text, repeat);
        const QKeyEvent release(QEvent::KeyRelease, key, mods, text, repeat);
        QCOMPARE(keyEvents(press, release), expected);
    }

    void mouse_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("expected");
        const int left = Qt::LeftButton;
        const int right = Qt::RightButton;
        const int middle = Qt::MiddleButton;
        // A default QPointF is (0, 0), so rows using it with scale 1.0 expect the local position
        // unchanged.
        const QPointF none;
        // The press of one button while another is held names the one pressed.
        QTest::newRow("right pressed, left held")
            << int(QEvent::MouseButtonPress) << right << (left | right) << int(Qt::ControlModifier)
            << none << 1.0 << u"2 2 10 20"_s;
        // The released button is no longer among the held ones, so the 4 has to come from the
        // event's button and not from its buttons.
        QTest::newRow("middle released") << int(QEvent::MouseButtonRelease) << middle << 0
                                         << int(Qt::ShiftModifier) << none << 1.0 << u"4 1 10 20"_s;
        // A move names every button held.
        QTest::newRow("move with two held")
            << int(QEvent::MouseMove) << 0 << (left | middle) << int(Qt::AltModifier) << none << 1.0
            << u"5 4 10 20"_s;
        QTest::newRow("move, none held")
            << int(QEvent::MouseMove) << 0 << 0 << 0 << none << 1.0 << u"0 0 10 20"_s;
        // The origin is subtracted before scaling: (10 - 1) * 15 = 135 and (20 - 1) * 15 = 285.
        QTest::newRow("in twips from a border") << int(QEvent::MouseButtonPress) << left << left
                                                << 0 << QPointF(1, 1) << 15.0 << u"1 0 135 285"_s;
    }

    void mouse()
    {
        QFETCH(int, type);
        QFETCH(int, button);
        QFETCH(int, buttons);
        QFETCH(int, modifiers);
        QFETCH(QPointF, origin);
        QFETCH(double, scale);
        QFETCH(QString, expected);
        // The local position is (10, 20) and the global one (110, 120). They differ so that a
        // translation using the wrong one would show in the result.
        const QMouseEvent event(QEvent::Type(type), QPointF(10, 20), QPointF(110, 120),
                                Qt::MouseButton(button), Qt::MouseButtons(buttons),
                                Qt::KeyboardModifiers(modifiers));
        QCOMPARE(describe(InputCodes::mouseArgs(event, origin, scale)), expected);
    }

    // The same key and the same pointer move read alike from every control.
    void everyControlRaisesTheSameArguments_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("formatted label") << u"label"_s;
        QTest::newRow("flat check box") << u"checkbox"_s;
        QTest::newRow("log view") << u"logger"_s;
    }

    void everyControlRaisesTheSameArguments()
    {
        QFETCH(QString, control);
        // Declared before the widget, so it is destroyed after it. The recorders below hold a
        // reference to this list, and the connections end when the widget is deleted.
        QStringList seen;
        std::unique_ptr<QWidget> widget;
        QWidget *target = nullptr;
        auto key = [&seen](const char *name, int code, int shift) {
            seen << u"%1 %2 %3"_s.arg(QLatin1String(name)).arg(code).arg(shift);
        };
        auto ascii = [&seen](int code) {
            seen << u"KeyPress %1"_s.arg(code);
        };
        // The position is dropped, so only button and shift are compared between the controls.
        // Coordinates are covered by mouse().
        auto moved = [&seen](int button, int shift, double, double) {
            seen << u"MouseMove %1 %2"_s.arg(button).arg(shift);
        };
        // Each branch creates a control, connects its signals to the shared recorders and sets the
        // widget that will receive the events. Any name other than "label" and "checkbox" ends up
        // at Logger, so a new row needs a branch of its own.
        if (control == u"label") {
            auto *label = new ActiveLabel;
            connect(label, &ActiveLabel::KeyDown, this,
                    [key](qint16 c, qint16 s) { key("KeyDown", c, s); });
            connect(label, &ActiveLabel::KeyPress, this, [ascii](qint16 c) { ascii(c); });
            connect(label, &ActiveLabel::KeyUp, this,
                    [key](qint16 c, qint16 s) { key("KeyUp", c, s); });
            // These signals carry 16-bit integers and floats. The lambda widens them to the int
            // and double of the recorder, so the recorded text is alike for every control.
            connect(label, &ActiveLabel::MouseMove, this,
                    [moved](qint16 b, qint16 s, float x, float y) { moved(b, s, x, y); });
            // From here the unique_ptr owns the control and deletes it on every way out, including
            // a failed QCOMPARE. The target pointer only borrows it.
            widget.reset(label);
            target = label;
        } else if (control == u"checkbox") {
            auto *box = new FlatCheckBox;
            connect(box, &FlatCheckBox::KeyDown, this,
                    [key](int c, int s) { key("KeyDown", c, s); });
            connect(box, &FlatCheckBox::KeyPress, this, ascii);
            connect(box, &FlatCheckBox::KeyUp, this, [key](int c, int s) { key("KeyUp", c, s); });
            connect(box, &FlatCheckBox::MouseMove, this, moved);
            widget.reset(box);
            target = box;
        } else {
            auto *logger = new Logger;
            connect(logger, &Logger::KeyDown, this, [key](int c, int s) { key("KeyDown", c, s); });
            connect(logger, &Logger::KeyPress, this, ascii);
            connect(logger, &Logger::KeyUp, this, [key](int c, int s) { key("KeyUp", c, s); });
            connect(logger, &Logger::MouseMove, this, moved);
            widget.reset(logger);
            target = logger->Pad(); // the log view hears its surface
        }
        widget->resize(200, 60);

        const auto shift = Qt::ShiftModifier;
        QKeyEvent repeatedUp(QEvent::KeyRelease, KeyZhe, shift, u"\u0416"_s, true);
        QKeyEvent repeatedDown(QEvent::KeyPress, KeyZhe, shift, u"\u0416"_s, true);
        QKeyEvent up(QEvent::KeyRelease, KeyZhe, shift, u"\u0416"_s);
        // sendEvent delivers at once and straight to the target, so neither focus nor a visible
        // window is needed, and the order of these calls is the order of the recorded signals. The
        // repeated press must raise KeyDown and KeyPress, the repeated release nothing, and the
        // last release the single KeyUp.
        QCoreApplication::sendEvent(target, &repeatedDown);
        QCoreApplication::sendEvent(target, &repeatedUp);
        QCoreApplication::sendEvent(target, &up);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                         Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &move);
        // Hex 416 is 1046, left and right held make 1 + 2 = 3, and Ctrl is 2. The whole list is
        // compared, so an extra KeyUp from the repeated release would fail too.
        QCOMPARE(seen, (QStringList{u"KeyDown 0 1"_s, u"KeyPress 1046"_s, u"KeyUp 0 1"_s,
                                    u"MouseMove 3 2"_s}));
    }
};

// Unlike an appless main, this one creates the application object that widgets need before they
// can be constructed.
QTEST_MAIN(TestInputCodes)
#include "tst_inputcodes.moc"
