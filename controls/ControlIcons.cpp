/*
 * Paints small 32 x 32 pictures with QPainter, built from rectangles, lines, ellipses and paths at
 * fixed coordinates. Each icon starts from a cleared transparent image, is painted back to front
 * so that later shapes cover earlier ones, and is returned as a pixmap. The results are QPixmaps,
 * so a running GUI application is needed before any icon is asked for.
 */
#include "controls/ControlIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace ControlIcons {

namespace {

constexpr int IconSize = 32;

} // namespace

QImage transparent(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill stray data would show around
    // the drawing.
    image.fill(Qt::transparent);
    return image;
}

QPixmap panelIcon()
{
    QImage image = transparent(IconSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Panel body with a caption bar.
    p.setPen(QPen(QColor(40, 48, 72), 1));
    p.setBrush(QColor(236, 236, 236));
    // The half-pixel offsets centre the 1-pixel pen on whole pixels: the left edge at 3.5 covers
    // pixel column 3 exactly and stays sharp despite antialiasing.
    p.drawRoundedRect(QRectF(3.5, 5.5, 25, 22), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(QRectF(4, 6, 24, 5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 8, 9, 1));

    // One progress bar per range, each at its own point.
    const double filled[] = {0.85, 0.55, 0.3};
    for (int i = 0; i < 3; ++i) {
        const QRectF bar(6, 13.5 + i * 4.5, 20, 3);
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(128, 128, 128), 0.6));
        p.drawRect(bar);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 64));
        // The fill widths come to 17, 11 and 6 of the 20 units.
        p.drawRect(QRectF(bar.left(), bar.top(), bar.width() * filled[i], bar.height()));
    }
    return QPixmap::fromImage(image);
}

QPixmap logIcon()
{
    QImage image = transparent(IconSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 2, 2);

    // Connector line joining the bullets, as the log view draws them.
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.drawLine(QPointF(9, 9), QPointF(9, 23));

    const QColor bullets[] = {QColor(0, 200, 0), QColor(255, 64, 64), QColor(255, 200, 0)};
    const QColor texts[] = {QColor(170, 255, 170), QColor(255, 170, 170), QColor(255, 235, 150)};
    for (int i = 0; i < 3; ++i) {
        // The rows fall at 9, 16 and 23, so the connector from 9 to 23 ends at the centres of the
        // outer bullets, which are painted over it.
        const double y = 9 + i * 7;
        p.setPen(Qt::NoPen);
        p.setBrush(bullets[i]);
        p.drawEllipse(QPointF(9, y), 2.5, 2.5);
        p.setPen(QPen(texts[i], 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, y), QPointF(i == 1 ? 21 : 25, y));
    }
    return QPixmap::fromImage(image);
}

QPixmap checkBoxIcon()
{
    QImage image = transparent(IconSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(QColor(64, 64, 64), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 9, 18, 18), 1.5, 1.5);

    // The mark leaves the box at the top right, like the control's own.
    QPainterPath mark;
    mark.moveTo(9, 17);
    mark.lineTo(13.5, 22.5);
    mark.lineTo(27, 6);
    p.setPen(QPen(QColor(0, 128, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The path is open, but a brush would still fill the area between its ends, so the white one
    // is taken away.
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    return QPixmap::fromImage(image);
}

} // namespace ControlIcons
