/*
 * Keeps a widget's picture in an off-screen surface, redrawn through render() on request, on
 * resizing and on a palette change, and copied to the screen by paint events.
 */
#include "controls/SurfaceWidget.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

SurfaceWidget::SurfaceWidget(QWidget *parent, int unitsPerPixel)
    : QWidget(parent), m_surface(unitsPerPixel)
{
    // Qt need not erase the background first, as the copied image covers the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_surface.setPalette(palette());
}

void SurfaceWidget::redraw()
{
    // Clearing the flag here turns an already queued redraw into a no-op.
    m_redrawPending = false;
    if (m_surface.sizePixels() != size())
        m_surface.resize(size());
    render();
    update();
}

void SurfaceWidget::scheduleRedraw()
{
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    // Queued on purpose: data handlers must not paint synchronously.
    QTimer::singleShot(0, this, [this] {
        if (m_redrawPending)
            redraw();
    });
}

void SurfaceWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_surface.image());
}

void SurfaceWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    redraw();
}

void SurfaceWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        m_surface.setPalette(palette());
        redraw();
    }
}
