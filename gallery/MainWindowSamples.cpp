#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "manager/FrmHttpMulti.h"
#include "manager/WindowIcons.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace Gallery {

namespace {

// The window's image list at 16 and 32 pixels, one key a column, on white and on black (the
// log view's background, where "qst" and "reply" serve as bullets).
int renderImageList(const QString &dir)
{
    const QStringList keys = WindowIcons::Keys();
    const int cell = 40;
    QImage sheet(cell * int(keys.size()), 4 * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(0, 2 * cell, sheet.width(), 2 * cell, Qt::black);
    for (int i = 0; i < keys.size(); ++i) {
        for (int row = 0; row < 4; ++row) {
            const int size = row % 2 == 0 ? 16 : 32;
            const QImage image = WindowIcons::Image(keys.at(i), size);
            p.drawImage(i * cell + (cell - size) / 2, row * cell + (cell - size) / 2, image);
        }
    }
    p.end();
    const QString path = QDir(dir).filePath(QStringLiteral("mainwindow-icons.png"));
    if (!sheet.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

// The window as a new user first sees it: no settings yet, three panels, an empty data
// folder. Settings and data live in a temporary folder, so nothing of the user's is touched.
int renderMainWindow(const QString &dir)
{
    QTemporaryDir temp;
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder for the main window sample\n");
        return 1;
    }
    SettingsStore store(temp.filePath(QStringLiteral("settings.ini")));
    SilentPrompt prompt;
    FrmHttpMulti::Services services;
    services.settings = &store;
    services.prompt = &prompt;
    services.defaultDataDir = temp.filePath(QStringLiteral("data"));
    FrmHttpMulti window(services);
    window.show();
    QCoreApplication::processEvents();
    return save(window, dir, QStringLiteral("mainwindow")) ? 0 : 1;
}

} // namespace

int renderMainWindowSamples(const QString &dir)
{
    return renderImageList(dir) + renderMainWindow(dir);
}

} // namespace Gallery
