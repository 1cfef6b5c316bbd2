#include "manager/FrmHttpMulti.h"
#include "manager/gallery/Gallery.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>

// vortaq [URL...]: the main window, with every URL in the URL box's list and the first in
// the box, so that a browser or a script can hand links over. Nothing starts by itself.
// vortaq --gallery DIR: the controls, dialogs and the window rendered into PNG files.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vortaq"));
    QApplication::setApplicationVersion(QStringLiteral(VORTAQ_VERSION));
    // The installed desktop entry and icon theme name the program "vortaq".
    QApplication::setDesktopFileName(QStringLiteral("vortaq"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vortaq")));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    const qsizetype gallery = args.indexOf(QStringLiteral("--gallery"));
    if (gallery >= 0) {
        if (gallery + 1 >= args.size()) {
            std::fputs("usage: vortaq --gallery DIR\n", stderr);
            return 2;
        }
        return Gallery::renderAll(args.at(gallery + 1));
    }
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs("usage: vortaq [URL...]\n       vortaq --gallery DIR\n", stdout);
        return 0;
    }

    FrmHttpMulti window;
    window.AddUrls(args);
    window.show();
    return app.exec();
}
