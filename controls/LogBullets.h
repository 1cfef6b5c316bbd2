#pragma once

#include <QImage>

// The log view's default bullet pictures and its corner picture, drawn in code.
namespace LogBullets {

constexpr int IconSize = 32;

QImage information(int size = IconSize); // white speech bubble with a blue "i"
QImage error(int size = IconSize);       // red disc with a white cross
QImage warning(int size = IconSize);     // yellow triangle with an exclamation mark
QImage question(int size = IconSize);    // white speech bubble with a blue question mark
QImage hint(int size = IconSize);        // light bulb
QImage corner(int size = 16);            // the picture between the two scroll bars

// The default bullet of a category 0..7 (categories 5 to 7 share the information bubble).
QImage forCategory(int category);

} // namespace LogBullets
