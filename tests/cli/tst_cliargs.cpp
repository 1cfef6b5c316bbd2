#include "cli/CliOptions.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(CliOptions::Mode)

class TstCliArgs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

// Each row: the arguments, then the parsed options written as one text, or u"error: ..."_s with
// the start of the complaint.
void TstCliArgs::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("url alone") << QStringList{u"http://h/f"_s}
                               << u"download url=http://h/f out= data=/home/u/.local/share/Vortaq "
                                  "s=- m=- t=- agent=- q=0 v=0"_s;
    QTest::newRow("relative -o made absolute")
        << QStringList{u"-o"_s, u"sub/../x.bin"_s, u"http://h/f"_s}
        << u"download url=http://h/f out=/work/here/x.bin data=/home/u/.local/share/Vortaq s=- m=- "
           "t=- agent=- q=0 v=0"_s;
    QTest::newRow("absolute -o kept") << QStringList{u"-o"_s, u"/tmp/a"_s, u"http://h/f"_s}
                                      << u"download url=http://h/f out=/tmp/a "
                                         "data=/home/u/.local/share/Vortaq s=- m=- t=- agent=- "
                                         "q=0 v=0"_s;
    QTest::newRow("all numbers, agent, -d")
        << QStringList{u"-s"_s, u"3"_s,  u"-m"_s, u"20"_s,   u"-t"_s, u"9"_s,
                       u"-d"_s, u"dl"_s, u"-A"_s, u"Me/1"_s, u"-v"_s, u"http://h"_s}
        << u"download url=http://h out= data=/work/here/dl s=3 m=20 t=9 agent=Me/1 q=0 v=1"_s;
    QTest::newRow("empty agent kept as set") << QStringList{u"-A"_s, u""_s, u"-q"_s, u"http://h"_s}
                                             << u"download url=http://h out= "
                                                "data=/home/u/.local/share/Vortaq s=- m=- t=- "
                                                "agent= q=1 v=0"_s;
    // The engine judges these ranges and says u"Invalid value..?"_s: parsing lets them through.
    QTest::newRow("splits 0 passed on")
        << QStringList{u"-s"_s, u"0"_s, u"http://h"_s}
        << u"download url=http://h out= data=/home/u/.local/share/Vortaq s=0 m=- t=- agent=- q=0 "
           "v=0"_s;
    QTest::newRow("min 9 passed on")
        << QStringList{u"-m"_s, u"9"_s, u"http://h"_s}
        << u"download url=http://h out= data=/home/u/.local/share/Vortaq s=- m=9 t=- agent=- q=0 "
           "v=0"_s;
    QTest::newRow("resume") << QStringList{u"-d"_s, u"/d"_s, u"--resume"_s, u"s.conf"_s}
                            << u"resume session=/work/here/s.conf data=/d q=0 v=0"_s;
    // Without -d a session file names its own data folder, when it lies in one.
    QTest::newRow("resume: the session's data folder")
        << QStringList{u"--resume"_s, u"/dl/DownloadConf/HTTP_a.conf"_s}
        << u"resume session=/dl/DownloadConf/HTTP_a.conf data=/dl q=0 v=0"_s;
    QTest::newRow("resume: -d wins over the session's folder")
        << QStringList{u"--resume"_s, u"/dl/DownloadConf/HTTP_a.conf"_s, u"-d"_s, u"/d"_s}
        << u"resume session=/dl/DownloadConf/HTTP_a.conf data=/d q=0 v=0"_s;
    QTest::newRow("resume: elsewhere, the default folder")
        << QStringList{u"--resume"_s, u"saved/HTTP_a.conf"_s}
        << u"resume session=/work/here/saved/HTTP_a.conf data=/home/u/.local/share/Vortaq q=0 "
           "v=0"_s;
    QTest::newRow("help") << QStringList{u"-s"_s, u"2"_s, u"--help"_s} << u"help"_s;

    QTest::newRow("no url") << QStringList{u"-s"_s, u"2"_s} << u"error: no URL"_s;
    QTest::newRow("two urls") << QStringList{u"http://a"_s, u"http://b"_s} << u"error: one URL"_s;
    QTest::newRow("unknown option")
        << QStringList{u"-x"_s, u"http://a"_s} << u"error: unknown option -x"_s;
    QTest::newRow("value missing")
        << QStringList{u"http://a"_s, u"-s"_s} << u"error: -s needs a value"_s;
    QTest::newRow("not a number") << QStringList{u"-s"_s, u"four"_s, u"http://a"_s}
                                  << u"error: -s needs a whole number"_s;
    QTest::newRow("tries beyond 8 bits")
        << QStringList{u"-t"_s, u"256"_s, u"http://a"_s} << u"error: -t takes 0 to 255"_s;
    QTest::newRow("quiet and verbose")
        << QStringList{u"-q"_s, u"-v"_s, u"http://a"_s} << u"error: -q and -v"_s;
    QTest::newRow("resume with url") << QStringList{u"--resume"_s, u"s.conf"_s, u"http://a"_s}
                                     << u"error: --resume takes no URL"_s;
    QTest::newRow("resume with -o") << QStringList{u"-o"_s, u"x"_s, u"--resume"_s, u"s.conf"_s}
                                    << u"error: --resume takes only"_s;
    QTest::newRow("empty -o") << QStringList{u"-o"_s, u""_s, u"http://a"_s}
                              << u"error: -o needs a file"_s;
}

void TstCliArgs::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    const CliOptions o = parseCliArguments(args, QStringLiteral("/work/here"),
                                           QStringLiteral("/home/u/.local/share/Vortaq"));
    QString got;
    if (!o.error.isEmpty()) {
        got = QStringLiteral("error: ") + o.error;
        QVERIFY2(got.startsWith(expected), qPrintable(got));
        return;
    }
    auto num = [](const std::optional<int> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    switch (o.mode) {
    case CliOptions::Mode::Help:
        got = QStringLiteral("help");
        break;
    case CliOptions::Mode::Resume:
        got = QStringLiteral("resume session=%1 data=%2 q=%3 v=%4")
                  .arg(o.sessionFile, o.dataDir)
                  .arg(o.quiet)
                  .arg(o.verbose);
        break;
    case CliOptions::Mode::Download:
        got = QStringLiteral("download url=%1 out=%2 data=%3 s=%4 m=%5 t=%6 agent=%7 q=%8 v=%9")
                  .arg(o.url, o.output, o.dataDir, num(o.splits), num(o.minKb), num(o.tries),
                       o.agent ? *o.agent : QStringLiteral("-"))
                  .arg(o.quiet)
                  .arg(o.verbose);
        break;
    }
    QCOMPARE(got, expected);
}

QTEST_APPLESS_MAIN(TstCliArgs)
#include "tst_cliargs.moc"
