/*
 * Runs the built program as separate processes and watches it from outside. Each test has a
 * ProgramHome of its own, whose environment its processes get, so the starts of one test meet each
 * other. Results are read from exit codes, printed output, the process id that the home reports
 * for its window, and files downloaded from one local server. Start launches and cleans up a
 * process, and windowUp() holds a test back until the window answers.
 */
#include "support/ProgramHome.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include "handover/Frames.h"
#include "handover/HandoverClient.h"
#include "handover/SingleInstance.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The program itself, started as a user or a browser starts it: one window per user, a
// second start that hands its links over and exits, starts at the same moment, a window that
// crashed, messages that are no messages, and --help and --version without any display.
class TstSecondStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void secondStartHandsOver();
    void startsAtTheSameMoment();
    void crashedWindowIsTakenOver();
    void refusedLinksFailTheStart();
    void hostileMessages_data();
    void hostileMessages();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();

private:
    // Made once in initTestCase() and shared by the tests, which compare downloaded files with its
    // content().
    std::unique_ptr<TestHttpServer> m_server;
};

namespace {

// `vortaq ARGS...` in the home.
class Start
{
public:
    // start() does not wait for the program to be ready, so a test that needs the window calls
    // windowUp() next.
    Start(const ProgramHome &home, const QStringList &args)
    {
        m_process.setProgram(ProgramHome::program(u"vortaq"_s));
        m_process.setArguments(args);
        m_process.setProcessEnvironment(home.environment());
        m_process.start();
    }
    // A failed QVERIFY returns from the test at once, so a window still open is killed here. Tests
    // declare the home before any Start, so the processes are gone before the home is destroyed.
    ~Start()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Its exit code once it has ended; -1 when it did not end, or crashed.
    int end(int ms = 30000)
    {
        // qWaitFor() keeps the event loop turning, through which QProcess learns that its program
        // has ended.
        if (!QTest::qWaitFor([&] { return !running(); }, ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
};

// Waits until a window holds the home's lock and answers at its socket.
bool windowUp(const ProgramHome &home)
{
    return QTest::qWaitFor(
        [&] {
            // A default-constructed message serves as the question. A try that gets no answer
            // within its second is repeated, until 30 seconds have passed.
            return HandoverClient::Send(SingleInstance::SocketPath(home.runtime()),
                                        HandoverMessage::Encode({}), QDeadlineTimer(1000))
                       .status == HandoverClient::Status::Answered;
        },
        30000);
}

} // namespace

void TstSecondStart::initTestCase()
{
    m_server = TestHttpServer::serve(120000);
    // When this fails in initTestCase(), Qt Test skips the test functions, so they can use
    // m_server unchecked.
    QVERIFY(m_server);
}

void TstSecondStart::secondStartHandsOver()
{
    ProgramHome home;
    QVERIFY(home.autostart());
    Start first(home, {});
    QVERIFY(windowUp(home));
    const qint64 window = home.windowPid();
    QCOMPARE(window, first.process().processId());

    Start second(home, {m_server->url(u"/second.bin"_s)});
    // The exit is not taken as the end of the download, so the file is polled until its bytes
    // match.
    QCOMPARE(second.end(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.downloaded(u"second.bin"_s)), m_server->content(),
                              30000);
    // One window stays: the first.
    QVERIFY(first.running());
    QCOMPARE(home.windowPid(), window);
}

void TstSecondStart::startsAtTheSameMoment()
{
    ProgramHome home;
    QVERIFY(home.autostart());
    // No windowUp() between the two starts: they have to race for the lock.
    Start one(home, {m_server->url(u"/one.bin"_s)});
    Start two(home, {m_server->url(u"/two.bin"_s)});
    // One of them hands over and ends; the other is the window and downloads both.
    QVERIFY(QTest::qWaitFor([&] { return !one.running() || !two.running(); }, 30000));
    // Either start may win, so the roles are read from which one still runs. Had both ended,
    // window would be two, and the running() check below would fail.
    Start &ended = one.running() ? two : one;
    Start &window = one.running() ? one : two;
    QCOMPARE(ended.end(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.downloaded(u"one.bin"_s)), m_server->content(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.downloaded(u"two.bin"_s)), m_server->content(), 30000);
    QVERIFY(window.running());
    QCOMPARE(home.windowPid(), window.process().processId());
}

void TstSecondStart::crashedWindowIsTakenOver()
{
    ProgramHome home;
    QVERIFY(home.autostart());
    {
        Start crashed(home, {});
        QVERIFY(windowUp(home));
        crashed.process().kill(); // SIGKILL: its socket and lock stay behind
        // A killed process counts as a crash exit, which end() turns into -1.
        QCOMPARE(crashed.end(), -1);
    }
    // What the killed window left behind must not pass for a living one.
    QCOMPARE(home.windowPid(), 0);
    // Had this start tried to hand its link to the dead window, nothing would download it. It has
    // to become the window itself.
    Start next(home, {m_server->url(u"/after.bin"_s)});
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.downloaded(u"after.bin"_s)), m_server->content(),
                              30000);
    QVERIFY(next.running());
    QCOMPARE(home.windowPid(), next.process().processId());
}

void TstSecondStart::refusedLinksFailTheStart()
{
    ProgramHome home;
    Start first(home, {});
    QVERIFY(windowUp(home));
    Start second(home, {u"ftp://h/a.zip"_s});
    // end() comes first, so the error output is complete when it is read. The comparison is exact:
    // one more line on stderr would fail it.
    QCOMPARE(second.end(), 1);
    QCOMPARE(second.process().readAllStandardError(),
             QByteArray("vortaq: Only http:// and https:// links are taken: ftp://h/a.zip\n"));
    QVERIFY(first.running());
}

void TstSecondStart::hostileMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // a part of it

    // One byte over the limit. Only the four bytes of the length are sent and no body, so the
    // refusal has to come from the length alone.
    const quint32 tooLong = quint32(HandoverMessage::MaxBytes + 1);
    QTest::newRow("oversize") << QByteArray(reinterpret_cast<const char *>(&tooLong), 4)
                              << u"larger than"_s;
    // This row is framed correctly, so it gets past the length and fails on its content. The next
    // one is a well-formed message too, and fails only on its link.
    QTest::newRow("garbage") << Frames::Frame(QByteArray(3000, '\xfe')) << u"Not JSON"_s;
    QTest::newRow("another scheme") << Frames::Frame(HandoverMessage::Encode(
                                           {LinkOffers::FromUrls({u"file:///etc/passwd"_s}), true}))
                                    << u"Only http:// and https://"_s;
}

void TstSecondStart::hostileMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    ProgramHome home;
    QVERIFY(home.autostart());
    Start window(home, {});
    QVERIFY(windowUp(home));

    QLocalSocket socket;
    socket.connectToServer(SingleInstance::SocketPath(home.runtime()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(bytes);
    Frames::Reader reader(65536);
    QByteArray json;
    // An answer may arrive in pieces. Each round adds what has come in and asks the reader again,
    // until a whole frame is there.
    QVERIFY(QTest::qWaitFor(
        [&] {
            reader.append(socket.readAll());
            return reader.next(json) == Frames::Reader::State::Complete;
        },
        20000));
    const HandoverMessage::Answer answer = HandoverMessage::DecodeAnswer(json);
    QVERIFY(!answer.ok);
    QVERIFY2(answer.error.contains(error), qPrintable(answer.error));
    // The window lives on and takes the next link.
    Start next(home, {m_server->url(u"/after-hostile.bin"_s)});
    // Exit code 0 means that the window still accepts links after the refusal.
    QCOMPARE(next.end(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.downloaded(u"after-hostile.bin"_s)),
                              m_server->content(), 30000);
    QVERIFY(window.running());
}

void TstSecondStart::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("printed"); // its start

    QTest::newRow("--help") << u"--help"_s << QByteArray("usage: vortaq [URL...]\n");
    QTest::newRow("-h") << u"-h"_s << QByteArray("usage: vortaq [URL...]\n");
    // VORTAQ_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    QTest::newRow("--version") << u"--version"_s << QByteArray("vortaq " VORTAQ_VERSION "\n");
    QTest::newRow("-V") << u"-V"_s << QByteArray("vortaq " VORTAQ_VERSION "\n");
}

void TstSecondStart::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QByteArray, printed);
    ProgramHome home;
    QProcess process;
    process.setProgram(ProgramHome::program(u"vortaq"_s));
    process.setArguments({option});
    // No display at all: a window could not even be made.
    QProcessEnvironment env = home.environment();
    // Replaces any platform named in the home's environment. Qt aborts a GUI program whose
    // platform plugin finds no display, so a normal exit shows that the option was answered before
    // that point.
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    process.setProcessEnvironment(env);
    process.start();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().startsWith(printed));
    QCOMPARE(home.windowPid(), 0); // and no window claimed the user's socket
}

// The windows live in the child processes; the test itself needs only an event loop, for QProcess
// and QLocalSocket.
QTEST_GUILESS_MAIN(TstSecondStart)
#include "tst_secondstart.moc"
