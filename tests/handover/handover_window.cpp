#include "handover/HandoverServer.h"
#include "handover/SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

// A window without the window, for the hand-over tests: `handover_window FOLDER [URL...]`
// claims the instance in FOLDER as the program does. Handed over, it prints "handed ok" (or
// "handed refused: ERROR") and exits; as the window it prints "window", then "got URL" for
// every link of every message, answers ok and runs until it is killed. "failed: ERROR"
// when it could be neither.
namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString folder = args.takeFirst();
    SingleInstance instance(folder);
    switch (instance.Claim(HandoverMessage::Encode({LinkOffers::FromUrls(args), true}),
                           QDeadlineTimer(20000))) {
    case SingleInstance::Outcome::HandedOver:
        say(instance.answer().ok ? QStringLiteral("handed ok")
                                 : QStringLiteral("handed refused: ") + instance.answer().error);
        return 0;
    case SingleInstance::Outcome::Failed:
        say(QStringLiteral("failed: ") + instance.error());
        return 1;
    case SingleInstance::Outcome::Window:
        break;
    }
    say(QStringLiteral("window"));
    for (const QString &url : std::as_const(args))
        say(QStringLiteral("got ") + url);
    QObject::connect(instance.server(), &HandoverServer::refused, &app,
                     [](const QString &reason) { say(QStringLiteral("refused ") + reason); });
    instance.server()->setReceiver([](const HandoverMessage::AddLinks &message) {
        for (const LinkOffer &link : message.links)
            say(QStringLiteral("got ") + link.url);
        return HandoverMessage::Answer{true, QString()};
    });
    return app.exec();
}
