/*
 * Draws the label control in seven set-ups and writes one PNG for each. Every label goes through
 * setUp, then gets the one or two settings its picture is about, then is saved. The address label
 * stays alive because the selection picture copies its caption and format. The result is the
 * number of pictures that could not be written, 0 when all were.
 */
#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "controls/ActiveLabel.h"

#include <QFont>
#include <QWidget>

namespace Gallery {

namespace {

const QString OptionsCaption = QStringLiteral("Changes will be applied on next run..");
// The l counts follow the caption: 7 for "Changes", 1 for the space, 15 for "will be applied", 1
// for the space, and 20 for the 13 characters left. Rewording the caption shifts the colours
// unless these change with it.
const QString OptionsFormat = QStringLiteral("l=7,bc=240,fc=65535,font=bi;l=1;l=15,fc=16777215,bc="
                                             "0;l=1;l=20,fc=16777215,font=b,bc=16711680");

QFont dialogFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // The F variant, since setPointSize takes whole numbers and would lose the quarter point.
    font.setPointSizeF(8.25);
    return font;
}

// A label as a host would set it up: font and size first, then caption and format.
void setUp(ActiveLabel &label, const QSize &pixels, const QString &caption, const QString &format)
{
    label.setFont(dialogFont());
    label.resize(pixels);
    label.setCaption(caption);
    label.setFormatString(format);
}

} // namespace

int renderActiveLabelSamples(const QString &dir)
{
    int failures = 0;

    ActiveLabel options;
    setUp(options, QSize(240, 17), OptionsCaption, OptionsFormat);
    failures += save(options, dir, QStringLiteral("activelabel-options")) ? 0 : 1;

    ActiveLabel square;
    setUp(square, QSize(240, 17), OptionsCaption, OptionsFormat);
    square.setRoundedFill(false);
    failures += save(square, dir, QStringLiteral("activelabel-square")) ? 0 : 1;

    ActiveLabel url;
    setUp(url, QSize(320, 17),
          QStringLiteral("Url: http://127.0.0.1:8080/files/archive-2.4.tar.gz"),
          QStringLiteral("l=4,bc=16711680,fc=16777215,font=b"));
    // "Url: " is 5 characters, so the value starts at offset 5.
    url.setEditStart(5);
    failures += save(url, dir, QStringLiteral("activelabel-url")) ? 0 : 1;

    // The address line after a double-click: the value offered for selecting and copying.
    QWidget host;
    host.resize(320, 17);
    // The host owns this label and deletes it.
    ActiveLabel *selecting = new ActiveLabel(&host);
    setUp(*selecting, QSize(320, 17), url.Caption(), url.FormatString());
    selecting->setEditStart(5);
    selecting->ShowSelectionBox();
    if (QLineEdit *box = selecting->selectionBox())
        box->selectAll();
    failures += save(host, dir, QStringLiteral("activelabel-selection")) ? 0 : 1;

    ActiveLabel wrapped;
    setUp(wrapped, QSize(150, 60),
          QStringLiteral("Local File: /home/user/Downloads/debian-12.5.0-amd64-netinst.iso"),
          QStringLiteral("l=11,bc=16711680,fc=16777215,font=b"));
    failures += save(wrapped, dir, QStringLiteral("activelabel-wrapped")) ? 0 : 1;

    ActiveLabel heading;
    // 31 characters up to and with the colon, 1 space, then 10 for "4 splits" and its two trailing
    // spaces.
    setUp(heading, QSize(330, 17), QStringLiteral("Maximum number of connections : 4 splits  "),
          QStringLiteral("l=31,bc=7364656,fc=16777215;l=1;l=10,bc=255,fc=16777215"));
    failures += save(heading, dir, QStringLiteral("activelabel-heading")) ? 0 : 1;

    ActiveLabel plain;
    setUp(plain, QSize(240, 17), OptionsCaption, OptionsFormat);
    plain.setFormatting(false);
    failures += save(plain, dir, QStringLiteral("activelabel-plain")) ? 0 : 1;

    return failures;
}

} // namespace Gallery
