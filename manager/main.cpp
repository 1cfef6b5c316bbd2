#include "manager/FrmHttpMulti.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>

// vortaq [URL...]: the main window, with every URL in the URL box's list and the first in
// the box, so that a browser or a script can hand links over. Nothing starts by itself.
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
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs("usage: vortaq [URL...]\n", stdout);
        return 0;
    }

    FrmHttpMulti window;
    window.AddUrls(args);
    window.show();
    return app.exec();
}
