#include "cli/CliOptions.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A whole decimal number (optionally negative) within int; the engine judges its range.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A session file in DATA_DIR/DownloadConf names its own data folder.
QString dataFolderOf(const QString &sessionFile, const QString &otherwise)
{
    const QDir folder = QFileInfo(sessionFile).absoluteDir();
    if (folder.dirName() != QLatin1String("DownloadConf"))
        return otherwise;
    return QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("..")));
}

} // namespace

CliOptions parseCliArguments(const QStringList &args, const QString &currentDir,
                             const QString &defaultDataDir)
{
    CliOptions o;
    o.dataDir = defaultDataDir;
    bool dataDirGiven = false;
    auto fail = [&o](const QString &why) {
        o.error = why;
        return o;
    };

    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        auto value = [&](QString &out) {
            if (i + 1 >= args.size())
                return false;
            out = args.at(++i);
            return true;
        };
        auto number = [&](std::optional<int> &out, const char *name) -> QString {
            QString text;
            if (!value(text))
                return QStringLiteral("%1 needs a value").arg(QLatin1String(name));
            out = wholeNumber(text);
            if (!out)
                return QStringLiteral("%1 needs a whole number, not \"%2\"")
                    .arg(QLatin1String(name), text);
            return QString();
        };

        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.mode = CliOptions::Mode::Help;
            return o;
        } else if (arg == QLatin1String("-o")) {
            QString out;
            if (!value(out) || out.isEmpty())
                return fail(QStringLiteral("-o needs a file name"));
            o.output = QDir::cleanPath(QDir(currentDir).absoluteFilePath(out));
        } else if (arg == QLatin1String("-s")) {
            if (const QString e = number(o.splits, "-s"); !e.isEmpty())
                return fail(e);
        } else if (arg == QLatin1String("-m")) {
            if (const QString e = number(o.minKb, "-m"); !e.isEmpty())
                return fail(e);
        } else if (arg == QLatin1String("-t")) {
            if (const QString e = number(o.tries, "-t"); !e.isEmpty())
                return fail(e);
            if (*o.tries < 0 || *o.tries > 255)
                return fail(QStringLiteral("-t takes 0 to 255 attempts"));
        } else if (arg == QLatin1String("-d")) {
            QString dir;
            if (!value(dir) || dir.isEmpty())
                return fail(QStringLiteral("-d needs a folder"));
            o.dataDir = QDir::cleanPath(QDir(currentDir).absoluteFilePath(dir));
            dataDirGiven = true;
        } else if (arg == QLatin1String("-A")) {
            QString agent;
            if (!value(agent))
                return fail(QStringLiteral("-A needs a value (\"\" sends none)"));
            o.agent = agent;
        } else if (arg == QLatin1String("-q")) {
            o.quiet = true;
        } else if (arg == QLatin1String("-v")) {
            o.verbose = true;
        } else if (arg == QLatin1String("--resume")) {
            QString file;
            if (!value(file) || file.isEmpty())
                return fail(QStringLiteral("--resume needs a session file"));
            o.mode = CliOptions::Mode::Resume;
            o.sessionFile = QDir::cleanPath(QDir(currentDir).absoluteFilePath(file));
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return fail(QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }

    if (o.quiet && o.verbose)
        return fail(QStringLiteral("-q and -v exclude each other"));
    if (o.mode == CliOptions::Mode::Resume) {
        if (!positional.isEmpty())
            return fail(QStringLiteral("--resume takes no URL"));
        if (!o.output.isEmpty() || o.splits || o.minKb || o.tries || o.agent)
            return fail(QStringLiteral("--resume takes only -d, -q and -v"));
        if (!dataDirGiven)
            o.dataDir = dataFolderOf(o.sessionFile, o.dataDir);
        return o;
    }
    if (positional.isEmpty())
        return fail(QStringLiteral("no URL given"));
    if (positional.size() > 1)
        return fail(QStringLiteral("one URL at a time"));
    o.url = positional.first();
    return o;
}

QString cliUsage()
{
    return QStringLiteral(
        "usage: vortaq-get [-o FILE] [-s SPLITS] [-m MIN_KB] [-t TRIES] [-d DATA_DIR] [-A AGENT]"
        " [-q|-v] URL\n"
        "       vortaq-get [-d DATA_DIR] [-q|-v] --resume SESSION_FILE\n"
        "  --resume     continue an interrupted download from its session file (without -d,\n"
        "               DATA_DIR is the folder that holds the session file's DownloadConf)\n"
        "  -o FILE      local file (default: chosen under DATA_DIR/tmpDownloads)\n"
        "  -s SPLITS    most connections, 1 to 6 (default 4)\n"
        "  -m MIN_KB    smallest split in kilobytes, 10 or more (default 10)\n"
        "  -t TRIES     connection attempts per split (default 5)\n"
        "  -d DATA_DIR  folder for downloads and session files\n"
        "  -A AGENT     User-Agent text; \"\" sends none\n"
        "  -q           print nothing but errors\n"
        "  -v           print every status text and event\n"
        "exit status: 0 complete, 1 incomplete or stopped, 2 bad usage\n");
}
