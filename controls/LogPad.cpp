#include "controls/LogPad.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

int coverPixels(double twips)
{
    return std::max(1, int(std::ceil(twips / Twips::PerPixel - 1e-9)));
}

bool fillPattern(int style, int x, int y)
{
    switch (style) {
    case 0:
        return true;
    case 2: // horizontal lines
        return y % 8 == 0;
    case 3: // vertical lines
        return x % 8 == 0;
    case 4: // upward diagonal
        return (x + y) % 8 == 0;
    case 5: // downward diagonal
        return ((x - y) % 8 + 8) % 8 == 0;
    case 6: // cross
        return x % 8 == 0 || y % 8 == 0;
    case 7: // diagonal cross
        return (x + y) % 8 == 0 || ((x - y) % 8 + 8) % 8 == 0;
    default: // 1 transparent
        return false;
    }
}

bool borderPattern(int style, int step)
{
    switch (style) {
    case 1:
    case 6:
        return true;
    case 2: // dash
        return step % 8 < 5;
    case 3: // dot
        return step % 2 == 0;
    case 4: { // dash dot
        const int i = step % 10;
        return i < 5 || i == 7;
    }
    case 5: { // dash dot dot
        const int i = step % 13;
        return i < 5 || i == 7 || i == 10;
    }
    default:
        return false;
    }
}

} // namespace

LogPad::LogPad(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_surface.setPalette(palette());
}

void LogPad::setSizeTwips(double width, double height)
{
    m_widthTwips = width;
    m_heightTwips = height;
    const QSize pixels(coverPixels(width), coverPixels(height));
    resize(pixels);
    m_surface.resize(pixels);
    update();
}

void LogPad::setShape(const TrackShape &shape)
{
    m_shape = shape;
    update();
}

QRgb LogPad::combine(int drawMode, QRgb pen, QRgb screen)
{
    // A raster operation's code less one is its truth table: bit (2 * pen + screen).
    const quint32 table = quint32(std::clamp(drawMode, 1, 16) - 1);
    const quint32 p = pen & 0xffffff, s = screen & 0xffffff;
    quint32 out = 0;
    if (table & 8)
        out |= p & s;
    if (table & 4)
        out |= p & ~s;
    if (table & 2)
        out |= ~p & s;
    if (table & 1)
        out |= ~p & ~s;
    return 0xff000000u | (out & 0xffffff);
}

void LogPad::applyShape(QImage &image, QPoint origin) const
{
    if (!m_shape.visible || m_shape.width <= 0 || m_shape.height <= 0)
        return;
    const QRect shape(m_surface.px(m_shape.left), m_surface.px(m_shape.top),
                      int(std::lround(m_shape.width / Twips::PerPixel)),
                      int(std::lround(m_shape.height / Twips::PerPixel)));
    const QRect area = shape.intersected(QRect(origin, image.size()));
    if (area.isEmpty())
        return;
    const QRgb fill = m_surface.resolve(m_shape.fillColor).rgb();
    const QRgb border = m_surface.resolve(m_shape.borderColor).rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y - origin.y()));
        for (int x = area.left(); x <= area.right(); ++x) {
            QRgb &pixel = line[x - origin.x()];
            const bool onEdge =
                x == shape.left() || x == shape.right() || y == shape.top() || y == shape.bottom();
            if (onEdge && m_shape.borderStyle != 0) {
                const int step = (y == shape.top() || y == shape.bottom()) ? x : y;
                if (borderPattern(m_shape.borderStyle, step - shape.left() - shape.top()))
                    pixel = combine(m_shape.drawMode, border, pixel);
                continue;
            }
            if (fillPattern(m_shape.fillStyle, x, y))
                pixel = combine(m_shape.drawMode, fill, pixel);
        }
    }
}

QImage LogPad::composed() const
{
    QImage image = m_surface.image().convertToFormat(QImage::Format_RGB32);
    applyShape(image, QPoint(0, 0));
    return image;
}

void LogPad::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QImage &image = m_surface.image();
    const QRect dirty = event->rect().intersected(image.rect());
    if (dirty.isEmpty())
        return;
    // Only the exposed part is combined with the highlight; the full log stays untouched.
    QImage part = image.copy(dirty).convertToFormat(QImage::Format_RGB32);
    applyShape(part, dirty.topLeft());
    painter.drawImage(dirty.topLeft(), part);
}

void LogPad::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_surface.setPalette(palette());
}
