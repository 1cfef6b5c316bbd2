#pragma once

#include <QPixmap>

// The pictures of the about boxes, drawn in code so that the program carries no image files.
namespace AboutPictures {

// The three controls of the family, 32 x 32: a download panel, a log view and a check box.
QPixmap panelIcon();
QPixmap logIcon();
QPixmap checkBoxIcon();

// The program's emblem (an arrow into a tray on a round badge), `size` pixels square.
QPixmap programPicture(int size);

} // namespace AboutPictures
