/*
 * Fills a strip with one colour and reports left-button drags as offsets in twips, then the
 * release. It doesn't move itself, so whoever receives dragged has to reposition it.
 */
#include "manager/SplitterBar.h"

#include "platform/Twips.h"

#include <QMouseEvent>
#include <QPainter>

SplitterBar::SplitterBar(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_orientation(orientation)
{
    setCursor(orientation == Qt::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    // Qt no longer clears the background first, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SplitterBar::setBackColor(ColourValue colour)
{
    if (colour == m_backColor)
        return;
    m_backColor = colour;
    update();
}

void SplitterBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Colour::toQColor(m_backColor, palette()));
}

void SplitterBar::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event button() is always NoButton; the buttons held down are in buttons().
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double pixels =
        m_orientation == Qt::Vertical ? event->position().x() : event->position().y();
    Q_EMIT dragged(Twips::fromPixels(pixels));
}

void SplitterBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT released();
}
