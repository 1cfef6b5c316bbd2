#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vortaq"));
    QApplication::setApplicationVersion(QStringLiteral(VORTAQ_VERSION));

    // The main window arrives with the download manager; until then a plain window.
    QLabel window(QStringLiteral("Vortaq %1").arg(QApplication::applicationVersion()));
    window.setMinimumSize(480, 200);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return app.exec();
}
