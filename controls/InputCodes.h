#pragma once

#include <QPointF>

#include <optional>

class QKeyEvent;
class QMouseEvent;

// The arguments the controls' key and mouse events carry, in the classic numbering hosts
// expect: key codes (letters as upper-case ASCII, Up 38, F1 112, ...), the shift state
// (1 Shift, 2 Ctrl, 4 Alt) and mouse buttons (1 left, 2 right, 4 middle). Every control
// translates its events here, so that a key or a click reads the same from each.
namespace InputCodes {

struct KeyArgs
{
    int KeyCode = 0;
    int Shift = 0;
};

struct MouseArgs
{
    int Button = 0; // a press or release: the button that changed; a move: every button held
    int Shift = 0;
    double X = 0.0;
    double Y = 0.0;
};

KeyArgs keyArgs(const QKeyEvent &event);
// KeyUp's arguments; nothing for a release the keyboard's repeat makes while the key is
// still held, so that KeyUp is raised once, when the key is let go.
std::optional<KeyArgs> keyUpArgs(const QKeyEvent &event);
// KeyPress's character: the first one the key types, when it fits the 16-bit KeyAscii.
std::optional<int> keyAscii(const QKeyEvent &event);
// The position is measured from `origin` (in pixels) and multiplied by `scale`, for controls
// that speak in twips.
MouseArgs mouseArgs(const QMouseEvent &event, QPointF origin = {}, double scale = 1.0);

} // namespace InputCodes
