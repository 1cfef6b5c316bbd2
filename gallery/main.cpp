#include "gallery/Gallery.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>

// vortaq-gallery DIR: the controls, the download panel, the dialogs and the main window
// rendered into PNG files in DIR, for people to look at. The panel's sample download comes
// from the test server on loopback; nothing of the user's settings or files is touched.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // What the about boxes and message titles show, as in the program itself.
    QApplication::setApplicationName(QStringLiteral("Vortaq"));
    QApplication::setApplicationVersion(QStringLiteral(VORTAQ_VERSION));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vortaq")));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    if (args.size() == 1 && (args.first() == u"--help" || args.first() == u"-h")) {
        std::fputs("usage: vortaq-gallery DIR\n", stdout);
        return 0;
    }
    if (args.size() != 1 || args.first().startsWith(u'-')) {
        std::fputs("usage: vortaq-gallery DIR\n", stderr);
        return 2;
    }
    return Gallery::renderAll(args.first());
}
