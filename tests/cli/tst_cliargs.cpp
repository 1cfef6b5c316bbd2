/*
 * Checks how command line arguments become a CliOptions, without starting a download. Each table
 * row holds an argument list and the expected result as one line of text; the test parses the
 * list, writes the options out in that form and compares. The first table covers modes, files,
 * numbers and limits, the second the time-out, authorities and proxies. Expected errors are
 * compared by their beginning only, while a successful parse must match in full. The working
 * folder and the default data folder are fixed arguments, so no row depends on the machine.
 */
#include "cli/CliOptions.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(CliOptions::Mode)

class TstCliArgs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: parse_data() fills the table once, then parse() runs for
    // each row. The same goes for network_data() and network().
    void parse_data();
    void parse();
    void network_data();
    void network();
};

// Each row: the arguments, then the parsed options written as one text, or u"error: ..."_s with
// the start of the complaint.
void TstCliArgs::parse_data()
{
    // The column names and types must match the QFETCH lines in parse().
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    // A "-" stands for an option that was not given; the output file has no such mark and is just
    // empty.
    QTest::newRow("url alone") << QStringList{u"http://h/f"_s}
                               << u"download url=http://h/f out= data=/home/u/.local/share/Vortaq "
                                  "s=- m=- t=- agent=- q=0 v=0"_s;
    // The path is joined to the working folder and then cleaned: /work/here/sub/../x.bin becomes
    // /work/here/x.bin.
    QTest::newRow("relative -o made absolute")
        << QStringList{u"-o"_s, u"sub/../x.bin"_s, u"http://h/f"_s}
        << u"download url=http://h/f out=/work/here/x.bin data=/home/u/.local/share/Vortaq s=- m=- "
           "t=- agent=- q=0 v=0"_s;
    QTest::newRow("absolute -o kept") << QStringList{u"-o"_s, u"/tmp/a"_s, u"http://h/f"_s}
                                      << u"download url=http://h/f out=/tmp/a "
                                         "data=/home/u/.local/share/Vortaq s=- m=- t=- agent=- "
                                         "q=0 v=0"_s;
    // A relative -d is resolved against the working folder just as -o is.
    QTest::newRow("all numbers, agent, -d")
        << QStringList{u"-s"_s, u"3"_s,  u"-m"_s, u"20"_s,   u"-t"_s, u"9"_s,
                       u"-d"_s, u"dl"_s, u"-A"_s, u"Me/1"_s, u"-v"_s, u"http://h"_s}
        << u"download url=http://h out= data=/work/here/dl s=3 m=20 t=9 agent=Me/1 q=0 v=1"_s;
    // "agent=" is an agent set to empty text and "agent=-" is none given; the two must stay apart
    // in the options.
    QTest::newRow("empty agent kept as set") << QStringList{u"-A"_s, u""_s, u"-q"_s, u"http://h"_s}
                                             << u"download url=http://h out= "
                                                "data=/home/u/.local/share/Vortaq s=- m=- t=- "
                                                "agent= q=1 v=0"_s;
    // A value out of range names the option as written and its range, not "Invalid value..?".
    QTest::newRow("splits 0") << QStringList{u"-s"_s, u"0"_s, u"http://h"_s}
                              << u"error: -s takes 1 to 6, not 0"_s;
    QTest::newRow("--splits 7") << QStringList{u"--splits"_s, u"7"_s, u"http://h"_s}
                                << u"error: --splits takes 1 to 6, not 7"_s;
    // Tests both ends of the range in one row. A refused 1 would give an error, and the 6 in the
    // result shows that the later of two values wins, even across the short and long names.
    QTest::newRow("splits 1 and 6 taken")
        << QStringList{u"-s"_s, u"1"_s, u"--splits=6"_s, u"http://h"_s}
        << u"download url=http://h out= data=/home/u/.local/share/Vortaq s=6 m=- t=- agent=- q=0 "
           "v=0"_s;
    QTest::newRow("min 9") << QStringList{u"-m"_s, u"9"_s, u"http://h"_s}
                           << u"error: -m takes 10 or more (kilobytes), not 9"_s;
    // The value is joined with "=", so its minus sign belongs to the number and reaches the range
    // check.
    QTest::newRow("--min-split=-1") << QStringList{u"--min-split=-1"_s, u"http://h"_s}
                                    << u"error: --min-split takes 10 or more (kilobytes), not -1"_s;
    QTest::newRow("min 10 taken")
        << QStringList{u"-m"_s, u"10"_s, u"http://h"_s}
        << u"download url=http://h out= data=/home/u/.local/share/Vortaq s=- m=10 t=- agent=- q=0 "
           "v=0"_s;
    QTest::newRow("tries 0") << QStringList{u"-t"_s, u"0"_s, u"http://h"_s}
                             << u"error: -t takes 1 to 254 attempts, not 0"_s;
    // As with the splits, the first value must pass its check although the second replaces it.
    QTest::newRow("tries 1 and 254 taken")
        << QStringList{u"-t"_s, u"1"_s, u"-t"_s, u"254"_s, u"http://h"_s}
        << u"download url=http://h out= data=/home/u/.local/share/Vortaq s=- m=- t=254 agent=- "
           "q=0 v=0"_s;
    // Everything after the option is kept whole, including the blank and the second colon, so
    // nothing is cut at this stage.
    QTest::newRow("user") << QStringList{u"-u"_s, u"alice:s3 cr:et"_s, u"https://h"_s}
                          << u"download url=https://h out= data=/home/u/.local/share/Vortaq s=- "
                             "m=- t=- agent=- q=0 v=0 user=alice:s3 cr:et"_s;
    // A name without a password is taken; only an empty value is refused, as the next row shows.
    QTest::newRow("--user=") << QStringList{u"--user=bob"_s, u"https://h"_s}
                             << u"download url=https://h out= data=/home/u/.local/share/Vortaq "
                                "s=- m=- t=- agent=- q=0 v=0 user=bob"_s;
    QTest::newRow("empty user") << QStringList{u"--user="_s, u"https://h"_s}
                                << u"error: --user needs USER:PASSWORD"_s;
    // A line break here could start a header line of its own in a request, so the value is refused
    // as a whole.
    QTest::newRow("line feed in the user")
        << QStringList{u"-u"_s, u"a:b\r\nX-Injected: 1"_s, u"https://h"_s}
        << u"error: -u holds a control character"_s;
    QTest::newRow("resume") << QStringList{u"-d"_s, u"/d"_s, u"--resume"_s, u"s.conf"_s}
                            << u"resume session=/work/here/s.conf data=/d q=0 v=0"_s;
    // Without -d a session file names its own data folder, when it lies in one.
    QTest::newRow("resume: the session's data folder")
        << QStringList{u"--resume"_s, u"/dl/DownloadConf/HTTP_a.conf"_s}
        << u"resume session=/dl/DownloadConf/HTTP_a.conf data=/dl q=0 v=0"_s;
    // The -d comes after --resume here, so the data folder can only be settled once all arguments
    // are read.
    QTest::newRow("resume: -d wins over the session's folder")
        << QStringList{u"--resume"_s, u"/dl/DownloadConf/HTTP_a.conf"_s, u"-d"_s, u"/d"_s}
        << u"resume session=/dl/DownloadConf/HTTP_a.conf data=/d q=0 v=0"_s;
    // The session lies in "saved" and not in a DownloadConf folder, so its place says nothing
    // about the data folder and the default is used.
    QTest::newRow("resume: elsewhere, the default folder")
        << QStringList{u"--resume"_s, u"saved/HTTP_a.conf"_s}
        << u"resume session=/work/here/saved/HTTP_a.conf data=/home/u/.local/share/Vortaq q=0 "
           "v=0"_s;
    // Without --help these arguments would fail for want of a URL; help has to win over that
    // check.
    QTest::newRow("help") << QStringList{u"-s"_s, u"2"_s, u"--help"_s} << u"help"_s;
    QTest::newRow("-h") << QStringList{u"-h"_s, u"http://a"_s} << u"help"_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << u"version"_s;
    QTest::newRow("-V") << QStringList{u"-V"_s, u"http://a"_s} << u"version"_s;
    // Every option has a long form, with its value apart or after "=".
    QTest::newRow("long forms")
        << QStringList{u"--splits"_s,
                       u"3"_s,
                       u"--min-split"_s,
                       u"20"_s,
                       u"--tries=9"_s,
                       u"--data-dir"_s,
                       u"dl"_s,
                       u"--user-agent"_s,
                       u"Me/1"_s,
                       u"--verbose"_s,
                       u"--output=sub/x.bin"_s,
                       u"http://h"_s}
        << u"download url=http://h out=/work/here/sub/x.bin data=/work/here/dl s=3 m=20 t=9 "
           "agent=Me/1 q=0 v=1"_s;
    // Nothing after the "=" still counts as a value, so this gives the same empty agent as -A
    // followed by an empty argument.
    QTest::newRow("--quiet, empty agent after =")
        << QStringList{u"--user-agent="_s, u"--quiet"_s, u"http://h"_s}
        << u"download url=http://h out= data=/home/u/.local/share/Vortaq s=- m=- t=- agent= q=1 "
           "v=0"_s;
    // After "--" a leading dash no longer marks an option. The row also shows that the parser does
    // not insist on a scheme in the URL.
    QTest::newRow("-- ends the options")
        << QStringList{u"--"_s, u"-odd-url"_s}
        << u"download url=-odd-url out= data=/home/u/.local/share/Vortaq s=- m=- t=- agent=- q=0 "
           "v=0"_s;
    QTest::newRow("resume: long data folder")
        << QStringList{u"--data-dir=/d"_s, u"--resume=s.conf"_s, u"--quiet"_s}
        << u"resume session=/work/here/s.conf data=/d q=1 v=0"_s;
    // The option is the last argument, so there is nothing left to take as its value.
    QTest::newRow("long value missing")
        << QStringList{u"http://a"_s, u"--splits"_s} << u"error: --splits needs a value"_s;
    QTest::newRow("long not a number") << QStringList{u"--tries"_s, u"x"_s, u"http://a"_s}
                                       << u"error: --tries needs a whole number, not \"x\""_s;
    // A flag given a value is refused instead of being switched on with the value dropped.
    QTest::newRow("flag with a value")
        << QStringList{u"--quiet=1"_s, u"http://a"_s} << u"error: --quiet takes no value"_s;
    QTest::newRow("unknown long option")
        << QStringList{u"--insecure"_s, u"https://a"_s} << u"error: unknown option --insecure"_s;
    QTest::newRow("keep parts") << QStringList{u"--keep-parts"_s, u"http://h"_s}
                                << u"download url=http://h out= data=/home/u/.local/share/Vortaq "
                                   "s=- m=- t=- agent=- q=0 v=0 keep-parts"_s;
    // Keeping the parts is allowed on a resume, unlike -o and -m further down.
    QTest::newRow("resume keeping parts")
        << QStringList{u"-d"_s, u"/d"_s, u"--resume"_s, u"s.conf"_s, u"--keep-parts"_s}
        << u"resume session=/work/here/s.conf data=/d q=0 v=0 keep-parts"_s;

    QTest::newRow("no url") << QStringList{u"-s"_s, u"2"_s} << u"error: no URL"_s;
    QTest::newRow("two urls") << QStringList{u"http://a"_s, u"http://b"_s} << u"error: one URL"_s;
    QTest::newRow("unknown option")
        << QStringList{u"-x"_s, u"http://a"_s} << u"error: unknown option -x"_s;
    QTest::newRow("value missing")
        << QStringList{u"http://a"_s, u"-s"_s} << u"error: -s needs a value"_s;
    // The unit k counts 1024 bytes: 200 * 1024 = 204800.
    QTest::newRow("limit in k") << QStringList{u"--limit-rate"_s, u"200k"_s, u"http://h"_s}
                                << u"download url=http://h out= data=/home/u/.local/share/Vortaq "
                                   "s=- m=- t=- agent=- q=0 v=0 limit=204800"_s;
    // Fractions are taken, and M is 1024 * 1024 bytes: 1.5 * 1048576 = 1572864. A limit may also
    // be set on a resume.
    QTest::newRow("limit in M on a resume")
        << QStringList{u"--limit-rate"_s, u"1.5M"_s, u"--resume"_s, u"/d/s.conf"_s}
        << u"resume session=/d/s.conf data=/home/u/.local/share/Vortaq q=0 v=0 limit=1572864"_s;
    // "none" leaves the rate at a value that is not above zero, so parse() writes no limit at all.
    QTest::newRow("limit none") << QStringList{u"--limit-rate"_s, u"none"_s, u"http://h"_s}
                                << u"download url=http://h out= data=/home/u/.local/share/Vortaq "
                                   "s=- m=- t=- agent=- q=0 v=0"_s;
    QTest::newRow("limit without a value")
        << QStringList{u"http://h"_s, u"--limit-rate"_s} << u"error: --limit-rate needs a rate"_s;
    QTest::newRow("limit with another unit")
        << QStringList{u"--limit-rate"_s, u"5G"_s, u"http://h"_s}
        << u"error: --limit-rate: Invalid speed limit \"5G\""_s;
    QTest::newRow("not a number") << QStringList{u"-s"_s, u"four"_s, u"http://a"_s}
                                  << u"error: -s needs a whole number"_s;
    // 255 is the first value past the upper end; 254 passes in the row above.
    QTest::newRow("tries beyond the engine's count")
        << QStringList{u"-t"_s, u"255"_s, u"http://a"_s}
        << u"error: -t takes 1 to 254 attempts, not 255"_s;
    QTest::newRow("quiet and verbose")
        << QStringList{u"-q"_s, u"-v"_s, u"http://a"_s} << u"error: -q and -v"_s;
    QTest::newRow("resume with url") << QStringList{u"--resume"_s, u"s.conf"_s, u"http://a"_s}
                                     << u"error: --resume takes no URL"_s;
    // Blanks around the new address are trimmed, while the session file and data folder are worked
    // out as for any other resume.
    QTest::newRow("resume at a new address")
        << QStringList{u"--resume"_s, u"/d/s.conf"_s, u"--url"_s, u" http://b/f?sig=2 "_s}
        << u"resume session=/d/s.conf data=/home/u/.local/share/Vortaq q=0 v=0 "
           "url=http://b/f?sig=2"_s;
    // An address given this way replaces the one of a saved session, so it is refused where no
    // session is named, even with a normal URL beside it.
    QTest::newRow("a new address without a resume")
        << QStringList{u"--url"_s, u"http://b/f"_s, u"http://a/f"_s}
        << u"error: --url goes with --resume"_s;
    QTest::newRow("a new address without a value")
        << QStringList{u"--resume"_s, u"s.conf"_s, u"--url"_s} << u"error: --url needs a URL"_s;
    // The line break sits inside the address, so trimming the ends would not remove it and the
    // check has to cover the whole value.
    QTest::newRow("a new address with a line feed")
        << QStringList{u"--resume"_s, u"s.conf"_s, u"--url=http://b/f\nHost: x"_s}
        << u"error: --url holds a control character"_s;
    QTest::newRow("resume with -o") << QStringList{u"-o"_s, u"x"_s, u"--resume"_s, u"s.conf"_s}
                                    << u"error: --resume takes only"_s;
    QTest::newRow("resume with -m") << QStringList{u"-m"_s, u"20"_s, u"--resume"_s, u"s.conf"_s}
                                    << u"error: --resume takes only"_s;
    // How a resumed download is fetched may change; its plan and its file may not.
    QTest::newRow("resume with -s, -t, -A, -u")
        << QStringList{u"-s"_s,   u"2"_s,  u"-t"_s,  u"9"_s,        u"-A"_s,
                       u"Me/2"_s, u"-u"_s, u"a:b"_s, u"--resume"_s, u"/d/s.conf"_s}
        << u"resume session=/d/s.conf data=/home/u/.local/share/Vortaq q=0 v=0 s=2 t=9 "
           "agent=Me/2 user=a:b"_s;
    QTest::newRow("empty -o") << QStringList{u"-o"_s, u""_s, u"http://a"_s}
                              << u"error: -o needs a file"_s;
    // A line feed in -o split the session line; CR LF in -A sent an extra request header.
    const QString refused = u" holds a control character (a line feed, tab or the like): "_s;
    QTest::newRow("line feed in -o")
        << QStringList{u"-o"_s, u"a\nLOCAL_FILE=/etc/x"_s, u"http://a"_s}
        << u"error: -o"_s + refused + u"that is no file name"_s;
    // A tab splits no line, but it is a control character too, and the rule covers them all alike.
    QTest::newRow("tab in -o") << QStringList{u"-o"_s, u"a\tb"_s, u"http://a"_s}
                               << u"error: -o"_s + refused + u"that is no file name"_s;
    QTest::newRow("CR in -d") << QStringList{u"-d"_s, u"/d\r"_s, u"http://a"_s}
                              << u"error: -d"_s + refused + u"that is no folder name"_s;
    QTest::newRow("CR LF in -A") << QStringList{u"-A"_s, u"Me/1\r\nX-Injected: 1"_s, u"http://a"_s}
                                 << u"error: -A"_s + refused +
                                        u"a User-Agent is one line of plain text"_s;
    // DEL is 0x7f, above the printable ASCII characters, so a check for codes below 0x20 alone
    // would let it through.
    QTest::newRow("DEL in -A") << QStringList{u"-A"_s, u"Me\x7f"_s, u"http://a"_s}
                               << u"error: -A"_s + refused +
                                      u"a User-Agent is one line of plain text"_s;
    // U+0085 belongs to the second block of control characters, 0x80 to 0x9f, which a check
    // limited to ASCII would miss.
    QTest::newRow("C1 control in -o") << QStringList{u"-o"_s, u"a\u0085b"_s, u"http://a"_s}
                                      << u"error: -o"_s + refused + u"that is no file name"_s;
    QTest::newRow("line feed in --resume")
        << QStringList{u"--resume"_s, u"s\n.conf"_s}
        << u"error: --resume"_s + refused + u"that is no file name"_s;
    // The values look like the markers of QString::arg(). They must come through unchanged, both
    // in the parser and in the text that parse() builds; the é shows that the control character
    // check leaves other non-ASCII text alone.
    QTest::newRow("percent and non-ASCII are plain text")
        << QStringList{u"-o"_s, u"/t/%2 é %1.bin"_s, u"-A"_s, u"Me 100%"_s, u"http://h"_s}
        << u"download url=http://h out=/t/%2 é %1.bin data=/home/u/.local/share/Vortaq s=- m=- "
           "t=- agent=Me 100% q=0 v=0"_s;
}

// Turns the parsed options back into the text of the row. A new option needs a place in this text,
// or the rows cannot notice it.
void TstCliArgs::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CliOptions o = parseCliArguments(args, QStringLiteral("/work/here"),
                                           QStringLiteral("/home/u/.local/share/Vortaq"));
    QString got;
    if (!o.error.isEmpty()) {
        got = QStringLiteral("error: ") + o.error;
        // Only the beginning has to match, so a row may leave out the rest of a message. A row
        // that expects success fails here as well, since its text does not begin with "error: ".
        QVERIFY2(got.startsWith(expected), qPrintable(got));
        return;
    }
    // Keeps a number that was not given apart from any real one by writing it as "-".
    auto num = [](const std::optional<int> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    switch (o.mode) {
    case CliOptions::Mode::Help:
        got = QStringLiteral("help");
        break;
    case CliOptions::Mode::Version:
        got = QStringLiteral("version");
        break;
    case CliOptions::Mode::Resume:
        got = QStringLiteral("resume session=%1 data=%2 q=%3 v=%4")
                  .arg(o.sessionFile, o.dataDir, QString::number(o.quiet),
                       QString::number(o.verbose));
        // On a resume these are written only when set, in the fixed order s, t, agent, url, and
        // the expected texts must follow it. A download always shows its numbers and agent, with
        // "-" for those not given.
        if (o.splits)
            got += QStringLiteral(" s=") + num(o.splits);
        if (o.tries)
            got += QStringLiteral(" t=") + num(o.tries);
        if (o.agent)
            got += QStringLiteral(" agent=") + *o.agent;
        if (!o.newUrl.isEmpty())
            got += QStringLiteral(" url=") + o.newUrl;
        break;
    case CliOptions::Mode::Download:
        // All nine values go into one arg() call, which fills the markers in a single pass.
        // Chained calls would treat a "%1" or "%2" inside a file name as another marker and break
        // the row with percent signs.
        got = QStringLiteral("download url=%1 out=%2 data=%3 s=%4 m=%5 t=%6 agent=%7 q=%8 v=%9")
                  .arg(o.url, o.output, o.dataDir, num(o.splits), num(o.minKb), num(o.tries),
                       o.agent ? *o.agent : QStringLiteral("-"), QString::number(o.quiet),
                       QString::number(o.verbose));
        break;
    }
    // These additions follow whatever the mode wrote, so they read the same for a download and a
    // resume. Their order is user, keep-parts, limit.
    if (o.user)
        got += QStringLiteral(" user=") + *o.user;
    if (o.keepParts)
        got += QStringLiteral(" keep-parts");
    if (o.limitRate > 0)
        got += QStringLiteral(" limit=") + QString::number(o.limitRate);
    // A row that expects an error ends up here when the parser accepts the arguments, and fails
    // because the text begins with the mode.
    QCOMPARE(got, expected);
}

// The network options: time-out, authorities, proxies. Each row: the arguments, then
// "T=.. ca=.. proxy=.. noproxy=..", or u"error: ..."_s with the start of the complaint.
void TstCliArgs::network_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    // Pins the defaults: 60 seconds, no extra authorities, no proxy named and proxies not switched
    // off.
    QTest::newRow("defaults") << QStringList{u"https://h"_s} << u"T=60 ca= proxy=- noproxy=0"_s;
    QTest::newRow("-T") << QStringList{u"-T"_s, u"5"_s, u"https://h"_s}
                        << u"T=5 ca= proxy=- noproxy=0"_s;
    // Zero is a valid value and must not fall back to the default of 60.
    QTest::newRow("--timeout 0: none")
        << QStringList{u"--timeout"_s, u"0"_s, u"https://h"_s} << u"T=0 ca= proxy=- noproxy=0"_s;
    // Repeating this option adds to a list in the order given, where a repeated -s or -t replaces
    // the earlier value. Only the relative path is joined to the working folder.
    QTest::newRow("two authorities, relative made absolute")
        << QStringList{u"--ca-certificate"_s, u"ca.pem"_s, u"--ca-certificate=/etc/b.pem"_s,
                       u"https://h"_s}
        << u"T=60 ca=/work/here/ca.pem,/etc/b.pem proxy=- noproxy=0"_s;
    // Blanks around the proxy are trimmed, as they are for --url.
    QTest::newRow("--proxy") << QStringList{u"--proxy"_s, u" socks5h://p:1080 "_s, u"https://h"_s}
                             << u"T=60 ca= proxy=socks5h://p:1080 noproxy=0"_s;
    QTest::newRow("--no-proxy") << QStringList{u"--no-proxy"_s, u"https://h"_s}
                                << u"T=60 ca= proxy=- noproxy=1"_s;
    QTest::newRow("resume takes them")
        << QStringList{u"-T"_s, u"9"_s, u"--no-proxy"_s, u"--resume"_s, u"s.conf"_s}
        << u"T=9 ca= proxy=- noproxy=1"_s;
    // Here "-1" stands apart from its option and still has to be read as the value of -T, so the
    // complaint is about the range and not about an unknown option.
    QTest::newRow("timeout negative")
        << QStringList{u"-T"_s, u"-1"_s, u"http://a"_s} << u"error: -T takes 0 to 32767 seconds"_s;
    // 32767 is the largest signed 16-bit number; 40000 lies past it and must be refused instead of
    // wrapping round.
    QTest::newRow("timeout beyond 16 bits") << QStringList{u"--timeout=40000"_s, u"http://a"_s}
                                            << u"error: --timeout takes 0 to 32767 seconds"_s;
    QTest::newRow("proxy and no proxy")
        << QStringList{u"--proxy"_s, u"http://p"_s, u"--no-proxy"_s, u"http://a"_s}
        << u"error: --proxy and --no-proxy exclude each other"_s;
    // An empty value is refused rather than read as "no proxy", which has its own option.
    QTest::newRow("empty proxy") << QStringList{u"--proxy="_s, u"http://a"_s}
                                 << u"error: --proxy needs a proxy URL"_s;
    QTest::newRow("authority file missing") << QStringList{u"http://a"_s, u"--ca-certificate"_s}
                                            << u"error: --ca-certificate needs a file"_s;
}

// Writes out only the four network settings, so a row here says nothing about the mode or the URL,
// and the resume row can share the format.
void TstCliArgs::network()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CliOptions o = parseCliArguments(args, QStringLiteral("/work/here"),
                                           QStringLiteral("/home/u/.local/share/Vortaq"));
    // Each arg() call fills the lowest markers still left, so the calls must keep the order of the
    // text: the time-out takes %1, the authorities and the proxy %2 and %3, and noProxy %4 as 0 or
    // 1.
    const QString got = o.error.isEmpty() ? QStringLiteral("T=%1 ca=%2 proxy=%3 noproxy=%4")
                                                .arg(o.timeout)
                                                .arg(o.caCertificates.join(u','),
                                                     o.proxy ? *o.proxy : QStringLiteral("-"))
                                                .arg(o.noProxy)
                                          : QStringLiteral("error: ") + o.error;
    // The row decides how to compare: an expected error needs only its beginning, anything else
    // the whole text. An unexpected error thus shows up in full in the failed comparison.
    if (expected.startsWith(u"error: "_s))
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    else
        QCOMPARE(got, expected);
}

// Runs without any application object, so the parser has to work from its three arguments alone.
QTEST_APPLESS_MAIN(TstCliArgs)
#include "tst_cliargs.moc"
