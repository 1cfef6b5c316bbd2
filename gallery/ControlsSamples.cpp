/*
 * Draws check boxes and the two about windows into PNG files. The check boxes sit on a plain host
 * widget that is saved whole, either as a column that varies value and enabled state or as a
 * single box that is sent a focus or mouse event first. Both helpers return 1 for a failed picture
 * and 0 otherwise, so the caller can simply add them up.
 */
#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "controls/frmAbt.h"
#include "about/frmAbt_M.h"
#include "controls/FlatCheckBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

namespace Gallery {

namespace {

QFont hostFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // Asks for a sans serif substitute where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

// A column of check boxes on a host surface, one per caption and value.
int saveColumn(const QString &dir, const QString &name, const QList<QPair<QString, int>> &boxes,
               bool enabled = true)
{
    QWidget host;
    host.setFont(hostFont());
    // 6 pixels above the first box and 6 below the last: four boxes give 106, the last one running
    // from 78 to 100.
    host.resize(200, 10 + 24 * int(boxes.size()));
    int y = 6;
    for (const auto &[caption, value] : boxes) {
        // Owned by the host, which deletes its boxes when it goes out of scope.
        auto *box = new FlatCheckBox(&host);
        box->setGeometry(8, y, 184, 22);
        box->setCaption(caption);
        box->setValue(value);
        box->setEnabled(enabled);
        y += 24;
    }
    return save(host, dir, name) ? 0 : 1;
}

int saveSingle(const QString &dir, const QString &name, bool focused, bool hovered)
{
    QWidget host;
    host.setFont(hostFont());
    host.resize(200, 34);
    auto *box = new FlatCheckBox(&host);
    box->setGeometry(8, 6, 184, 22);
    box->setCaption(QStringLiteral("&File Logging"));
    box->setValue(1);
    if (focused) {
        // The host is never shown, so it gets no real focus or mouse; the events are sent by hand.
        // sendEvent returns only once the event is handled, so a local event object will do.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(box, &in);
    }
    if (hovered) {
        // The second point is the first one seen from the host: the box is at (8, 6), so (6, 6)
        // inside it is (14, 12).
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), QPointF(14, 12), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
    }
    return save(host, dir, name) ? 0 : 1;
}

} // namespace

int renderControlsSamples(const QString &dir)
{
    int failures = 0;
    failures += saveColumn(dir, QStringLiteral("checkbox-values"),
                           {{QStringLiteral("&Monitor Clipboard (0)"), 0},
                            {QStringLiteral("&File Logging (1)"), 1},
                            {QStringLiteral("Grayed unchecked (2)"), 2},
                            {QStringLiteral("Grayed checked (3)"), 3}});
    failures += saveColumn(
        dir, QStringLiteral("checkbox-disabled"),
        {{QStringLiteral("&Monitor Clipboard"), 0}, {QStringLiteral("&File Logging"), 1}}, false);
    failures += saveSingle(dir, QStringLiteral("checkbox-focused"), true, false);
    failures += saveSingle(dir, QStringLiteral("checkbox-hovered"), false, true);

    for (int shape = 0; shape < 3; ++shape) {
        // A new window for each shape, so the title set for shape 1 does not reach shape 2.
        frmAbt about;
        if (shape == 1)
            about.setTitle(frmAbt::LibraryName());
        about.SetShape(shape);
        failures += save(about, dir, QStringLiteral("about-frmabt-shape%1").arg(shape)) ? 0 : 1;
    }
    frmAbt_M app;
    app.setTitle(QStringLiteral("Vortaq"));
    failures += save(app, dir, QStringLiteral("about-frmabt_m")) ? 0 : 1;
    return failures;
}

} // namespace Gallery
