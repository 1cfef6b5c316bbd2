#include "panel/PanelLayout.h"

#include "platform/Twips.h"

#include <QtGlobal>

namespace PanelLayout {

Geometry compute(const Input &in)
{
    Geometry g;
    g.width = qMax(in.width, MinWidth);
    const double w = g.width;
    const double h = in.lineHeight;

    g.caption = {CaptionLeft, CaptionTop, w - 150, in.captionHeight};

    double top = in.captionHeight + 75;
    for (Rect &line : g.lines) {
        line = {LineLeft, top, w - 225, h};
        top += h + RowGap;
    }

    const int rows = qMax(1, in.rows);
    // On a panel too narrow for the whole text the row keeps room for a bar and its text is
    // cut, rather than the row leaving the panel.
    const double rowLeft = qMax(w - MeterRight - in.meterWidth, MeterLeftmost);
    const double rowWidth = qMax(w - MeterRight - rowLeft, 0.0);
    double rowTop = g.lines.back().bottom() + RowGap;
    for (int i = 0; i < rows; ++i) {
        g.rows.append({rowLeft, rowTop, rowWidth, h});
        rowTop += h;
    }

    g.button = {g.caption.width - ButtonSize + 45, CaptionTop, ButtonSize, ButtonSize};
    g.icon = {IconLeft, g.button.top, ButtonSize, ButtonSize};

    const Rect &last = g.rows.back();
    g.bottomBand = last.bottom() + 15;
    g.height = in.open ? last.top + 1.5 * g.rows.front().height : in.captionHeight + CollapsedExtra;
    return g;
}

int pixel(double twips)
{
    return Twips::toPixels(twips);
}

QRect pixelRect(const Rect &r)
{
    const int left = pixel(r.left);
    const int top = pixel(r.top);
    return QRect(left, top, qMax(0, pixel(r.right()) - left), qMax(0, pixel(r.bottom()) - top));
}

} // namespace PanelLayout
