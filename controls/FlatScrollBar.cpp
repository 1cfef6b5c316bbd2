/*
 * Draws a scroll bar in plain palette colours, while scrolling and dragging stay with QScrollBar.
 * Painting asks the widget style for the groove, arrow and thumb rectangles, so the drawn parts
 * follow that style's layout. The flat style number is read at each paint and decides whether the
 * base class paints everything instead.
 */
#include "controls/FlatScrollBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

FlatScrollBar::FlatScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{}

void FlatScrollBar::setFlatStyle(int style)
{
    m_flatStyle = style;
    update();
}

void FlatScrollBar::paintEvent(QPaintEvent *event)
{
    // Any value other than 1 or 2, not just 0, falls back to the platform's painting.
    if (m_flatStyle != 1 && m_flatStyle != 2) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPalette &pal = palette();
    QPainter p(this);
    p.fillRect(rect(), pal.color(QPalette::Button));

    const QRect groove =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, this);
    p.fillRect(groove, pal.color(QPalette::Midlight));

    // An empty range, minimum equal to maximum, counts as inactive: both arrows take the disabled
    // colour and no thumb is drawn.
    const bool active = isEnabled() && maximum() > minimum();
    const QColor arrowColour =
        pal.color(active ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const bool vertical = orientation() == Qt::Vertical;
    auto arrow = [&](QStyle::SubControl control, bool towardsStart, bool enabled) {
        const QRect r = style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
        if (r.isEmpty())
            return;
        p.fillRect(r, pal.color(QPalette::Button));
        const QPointF c = QRectF(r).center();
        const double s = std::min(r.width(), r.height()) / 5.0;
        QPainterPath tri;
        if (vertical) {
            // A 15 by 15 button gives s = 3, so an upward arrow has its tip 2.4 above the centre
            // and its base 2.4 below, 9.6 wide.
            const double d = towardsStart ? -s : s;
            tri.moveTo(c.x() - 1.6 * s, c.y() - d * 0.8);
            tri.lineTo(c.x() + 1.6 * s, c.y() - d * 0.8);
            tri.lineTo(c.x(), c.y() + d * 0.8);
        } else {
            const double d = towardsStart ? -s : s;
            tri.moveTo(c.x() - d * 0.8, c.y() - 1.6 * s);
            tri.lineTo(c.x() - d * 0.8, c.y() + 1.6 * s);
            tri.lineTo(c.x() + d * 0.8, c.y());
        }
        tri.closeSubpath();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? arrowColour : pal.color(QPalette::Disabled, QPalette::ButtonText));
        p.drawPath(tri);
        p.setRenderHint(QPainter::Antialiasing, false);
    };
    // Only the arrows that can still move the bar look enabled.
    arrow(QStyle::SC_ScrollBarSubLine, true, active && value() > minimum());
    arrow(QStyle::SC_ScrollBarAddLine, false, active && value() < maximum());

    if (active) {
        QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                              QStyle::SC_ScrollBarSlider, this);
        // The inset leaves a one-pixel rim of groove around the thumb.
        thumb.adjust(1, 1, -1, -1);
        p.fillRect(thumb, pal.color(QPalette::Mid));
        if (m_flatStyle == 2 && isSliderDown()) {
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(thumb.topLeft(), thumb.topRight());
            p.drawLine(thumb.topLeft(), thumb.bottomLeft());
            // Drawn after the light edges, so the two corners they share end up in the shadow
            // colour.
            p.setPen(pal.color(QPalette::Shadow));
            p.drawLine(thumb.bottomLeft(), thumb.bottomRight());
            p.drawLine(thumb.topRight(), thumb.bottomRight());
        }
    }
}
