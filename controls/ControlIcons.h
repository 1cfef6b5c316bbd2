#pragma once

#include <QImage>
#include <QPixmap>

// The icons of the family of controls, drawn in code so that the program carries no image
// files; the controls' about box shows them.
namespace ControlIcons {

// The three controls of the family, 32 x 32: a download panel, a log view and a check box.
QPixmap panelIcon();
QPixmap logIcon();
QPixmap checkBoxIcon();

// A transparent square of `size` pixels to draw a picture on.
QImage transparent(int size);

} // namespace ControlIcons
