/*
 * Draws into an in-memory image, taking coordinates in units that px turns into pixels. One
 * painter is opened by the first drawing call and kept for the following ones, so changed modes
 * and hints carry over unless put back. Code that replaces the image or touches its pixels
 * directly has to call endPainting first; the next drawing call opens a new painter.
 */
#include "platform/DrawSurface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {

// 96 dots per inch, so font sizes in points give the same pixels on every screen.
constexpr int DotsPerMeter96 = 3780;

// A size below 1 is raised to 1, since a null image cannot be painted on. The pixels start
// uninitialised, so the caller must fill them.
QImage blankImage(QSize size)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(DotsPerMeter96);
    image.setDotsPerMeterY(DotsPerMeter96);
    return image;
}

} // namespace

// A unit below 1 becomes 1, which keeps px from dividing by zero.
DrawSurface::DrawSurface(int unitsPerPixel)
    : m_unit(unitsPerPixel < 1 ? 1 : unitsPerPixel), m_image(blankImage(QSize(1, 1))),
      m_palette(QGuiApplication::palette())
{
    m_image.fill(resolve(m_backColor));
}

DrawSurface::~DrawSurface()
{
    // The painter must end while the image it paints on still exists.
    endPainting();
}

// Earlier drawing is lost and the back colour fills the new image. The picture returns and the
// print position is reset at the next Cls.
void DrawSurface::resize(QSize pixels)
{
    endPainting();
    m_image = blankImage(pixels);
    m_image.fill(resolve(m_backColor));
}

const QImage &DrawSurface::image() const
{
    // Closes the painter so that the caller can read or copy the image with no painter active on
    // it.
    endPainting();
    return m_image;
}

void DrawSurface::setFont(const QFont &font)
{
    m_font = font;
}

void DrawSurface::setFontBold(bool on)
{
    m_font.setBold(on);
}

void DrawSurface::setFontItalic(bool on)
{
    m_font.setItalic(on);
}

void DrawSurface::setFontUnderline(bool on)
{
    m_font.setUnderline(on);
}

void DrawSurface::setFontStrikethru(bool on)
{
    m_font.setStrikeOut(on);
}

int DrawSurface::px(double units) const
{
    // Floor keeps pixels evenly sized across zero: at 15 units per pixel, -1 gives pixel -1, where
    // a plain cast would give 0.
    return static_cast<int>(std::floor(units / m_unit));
}

QPainter &DrawSurface::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return *m_painter;
}

void DrawSurface::endPainting() const
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

QRect DrawSurface::pixelRect(double x1, double y1, double x2, double y2) const
{
    // Both corners belong to the rectangle: at one unit per pixel, 0,0 to 9,9 covers 10 by 10
    // pixels.
    return QRect(QPoint(px(x1), px(y1)), QPoint(px(x2), px(y2))).normalized();
}

void DrawSurface::Cls()
{
    QPainter &p = painter();
    // Source mode replaces the old pixels instead of blending with them. The normal mode must
    // return before the picture is drawn, as the painter is shared.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(m_image.rect(), resolve(m_backColor));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_picture.isNull())
        p.drawImage(QPoint(0, 0), m_picture);
    m_currentX = 0.0;
    m_currentY = 0.0;
}

double DrawSurface::TextWidth(const QString &text) const
{
    // Measured against the image, so its 96 dpi applies and not the screen's, then scaled back to
    // units.
    return QFontMetricsF(m_font, &m_image).horizontalAdvance(text) * m_unit;
}

double DrawSurface::TextHeight(const QString &text) const
{
    Q_UNUSED(text); // one line's height, whatever its letters
    return QFontMetricsF(m_font, &m_image).height() * m_unit;
}

void DrawSurface::Print(const QString &text)
{
    QPainter &p = painter();
    p.setFont(m_font);
    p.setPen(resolve(m_foreColor));
    // drawText expects the baseline; adding the ascent makes the current position the top of the
    // text. Only X moves on afterwards, so a second Print continues the line.
    p.drawText(QPointF(px(m_currentX), px(m_currentY) + QFontMetricsF(m_font, &m_image).ascent()),
               text);
    m_currentX += TextWidth(text);
}

// The font is fixed at this moment, so a later setFont does not alter the shaped text. Its colour
// is chosen when it is printed.
ShapedText DrawSurface::Shape(const QString &text) const
{
    auto layout = std::make_shared<QTextLayout>(text, m_font, &m_image);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true); // the glyphs are kept for every draw
    layout->beginLayout();
    QTextLine line = layout->createLine();
    layout->endLayout();
    ShapedText shaped;
    shaped.m_text = text;
    shaped.m_font = m_font;
    shaped.m_width = line.isValid() ? line.horizontalAdvance() * m_unit : 0.0;
    shaped.m_layout = std::move(layout);
    return shaped;
}

void DrawSurface::Print(const ShapedText &text)
{
    if (text.m_layout) {
        QPainter &p = painter();
        p.setPen(resolve(m_foreColor));
        // A layout is drawn from its top left corner, so no ascent is added here.
        text.m_layout->draw(&p, QPointF(px(m_currentX), px(m_currentY)));
    }
    m_currentX += text.m_width;
}

void DrawSurface::Line(double x1, double y1, double x2, double y2, ColourValue colour)
{
    QPainter &p = painter();
    const QColor c = resolve(colour);
    if (m_drawWidth == 1) {
        p.setPen(QPen(c, 0));
        p.drawLine(QPoint(px(x1), px(y1)), QPoint(px(x2), px(y2)));
        return;
    }
    p.setPen(QPen(c, m_drawWidth, Qt::SolidLine, Qt::SquareCap));
    // The half pixel centres a wide stroke on its pixel: with width 3 at row 10 it covers rows 9
    // to 11.
    p.drawLine(QPointF(px(x1) + 0.5, px(y1) + 0.5), QPointF(px(x2) + 0.5, px(y2) + 0.5));
}

void DrawSurface::Box(double x1, double y1, double x2, double y2, ColourValue colour)
{
    Line(x1, y1, x2, y1, colour);
    Line(x2, y1, x2, y2, colour);
    Line(x2, y2, x1, y2, colour);
    Line(x1, y2, x1, y1, colour);
}

void DrawSurface::FillBox(double x1, double y1, double x2, double y2, ColourValue colour)
{
    painter().fillRect(pixelRect(x1, y1, x2, y2), resolve(colour));
}

void DrawSurface::FillCircle(double cx, double cy, double radius, ColourValue fill,
                             ColourValue border)
{
    QPainter &p = painter();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(resolve(border), m_drawWidth));
    p.setBrush(resolve(fill));
    const double r = radius / m_unit;
    // Centre and radius keep their fractions instead of going through px, which antialiasing can
    // show. The hint is switched off again so that later lines stay sharp.
    p.drawEllipse(QPointF(cx / m_unit, cy / m_unit), r, r);
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing, false);
}

void DrawSurface::PSet(double x, double y, ColourValue colour)
{
    const int ix = px(x), iy = px(y);
    // Points off the image are dropped before a painter is opened.
    if (!m_image.rect().contains(ix, iy))
        return;
    QPainter &p = painter();
    p.fillRect(QRect(ix, iy, 1, 1), resolve(colour));
}

QColor DrawSurface::Point(double x, double y) const
{
    // Going through image() ends the painter, so alternating Point with drawing opens a new one
    // each time. Outside the image the result is an invalid QColor.
    const QImage &img = image();
    const int ix = px(x), iy = px(y);
    if (!img.rect().contains(ix, iy))
        return QColor();
    return img.pixelColor(ix, iy);
}

void DrawSurface::PaintPicture(const QImage &picture, double x, double y)
{
    if (!picture.isNull())
        painter().drawImage(QPoint(px(x), px(y)), picture);
}

void DrawSurface::PaintPicture(const QImage &picture, double x, double y, double width,
                               double height)
{
    if (picture.isNull())
        return;
    QPainter &p = painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(px(x), px(y), width / m_unit, height / m_unit), picture);
}

void DrawSurface::XorRect(double x1, double y1, double x2, double y2, ColourValue colour)
{
    // Raster XOR needs an exact-format image, not a painter on an ARGB surface.
    endPainting();
    // The loop writes to memory directly, so the rectangle must be clipped to the image first.
    const QRect r = pixelRect(x1, y1, x2, y2).intersected(m_image.rect());
    // Leaving alpha out of the mask keeps the opacity. With white, 0xFF102030 becomes 0xFFEFDFCF,
    // and a second identical call restores it.
    const QRgb mask = resolve(colour).rgb() & 0x00ffffff;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] ^= mask;
    }
}
