#pragma once

#include <QImage>

// The ten progress-bar textures: style n (1 to 10) is a strip one pixel wide and twelve high,
// the picture kept with the program as resource number n + 100. Built from their colour
// table, so no image file ships with them.
namespace ProgressTextures {

constexpr int FirstStyle = 1;
constexpr int LastStyle = 10;
constexpr int ResourceBase = 100; // style n is picture resource n + 100
constexpr int Height = 12;

// The strip of style n; a null image for 0 (solid fill) and for any style outside 1..10.
QImage texture(int style);

// The strip of picture resource `id` (101 to 110); null for any other number.
QImage resource(int id);

} // namespace ProgressTextures
