/*
 * Converts stored colour numbers to QColor for painting and back. Plain values are split into
 * bytes, system ones looked up in a palette.
 */
#include "platform/Colour.h"

#include <QGuiApplication>
#include <QPalette>

namespace Colour {

QColor toQColor(ColourValue value, const QPalette &palette)
{
    // Red is the lowest byte: 16711680 is 0xFF0000 and gives red 0, green 0, blue 255.
    if (!isSystem(value))
        return QColor(int(value & 0xff), int(value >> 8 & 0xff), int(value >> 16 & 0xff));

    // Removing the flag leaves the index: 0x8000000F becomes 15, ButtonFace.
    switch (value & ~SystemFlag) {
    case WindowBackground:
        return palette.color(QPalette::Base);
    case Highlight:
        return palette.color(QPalette::Highlight);
    case HighlightText:
        return palette.color(QPalette::HighlightedText);
    case ButtonFace:
        return palette.color(QPalette::Button);
    case ButtonShadow:
        return palette.color(QPalette::Mid);
    case GrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case ButtonText:
        return palette.color(QPalette::ButtonText);
    case DarkShadow3D:
        return palette.color(QPalette::Shadow);
    default:
        return palette.color(QPalette::WindowText);
    }
}

QColor toQColor(ColourValue value)
{
    // The palette is fetched on each call, so a changed theme takes effect at the next conversion.
    return toQColor(value, QGuiApplication::palette());
}

ColourValue fromQColor(const QColor &colour)
{
    return rgb(colour.red(), colour.green(), colour.blue());
}

} // namespace Colour
