#pragma once

#include "platform/DrawSurface.h"

#include <QWidget>

// The selection highlight: a rectangle combined with what lies under it by a raster
// operation, drawn over the surface at paint time so that it never touches the drawn log.
struct TrackShape
{
    bool visible = false;
    double left = -15.0; // twips, relative to the surface
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
    int drawMode = 7;    // 1..16, raster operation of pen and screen; 7 exclusive-or
    int fillStyle = 0;   // 0 solid, 1 transparent, 2..7 hatches
    int borderStyle = 0; // 0 transparent, 1 solid, 2..5 dashes and dots, 6 inside solid
    ColourValue fillColor = Colour::system(Colour::Highlight);
    ColourValue borderColor = Colour::system(Colour::Highlight);
};

// The log view's drawing surface: keeps what is drawn in a DrawSurface (twips) and may be
// wider than the viewport that clips it. The owner sizes it and draws into it; a paint event
// only copies the image and lays the highlight over it.
class LogPad final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogPad)

public:
    explicit LogPad(QWidget *parent = nullptr);

    DrawSurface &surface() { return m_surface; }
    const DrawSurface &surface() const { return m_surface; }

    // The size in twips; the widget and its image take the pixels that cover it. The image
    // starts blank and the owner redraws.
    void setSizeTwips(double width, double height);
    double widthTwips() const { return m_widthTwips; }
    double heightTwips() const { return m_heightTwips; }

    const TrackShape &shape() const { return m_shape; }
    void setShape(const TrackShape &shape);

    // Combines pen colour `pen` with `screen` by raster operation 1..16 (for tests).
    static QRgb combine(int drawMode, QRgb pen, QRgb screen);
    // The surface as shown: image and highlight.
    QImage composed() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyShape(QImage &image, QPoint origin) const;

    DrawSurface m_surface;
    TrackShape m_shape;
    double m_widthTwips = 0.0;
    double m_heightTwips = 0.0;
};
