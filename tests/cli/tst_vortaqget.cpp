#include "support/FullDisk.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// The vortaq-get binary against the loopback test server: exit codes and what it prints.
class TstVortaqGet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void invalidValues_data();
    void invalidValues();
    void tries_data();
    void tries();
    void badUsage_data();
    void badUsage();
    void complete_data();
    void complete();
    void percentPrintsAsItIs();
    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void userInformationRefused();
    void quiet();
    void verbose();
    void limitRate();
    void foreignBytesTold_data();
    void foreignBytesTold();
    void incomplete_data();
    void incomplete();
    void interrupted_data();
    void interrupted();
    void killedMidDownload();
    void killedMidResplit();
    void fullDisk_data();
    void fullDisk();
    void checksum_data();
    void checksum();

private:
    // Runs the binary while this thread keeps serving loopback requests.
    bool run(const QStringList &args, int timeoutMs = 30000);
    QTemporaryDir m_dir;
    QProcess m_cli;
    int m_exit = -1;
    QString m_err;
    QString m_out;
};

void TstVortaqGet::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!qEnvironmentVariable("VORTAQ_BIN_DIR").isEmpty());
    m_cli.setChildProcessModifier({});
}

bool TstVortaqGet::run(const QStringList &args, int timeoutMs)
{
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                QStringList{u"-d"_s, m_dir.filePath(u"data"_s)} + args);
    if (!m_cli.waitForStarted(10000))
        return false;
    const bool done =
        QTest::qWaitFor([this] { return m_cli.state() == QProcess::NotRunning; }, timeoutMs);
    if (!done) {
        m_cli.kill();
        m_cli.waitForFinished(5000);
        return false;
    }
    m_exit = m_cli.exitStatus() == QProcess::NormalExit ? m_cli.exitCode() : -1;
    m_err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    m_out = QString::fromLocal8Bit(m_cli.readAllStandardOutput());
    return true;
}

void TstVortaqGet::invalidValues_data()
{
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<QString>("words");
    QTest::newRow("-s 0") << QStringList{u"-s"_s, u"0"_s} << u"-s takes 1 to 6, not 0"_s;
    QTest::newRow("--splits 7") << QStringList{u"--splits"_s, u"7"_s}
                                << u"--splits takes 1 to 6, not 7"_s;
    QTest::newRow("-m 9") << QStringList{u"-m"_s, u"9"_s}
                          << u"-m takes 10 or more (kilobytes), not 9"_s;
    QTest::newRow("-t 0") << QStringList{u"-t"_s, u"0"_s} << u"-t takes 1 to 254 attempts, not 0"_s;
}

// A value out of range names the option and its range, and nothing is asked of the server.
void TstVortaqGet::invalidValues()
{
    QFETCH(QStringList, option);
    QFETCH(QString, words);
    TestHttpServer server;
    QVERIFY(server.listen());
    QVERIFY(run(option + QStringList{u"-o"_s, u"x.bin"_s, server.url()}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.startsWith(u"vortaq-get: "_s + words + u'\n'), qPrintable(m_err));
    QVERIFY2(!m_err.contains(u"Invalid value..?"_s), qPrintable(m_err));
    QCOMPARE(server.connectionCount(), 0);
}

void TstVortaqGet::tries_data()
{
    QTest::addColumn<int>("tries");
    QTest::newRow("-t 1") << 1;
    QTest::newRow("-t 2") << 2;
}

// -t N makes N attempts (it made N - 1), then the download ends incomplete.
void TstVortaqGet::tries()
{
    QFETCH(int, tries);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour noReply;
    noReply.closeWithoutReply = true;
    server.setDefaultBehaviour(noReply);
    QVERIFY(run({u"-t"_s, QString::number(tries), u"-o"_s, u"t.bin"_s, server.url()}));
    QCOMPARE(m_exit, 1);
    QCOMPARE(server.requestCount(), tries);
    QVERIFY2(m_err.contains(u"connection attempts used up (part 1)"_s), qPrintable(m_err));
}

void TstVortaqGet::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no url") << QStringList{u"-s"_s, u"2"_s};
    QTest::newRow("unknown option") << QStringList{u"--fast"_s, u"http://127.0.0.1:1/x"_s};
    QTest::newRow("control character in url") << QStringList{u"http://127.0.0.1:1/a\tb"_s};
    QTest::newRow("a rate that is none")
        << QStringList{u"--limit-rate"_s, u"fast"_s, u"http://127.0.0.1:1/x"_s};
}

void TstVortaqGet::badUsage()
{
    QFETCH(QStringList, args);
    QVERIFY(run(args));
    QCOMPARE(m_exit, 2);
    QVERIFY(!m_err.isEmpty());
}

// A complete, joined download; its part files are removed unless --keep-parts keeps them.
void TstVortaqGet::complete_data()
{
    QTest::addColumn<bool>("keepParts");
    QTest::newRow("parts removed") << false;
    QTest::newRow("--keep-parts") << true;
}

void TstVortaqGet::complete()
{
    QFETCH(bool, keepParts);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(70000); // four splits of 17500 bytes
    QStringList args{u"-o"_s, u"sub/../got.bin"_s, server.url()};
    if (keepParts)
        args.prepend(u"--keep-parts"_s);
    QVERIFY(run(args));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QFile got(m_dir.filePath(u"got.bin"_s));
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == server.content());
    QCOMPARE(m_out, QDir::cleanPath(m_dir.filePath(u"got.bin"_s)) + u" (70000 bytes)\n"_s);
    QCOMPARE(server.requestCount(), 4);
    for (int k = 2; k <= 4; ++k) {
        const QString part = m_dir.filePath(u"got.bin_PART_%1"_s.arg(k));
        QCOMPARE(QFile::exists(part), keepParts);
        if (keepParts)
            QVERIFY(readAll(part) == server.content().mid((k - 1) * 17500, 17500));
    }
}

void TstVortaqGet::percentPrintsAsItIs()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(5000);
    QVERIFY(run({u"-o"_s, u"a%2b%1.bin"_s, server.url()}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QCOMPARE(m_out, m_dir.filePath(u"a%2b%1.bin"_s) + u" (5000 bytes)\n"_s);
}

void TstVortaqGet::controlCharactersRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("told");
    QTest::newRow("line feed in -o") << QStringList{u"-o"_s, u"x\nLOCAL_FILE=/etc/passwd"_s}
                                     << u"vortaq-get: -o holds a control character"_s;
    QTest::newRow("CR LF in -A") << QStringList{u"-A"_s, u"Me\r\nX-Injected: 1"_s}
                                 << u"vortaq-get: -A holds a control character"_s;
}

// Refused before anything is sent or written.
void TstVortaqGet::controlCharactersRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, told);
    TestHttpServer server;
    QVERIFY(server.listen());
    const QString data =
        m_dir.filePath(u"refused-"_s + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(run(QStringList{u"-d"_s, data} + args + QStringList{server.url()}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.startsWith(told), qPrintable(m_err));
    QCOMPARE(server.connectionCount(), 0);
    QVERIFY(!QFileInfo::exists(data));
}

// Once taken for the host, "user:pw@" made the engine connect to "user"; over plain http:// the
// password would travel in the clear, so the download is refused and nothing is sent.
void TstVortaqGet::userInformationRefused()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    const QString url = u"http://user:pw@127.0.0.1:"_s + QString::number(server.port()) + u"/f"_s;
    QVERIFY(run({u"-o"_s, u"u.bin"_s, url}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.contains(u"Refused: the URL holds a user name and password, which http:// "
                            "would send in the clear.."_s),
             qPrintable(m_err));
    QCOMPARE(server.connectionCount(), 0);
}

void TstVortaqGet::quiet()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(70000);
    QVERIFY(run({u"-q"_s, u"-o"_s, u"q.bin"_s, server.url()}));
    QCOMPARE(m_exit, 0);
    QCOMPARE(m_out, QString());
    QCOMPARE(m_err, QString()); // not even the engine's "Download completed.." notice
    QCOMPARE(QFileInfo(m_dir.filePath(u"q.bin"_s)).size(), qint64(70000));
}

void TstVortaqGet::verbose()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    QVERIFY(run({u"-v"_s, u"-s"_s, u"4"_s, u"-A"_s, u""_s, u"-o"_s, u"v.bin"_s, server.url()}));
    QCOMPARE(m_exit, 0);
    QVERIFY(m_err.contains(u"status[-1]: Starting session..\n"_s));
    QVERIFY(m_err.contains(u"status[0]: Connection established..\n"_s));
    QVERIFY(m_err.contains(u"event: ReplyCame(1): HTTP/1.1 206 Partial Content"_s));
    QVERIFY(m_err.indexOf(u"event: DownloadComplete(1)\n"_s) <
            m_err.indexOf(u"event: DownloadComplete(-1)\n"_s));
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!server.requests().first().contains("User-Agent")); // -A "" sends none
}

// --limit-rate reaches the engine, which says the limit it reads at, and the file comes whole.
void TstVortaqGet::limitRate()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(70000);
    QVERIFY(run({u"-v"_s, u"--limit-rate"_s, u"1.5M"_s, u"-o"_s, u"l.bin"_s, server.url()}));
    QCOMPARE(m_exit, 0);
    QVERIFY2(m_err.contains(u"\nspeed limit: 1.5 MB/Sec\n"_s), qPrintable(m_err));
    QVERIFY(readFile(m_dir.filePath(u"l.bin"_s)) == server.content());
}

// A resume over bytes that are not the server's says so, plainly or as an event with -v, and
// ends with the server's file.
void TstVortaqGet::foreignBytesTold_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("told");
    QTest::newRow("plain") << false << u"vortaq-get: Part 1 does not hold the server's bytes ("_s;
    QTest::newRow("-v") << true << u"event: Notice(1): Part 1 does not hold the server's bytes ("_s;
}

void TstVortaqGet::foreignBytesTold()
{
    QFETCH(bool, verbose);
    QFETCH(QString, told);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(10000);
    TestHttpServer::Behaviour drop;
    drop.dropAfter = 6000;
    server.setBehaviourFor(1, drop);
    TestHttpServer::Behaviour refuse;
    refuse.closeWithoutReply = true;
    server.setDefaultBehaviour(refuse);
    // The first run stops at byte 6000: its retry is closed at once, its attempts used up.
    QVERIFY(run({u"-s"_s, u"1"_s, u"-t"_s, u"2"_s, u"-o"_s, u"f.bin"_s, server.url()}));
    QCOMPARE(m_exit, 1);
    const QString local = m_dir.filePath(u"f.bin"_s);
    QFile file(local);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.size(), 6000);
    QVERIFY(file.write(QByteArray(file.size(), 'x')) > 0); // another file at the same size
    file.close();

    server.setDefaultBehaviour(TestHttpServer::Behaviour());
    const QString session = m_dir.filePath(u"data/DownloadConf/HTTP_f.bin.conf"_s);
    QVERIFY(run(verbose ? QStringList{u"-v"_s, u"--resume"_s, session}
                        : QStringList{u"--resume"_s, session}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY2(m_err.contains(told), qPrintable(m_err));
    QVERIFY(readAll(local) == server.content());
}

// The last line about the download says why it is incomplete when the engine told it in a status
// of its own; a chunk count or a session start is no reason.
void TstVortaqGet::incomplete_data()
{
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<TestHttpServer::Behaviour>("behaviour");
    QTest::addColumn<QString>("ending");

    TestHttpServer::Behaviour notFound;
    notFound.status = 404;
    notFound.useBody = true;
    notFound.body = "gone";
    QTest::newRow("nobody listens")
        << true << notFound << u"download incomplete: Connection refused[0]\n"_s;
    // Said plainly, with no resume offered: trying again cannot change it.
    QTest::newRow("server says 404")
        << false << notFound
        << u"the server has no file at this URL (404 Not Found); trying again will not help\n"_s;

    TestHttpServer::Behaviour noReply;
    noReply.closeWithoutReply = true;
    QTest::newRow("closed without a reply") << false << noReply << u"download incomplete\n"_s;

    TestHttpServer::Behaviour cutHeader;
    cutHeader.rawHeader = "HTTP/1.1 200 OK\r\nContent-Le";
    cutHeader.useBody = true;
    cutHeader.closeAfterReply = true;
    QTest::newRow("header cut off") << false << cutHeader << u"download incomplete\n"_s;

    TestHttpServer::Behaviour negativeLength;
    negativeLength.rawHeader = "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n";
    negativeLength.useBody = true;
    negativeLength.closeAfterReply = true;
    // Refused for its form, the reply would come the same way again: no resume offered.
    QTest::newRow("negative length")
        << false << negativeLength << u"Invalid Content-Length: -5; trying again will not help\n"_s;

    TestHttpServer::Behaviour garbage;
    garbage.rawHeader = "<html>hello</html>\r\n\r\n";
    garbage.useBody = true;
    QTest::newRow("not a reply") << false << garbage
                                 << u"Invalid reply: not an HTTP reply header; trying again "
                                    "will not help\n"_s;
}

void TstVortaqGet::incomplete()
{
    QFETCH(bool, closedPort);
    QFETCH(TestHttpServer::Behaviour, behaviour);
    QFETCH(QString, ending);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    server.setDefaultBehaviour(behaviour);
    const QString url =
        closedPort ? QStringLiteral("http://127.0.0.1:%1/f").arg(TestHttpServer::closedPort())
                   : server.url();
    QVERIFY(run({u"-t"_s, u"2"_s, u"-o"_s, u"i.bin"_s, url}));
    QCOMPARE(m_exit, 1);
    QVERIFY2(m_err.contains(u"vortaq-get: "_s + ending), qPrintable(m_err));
    if (ending.endsWith(u"trying again will not help\n"_s)) {
        QVERIFY2(!m_err.contains(u"resume with"_s), qPrintable(m_err));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(u"i.bin"_s))); // the empty file it made went
        return;
    }
    const QString session = m_dir.filePath(u"data/DownloadConf/HTTP_i.bin.conf"_s);
    QVERIFY2(m_err.contains(u"resume with: vortaq-get -d \"%1\" --resume \"%2\"\n"_s.arg(
                 m_dir.filePath(u"data"_s), session)),
             qPrintable(m_err));
}

void TstVortaqGet::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    // A shutdown or a closed terminal kept nothing resumable before.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TstVortaqGet::interrupted()
{
    QFETCH(int, signal);
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    const QString data = m_dir.filePath(u"stop-%1"_s.arg(signal));
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                {u"-d"_s, data, u"-o"_s, u"s.bin"_s, server.url()});
    QVERIFY(m_cli.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 30000));
    ::kill(pid_t(m_cli.processId()), signal);
    QVERIFY(QTest::qWaitFor([&] { return m_cli.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(m_cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_cli.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    QVERIFY2(err.contains(u"vortaq-get: stopped\n"_s), qPrintable(err));
    const QString session = data + u"/DownloadConf/HTTP_s.bin.conf"_s;
    QVERIFY2(err.contains(u"session saved in "_s + session), qPrintable(err));
    QVERIFY(readFile(session).contains("URL=" + server.url().toUtf8()));
    QVERIFY(readFile(data + u"/DownloadConf/Global.gcf"_s).contains(session.toUtf8() + "\r\n"));
}

void TstVortaqGet::fullDisk_data()
{
    FullDisk::addRows();
}

// The data folder has no room: the session saved before and the list with its other entries
// stay whole, the failure is told in the system's words, and nothing is called saved.
void TstVortaqGet::fullDisk()
{
    QFETCH(FullDisk::Kind, kind);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(200000);

    const QString data = m_dir.filePath(u"full-%1"_s.arg(int(kind)));
    FullDisk disk(kind, data);
    QVERIFY(disk.ready());
    const QString conf = data + u"/DownloadConf"_s;
    QVERIFY(QDir().mkpath(conf));
    const QString session = conf + u"/HTTP_f.bin.conf"_s;
    const QString list = conf + u"/Global.gcf"_s;
    // This download's own session from an earlier run: one of another download would keep its
    // name, and this one would take a free one.
    const QByteArray oldSession =
        "URL=http://old/f.bin\r\nLOCAL_FILE=" + (data + u"/f.bin"_s).toUtf8() +
        "\r\nSPLIT_COUNT=1\r\n";
    const QByteArray oldList = "<FileList>\r\n/elsewhere/HTTP_other.conf\r\n</FileList>\r\n";
    QVERIFY(writeFile(session, oldSession));
    QVERIFY(writeFile(list, oldList));
    QVERIFY(disk.fill());
    disk.limitChild(m_cli);

    QVERIFY(run({u"-d"_s, data, u"-o"_s, data + u"/f.bin"_s, server.url()}));
    // A file that does not fit cannot run now: no bad usage, no mere incomplete download.
    QCOMPARE(m_exit, kind == FullDisk::Kind::Tmpfs ? 3 : 1);
    // A file system without room refuses the file before its first byte; under a file size
    // limit the writes fail.
    const QString failure =
        kind == FullDisk::Kind::Tmpfs
            ? u"Not enough free space for "_s + data + u"/f.bin: it needs "_s
            : u"Cannot write local file "_s + data + u"/f.bin: "_s + disk.errorText();
    QVERIFY2(m_err.contains(failure), qPrintable(m_err));
    QVERIFY2(m_err.contains(u"Cannot save session file "_s + session + u": "_s + disk.errorText()),
             qPrintable(m_err));
    QVERIFY2(!m_err.contains(u"saved in"_s), qPrintable(m_err));
    QVERIFY2(!m_err.contains(u"Unknown error"_s), qPrintable(m_err));
    QCOMPARE(readFile(session), oldSession);
    QCOMPARE(readFile(list), oldList);
}

// kill -9 in the middle: the session saved on the way and the list entry made with the plan
// are there, and the resume fetches only what the part files do not hold.
void TstVortaqGet::killedMidDownload()
{
    constexpr qint64 kSize = 200000; // four splits of 50000 bytes
    constexpr qint64 kHeld = 20000;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(TestHttpServer::Behaviour::heldAfter(kHeld));
    const QString session = m_dir.filePath(u"data/DownloadConf/HTTP_k.bin.conf"_s);
    const QString list = m_dir.filePath(u"data/DownloadConf/Global.gcf"_s);
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                {u"-d"_s, m_dir.filePath(u"data"_s), u"-o"_s, u"k.bin"_s, server.url()});
    QVERIFY(m_cli.waitForStarted(10000));
    // Every split stands at the held byte, and a save on the way has recorded it.
    const QString held =
        u"CURPOS=%1\r\n.*CURPOS=%2\r\n.*CURPOS=%3\r\n.*CURPOS=%4\r\n"_s.arg(kHeld + 1)
            .arg(50000 + kHeld + 1)
            .arg(100000 + kHeld + 1)
            .arg(150000 + kHeld + 1);
    const QRegularExpression positions(held, QRegularExpression::DotMatchesEverythingOption);
    QVERIFY(QTest::qWaitFor([&] { return QString::fromUtf8(readAll(session)).contains(positions); },
                            30000));
    QCOMPARE(server.heldCount(), 4);

    // A second process refuses the session in use, saying who holds it.
    const qint64 holder = m_cli.processId();
    QProcess second;
    second.start(m_cli.program(), {u"--resume"_s, session});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 3); // not bad usage: it cannot run now
    QVERIFY2(
        QString::fromLocal8Bit(second.readAllStandardError())
            .contains(u"Session in use by a running download (process %1): %2"_s.arg(holder).arg(
                session)),
        qPrintable(session));
    QCOMPARE(server.heldCount(), 4); // it asked the server nothing

    ::kill(pid_t(holder), SIGKILL);
    QVERIFY(m_cli.waitForFinished(10000));
    QCOMPARE(m_cli.exitStatus(), QProcess::CrashExit);
    QVERIFY(readAll(list).contains(session.toUtf8()));
    QVERIFY(QFile::exists(session + u".lock"_s)); // left behind by the dead process: taken over

    const int asked = server.requestCount();
    server.setDefaultBehaviour(TestHttpServer::Behaviour());
    QVERIFY(run({u"--resume"_s, session}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readAll(m_dir.filePath(u"k.bin"_s)) == server.content());
    QStringList ranges;
    for (int i = asked; i < server.requestCount(); ++i) {
        const QByteArray &r = server.requests().at(i);
        const qsizetype at = r.indexOf("Range: bytes=");
        ranges << QString::fromLatin1(r.mid(at, r.indexOf('\r', at) - at));
    }
    ranges.sort();
    QStringList rest;
    for (qint64 offset = 0; offset < kSize; offset += 50000)
        rest << u"Range: bytes=%1-%2"_s.arg(offset + kHeld - 4096)
                    .arg(offset + 49999); // 4 KiB asked again
    rest.sort();
    QCOMPARE(ranges, rest);
    QVERIFY(!readAll(list).contains(session.toUtf8())); // complete: no longer listed
}

// kill -9 while free connections work on the remainder of a slow split: the session saved on
// the way holds more ranges than were planned, and the resume completes the file from them.
void TstVortaqGet::killedMidResplit()
{
    constexpr qint64 kSize = 200000; // four splits of 50000 bytes, the second one slow
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setBehaviourForRangeFrom(50000, TestHttpServer::Behaviour::paced(5000));
    const QString session = m_dir.filePath(u"data/DownloadConf/HTTP_r.bin.conf"_s);
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                {u"-d"_s, m_dir.filePath(u"data"_s), u"-o"_s, u"r.bin"_s, server.url()});
    QVERIFY(m_cli.waitForStarted(10000));
    const QRegularExpression resplit(u"SPLIT_COUNT=([5-9]|1[0-6])\r\n"_s);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return QString::fromUtf8(readAll(session)).contains(resplit) ||
                   m_cli.state() == QProcess::NotRunning;
        },
        30000));
    QVERIFY2(m_cli.state() == QProcess::Running, "ended before a re-split was saved");
    ::kill(pid_t(m_cli.processId()), SIGKILL);
    QVERIFY(m_cli.waitForFinished(10000));
    QCOMPARE(m_cli.exitStatus(), QProcess::CrashExit);

    server.setDefaultBehaviour(TestHttpServer::Behaviour());
    server.setBehaviourForRangeFrom(50000, TestHttpServer::Behaviour());
    QVERIFY(run({u"--resume"_s, session}));
    QVERIFY2(m_exit == 0, qPrintable(m_err));
    QVERIFY(readAll(m_dir.filePath(u"r.bin"_s)) == server.content());
}

void TstVortaqGet::checksum_data()
{
    // In args and told, %1 is the file's sha256, %2 another one's, %U the server's URL.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("told");
    QTest::newRow("right, --checksum")
        << QStringList{u"--checksum"_s, u"SHA256=%1"_s, u"%U"_s} << 0
        << u"vortaq-get: Checksum to check: sha256 %1\nvortaq-get: Checksum matches: sha256 "
           "%1\n"_s;
    QTest::newRow("right, in the URL")
        << QStringList{u"%U#sha256=%1"_s} << 0 << u"vortaq-get: Checksum matches: sha256 %1\n"_s;
    QTest::newRow("wrong, --checksum")
        << QStringList{u"--checksum=sha256=%2"_s, u"%U"_s} << 4
        << u"vortaq-get: Checksum mismatch: sha256 expected %2, found %1 (the file is kept, but "
           "it is not the one wanted)\n"_s;
    QTest::newRow("wrong, in the URL")
        << QStringList{u"%U#sha256=%2"_s} << 4
        << u"vortaq-get: Checksum mismatch: sha256 expected %2, found %1"_s;
    QTest::newRow("malformed --checksum")
        << QStringList{u"--checksum"_s, u"sha256=%1f"_s, u"%U"_s} << 2
        << u"vortaq-get: --checksum: Invalid sha256 sum \"%1f\": it must be 64 hex digits\n"_s;
    QTest::newRow("unknown algorithm") << QStringList{u"--checksum"_s, u"crc=1"_s, u"%U"_s} << 2
                                       << u"vortaq-get: --checksum: Unknown checksum algorithm"_s;
    QTest::newRow("malformed in the URL")
        << QStringList{u"%U#sha1=%1"_s} << 2
        << u"vortaq-get: Aborting.. Invalid URL: Invalid sha1 sum \"%1\": it must be 40 hex "
           "digits\n"_s;
    QTest::newRow("two sums that differ")
        << QStringList{u"--checksum"_s, u"sha256=%1"_s, u"%U#sha256=%2"_s} << 2
        << u"vortaq-get: --checksum differs from the sum at the end of the URL\n"_s;
}

// The sum is checked in the CLI as in the window; a wrong file stays, with its own exit status,
// and its session is listed for a fresh start; a sum that cannot be read fetches nothing.
void TstVortaqGet::checksum()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, told);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(70000);
    const QString right = QString::fromLatin1(
        QCryptographicHash::hash(server.content(), QCryptographicHash::Sha256).toHex());
    const QString other =
        QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex());
    const auto fill = [&](QString text) {
        return text.replace(u"%1"_s, right).replace(u"%2"_s, other).replace(u"%U"_s, server.url());
    };
    // Each row in a folder of its own.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QString out = folder + u"/summed.bin"_s;
    const QString list = folder + u"/data/DownloadConf/Global.gcf"_s;
    QStringList filled{u"-d"_s, folder + u"/data"_s, u"-o"_s, out};
    for (const QString &arg : std::as_const(args))
        filled << fill(arg);
    QVERIFY(run(filled));
    QVERIFY2(m_exit == exit, qPrintable(m_err));
    QVERIFY2(m_err.contains(fill(told)), qPrintable(m_err));
    switch (exit) {
    case 0:
        QVERIFY(readFile(out) == server.content());
        QCOMPARE(m_out, out + u" (70000 bytes)\n"_s);
        break;
    case 4:
        QVERIFY(readFile(out) == server.content()); // kept
        QVERIFY(m_out.isEmpty());                   // not reported complete
        QVERIFY2(m_err.contains(out + u" is kept, but it is not complete\n"_s), qPrintable(m_err));
        QVERIFY2(m_err.contains(u"resume with:"_s), qPrintable(m_err));
        QVERIFY(readFile(list).contains("HTTP_summed.bin.conf\r\n"));
        break;
    default:
        QCOMPARE(server.connectionCount(), 0);
        QVERIFY(!QFileInfo::exists(out));
    }
}

QTEST_GUILESS_MAIN(TstVortaqGet)
#include "tst_vortaqget.moc"
