#pragma once

#include <QFont>

// The font the dialogs are laid out for: a sans serif of 8.25 points, 11 pixels at 96 dots
// per inch. The dialogs have fixed sizes in twips, so they do not take the desktop's font,
// which may be larger.
inline QFont dialogFont(bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}
