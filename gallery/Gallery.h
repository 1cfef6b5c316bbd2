#pragma once

#include <QString>

class QWidget;

// `vortaq-gallery DIR`: renders every control offscreen into PNG files, one per sample,
// so that what the controls and windows draw can be looked at without driving the program.
namespace Gallery {

// Writes `widget` as DIR/name.png; false (with a message on stderr) when it cannot.
bool save(QWidget &widget, const QString &dir, const QString &name);

// Renders all samples; returns the process exit code.
int renderAll(const QString &dir);

} // namespace Gallery
