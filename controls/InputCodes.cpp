/*
 * Converts Qt key and mouse events into plain numbers for the controls' own events. Each function
 * works from the event alone and keeps no state. A press and a release share one translation, so
 * both report the same code for a key; the typed character is taken separately from the event's
 * text.
 */
#include "controls/InputCodes.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

int keyCode(const QKeyEvent &event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    // Qt uses the same key value for a digit on both pads; the keypad flag tells them apart, so 5
    // gives 53 on the main row and 101 on the keypad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (event.modifiers() & Qt::KeypadModifier) ? 96 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    default:
        // Qt numbers its special keys far above 127, so one not listed above gives 0, while other
        // ASCII keys pass through.
        return key < 128 ? key : 0;
    }
}

int shiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int buttonCode(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

} // namespace

namespace InputCodes {

KeyArgs keyArgs(const QKeyEvent &event)
{
    return {keyCode(event), shiftState(event.modifiers())};
}

std::optional<KeyArgs> keyUpArgs(const QKeyEvent &event)
{
    if (event.isAutoRepeat())
        return std::nullopt;
    return keyArgs(event);
}

std::optional<int> keyAscii(const QKeyEvent &event)
{
    const QString text = event.text();
    // The limit is the largest signed 16-bit value; it also keeps out surrogate halves, which
    // start at 0xD800.
    if (text.isEmpty() || text.at(0).unicode() > 0x7fff)
        return std::nullopt;
    return int(text.at(0).unicode());
}

MouseArgs mouseArgs(const QMouseEvent &event, QPointF origin, double scale)
{
    // A move has no changed button, so button() would be none; on a release, buttons() no longer
    // holds the button let go.
    const Qt::MouseButtons buttons =
        event.type() == QEvent::MouseMove ? event.buttons() : Qt::MouseButtons(event.button());
    // With position (30, 20), origin (10, 5) and scale 15 the result is (300, 225).
    const QPointF at = (event.position() - origin) * scale;
    return {buttonCode(buttons), shiftState(event.modifiers()), at.x(), at.y()};
}

} // namespace InputCodes
