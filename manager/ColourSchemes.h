#pragma once

#include "platform/Colour.h"

#include <QStringList>
#include <array>

// The four colour schemes of the "&Color" menu, applied to every panel.
namespace ColourSchemes {

struct Scheme
{
    ColourValue BackColor;
    ColourValue BorderColor;
    ColourValue CaptionBackColor;
    ColourValue CaptionForeColor;
    ColourValue ForeColor;
    ColourValue ProgressBack;
    ColourValue ProgressBorder;
    ColourValue ProgressFill;
};

constexpr int Count = 4;
constexpr int Sky = 0;

// "&Sky", "&Gray", "&Red", "&Blue".
QStringList Captions();

const Scheme &At(int index); // 0 to 3

} // namespace ColourSchemes
