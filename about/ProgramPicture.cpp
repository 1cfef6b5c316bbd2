/*
 * Paints the badge first and the arrow and tray over it on a transparent image, which is returned
 * as a pixmap.
 */
#include "about/ProgramPicture.h"

#include "controls/ControlIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap programPicture(int size)
{
    QImage image = ControlIcons::transparent(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are on a 64 x 64 grid: at size 32 the factor is 0.5 and the 58 wide badge
    // becomes 29 pixels wide.
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient badge(0, 4, 0, 60);
    badge.setColorAt(0, QColor(70, 130, 220));
    badge.setColorAt(1, QColor(10, 40, 120));
    p.setPen(QPen(QColor(8, 24, 80), 2));
    p.setBrush(badge);
    // With its 2 wide pen the circle reaches from 2 to 62, inside the grid.
    p.drawEllipse(QRectF(3, 3, 58, 58));

    // Arrow pointing down into a tray.
    QPainterPath arrow;
    arrow.moveTo(26, 13);
    arrow.lineTo(38, 13);
    arrow.lineTo(38, 29);
    arrow.lineTo(46, 29);
    arrow.lineTo(32, 43);
    arrow.lineTo(18, 29);
    arrow.lineTo(26, 29);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(arrow);

    p.setPen(QPen(QColor(255, 210, 60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(17, 43);
    tray.lineTo(17, 50);
    tray.lineTo(47, 50);
    tray.lineTo(47, 43);
    p.drawPath(tray);
    return QPixmap::fromImage(image);
}
