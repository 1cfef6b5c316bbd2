/*
 * Holds the colour sets of the four menu schemes in one compile-time table and gives the captions
 * that go with them. A caller takes a position from the caption list and uses the same number for
 * the lookup, so both orders must stay alike.
 */
#include "manager/ColourSchemes.h"

namespace ColourSchemes {

namespace {

// Each value is blue * 65536 + green * 256 + red.
constexpr std::array<Scheme, Count> schemes{{
    {Colour::rgb(255, 192, 255), Colour::rgb(128, 128, 255), Colour::rgb(0, 0, 255),
     Colour::rgb(255, 192, 255), Colour::rgb(0, 0, 255), Colour::rgb(255, 192, 255),
     Colour::rgb(192, 192, 255), Colour::rgb(0, 0, 255)},
    {Colour::rgb(192, 192, 192), Colour::rgb(128, 128, 128), Colour::rgb(128, 0, 128),
     Colour::rgb(255, 192, 255), Colour::rgb(64, 0, 64), Colour::rgb(192, 192, 192),
     Colour::rgb(128, 128, 128), Colour::rgb(192, 0, 192)},
    {Colour::rgb(255, 128, 128), Colour::rgb(192, 0, 0), Colour::rgb(128, 0, 0),
     Colour::rgb(255, 255, 192), Colour::rgb(255, 255, 255), Colour::rgb(255, 128, 128),
     Colour::rgb(255, 0, 0), Colour::rgb(192, 64, 0)},
    {Colour::rgb(80, 80, 255), Colour::rgb(0, 0, 255), Colour::rgb(0, 0, 192),
     Colour::rgb(255, 192, 192), Colour::rgb(255, 255, 0), Colour::rgb(80, 80, 255),
     Colour::rgb(128, 128, 255), Colour::rgb(255, 192, 255)},
}};

} // namespace

QStringList Captions()
{
    // "&Red" at position 2 belongs to the third entry of schemes.
    return {QStringLiteral("&Sky"), QStringLiteral("&Gray"), QStringLiteral("&Red"),
            QStringLiteral("&Blue")};
}

const Scheme &At(int index)
{
    // A negative index becomes a huge std::size_t, so at() throws std::out_of_range for it just as
    // for 4.
    return schemes.at(std::size_t(index));
}

} // namespace ColourSchemes
