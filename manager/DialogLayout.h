#pragma once

#include "platform/Twips.h"

#include <QFont>
#include <QRect>

// What the options dialog and the directory selector share in their look: fixed sizes laid
// out in twips, a fixed font, a title bar with only a close box.

// The font the dialogs are laid out for: a sans serif of 8.25 points, 11 pixels at 96 dots
// per inch. The dialogs have fixed sizes, so they do not take the desktop's font, which may
// be larger.
inline QFont dialogFont(bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

// A control's place, given in twips.
inline QRect twipRect(int left, int top, int width, int height)
{
    return QRect(Twips::toPixels(left), Twips::toPixels(top), Twips::toPixels(width),
                 Twips::toPixels(height));
}

// A fixed-size dialog: no minimise or maximise button.
inline constexpr Qt::WindowFlags FixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
    Qt::MSWindowsFixedSizeDialogHint;
