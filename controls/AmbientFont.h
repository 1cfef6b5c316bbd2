#pragma once

#include <QApplication>
#include <QFont>
#include <QWidget>

// The host's font, which a control takes as its default: its parent's, or the application's
// for a control without one.
inline QFont ambientFont(const QWidget &control)
{
    return control.parentWidget() ? control.parentWidget()->font() : QApplication::font();
}
