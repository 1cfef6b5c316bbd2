#pragma once

#include <QColor>
#include <QtGlobal>

class QPalette;

// Colour values as controls store them: blue * 65536 + green * 256 + red. A value with the
// top bit set names a system colour (0x80000000 + index), resolved from the palette only
// when drawing, so a stored "button face" follows the user's theme.
using ColourValue = quint32;

namespace Colour {

constexpr ColourValue SystemFlag = 0x80000000u;

// Indexes of the system colours the controls use.
enum SystemIndex : quint32
{
    WindowBackground = 5,
    Highlight = 13,
    HighlightText = 14,
    ButtonFace = 15,
    ButtonShadow = 16,
    GrayText = 17,
    ButtonText = 18,
    DarkShadow3D = 21,
};

constexpr ColourValue rgb(int red, int green, int blue)
{
    return ColourValue(blue & 0xff) << 16 | ColourValue(green & 0xff) << 8 |
           ColourValue(red & 0xff);
}

constexpr ColourValue system(SystemIndex index)
{
    return SystemFlag | index;
}

constexpr bool isSystem(ColourValue value)
{
    return (value & SystemFlag) != 0;
}

inline constexpr ColourValue Black = 0;
inline constexpr ColourValue White = 16777215;
inline constexpr ColourValue Red = 255;
inline constexpr ColourValue Green = 65280;
inline constexpr ColourValue Blue = 16711680;

// The colour to paint with. System colours come from `palette`; an unknown system index
// falls back to the window text colour.
QColor toQColor(ColourValue value, const QPalette &palette);
QColor toQColor(ColourValue value); // with the application palette

// The plain value of a colour (alpha dropped).
ColourValue fromQColor(const QColor &colour);

} // namespace Colour
