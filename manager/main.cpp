#include "gallery/Gallery.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vortaq"));
    QApplication::setApplicationVersion(QStringLiteral(VORTAQ_VERSION));
    // The installed desktop entry and icon theme name the program "vortaq".
    QApplication::setDesktopFileName(QStringLiteral("vortaq"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vortaq")));

    const QStringList args = QApplication::arguments();
    const qsizetype gallery = args.indexOf(QStringLiteral("--gallery"));
    if (gallery >= 0) {
        if (gallery + 1 >= args.size()) {
            std::fputs("usage: vortaq --gallery DIR\n", stderr);
            return 2;
        }
        return Gallery::renderAll(args.at(gallery + 1));
    }

    // The main window arrives with the download manager; until then a plain window.
    QLabel window(QStringLiteral("Vortaq %1").arg(QApplication::applicationVersion()));
    window.setMinimumSize(480, 200);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return app.exec();
}
