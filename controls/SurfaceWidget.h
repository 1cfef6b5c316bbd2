#pragma once

#include "platform/DrawSurface.h"

#include <QWidget>

// Base of the controls that draw themselves: they draw into a DrawSurface that keeps the
// picture, and a paint event only copies it. Subclasses redraw in `render()`; call
// `redraw()` after a change, or `scheduleRedraw()` from data handlers so that many changes
// in a row cost one drawing pass.
class SurfaceWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SurfaceWidget)

public:
    explicit SurfaceWidget(QWidget *parent = nullptr, int unitsPerPixel = Twips::PerPixel);

    DrawSurface &surface() { return m_surface; }
    const DrawSurface &surface() const { return m_surface; }

    // Draws now and shows the result at the next paint.
    void redraw();
    // Draws once when the event loop is next idle, however often it is called before.
    void scheduleRedraw();

protected:
    virtual void render() = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    DrawSurface m_surface;
    bool m_redrawPending = false;
};
