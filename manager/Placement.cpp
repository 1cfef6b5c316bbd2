/*
 * Converts edges rather than sizes to pixels, so that two rectangles meeting in twips also meet on
 * screen, without a gap from rounding.
 */
#include "manager/Placement.h"

#include "platform/Twips.h"

#include <QWidget>

namespace Placement {

void place(QWidget *widget, const WindowLayout::Rect &r)
{
    const int left = Twips::toPixels(r.left);
    const int top = Twips::toPixels(r.top);
    const int width = r.width < 0 ? widget->width() : Twips::toPixels(r.left + r.width) - left;
    const int height = r.height < 0 ? widget->height() : Twips::toPixels(r.top + r.height) - top;
    widget->setGeometry(left, top, width, height);
}

} // namespace Placement
