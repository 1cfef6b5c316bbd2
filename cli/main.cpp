// vortaq-get: one download on the command line, on the same engine as the desktop program.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "platform/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Ctrl-C, and SIGTERM or SIGHUP (a shutdown, a closed terminal) the same way, so that the
// session is saved and listed for a resume: the handler only writes a byte; the event loop
// does the stopping.
int g_signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void stopOnSignals(CliRun &run)
{
    if (::pipe(g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &run);
    QObject::connect(notifier, &QSocketNotifier::activated, &run, [&run] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        run.interrupt();
    });
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onStopSignal);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vortaq-get"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const CliOptions options =
        parseCliArguments(args, QDir::currentPath(), DataFolders::defaultDataFolder());

    // Unbuffered, so that what is written stands in the order written, on both streams.
    QFile out;
    QFile err;
    out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    Console console(&out, &err, ::isatty(STDERR_FILENO), options.quiet, options.verbose);

    if (options.mode == CliOptions::Mode::Help) {
        console.print(cliUsage());
        return CliRun::Complete;
    }
    if (options.mode == CliOptions::Mode::Version) {
        console.print(cliVersion());
        return CliRun::Complete;
    }
    if (!options.error.isEmpty()) {
        console.tell(QStringLiteral("vortaq-get: ") + options.error + u'\n' + cliUsage());
        return CliRun::BadUsage;
    }
    if (options.mode == CliOptions::Mode::Resume && !QFileInfo(options.sessionFile).isFile()) {
        console.tell(QStringLiteral("vortaq-get: no session file %1\n").arg(options.sessionFile));
        return CliRun::BadUsage;
    }

    CliRun run(options, console);
    QObject::connect(&run, &CliRun::finished, &app, &QCoreApplication::exit);
    stopOnSignals(run);
    if (!run.start())
        return run.exitStatus();
    return QCoreApplication::exec();
}
