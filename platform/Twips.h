#pragma once

#include <cmath>

// Controls are laid out in twips; at the 96 dots per inch the program draws at, 15 twips
// are one logical pixel.
namespace Twips {

constexpr int PerPixel = 15;

// The pixel a twip position falls in. Positions are floored, so 0..14 twips is pixel 0.
constexpr int toPixels(double twips)
{
    const double p = twips / PerPixel;
    const int i = static_cast<int>(p);
    return (p < i) ? i - 1 : i;
}

constexpr double fromPixels(double pixels)
{
    return pixels * PerPixel;
}

} // namespace Twips
