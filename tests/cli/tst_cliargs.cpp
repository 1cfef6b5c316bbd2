#include "cli/CliOptions.h"

#include <QTest>

Q_DECLARE_METATYPE(CliOptions::Mode)

class TstCliArgs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

// Each row: the arguments, then the parsed options written as one text, or "error: ..." with
// the start of the complaint.
void TstCliArgs::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("url alone") << QStringList{"http://h/f"}
                               << "download url=http://h/f out= data=/home/u/.local/share/Vortaq "
                                  "s=- m=- t=- agent=- q=0 v=0";
    QTest::newRow("relative -o made absolute")
        << QStringList{"-o", "sub/../x.bin", "http://h/f"}
        << "download url=http://h/f out=/work/here/x.bin data=/home/u/.local/share/Vortaq s=- m=- "
           "t=- agent=- q=0 v=0";
    QTest::newRow("absolute -o kept") << QStringList{"-o", "/tmp/a", "http://h/f"}
                                      << "download url=http://h/f out=/tmp/a "
                                         "data=/home/u/.local/share/Vortaq s=- m=- t=- agent=- "
                                         "q=0 v=0";
    QTest::newRow("all numbers, agent, -d")
        << QStringList{"-s", "3", "-m", "20", "-t", "9", "-d", "dl", "-A", "Me/1", "-v", "http://h"}
        << "download url=http://h out= data=/work/here/dl s=3 m=20 t=9 agent=Me/1 q=0 v=1";
    QTest::newRow("empty agent kept as set") << QStringList{"-A", "", "-q", "http://h"}
                                             << "download url=http://h out= "
                                                "data=/home/u/.local/share/Vortaq s=- m=- t=- "
                                                "agent= q=1 v=0";
    // The engine judges these ranges and says "Invalid value..?": parsing lets them through.
    QTest::newRow("splits 0 passed on")
        << QStringList{"-s", "0", "http://h"}
        << "download url=http://h out= data=/home/u/.local/share/Vortaq s=0 m=- t=- agent=- q=0 "
           "v=0";
    QTest::newRow("min 9 passed on")
        << QStringList{"-m", "9", "http://h"}
        << "download url=http://h out= data=/home/u/.local/share/Vortaq s=- m=9 t=- agent=- q=0 "
           "v=0";
    QTest::newRow("resume") << QStringList{"-d", "/d", "--resume", "s.conf"}
                            << "resume session=/work/here/s.conf data=/d q=0 v=0";
    QTest::newRow("help") << QStringList{"-s", "2", "--help"} << "help";

    QTest::newRow("no url") << QStringList{"-s", "2"} << "error: no URL";
    QTest::newRow("two urls") << QStringList{"http://a", "http://b"} << "error: one URL";
    QTest::newRow("unknown option") << QStringList{"-x", "http://a"} << "error: unknown option -x";
    QTest::newRow("value missing") << QStringList{"http://a", "-s"} << "error: -s needs a value";
    QTest::newRow("not a number") << QStringList{"-s", "four", "http://a"}
                                  << "error: -s needs a whole number";
    QTest::newRow("tries beyond 8 bits")
        << QStringList{"-t", "256", "http://a"} << "error: -t takes 0 to 255";
    QTest::newRow("quiet and verbose") << QStringList{"-q", "-v", "http://a"} << "error: -q and -v";
    QTest::newRow("resume with url")
        << QStringList{"--resume", "s.conf", "http://a"} << "error: --resume takes no URL";
    QTest::newRow("resume with -o")
        << QStringList{"-o", "x", "--resume", "s.conf"} << "error: --resume takes only";
    QTest::newRow("empty -o") << QStringList{"-o", "", "http://a"} << "error: -o needs a file";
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
