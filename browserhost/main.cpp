#include "browserhost/HostSession.h"
#include "browserhost/WindowLink.h"
#include "handover/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

// vortaq-browser-host: started by the browser for the Vortaq extension, with the browser's
// own arguments (the extension's origin, a window id), which it does not need. It forwards
// each link to the running window, starting the window when none runs, and answers.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vortaq-browser-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORTAQ_VERSION));
    if (isatty(STDIN_FILENO)) {
        std::fputs("vortaq-browser-host " VORTAQ_VERSION ": the browser starts this program for "
                   "the Vortaq extension;\nit reads length-prefixed JSON on its standard input.\n",
                   stderr);
        return 2;
    }

    const QString folder = SingleInstance::RuntimeFolder();
    // Installed beside the window program.
    WindowLink window(
        SingleInstance::SocketPath(folder),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vortaq")));
    const HostSession::Forward forward = [&](const LinkOffer &offer) -> HandoverMessage::Answer {
        if (folder.isEmpty())
            return {false, QStringLiteral("No runtime folder of this user to reach Vortaq in")};
        return window.Deliver(offer);
    };
    const HostSession::Read read = [](char *buffer, qint64 size) -> qint64 {
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, size_t(size));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    };
    const HostSession::Write write = [](const QByteArray &bytes) {
        return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) ==
                   size_t(bytes.size()) &&
               std::fflush(stdout) == 0;
    };
    return HostSession::Run(read, write, forward);
}
