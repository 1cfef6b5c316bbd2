#pragma once

#include "platform/Colour.h"

#include <QWidget>

// A splitter bar of the main window (SH between the panel column and the control area, SV
// above the log view): a plain coloured strip with a resize pointer that reports the
// pointer's offset within itself while the left button drags it, and the release. The
// window decides where the bar goes.
class SplitterBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitterBar)

public:
    // Qt::Vertical: a bar standing upright, dragged west-east (SH); Qt::Horizontal: a bar
    // lying across, dragged north-south (SV).
    SplitterBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    ColourValue BackColor() const { return m_backColor; }
    void setBackColor(ColourValue colour);

Q_SIGNALS:
    // The pointer's offset within the bar across its length, in twips.
    void dragged(double offset);
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Qt::Orientation m_orientation;
    ColourValue m_backColor = Colour::system(Colour::ButtonShadow);
};
