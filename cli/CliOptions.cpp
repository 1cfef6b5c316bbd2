/*
 * Turns the command line of vortaq-get into a CliOptions and holds the help and version texts.
 * parseCliArguments() walks the arguments once, reducing long options to their short names and
 * checking values as they are met. The rules that join several options come after the loop, so the
 * order in which those options are given does not matter to them. The first problem ends the
 * parse: its text goes into the error field, and the caller must look there before using the rest.
 */
#include "cli/CliOptions.h"

#include "engine/FileSum.h"
#include "engine/SpeedLimit.h"
#include "platform/DataFolders.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// A whole decimal number (optionally negative) within int; the engine judges its range.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // ok is false for empty text, for 4k and for a number that does not fit an int, so none of
    // them passes as 0.
    if (!ok)
        return std::nullopt;
    return value;
}

// A line feed in -o split the session file's line and the resume wrote into another file; CR LF
// in -A sent a header of the user's making. No file name or agent text needs one.
bool holdsControl(const QString &text)
{
    return TextLines::HoldsControl(text);
}

// Builds the error from the option and a reason but leaves out the refused text, so its control
// characters are not printed along with the message.
QString controlRefused(const char *option, const char *what)
{
    return QLatin1String(option) +
           QStringLiteral(" holds a control character (a line feed, tab or the like): ") +
           QLatin1String(what);
}

} // namespace

// Relative paths are taken from currentDir, not from the process's own folder. defaultDataDir
// holds unless -d is given or, with --resume, the session file leads to another folder. On failure
// the options read so far are still in the result, beside the error text.
CliOptions parseCliArguments(const QStringList &args, const QString &currentDir,
                             const QString &defaultDataDir)
{
    CliOptions o;
    o.dataDir = defaultDataDir;
    // The value of o.dataDir cannot tell the default from a folder given with -d, and a resume
    // must know which it is.
    bool dataDirGiven = false;
    auto fail = [&o](const QString &why) {
        o.error = why;
        return o;
    };
    // Every short option has a long form; both are told by the short one's name in errors
    // about values, and as written otherwise.
    static const QList<std::pair<QLatin1String, QLatin1String>> longForms = {
        {QLatin1String("--output"), QLatin1String("-o")},
        {QLatin1String("--splits"), QLatin1String("-s")},
        {QLatin1String("--min-split"), QLatin1String("-m")},
        {QLatin1String("--tries"), QLatin1String("-t")},
        {QLatin1String("--timeout"), QLatin1String("-T")},
        {QLatin1String("--data-dir"), QLatin1String("-d")},
        {QLatin1String("--user-agent"), QLatin1String("-A")},
        {QLatin1String("--user"), QLatin1String("-u")},
        {QLatin1String("--quiet"), QLatin1String("-q")},
        {QLatin1String("--verbose"), QLatin1String("-v")},
        {QLatin1String("--help"), QLatin1String("-h")},
        {QLatin1String("--version"), QLatin1String("-V")},
    };
    // Options that take no value, by the name they have after the mapping below. A new flag
    // belongs here too, or --flag=x would be accepted and the x dropped without a word.
    static const QStringList flags = {QStringLiteral("-q"),         QStringLiteral("-v"),
                                      QStringLiteral("-h"),         QStringLiteral("-V"),
                                      QStringLiteral("--no-proxy"), QStringLiteral("--keep-parts")};

    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        // A lone - counts as a plain argument, as does everything after --, which lets through an
        // argument that starts with a dash.
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(u'-')) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "--name=value" carries its value.
        std::optional<QString> inlineValue;
        if (arg.startsWith(QLatin1String("--"))) {
            // Only the first = divides: --checksum=sha256=ab becomes --checksum with the value
            // sha256=ab. Short options are not divided, so -s=4 ends as an unknown option.
            if (const qsizetype eq = arg.indexOf(u'='); eq > 0) {
                inlineValue = arg.mid(eq + 1);
                arg.truncate(eq);
            }
        }
        // Taken after the value is cut off and before the mapping, so errors show the option as
        // the user typed it, without its value.
        const QString written = arg;
        for (const auto &[longName, shortName] : longForms) {
            if (arg == longName)
                arg = shortName;
        }
        // --quiet=1 arrives here as -q with a value and is refused; ignoring the value would make
        // --quiet=0 switch quiet on.
        if (inlineValue && flags.contains(arg))
            return fail(QStringLiteral("%1 takes no value").arg(written));

        // Takes the text after the = or else the next argument, moving i so that the main loop
        // does not read it again. The next argument is taken even when it starts with a dash: -T
        // -5 yields -5, which the range check then refuses. --user-agent= yields true with an
        // empty text, so callers that need some text must test for it.
        auto value = [&](QString &out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            out = args.at(++i);
            return true;
        };
        // Returns an error text, empty on success; only then does out hold a value that may be
        // dereferenced.
        auto number = [&](std::optional<int> &out) -> QString {
            QString text;
            if (!value(text))
                return QStringLiteral("%1 needs a value").arg(written);
            out = wholeNumber(text);
            if (!out)
                return QStringLiteral("%1 needs a whole number, not \"%2\"").arg(written, text);
            return QString();
        };
        // A number between least and most, or the option and its range in words.
        auto bounded = [&](std::optional<int> &out, int least, int most,
                           const QString &range) -> QString {
            if (const QString e = number(out); !e.isEmpty())
                return e;
            // Both ends are allowed: for -s, 6 passes and 7 gives "-s takes 1 to 6, not 7".
            if (*out < least || *out > most)
                return QStringLiteral("%1 takes %2, not %3").arg(written, range).arg(*out);
            return QString();
        };

        // Help and version return at once: arguments after them are not looked at, while a mistake
        // before them has already ended the parse.
        if (arg == QLatin1String("-h")) {
            o.mode = CliOptions::Mode::Help;
            return o;
        } else if (arg == QLatin1String("-V")) {
            o.mode = CliOptions::Mode::Version;
            return o;
        } else if (arg == QLatin1String("-o")) {
            QString out;
            if (!value(out) || out.isEmpty())
                return fail(QStringLiteral("%1 needs a file name").arg(written));
            if (holdsControl(out))
                return fail(controlRefused("-o", "that is no file name"));
            // Made absolute now, so the path no longer depends on the current folder: ../a.iso
            // given in /tmp/x becomes /tmp/a.iso.
            o.output = QDir::cleanPath(QDir(currentDir).absoluteFilePath(out));
        } else if (arg == QLatin1String("-s")) {
            if (const QString e = bounded(o.splits, 1, 6, QStringLiteral("1 to 6")); !e.isEmpty())
                return fail(e);
        } else if (arg == QLatin1String("-m")) {
            // The upper bound is int's own limit, so in effect only the lower one refuses
            // anything.
            if (const QString e = bounded(o.minKb, 10, std::numeric_limits<int>::max(),
                                          QStringLiteral("10 or more (kilobytes)"));
                !e.isEmpty())
                return fail(e);
        } else if (arg == QLatin1String("-t")) {
            // The engine counts its limit, one past the last attempt it makes.
            if (const QString e = bounded(o.tries, 1, 254, QStringLiteral("1 to 254 attempts"));
                !e.isEmpty())
                return fail(e);
        } else if (arg == QLatin1String("-u")) {
            QString user;
            if (!value(user) || user.isEmpty())
                return fail(QStringLiteral("%1 needs USER:PASSWORD").arg(written));
            if (holdsControl(user))
                return fail(controlRefused("-u", "a user name and password are plain text"));
            o.user = user;
        } else if (arg == QLatin1String("-T")) {
            // Read into a local first, so o.timeout is set only once the range is checked. 0 is a
            // valid value, which the help text explains as waiting for ever.
            std::optional<int> seconds;
            if (const QString e = number(seconds); !e.isEmpty())
                return fail(e);
            if (*seconds < 0 || *seconds > 32767)
                return fail(QStringLiteral("%1 takes 0 to 32767 seconds").arg(written));
            o.timeout = *seconds;
        } else if (arg == QLatin1String("-d")) {
            QString dir;
            if (!value(dir) || dir.isEmpty())
                return fail(QStringLiteral("%1 needs a folder").arg(written));
            if (holdsControl(dir))
                return fail(controlRefused("-d", "that is no folder name"));
            o.dataDir = QDir::cleanPath(QDir(currentDir).absoluteFilePath(dir));
            dataDirGiven = true;
        } else if (arg == QLatin1String("-A")) {
            QString agent;
            // No test for empty text here: an empty agent is a choice of its own and means that no
            // User-Agent is sent.
            if (!value(agent))
                return fail(QStringLiteral("%1 needs a value (\"\" sends none)").arg(written));
            if (holdsControl(agent))
                return fail(controlRefused("-A", "a User-Agent is one line of plain text"));
            o.agent = agent;
        } else if (arg == QLatin1String("--keep-parts")) {
            o.keepParts = true;
        } else if (arg == QLatin1String("-q")) {
            o.quiet = true;
        } else if (arg == QLatin1String("-v")) {
            o.verbose = true;
        } else if (arg == QLatin1String("--ca-certificate")) {
            QString file;
            if (!value(file) || file.isEmpty())
                return fail(QStringLiteral("--ca-certificate needs a file"));
            if (holdsControl(file))
                return fail(controlRefused("--ca-certificate", "that is no file name"));
            // Appended, so the option may be given several times; where a single field is set, as
            // for -o, the last one wins.
            o.caCertificates << QDir::cleanPath(QDir(currentDir).absoluteFilePath(file));
        } else if (arg == QLatin1String("--proxy")) {
            QString proxy;
            if (!value(proxy) || proxy.trimmed().isEmpty())
                return fail(QStringLiteral("--proxy needs a proxy URL"));
            // Tested before trimming, so a line feed at either end is refused and not silently cut
            // off.
            if (holdsControl(proxy))
                return fail(controlRefused("--proxy", "a proxy URL is one line of plain text"));
            o.proxy = proxy.trimmed();
        } else if (arg == QLatin1String("--no-proxy")) {
            o.noProxy = true;
        } else if (arg == QLatin1String("--checksum")) {
            QString sum;
            if (!value(sum) || sum.isEmpty())
                return fail(QStringLiteral("--checksum needs ALGO=HEX"));
            const FileSum::Parsed parsed = FileSum::Parse(sum.trimmed());
            if (!parsed.Error.isEmpty())
                return fail(QStringLiteral("--checksum: ") + parsed.Error);
            // Kept in the form FileSum::Text() writes, because a sum found in the URL is put into
            // the same form and compared with this one as text at the end.
            o.checksum = FileSum::Text(parsed.Value);
        } else if (arg == QLatin1String("--limit-rate")) {
            QString rate;
            if (!value(rate) || rate.trimmed().isEmpty())
                return fail(QStringLiteral("--limit-rate needs a rate (200k, 1.5M)"));
            const SpeedLimit::Parsed parsed = SpeedLimit::Parse(rate);
            if (!parsed.Error.isEmpty())
                return fail(QStringLiteral("--limit-rate: ") + parsed.Error);
            o.limitRate = parsed.Rate;
        } else if (arg == QLatin1String("--url")) {
            QString url;
            if (!value(url) || url.trimmed().isEmpty())
                return fail(QStringLiteral("--url needs a URL"));
            if (holdsControl(url))
                return fail(controlRefused("--url", "a URL is one line of plain text"));
            o.newUrl = url.trimmed();
        } else if (arg == QLatin1String("--resume")) {
            QString file;
            if (!value(file) || file.isEmpty())
                return fail(QStringLiteral("--resume needs a session file"));
            if (holdsControl(file))
                return fail(controlRefused("--resume", "that is no file name"));
            // Only noted here; what may stand beside --resume is checked after the loop, since
            // those options can still follow.
            o.mode = CliOptions::Mode::Resume;
            o.sessionFile = QDir::cleanPath(QDir(currentDir).absoluteFilePath(file));
        } else {
            return fail(QStringLiteral("unknown option %1").arg(written));
        }
    }

    if (o.quiet && o.verbose)
        return fail(QStringLiteral("-q and -v exclude each other"));
    if (o.proxy && o.noProxy)
        return fail(QStringLiteral("--proxy and --no-proxy exclude each other"));
    // A resume has its own rules and leaves the function within this block, so everything below
    // concerns a new download.
    if (o.mode == CliOptions::Mode::Resume) {
        if (!positional.isEmpty())
            return fail(QStringLiteral("--resume takes no URL"));
        // The plan, the file and its sum are the session's own; how it is fetched may change.
        if (!o.output.isEmpty() || o.minKb || !o.checksum.isEmpty())
            return fail(QStringLiteral("--resume takes only -d, -s, -t, -A, -u, -q, -v, "
                                       "--keep-parts, -T, --limit-rate, --url, "
                                       "--ca-certificate, --proxy and "
                                       "--no-proxy"));
        // An explicit -d wins. Otherwise the folder is derived from the session file's place; by
        // the help text, a session under /data/DownloadConf means /data.
        if (!dataDirGiven)
            o.dataDir = DataFolders::dataFolderOfSession(o.sessionFile, o.dataDir);
        return o;
    }
    // Only a new download gets here, and its address is the plain argument.
    if (!o.newUrl.isEmpty())
        return fail(QStringLiteral("--url goes with --resume: a new address for a stopped "
                                   "download"));
    if (positional.isEmpty())
        return fail(QStringLiteral("no URL given"));
    // Missing quotes end here too: -o my file.iso URL stores my as the output and leaves two plain
    // arguments, file.iso and the URL.
    if (positional.size() > 1)
        return fail(QStringLiteral("one URL at a time"));
    o.url = positional.first();
    // Two sums for one file: one of them is wrong, and which one cannot be told.
    if (const FileSum::Parsed inUrl = FileSum::FromUrl(o.url);
        !o.checksum.isEmpty() && inUrl.Value.isSet() && FileSum::Text(inUrl.Value) != o.checksum)
        return fail(QStringLiteral("--checksum differs from the sum at the end of the URL"));
    return o;
}

// The ranges and defaults in this text are written out by hand: a change to a bound in
// parseCliArguments(), such as 1 to 6 for -s, must be repeated here.
QString cliUsage()
{
    return QStringLiteral(
        "usage: vortaq-get [OPTIONS] URL\n"
        "       vortaq-get [-d DATA_DIR] [-s SPLITS] [-t TRIES] [-A AGENT] [--keep-parts] "
        "[-q|-v]\n"
        "                  [NETWORK OPTIONS] --resume SESSION_FILE [--url NEW_URL]\n"
        "Fetches one http:// or https:// URL over one or more connections.\n"
        "  -o, --output FILE        local file (default: named after the URL, under\n"
        "                           DATA_DIR/tmpDownloads); missing folders are created\n"
        "  -s, --splits SPLITS      most connections, 1 to 6 (default 4)\n"
        "  -m, --min-split MIN_KB   smallest split in kilobytes, 10 or more (default 10)\n"
        "  -t, --tries TRIES        connection attempts per split, 1 to 254 (default 5)\n"
        "  -d, --data-dir DATA_DIR  folder for downloads and session files\n"
        "  -A, --user-agent AGENT   User-Agent text; \"\" sends none\n"
        "  -q, --quiet              print nothing but errors\n"
        "  -v, --verbose            print every status text and event\n"
        "      --keep-parts         keep the part files after a complete download (default:\n"
        "                           removed)\n"
        "      --resume FILE        continue an interrupted download from its session file\n"
        "                           (without -d, DATA_DIR is the folder that holds the\n"
        "                           session file's DownloadConf)\n"
        "      --url NEW_URL        with --resume: go on from another address (a link that\n"
        "                           expired, a mirror) once it proves to serve the same\n"
        "                           file: the same size and version, and the bytes before\n"
        "                           each range's next one the same as on disk; otherwise\n"
        "                           nothing is changed (exit status 3)\n"
        "      --checksum ALGO=HEX  the sum the file must have (md5, sha1, sha256 or\n"
        "                           sha512); a URL ending in #sha256=HEX does the same.\n"
        "                           A file with another sum stays, but is not complete\n"
        "network options:\n"
        "  -u, --user USER:PASSWORD  Basic authentication; over http:// it goes in the\n"
        "                           clear (a warning says so)\n"
        "      --limit-rate RATE    read at most RATE bytes a second over all connections\n"
        "                           together; k is 1024, M 1048576 (200k, 1.5M)\n"
        "  -T, --timeout SEC        give up a connect, or a connection that receives\n"
        "                           nothing, after SEC seconds and try again; 0 waits for\n"
        "                           ever (default 60)\n"
        "      --ca-certificate FILE  trust the certificate authorities in FILE (PEM or\n"
        "                           DER) beside the system's; certificates are always\n"
        "                           verified\n"
        "      --proxy URL          use this proxy for every URL: http://HOST:PORT,\n"
        "                           socks5://HOST:PORT or socks5h://HOST:PORT\n"
        "      --no-proxy           use no proxy, whatever the environment says\n"
        "  -h, --help               print this help\n"
        "  -V, --version            print the version\n"
        "Without --proxy or --no-proxy, the variables http_proxy, https_proxy (or\n"
        "HTTPS_PROXY), all_proxy (or ALL_PROXY) and no_proxy (or NO_PROXY) are honoured.\n"
        "exit status: 0 complete, 1 incomplete or stopped, 2 bad usage, 3 cannot run now\n"
        "(its session is in use by a running download, too little free space, or a new\n"
        "address that did not prove to serve the same file), 4 the file's sum is not the\n"
        "one given\n");
}

QString cliVersion()
{
    // VORTAQ_VERSION must be a string literal for QStringLiteral to take it. The text ends with a
    // line feed, as that of cliUsage() does.
    return QStringLiteral("vortaq-get ") + QStringLiteral(VORTAQ_VERSION) + u'\n';
}
