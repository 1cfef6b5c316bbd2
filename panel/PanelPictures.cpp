#include "panel/PanelPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace PanelPictures {
namespace {

// A transparent picture drawn by `draw(painter, outline)` with a smoothing painter; outline
// is the square half a pixel in from the edges, where a one-pixel rim lands on whole pixels.
template<class Draw> QImage picture(Draw draw)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image; // out of memory: the place stays empty
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    draw(p, QRectF(0.5, 0.5, Size - 1.0, Size - 1.0));
    return image;
}

// A disc with a downward arrow: the download itself. `lit` colours it as running; `drop`
// moves the arrow down a little, so two frames shown in turn look like a falling arrow.
QImage downloadIcon(bool lit, qreal drop)
{
    return picture([lit, drop](QPainter &p, const QRectF &disc) {
        QLinearGradient face(0, 0, 0, Size);
        if (lit) {
            face.setColorAt(0.0, QColor(140, 240, 140));
            face.setColorAt(1.0, QColor(20, 150, 40));
        } else {
            face.setColorAt(0.0, QColor(225, 228, 236));
            face.setColorAt(1.0, QColor(140, 146, 162));
        }
        p.setPen(QPen(lit ? QColor(10, 90, 20) : QColor(80, 86, 104), 1.0));
        p.setBrush(face);
        p.drawEllipse(disc);

        // The arrow: a shaft and a head on whole pixels, so it stays sharp at 14 pixels; white
        // over a dark shadow one pixel lower, so it reads on both faces.
        const qreal cx = Size / 2.0;
        QPainterPath arrow;
        arrow.moveTo(cx - 1, 2 + drop);
        arrow.lineTo(cx + 1, 2 + drop);
        arrow.lineTo(cx + 1, 6 + drop);
        arrow.lineTo(cx + 4, 6 + drop);
        arrow.lineTo(cx, 10 + drop);
        arrow.lineTo(cx - 4, 6 + drop);
        arrow.lineTo(cx - 1, 6 + drop);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(0, 70, 10, 170) : QColor(60, 66, 84, 150));
        p.drawPath(arrow.translated(0, 1));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    });
}

// A small raised key with a triangle pointing up or down.
QImage arrowButton(bool up)
{
    return picture([up](QPainter &p, const QRectF &key) {
        QLinearGradient face(0, 0, 0, Size);
        face.setColorAt(0.0, QColor(250, 250, 252));
        face.setColorAt(1.0, QColor(186, 192, 208));
        p.setPen(QPen(QColor(60, 66, 90), 1.0));
        p.setBrush(face);
        p.drawRoundedRect(key, 2.5, 2.5);

        const qreal cx = Size / 2.0;
        QPolygonF triangle;
        if (up)
            triangle << QPointF(cx, 3.8) << QPointF(cx + 4.2, 9.4) << QPointF(cx - 4.2, 9.4);
        else
            triangle << QPointF(cx - 4.2, 4.6) << QPointF(cx + 4.2, 4.6) << QPointF(cx, 10.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 40, 110));
        p.drawPolygon(triangle);
    });
}

} // namespace

QImage idleIcon()
{
    return downloadIcon(false, 0.0);
}

QImage activityFrame(int frame)
{
    return downloadIcon(true, frame == 2 ? 1.0 : 0.0);
}

QImage slideUpButton()
{
    return arrowButton(true);
}

QImage slideDownButton()
{
    return arrowButton(false);
}

} // namespace PanelPictures
