/*
 * Checks the browser host at two levels. The in-process cases hand HostSession::Run three
 * callbacks, to read, to write and to forward a link, and then compare the links forwarded and the
 * answers written. The process cases start the real vortaq-browser-host and talk to it over its
 * standard input and output. On both paths a message is a four-byte length followed by JSON, and
 * its answer comes back framed the same way. A result of 0 means the input ended normally; 1 means
 * an oversized message, a failed read or a failed write.
 */
#include "browserhost/HostSession.h"
#include "handover/Frames.h"
#include "handover/SingleInstance.h"
#include "support/FakeWindow.h"
#include "support/ProgramHome.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace Qt::StringLiterals;

// The browser host: native messaging in pieces of any size, what it refuses itself, and the
// real program between a browser's pipe and the window (running, not running, not there).
class TstBrowserHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitReads();
    void refusedHere_data();
    void refusedHere();
    void badMessageLeavesTheNextOne();
    void oversize();
    void largestMessageTaken();
    void endAndErrors();

    void hostToRunningWindow();
    void hostStartsTheWindow();
    void hostWithoutWindowProgram();
    void hostOversize();
};

namespace {

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray linkMessage(const QString &url)
{
    return json({{u"url"_s, url}});
}

// Reads that hand out a fixed stream in pieces of a chosen size, then the end.
struct PiecewiseInput
{
    QByteArray stream;
    qint64 piece = 1;
    qint64 at = 0;
    // Gives the least of the piece size, the room in the buffer and the rest of the stream. Ten
    // bytes with a piece of 4 come out as 4, 4, 2 and then 0, and that 0 is what the session takes
    // as the end of input.
    qint64 operator()(char *buffer, qint64 size)
    {
        const qint64 n = qMin(qMin(piece, size), stream.size() - at);
        std::memcpy(buffer, stream.constData() + at, size_t(n));
        at += n;
        return n;
    }
};

struct Session
{
    QList<LinkOffer> forwarded;
    QByteArray written;
    // What the forward callback returns for each link. Set it before run(); the default accepts.
    HandoverMessage::Answer windowAnswer{true, QString()};

    // The write callback only gathers bytes and reports success, so a result of 1 from here comes
    // from the input and not from writing.
    int run(const HostSession::Read &read)
    {
        return HostSession::Run(
            read,
            [this](const QByteArray &bytes) {
                written += bytes;
                return true;
            },
            [this](const LinkOffer &offer) {
                forwarded.append(offer);
                return windowAnswer;
            });
    }
    // Decodes everything written so far from the start, so it can be called repeatedly. An
    // incomplete frame at the end is not counted, which is why the tests compare the number of
    // answers too.
    QList<HandoverMessage::Answer> answers() const
    {
        Frames::Reader reader(1 << 20);
        reader.append(written);
        QList<HandoverMessage::Answer> all;
        QByteArray one;
        while (reader.next(one) == Frames::Reader::State::Complete)
            all.append(HandoverMessage::DecodeAnswer(one));
        return all;
    }
};

HandoverMessage::Answer ok()
{
    return {true, QString()};
}

// The host as the browser runs it: messages into its standard input, answers read back.
class Host
{
public:
    Host(const QString &program, const QProcessEnvironment &env)
    {
        m_process.setProgram(program);
        // A browser passes the origin of the calling extension as an argument, so the host has to
        // start with one present.
        m_process.setArguments({u"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"_s});
        m_process.setProcessEnvironment(env);
        // Standard output carries the framed answers alone; error output goes to the test's own,
        // where it cannot disturb the reader.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    // A failed check returns from the test early, before end(); the process is killed here so that
    // it does not outlive the test.
    ~Host()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool started() { return m_process.waitForStarted(10000); }
    void send(const QByteArray &bytes)
    {
        m_process.write(bytes);
        // Pushes the bytes out before returning, so consecutive calls are separate writes to the
        // pipe.
        m_process.waitForBytesWritten(10000);
    }
    // The next answer, or a failure that says none came.
    HandoverMessage::Answer answer(int ms = 60000)
    {
        QByteArray one;
        // qWaitFor runs the event loop between tries, which lets QProcess collect output. Half a
        // frame, or a second answer that came along with the first, stays in m_reader for the next
        // call.
        const bool came = QTest::qWaitFor(
            [&] {
                m_reader.append(m_process.readAllStandardOutput());
                return m_reader.next(one) == Frames::Reader::State::Complete;
            },
            ms);
        return came ? HandoverMessage::DecodeAnswer(one)
                    : HandoverMessage::Answer{false, u"<no answer>"_s};
    }
    // Closing the input is the host's signal to finish. A time-out or a crash gives -1, so 0 and 1
    // stand only for codes the host itself returned.
    int end()
    {
        m_process.closeWriteChannel();
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 30000))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    Frames::Reader m_reader{1 << 20};
};

} // namespace

void TstBrowserHost::splitReads()
{
    const QByteArray stream = Frames::Frame(linkMessage(u"http://h/1.zip"_s)) +
                              Frames::Frame(linkMessage(u"https://h/2.zip"_s));
    // Piece sizes run from one byte to the whole stream, so cuts fall inside a length, inside the
    // JSON and between messages, and the last round delivers both messages in one read.
    for (qint64 piece = 1; piece <= stream.size(); ++piece) {
        Session session;
        QCOMPARE(session.run(PiecewiseInput{stream, piece}), 0);
        QCOMPARE(session.forwarded,
                 LinkOffers::FromUrls({u"http://h/1.zip"_s, u"https://h/2.zip"_s}));
        QCOMPARE(session.answers(), (QList<HandoverMessage::Answer>{ok(), ok()}));
    }
}

void TstBrowserHost::refusedHere_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error"); // a part of it

    QTest::newRow("not json") << QByteArray("{url: http://h/}") << u"Not JSON"_s;
    QTest::newRow("a list") << QByteArray(R"(["http://h/"])") << u"Not a JSON object"_s;
    QTest::newRow("no url") << QByteArray(R"({"fileName":"a.zip"})") << u"A link without \"url\""_s;
    QTest::newRow("ftp") << linkMessage(u"ftp://h/a.zip"_s)
                         << u"Only http:// and https:// links are taken: ftp://h/a.zip"_s;
    QTest::newRow("data") << linkMessage(u"data:text/plain,hello"_s) << u"Only http://"_s;
    QTest::newRow("blob") << linkMessage(u"blob:https://h/1234"_s) << u"Only http://"_s;
    // In the JSON text the CR LF is escaped, so the raw message holds no control byte; the check
    // has to look at the decoded value.
    QTest::newRow("cookie that adds a header")
        << json({{u"url"_s, u"https://h/a"_s}, {u"cookies"_s, u"a=1\r\nEvil: 1"_s}})
        << u"holds a control character"_s;
}

void TstBrowserHost::refusedHere()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    Session session;
    // A refused message is answered and the session goes on to the normal end of input, hence 0.
    QCOMPARE(session.run(PiecewiseInput{Frames::Frame(message), 1 << 20}), 0);
    QVERIFY(session.forwarded.isEmpty()); // the window never hears of it
    QCOMPARE(session.answers().size(), 1);
    const HandoverMessage::Answer answer = session.answers().first();
    QVERIFY(!answer.ok);
    QVERIFY2(answer.error.contains(error), qPrintable(answer.error));
}

void TstBrowserHost::badMessageLeavesTheNextOne()
{
    Session session;
    // A refusal with its own wording shows that the second answer came from the window and was not
    // made up by the session.
    session.windowAnswer = {false, u"the window said no"_s};
    const QByteArray stream =
        Frames::Frame("garbage") + Frames::Frame(linkMessage(u"  https://h/trimmed.iso  "_s));
    // "garbage" makes a frame of 4 + 7 = 11 bytes. Where 7 bytes fit the buffer, the second read
    // holds the last 4 bytes of that frame and the first 3 of the next length, so the leftover
    // must be kept.
    QCOMPARE(session.run(PiecewiseInput{stream, 7}), 0);
    QCOMPARE(session.answers().size(), 2);
    QVERIFY(!session.answers().at(0).ok);
    // The window's answer reaches the browser as it is.
    QCOMPARE(session.answers().at(1), (HandoverMessage::Answer{false, u"the window said no"_s}));
    QCOMPARE(session.forwarded, LinkOffers::FromUrls({u"https://h/trimmed.iso"_s}));
}

void TstBrowserHost::oversize()
{
    // One byte past the limit: 1048577.
    quint32 length = quint32(HostSession::MaxMessageBytes + 1);
    QByteArray header(4, Qt::Uninitialized);
    // Native messaging uses the machine's own byte order for the length, so a plain copy is right.
    std::memcpy(header.data(), &length, 4);
    Session session;
    // The length alone is enough to refuse; what follows is never read as a message.
    QCOMPARE(session.run(PiecewiseInput{header + Frames::Frame(linkMessage(u"http://h/"_s)), 3}),
             1);
    QVERIFY(session.forwarded.isEmpty());
    QCOMPARE(session.answers(), (QList<HandoverMessage::Answer>{
                                    {false, u"Message larger than 1048576 bytes refused"_s}}));
}

void TstBrowserHost::largestMessageTaken()
{
    const QByteArray prefix = R"({"url":"http://h/big","pad":")";
    // The padding makes the message exactly as long as the limit: 29 bytes of prefix, 1048545 of
    // padding and 2 to close the string and object give 1048576. The extra "pad" key must not get
    // the link refused.
    const QByteArray message =
        prefix + QByteArray(HostSession::MaxMessageBytes - prefix.size() - 2, 'p') + "\"}";
    QCOMPARE(message.size(), HostSession::MaxMessageBytes);
    Session session;
    QCOMPARE(session.run(PiecewiseInput{Frames::Frame(message), 65536}), 0);
    QCOMPARE(session.forwarded, LinkOffers::FromUrls({u"http://h/big"_s}));
}

void TstBrowserHost::endAndErrors()
{
    Session atOnce;
    // Input that ends before any message is a normal end: nothing is written and the result is 0.
    QCOMPARE(atOnce.run(PiecewiseInput{QByteArray(), 1}), 0);
    QVERIFY(atOnce.written.isEmpty());

    Session broken;
    // A read of -1 is a failure and gives 1, unlike the 0 that marks the end.
    QCOMPARE(broken.run([](char *, qint64) -> qint64 { return -1; }), 1);

    // An answer that cannot be written ends the session.
    int forwards = 0;
    // Both messages arrive in one read, so the second is already at hand when the first answer
    // fails to be written; the count of 1 below shows it is not forwarded.
    const QByteArray two =
        Frames::Frame(linkMessage(u"http://h/1"_s)) + Frames::Frame(linkMessage(u"http://h/2"_s));
    QCOMPARE(HostSession::Run(
                 PiecewiseInput{two, 1 << 20}, [](const QByteArray &) { return false; },
                 [&](const LinkOffer &) {
                     ++forwards;
                     return ok();
                 }),
             1);
    QCOMPARE(forwards, 1);
}

void TstBrowserHost::hostToRunningWindow()
{
    ProgramHome home;
    FakeWindow window({home.runtime()});
    window.start();
    // The host may start only after the window has reported itself; otherwise it could find none
    // and try to start one.
    QVERIFY(window.waitFor(u"window"_s));

    Host host(ProgramHome::program(u"vortaq-browser-host"_s), home.environment());
    QVERIFY(host.started());
    // Through a real pipe in pieces: the length cut in two, the JSON in two more.
    const QByteArray framed = Frames::Frame(json({{u"url"_s, u"https://h/a.iso"_s},
                                                  {u"referrer"_s, u"https://h/"_s},
                                                  {u"cookies"_s, u"s=1"_s},
                                                  {u"userAgent"_s, u"UA"_s},
                                                  {u"fileName"_s, u"a.iso"_s}}));
    for (const QByteArray &piece :
         {framed.left(1), framed.mid(1, 3), framed.mid(4, 9), framed.mid(13)})
        host.send(piece);
    QCOMPARE(host.answer(), ok());
    QVERIFY(window.waitFor(u"got https://h/a.iso"_s));
    host.send(Frames::Frame(linkMessage(u"ftp://h/b"_s)));
    QVERIFY(!host.answer().ok);
    QCOMPARE(host.end(), 0);
    // The ftp link left no line here, so the host refused it without asking the window.
    QCOMPARE(window.lines(), (QStringList{u"window"_s, u"got https://h/a.iso"_s}));
}

void TstBrowserHost::hostStartsTheWindow()
{
    // No window runs: the host starts the one installed beside it, which downloads the link.
    ProgramHome home;
    QVERIFY(home.autostart());
    std::unique_ptr<TestHttpServer> server = TestHttpServer::serve(200000);
    QVERIFY(server);
    Host host(ProgramHome::program(u"vortaq-browser-host"_s), home.environment());
    QVERIFY(host.started());
    host.send(Frames::Frame(linkMessage(server->url(u"/started.bin"_s))));
    QCOMPARE(host.answer(), ok());
    QCOMPARE(host.end(), 0);
    // The answer can arrive before the file is complete, so the content is polled for up to a
    // minute, after the host has already ended.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(home.downloaded(u"started.bin"_s)), server->content(),
                              60000);
    // The window outlives the host that started it, and nothing of it goes to the browser's
    // pipe: a write there would corrupt the messages, or kill the window once the pipe closes.
    const qint64 pid = home.windowPid();
    QVERIFY(pid > 0);
    // On Linux these links name what a process has open as standard input, output and error.
    for (const int fd : {0, 1, 2})
        QCOMPARE(QFile::symLinkTarget(u"/proc/%1/fd/%2"_s.arg(pid).arg(fd)), u"/dev/null"_s);
}

void TstBrowserHost::hostWithoutWindowProgram()
{
    ProgramHome home;
    const QString alone = home.path() + u"/bin/vortaq-browser-host"_s;
    QVERIFY(QDir().mkpath(home.path() + u"/bin"_s));
    // Only the host is copied, so the folder it runs from holds no window program to start.
    QVERIFY(QFile::copy(ProgramHome::program(u"vortaq-browser-host"_s), alone));
    Host host(alone, home.environment());
    QVERIFY(host.started());
    host.send(Frames::Frame(linkMessage(u"http://h/a.zip"_s)));
    const HandoverMessage::Answer answer = host.answer();
    QVERIFY(!answer.ok);
    QCOMPARE(answer.error, u"Vortaq is not running and cannot be started: no program "_s +
                               home.path() + u"/bin/vortaq"_s);
    // Failing to reach a window is an answer to one message and not the end of the session, so the
    // exit code stays 0.
    QCOMPARE(host.end(), 0);
}

void TstBrowserHost::hostOversize()
{
    ProgramHome home;
    Host host(ProgramHome::program(u"vortaq-browser-host"_s), home.environment());
    QVERIFY(host.started());
    quint32 length = 2u * 1024 * 1024;
    QByteArray header(4, Qt::Uninitialized);
    std::memcpy(header.data(), &length, 4);
    // Only 1000 of the announced 2097152 bytes are sent and the input stays open, so the host must
    // refuse from the length without waiting for the rest.
    host.send(header + QByteArray(1000, 'x'));
    QCOMPARE(host.answer(),
             (HandoverMessage::Answer{false, u"Message larger than 1048576 bytes refused"_s}));
    QCOMPARE(host.end(), 1);
}

// Gives the tests a QCoreApplication, whose event loop QProcess and the waits rely on, without
// needing a display.
QTEST_GUILESS_MAIN(TstBrowserHost)
#include "tst_browserhost.moc"
