#pragma once

#include <QImage>

// The panel's small pictures, drawn in code at 14 x 14 pixels (210 twips): the status icon
// (idle, and the two frames the engine alternates while data flows) and the two arrow
// buttons of the caption bar. Transparent around their shapes, so the caption bar's colour
// shows through.
namespace PanelPictures {

constexpr int Size = 14;

QImage idleIcon();
QImage activityFrame(int frame); // 1 or 2
QImage slideUpButton();          // collapses the panel
QImage slideDownButton();        // opens it

} // namespace PanelPictures
