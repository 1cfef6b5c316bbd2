#pragma once

#include <Qt>

class QKeyEvent;

// The numbers the controls' key and mouse events carry, in the classic numbering hosts
// expect: key codes (letters as upper-case ASCII, Up 38, F1 112, ...), the shift state
// (1 Shift, 2 Ctrl, 4 Alt) and mouse buttons (1 left, 2 right, 4 middle).
namespace InputCodes {

int keyCode(const QKeyEvent &event);
int shiftState(Qt::KeyboardModifiers modifiers);
int buttonCode(Qt::MouseButtons buttons);

} // namespace InputCodes
