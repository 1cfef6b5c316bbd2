/*
 * Paints small icons into transparent images with vector shapes, so that they can be made at
 * different sizes without picture files. The bullets share a helper that prepares the image and a
 * scaled painter; each then draws from back to front, as later shapes cover earlier ones. Two of
 * them start from the same speech bubble. The corner picture sets up its own grid, and a lookup
 * picks the bullet for a category.
 */
#include "controls/LogBullets.h"

#include <QPainter>
#include <QPainterPath>

namespace LogBullets {

namespace {

const QColor Outline(40, 40, 40);
const QColor BubbleBlue(0, 70, 200);

// Pictures are drawn on a 32-unit grid and scaled to the size asked for.
QImage canvas(int size, QPainter &p)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // At size 16 the factor is 0.5: callers keep using 32-unit coordinates, and pen widths shrink
    // along with the shapes.
    p.scale(size / 32.0, size / 32.0);
    return image;
}

void speechBubble(QPainter &p)
{
    QPainterPath bubble;
    bubble.addEllipse(QRectF(2, 2, 28, 22));
    QPainterPath tail;
    tail.moveTo(8, 18);
    tail.lineTo(5, 30);
    tail.lineTo(16, 22);
    tail.closeSubpath();
    p.setPen(QPen(Outline, 1.6));
    p.setBrush(Qt::white);
    // Joining the paths gives a single outline; drawn apart, the edge of one shape would cut
    // across the other.
    p.drawPath(bubble.united(tail));
}

} // namespace

QImage information(int size)
{
    QPainter p;
    QImage image = canvas(size, p);
    speechBubble(p);
    p.setPen(Qt::NoPen);
    p.setBrush(BubbleBlue);
    p.drawEllipse(QRectF(14, 5, 4.5, 4.5));
    p.drawRoundedRect(QRectF(14, 11, 4.5, 10), 1, 1);
    p.end();
    return image;
}

QImage error(int size)
{
    QPainter p;
    QImage image = canvas(size, p);
    p.setPen(QPen(QColor(120, 0, 0), 1.6));
    p.setBrush(QColor(220, 20, 20));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // The round caps reach 2.25 units, half the pen width, beyond the end points, still well
    // inside the disc's radius of 14.
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    p.end();
    return image;
}

QImage warning(int size)
{
    QPainter p;
    QImage image = canvas(size, p);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30.5, 29);
    triangle.lineTo(1.5, 29);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(110, 80, 0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 215, 0));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Bar and dot both span 14 to 18, centred under the tip at 16.
    p.drawRoundedRect(QRectF(14, 10, 4, 11), 1.5, 1.5);
    p.drawEllipse(QRectF(14, 23, 4, 4));
    p.end();
    return image;
}

QImage question(int size)
{
    QPainter p;
    QImage image = canvas(size, p);
    speechBubble(p);
    // The question mark as strokes, so that it looks the same whatever fonts are installed.
    QPainterPath hook;
    hook.moveTo(11.5, 10);
    hook.cubicTo(11.5, 3.5, 21, 3.5, 21, 9.5);
    // The curve ends at x 16.5, which is also the centre of the dot below (14.6 + 1.9).
    hook.cubicTo(21, 13, 16.5, 13.5, 16.5, 17);
    p.setPen(QPen(BubbleBlue, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath fills open curves too, so the white brush left by the bubble is switched off.
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(BubbleBlue);
    p.drawEllipse(QRectF(14.6, 18.8, 3.8, 3.8));
    p.end();
    return image;
}

QImage hint(int size)
{
    QPainter p;
    QImage image = canvas(size, p);
    QPainterPath bulb;
    bulb.addEllipse(QRectF(6, 1.5, 20, 19));
    QPainterPath neck;
    neck.moveTo(10.5, 16);
    neck.lineTo(21.5, 16);
    neck.lineTo(20, 23);
    neck.lineTo(12, 23);
    neck.closeSubpath();
    p.setPen(QPen(QColor(140, 110, 0), 1.4));
    p.setBrush(QColor(255, 240, 90));
    p.drawPath(bulb.united(neck));
    // Shine and filament.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so this
    // arc runs from 100 to 170 degrees, on the upper left of the bulb.
    p.drawArc(QRectF(9.5, 5, 9, 9), 100 * 16, 70 * 16);
    p.setPen(QPen(QColor(200, 120, 0), 1.3));
    p.drawLine(QPointF(13.5, 16), QPointF(15, 11));
    p.drawLine(QPointF(15, 11), QPointF(17, 11));
    p.drawLine(QPointF(17, 11), QPointF(18.5, 16));
    // Screw base.
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(160, 160, 160));
    // Starts at 23, where the neck ends; the dark tip follows at 29.
    p.drawRoundedRect(QRectF(11.5, 23, 9, 6), 1.5, 1.5);
    p.drawLine(QPointF(11.5, 26), QPointF(20.5, 26));
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(13.5, 29, 5, 2.5), 1, 1);
    p.end();
    return image;
}

QImage corner(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The grid is 16 units here, so the default size draws one unit per pixel.
    p.scale(size / 16.0, size / 16.0);
    // A small light button with three lines and a triangle: "there is a menu here", visible on
    // dark and light backgrounds alike.
    p.setPen(QPen(QColor(110, 110, 110), 1));
    p.setBrush(QColor(236, 236, 236));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 4.5));
    p.drawLine(QPointF(4.5, 7), QPointF(11.5, 7));
    QPainterPath arrow;
    arrow.moveTo(4.5, 9.2);
    arrow.lineTo(11.5, 9.2);
    arrow.lineTo(8, 12.5);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 50, 50));
    p.drawPath(arrow);
    return image;
}

QImage forCategory(int category)
{
    switch (category) {
    case 1:
        return error();
    case 2:
        return warning();
    case 3:
        return question();
    case 4:
        return hint();
    // Covers 0, 5 to 7 and any value outside the range.
    default:
        return information();
    }
}

} // namespace LogBullets
