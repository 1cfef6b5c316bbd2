#pragma once

#include <QScrollBar>

// A scroll bar that can be drawn flat: plain arrow buttons, groove and thumb without bevels.
// Style 0 leaves the platform's look, 1 is flat, 2 is flat with a raised thumb while it is
// dragged.
class FlatScrollBar final : public QScrollBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlatScrollBar)

public:
    explicit FlatScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    int flatStyle() const { return m_flatStyle; }
    void setFlatStyle(int style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_flatStyle = 1;
};
