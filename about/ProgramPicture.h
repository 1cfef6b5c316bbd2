#pragma once

#include <QPixmap>

// The program's emblem (an arrow into a tray on a round badge), `size` pixels square, drawn
// in code for the application's about box.
QPixmap programPicture(int size);
