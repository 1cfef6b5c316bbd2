#include "handover/HandoverServer.h"
#include "handover/SingleInstance.h"
#include "manager/FrmHttpMulti.h"
#include "manager/LinkIntake.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

const char *const Usage = "usage: vortaq [URL...]\n"
                          "       vortaq --help | --version\n"
                          "\n"
                          "Opens the Vortaq window with the URLs handed over, or hands them to\n"
                          "the Vortaq window that already runs for this user and exits.\n";

void printError(const QString &text)
{
    std::fprintf(stderr, "vortaq: %s\n", qPrintable(text));
}

} // namespace

// vortaq [URL...]: the main window with the URLs handed over, or, when this user's window
// already runs, the URLs handed to it over the user's local socket (and the window raised).
int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    // These need no window, and no display to show one on.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.contains(QStringLiteral("--version")) || args.contains(QStringLiteral("-V"))) {
        std::fputs("vortaq " VORTAQ_VERSION "\n", stdout);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vortaq"));
    QApplication::setApplicationVersion(QStringLiteral(VORTAQ_VERSION));
    // The installed desktop entry and icon theme name the program "vortaq".
    QApplication::setDesktopFileName(QStringLiteral("vortaq"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vortaq")));

    for (const QString &arg : std::as_const(args)) {
        if (arg.startsWith(u'-')) {
            printError(QStringLiteral("unknown option ") + arg);
            std::fputs(Usage, stderr);
            return 2;
        }
    }

    // One window per user: a start while the window runs hands its links over and exits.
    const QString folder = SingleInstance::RuntimeFolder();
    std::optional<SingleInstance> instance;
    if (folder.isEmpty()) {
        printError(QStringLiteral("no runtime folder of this user: links cannot be handed to "
                                  "this window"));
    } else {
        instance.emplace(folder);
        const QByteArray message = HandoverMessage::Encode({LinkOffers::FromUrls(args), true});
        switch (instance->Claim(message, QDeadlineTimer(10000))) {
        case SingleInstance::Outcome::HandedOver:
            if (!instance->answer().ok) {
                printError(instance->answer().error);
                return 1;
            }
            return 0;
        case SingleInstance::Outcome::Failed:
            // A second window would fight the first over sessions and panels.
            printError(QStringLiteral("the running Vortaq window does not answer: ") +
                       instance->error());
            return 1;
        case SingleInstance::Outcome::Window:
            break;
        }
    }

    FrmHttpMulti window;
    window.show();
    window.Intake().Take(LinkOffers::FromUrls(args), LinkIntake::Source::HandedOver);
    if (instance)
        window.Intake().Listen(*instance->server());
    return app.exec();
}
