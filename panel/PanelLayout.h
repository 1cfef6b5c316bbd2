#pragma once

#include <QList>
#include <QRect>

#include <array>

// Where the panel's parts go, in twips, as a pure function of the few measures that decide
// it: the panel's width, the caption bar's and the text lines' heights, the width of a meter
// row, how many rows there are and whether the panel is open.
namespace PanelLayout {

constexpr double MinWidth = 3500;  // narrower panels are widened to this
constexpr double ButtonSize = 210; // the arrow buttons and the status icons (14 pixels)
constexpr double IconLeft = 90;    // the status icon, inside the caption bar's left end
constexpr double CaptionLeft = 75; // the caption bar
constexpr double CaptionTop = 15;
constexpr double LineLeft = 105;   // the four information lines
constexpr double RowGap = 15;      // between information lines
constexpr double MeterRight = 120; // a meter row's distance from the right edge
constexpr double CollapsedExtra = 60;
constexpr double MeterLeftmost = 900; // a meter row leaves at least this much for its bar

// The text a meter row is made wide enough for: a connected row's text as it is printed,
// with its blanks and decimals, so that a running split's figures are never cut off.
inline constexpr char16_t MeterSample[] = u"[ 100.00% of 000.0 MB][ 1000.0KB/Sec] ";

struct Rect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool operator==(const Rect &) const = default;
};

struct Input
{
    double width = MinWidth;  // W, the panel's current width
    double captionHeight = 0; // already at least ButtonSize
    double lineHeight = 0;    // the information lines and the meter rows
    double meterWidth = 0;    // one meter row, whole twips
    int rows = 1;             // meter rows, at least 1
    bool open = true;
};

struct Geometry
{
    double width = 0;
    double height = 0;
    Rect caption;
    std::array<Rect, 4> lines; // lblURL, lblFile, lblLocal, lblStat
    QList<Rect> rows;          // the meter rows
    Rect button;               // ImgUP and ImgDN, at one place
    Rect icon;                 // ImgA(0..2), at one place
    double bottomBand = 0;     // top of the band under the last row (open panel)
};

Geometry compute(const Input &in);

// The pixels a twip position falls in (floored), and the pixel rectangle that covers
// [left, right) x [top, bottom): the same rule the drawing uses, so parts meet exactly.
int pixel(double twips);
QRect pixelRect(const Rect &r);

} // namespace PanelLayout
