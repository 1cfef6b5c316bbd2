// vortaq-get: one download on the command line, on the same engine as the desktop program.

#include "cli/CliOptions.h"
#include "engine/DownloadEngine.h"
#include "engine/FileList.h"
#include "engine/SessionFile.h"
#include "platform/DataFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void printErr(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void printOut(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KiB");
    if (bytes < qint64(1024) * 1024 * 1024)
        return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MiB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GiB");
}

// Notices go to stderr (with -q only those that are no mere information); the one question
// (dropping a running session) only comes up when this program itself stops the download,
// so it is answered Yes.
class ConsolePrompt final : public UserPrompt
{
public:
    explicit ConsolePrompt(bool quiet) : m_quiet(quiet) {}

    void notify(const QString &text, const QString &title, Icon icon) override
    {
        if (m_quiet && icon == Icon::Information)
            return;
        if (m_terminal)
            printErr(QStringLiteral("\r\x1b[K")); // off the progress line
        printErr(QStringLiteral("vortaq-get: ") + (title.isEmpty() ? QString() : title + u' ') +
                 text + u'\n');
    }
    bool askYesNo(const QString &, const QString &, Icon) override { return true; }

private:
    bool m_quiet;
    bool m_terminal = ::isatty(STDERR_FILENO);
};

// Without -d, a session file in DATA_DIR/DownloadConf names its own data folder.
QString dataFolderFor(const CliOptions &options)
{
    if (options.mode != CliOptions::Mode::Resume || options.dataDirGiven)
        return options.dataDir;
    const QDir folder = QFileInfo(options.sessionFile).absoluteDir();
    if (folder.dirName() != QLatin1String("DownloadConf"))
        return options.dataDir;
    return QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("..")));
}

// With -v, every status text one a line; always, the last complaint for the final message.
class ConsoleView final : public EngineView
{
public:
    explicit ConsoleView(bool verbose) : m_verbose(verbose) {}

    void ShowStatus(int index, const QString &text) override
    {
        if (m_verbose)
            printErr(QStringLiteral("status[%1]: %2\n").arg(index).arg(text));
        if (index < 0 && !text.startsWith(QLatin1String("Transfering packet")) &&
            text != QLatin1String("Completely stopped..") &&
            text != QLatin1String("Starting session.."))
            lastProblem = text;
    }
    void SetFileSizeLine(const QString &caption) override
    {
        if (m_verbose)
            printErr(QStringLiteral("line: %1\n").arg(caption));
    }
    void SetLocalFileLine(const QString &caption) override
    {
        if (m_verbose)
            printErr(QStringLiteral("line: %1\n").arg(caption));
    }

    QString lastProblem;

private:
    bool m_verbose;
};

// Ctrl-C: the handler only writes a byte; the event loop does the stopping.
int g_signalPipe[2] = {-1, -1};

void onSigint(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The live progress line on a terminal: a few updates a second.
class ProgressLine
{
public:
    explicit ProgressLine(const DownloadEngine &engine) : m_engine(engine) { m_clock.start(); }

    void draw()
    {
        const qint64 done = m_engine.GetDoneSize();
        const qint64 total = m_engine.GetTotalSize();
        const qint64 now = m_clock.elapsed();
        m_samples.append({now, done});
        while (m_samples.size() > 2 && now - m_samples.first().first > 3000)
            m_samples.removeFirst();
        const qint64 spanMs = now - m_samples.first().first;
        const double rate =
            spanMs > 0 ? double(done - m_samples.first().second) * 1000.0 / double(spanMs) : 0.0;

        QString line = QStringLiteral("\r");
        if (total > 0)
            line += QString::number(100.0 * double(done) / double(total), 'f', 1) +
                    QStringLiteral("% ") + sizeText(done) + u'/' + sizeText(total);
        else
            line += sizeText(done);
        line += QStringLiteral("  ") + sizeText(qint64(rate)) + QStringLiteral("/s");
        if (total > 0 && rate > 0) {
            const qint64 left = qint64(double(total - done) / rate);
            line +=
                QStringLiteral("  left %1:%2").arg(left / 60).arg(left % 60, 2, 10, QChar(u'0'));
        }
        for (const SplitRecord &split : m_engine.Splits()) {
            const qint64 size = split.EndMarker - split.Offset;
            const qint64 stored = qMax<qint64>(split.CurPos - split.Offset - 1, 0);
            const int filled = size > 0 ? int(qMin<qint64>(8 * stored / size, 8)) : 0;
            line += QStringLiteral(" [") + QString(filled, u'#') + QString(8 - filled, u'.') + u']';
        }
        line += QStringLiteral("\x1b[K");
        printErr(line);
        m_drawn = true;
    }

    void clear()
    {
        if (m_drawn)
            printErr(QStringLiteral("\r\x1b[K"));
        m_drawn = false;
    }

private:
    const DownloadEngine &m_engine;
    QElapsedTimer m_clock;
    QList<QPair<qint64, qint64>> m_samples;
    bool m_drawn = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vortaq-get"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const CliOptions options =
        parseCliArguments(args, QDir::currentPath(), DataFolders::defaultDataFolder());
    if (options.mode == CliOptions::Mode::Help) {
        printOut(cliUsage());
        return 0;
    }
    if (!options.error.isEmpty()) {
        printErr(QStringLiteral("vortaq-get: ") + options.error + u'\n' + cliUsage());
        return 2;
    }
    const bool resuming = options.mode == CliOptions::Mode::Resume;
    const QString dataDir = dataFolderFor(options);
    if (resuming && !QFileInfo(options.sessionFile).isFile()) {
        printErr(QStringLiteral("vortaq-get: no session file %1\n").arg(options.sessionFile));
        return 2;
    }

    ConsolePrompt prompt(options.quiet);
    ConsoleView view(options.verbose);
    DownloadEngine engine(&view, &prompt);

    // Settings first: a refused value has printed the engine's "Invalid value..?".
    if (options.splits) {
        engine.setMaxSplit(*options.splits);
        if (engine.MaxSplit() != *options.splits)
            return 2;
    }
    if (options.minKb) {
        engine.setSplitMinSize(*options.minKb);
        if (engine.SplitMinSize() != *options.minKb)
            return 2;
    }
    if (options.tries)
        engine.setMaxConTry(quint8(*options.tries));
    if (options.agent)
        engine.AgentID = *options.agent;
    engine.setDataDir(dataDir + QDir::separator());

    // The global file list of the data folder: what the main window offers to resume.
    const QString listPath =
        ModFileTime::ConfFolder(engine.DataDir()) + QStringLiteral("Global.gcf");
    auto listSession = [&](const QString &session) {
        if (session.isEmpty())
            return;
        // The first entry creates the list; that it was missing is no news.
        UserPrompt *tell = QFileInfo::exists(listPath) ? &prompt : nullptr;
        ModFileTime::AddToFileList(listPath, session, tell);
    };
    auto unlistSession = [&](const QString &session) {
        if (!session.isEmpty() && QFileInfo::exists(listPath))
            ModFileTime::RemoveFromFileList(listPath, session, &prompt);
    };
    auto resumeHint = [&](const QString &session) {
        printErr(QStringLiteral("vortaq-get: session saved in %1\nresume with: vortaq-get -d "
                                "\"%2\" --resume \"%1\"\n")
                     .arg(session, dataDir));
    };

    int exitCode = 1;
    QString sessionFile;
    // Set by the save that ends an incomplete download; a failed save raises no such event.
    bool savedForResume = false;
    const bool quiet = options.quiet;
    const bool verbose = options.verbose;
    const bool terminal = ::isatty(STDERR_FILENO) && !quiet && !verbose;
    ProgressLine progress(engine);
    QTimer progressTimer;
    progressTimer.setInterval(250);
    QObject::connect(&progressTimer, &QTimer::timeout, &app, [&] { progress.draw(); });

    auto event = [verbose](const QString &text) {
        if (verbose)
            printErr(QStringLiteral("event: ") + text + u'\n');
    };
    QObject::connect(&engine, &DownloadEngine::RequestSent, &app, [&](qint16 i, const QString &r) {
        event(QStringLiteral("RequestSent(%1): %2").arg(i).arg(oneLine(r)));
    });
    QObject::connect(&engine, &DownloadEngine::ReplyCame, &app, [&](qint16 i, const QString &h) {
        event(QStringLiteral("ReplyCame(%1): %2").arg(i).arg(oneLine(h)));
    });
    QObject::connect(&engine, &DownloadEngine::DataArrival, &app, [&](qint16 i, qint64 n) {
        event(QStringLiteral("DataArrival(%1, %2)").arg(i).arg(n));
    });
    QObject::connect(&engine, &DownloadEngine::PartialInfoSaved, &app,
                     [&](const QString &path, bool context) {
                         sessionFile = path;
                         savedForResume = context;
                         event(QStringLiteral("PartialInfoSaved(%1, %2)").arg(path).arg(context));
                     });
    QObject::connect(&engine, &DownloadEngine::SlideDown, &app, [&] { event(u"SlideDown"_s); });
    QObject::connect(&engine, &DownloadEngine::SlideUP, &app, [&] { event(u"SlideUP"_s); });
    QObject::connect(&engine, &DownloadEngine::Timeout, &app, [&](qint16 i) {
        event(QStringLiteral("Timeout(%1)").arg(i));
        if (!verbose && !quiet) {
            progress.clear();
            printErr(QStringLiteral("vortaq-get: connection attempts used up (part %1)\n").arg(i));
        }
    });
    QObject::connect(
        &engine, &DownloadEngine::EncounteredError, &app,
        [&](qint16 i, qint32 n, const QString &text) {
            event(QStringLiteral("EncounteredError(%1, %2, %3)").arg(i).arg(n).arg(text));
            if (!verbose) {
                progress.clear();
                printErr(QStringLiteral("vortaq-get: error (part %1): %2 %3\n")
                             .arg(i)
                             .arg(n)
                             .arg(text.trimmed()));
            }
        });
    QObject::connect(&engine, &DownloadEngine::DownloadComplete, &app, [&](qint16 i) {
        event(QStringLiteral("DownloadComplete(%1)").arg(i));
        if (i != -1)
            return;
        progressTimer.stop();
        progress.clear();
        unlistSession(sessionFile);
        if (resuming && options.sessionFile != sessionFile)
            unlistSession(options.sessionFile);
        if (!quiet)
            printOut(QStringLiteral("%1 (%2 bytes)\n")
                         .arg(engine.LocalFilePath())
                         .arg(engine.GetTotalSize()));
        exitCode = 0;
        app.exit(0);
    });
    QObject::connect(&engine, &DownloadEngine::DownloadInComplete, &app, [&] {
        event(QStringLiteral("DownloadInComplete"));
        progressTimer.stop();
        progress.clear();
        printErr(
            QStringLiteral("vortaq-get: download incomplete") +
            (view.lastProblem.isEmpty() ? QString() : QStringLiteral(": ") + view.lastProblem) +
            u'\n');
        if (savedForResume) {
            listSession(sessionFile);
            resumeHint(sessionFile);
        } else {
            printErr(QStringLiteral("vortaq-get: no session file was saved; start again to "
                                    "retry\n"));
        }
        exitCode = 1;
        app.exit(1);
    });

    // Ctrl-C stops as the panel's Disconnect does.
    if (::pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
            progressTimer.stop();
            progress.clear();
            sessionFile.clear();
            engine.StopDownload();
            printErr(QStringLiteral("vortaq-get: stopped\n"));
            if (!sessionFile.isEmpty()) {
                listSession(sessionFile);
                resumeHint(sessionFile);
            } else {
                printErr(QStringLiteral("vortaq-get: the session could not be saved\n"));
            }
            exitCode = 1;
            app.exit(1);
        });
        std::signal(SIGINT, onSigint);
    }

    if (resuming) {
        engine.ResumeDownload(options.sessionFile);
        if (!engine.IsActive()) {
            printErr(QStringLiteral("vortaq-get: the download could not be resumed\n"));
            return 2;
        }
    } else {
        engine.setUrlAddress(options.url);
        if (!options.output.isEmpty())
            engine.setLocalFilePath(options.output);
        engine.StartDownload();
        if (!engine.IsActive()) {
            printErr(QStringLiteral("vortaq-get: the download did not start\n"));
            return 2;
        }
    }
    if (terminal)
        progressTimer.start();
    const int code = app.exec();
    return code == 0 ? exitCode : code;
}
