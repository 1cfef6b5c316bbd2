#pragma once

#include "manager/WindowLayout.h"

class QWidget;

// Puts the window's pieces where WindowLayout says, converting its twips to pixels.
namespace Placement {

// Puts a widget at a rectangle in twips. A negative width or height cannot be applied: that
// size stays as it was.
void place(QWidget *widget, const WindowLayout::Rect &r);

} // namespace Placement
