#pragma once

#include "platform/Colour.h"
#include "platform/Twips.h"

#include <QFont>
#include <QImage>
#include <QPalette>
#include <memory>

class QPainter;
class QTextLayout;

// A text laid out once in one font: measured and drawn as often as needed without being shaped
// again. Empty (width 0, draws nothing) until a surface makes it.
class ShapedText
{
public:
    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }
    // In the units of the surface that made it.
    double width() const { return m_width; }

private:
    friend class DrawSurface;
    QString m_text;
    QFont m_font;
    double m_width = 0.0;
    std::shared_ptr<const QTextLayout> m_layout;
};

// A drawing surface that keeps what is drawn: an image that controls draw into and that a
// paint event only copies to the screen. Coordinates are in the surface's unit: twips by
// default (15 a pixel) or pixels (unitsPerPixel 1). A position falls in the pixel it lies in
// (floored). Text is drawn without a background, top-aligned at the current position, and
// moves the current x on by its width.
class DrawSurface
{
public:
    explicit DrawSurface(int unitsPerPixel = Twips::PerPixel);
    ~DrawSurface();
    DrawSurface(const DrawSurface &) = delete;
    DrawSurface &operator=(const DrawSurface &) = delete;

    // A new size starts blank in the back colour; the owner redraws.
    void resize(QSize pixels);
    QSize sizePixels() const { return m_image.size(); }
    double width() const { return m_image.width() * double(m_unit); }
    double height() const { return m_image.height() * double(m_unit); }
    int unitsPerPixel() const { return m_unit; }

    // The drawn image; any drawing under way is flushed first.
    const QImage &image() const;

    void setPalette(const QPalette &palette) { m_palette = palette; }
    const QPalette &palette() const { return m_palette; }
    QColor resolve(ColourValue value) const { return Colour::toQColor(value, m_palette); }

    ColourValue BackColor() const { return m_backColor; }
    void setBackColor(ColourValue value) { m_backColor = value; }
    ColourValue ForeColor() const { return m_foreColor; }
    void setForeColor(ColourValue value) { m_foreColor = value; }

    const QFont &font() const { return m_font; }
    void setFont(const QFont &font);
    void setFontBold(bool on);
    void setFontItalic(bool on);
    void setFontUnderline(bool on);
    void setFontStrikethru(bool on);

    // Painted at the top left by every Cls.
    void setPicture(const QImage &picture) { m_picture = picture; }
    const QImage &picture() const { return m_picture; }

    double CurrentX() const { return m_currentX; }
    double CurrentY() const { return m_currentY; }
    void setCurrentX(double x) { m_currentX = x; }
    void setCurrentY(double y) { m_currentY = y; }

    // Pen width in pixels for lines and outlines.
    int DrawWidth() const { return m_drawWidth; }
    void setDrawWidth(int pixels) { m_drawWidth = pixels < 1 ? 1 : pixels; }

    // Fill with the back colour, paint the picture at (0, 0), current position to (0, 0).
    void Cls();

    double TextWidth(const QString &text) const;
    double TextHeight(const QString &text) const;

    // Text in the fore colour at the current position; the current x advances by its width.
    void Print(const QString &text);
    // The text laid out in the current font, to be measured and printed without shaping it
    // again (a long line costs far more to shape than to draw).
    ShapedText Shape(const QString &text) const;
    void Print(const ShapedText &text);

    // A straight line with the pen width, both end points included.
    void Line(double x1, double y1, double x2, double y2, ColourValue colour);
    // The outline of a rectangle, corners included.
    void Box(double x1, double y1, double x2, double y2, ColourValue colour);
    // A filled rectangle whose corner points (x1, y1) and (x2, y2) are both painted.
    void FillBox(double x1, double y1, double x2, double y2, ColourValue colour);
    // A filled circle with an outline of the pen width.
    void FillCircle(double cx, double cy, double radius, ColourValue fill, ColourValue border);
    void PSet(double x, double y, ColourValue colour);
    QColor Point(double x, double y) const;

    // A picture at natural size, or stretched to width x height (units).
    void PaintPicture(const QImage &picture, double x, double y);
    void PaintPicture(const QImage &picture, double x, double y, double width, double height);

    // Inverts the rectangle's pixels against `colour` (exclusive or), corners included.
    void XorRect(double x1, double y1, double x2, double y2, ColourValue colour);

    int px(double units) const;

private:
    QPainter &painter();
    void endPainting() const;
    QRect pixelRect(double x1, double y1, double x2, double y2) const;

    int m_unit;
    mutable QImage m_image;
    mutable std::unique_ptr<QPainter> m_painter;
    QPalette m_palette;
    QFont m_font;
    QImage m_picture;
    ColourValue m_backColor = Colour::system(Colour::ButtonFace);
    ColourValue m_foreColor = Colour::system(Colour::ButtonText);
    double m_currentX = 0.0;
    double m_currentY = 0.0;
    int m_drawWidth = 1;
};
