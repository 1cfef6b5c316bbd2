#include "handover/Frames.h"
#include "handover/HandoverClient.h"
#include "handover/HandoverServer.h"
#include "handover/SingleInstance.h"
#include "support/FakeWindow.h"
#include "support/Idle.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// One window per user: who becomes the window, how a start hands its links to the one that
// runs, what is left by a crashed one, and what the socket does with messages that are none.
class TstSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartBecomesTheWindow();
    void secondStartHandsOver();
    void refusalIsHandedBack();
    void messageWaitsForTheWindow();
    void windowInAnotherProcess();
    void oldLockOfALiveWindowHolds();
    void twoAtOnceEndWithOneWindow();
    void crashedWindowIsTakenOver();
    void socketFileWithoutWindowIsTakenOver();
    void nothingListening();
    void windowThatDoesNotAnswer();
    void hostileMessages_data();
    void hostileMessages();
    void messageInPieces();
    void otherUserTurnedAway();
};

namespace {

// The user's runtime folder for one test: closed to everybody else, as the platform makes it.
struct RuntimeFolder
{
    RuntimeFolder()
    {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
};

QByteArray message(const QStringList &urls, bool show = true)
{
    return HandoverMessage::Encode({LinkOffers::FromUrls(urls), show});
}

// Claims from a thread of its own, as another process would: the window in this process
// answers on the test's event loop meanwhile.
class ThreadedClaim
{
public:
    ThreadedClaim(const QString &folder, const QByteArray &message, int ms = 20000)
        : m_instance(folder)
    {
        m_thread.reset(QThread::create(
            [this, message, ms] { m_outcome = m_instance.Claim(message, QDeadlineTimer(ms)); }));
        m_thread->start();
    }
    ~ThreadedClaim() { m_thread->wait(); }
    bool finished() const { return m_thread->isFinished(); }
    SingleInstance::Outcome outcome() const { return m_outcome; }
    const SingleInstance &instance() const { return m_instance; }

private:
    SingleInstance m_instance;
    SingleInstance::Outcome m_outcome = SingleInstance::Outcome::Failed;
    std::unique_ptr<QThread> m_thread;
};

// The same from a client that only sends.
class ThreadedSend
{
public:
    ThreadedSend(const QString &path, const QByteArray &message, int ms)
    {
        m_thread.reset(QThread::create([this, path, message, ms] {
            m_result = HandoverClient::Send(path, message, QDeadlineTimer(ms));
        }));
        m_thread->start();
    }
    ~ThreadedSend() { m_thread->wait(); }
    bool finished() const { return m_thread->isFinished(); }
    HandoverClient::Result result() const { return m_result; }

private:
    HandoverClient::Result m_result;
    std::unique_ptr<QThread> m_thread;
};

// A socket file that nobody listens at, as a crashed program leaves it.
bool leaveSocketFile(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A window's server in the test itself, counting the messages it takes and noting the
// connections it turns away.
struct CountingServer
{
    explicit CountingServer(const QString &folder)
    {
        QString error;
        listening = server.listen(SingleInstance::SocketPath(folder), &error);
        server.setReceiver([this](const HandoverMessage::AddLinks &m) {
            for (const LinkOffer &link : m.links)
                urls.append(link.url);
            ++delivered;
            return HandoverMessage::Answer{true, QString()};
        });
    }
    HandoverServer server;
    bool listening = false;
    int delivered = 0;
    QStringList urls;
    QSignalSpy refused{&server, &HandoverServer::refused};
};

// A message sent by hand over a socket of the test's own, and the answer read back.
struct RawExchange
{
    QLocalSocket socket;
    QByteArray received;

    bool connect(const QString &path)
    {
        socket.connectToServer(path);
        QObject::connect(&socket, &QLocalSocket::readyRead,
                         [this] { received += socket.readAll(); });
        return socket.waitForConnected(5000);
    }
    // The answer's JSON once a whole frame came, or empty when the socket closed first.
    QByteArray answer()
    {
        // Whatever came when the wait ends is judged by the caller.
        (void)QTest::qWaitFor(
            [this] {
                Frames::Reader reader(65536);
                reader.append(received);
                QByteArray json;
                return reader.next(json) == Frames::Reader::State::Complete ||
                       socket.state() == QLocalSocket::UnconnectedState;
            },
            10000);
        Frames::Reader reader(65536);
        reader.append(received);
        QByteArray json;
        reader.next(json);
        return json;
    }
};

} // namespace

void TstSingleInstance::firstStartBecomesTheWindow()
{
    RuntimeFolder folder;
    SingleInstance instance(folder.path());
    QCOMPARE(instance.Claim(message({}), QDeadlineTimer(5000)), SingleInstance::Outcome::Window);
    QVERIFY(instance.server());
    const QString socket = SingleInstance::SocketPath(folder.path());
    QCOMPARE(instance.server()->path(), socket);
    // The socket is this user's alone, and the lock names this process.
    struct stat status
    {};
    QCOMPARE(::stat(QFile::encodeName(socket).constData(), &status), 0);
    QVERIFY(S_ISSOCK(status.st_mode));
    QCOMPARE(status.st_mode & 0777, 0700u);
    QLockFile probe(SingleInstance::LockPath(folder.path()));
    qint64 pid = 0;
    QString host, app;
    QVERIFY(probe.getLockInfo(&pid, &host, &app));
    QCOMPARE(pid, QCoreApplication::applicationPid());
    QVERIFY(!probe.tryLock(0));
}

void TstSingleInstance::secondStartHandsOver()
{
    RuntimeFolder folder;
    SingleInstance window(folder.path());
    QCOMPARE(window.Claim(message({}), QDeadlineTimer(5000)), SingleInstance::Outcome::Window);
    QList<HandoverMessage::AddLinks> received;
    window.server()->setReceiver([&](const HandoverMessage::AddLinks &m) {
        received.append(m);
        return HandoverMessage::Answer{true, QString()};
    });

    ThreadedClaim second(folder.path(), message({u"http://h/1"_s, u"https://h/2"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 20000);
    QCOMPARE(second.outcome(), SingleInstance::Outcome::HandedOver);
    QVERIFY(second.instance().answer().ok);
    QVERIFY(!second.instance().server()); // it listens at nothing
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().links, LinkOffers::FromUrls({u"http://h/1"_s, u"https://h/2"_s}));
    QVERIFY(received.first().show);
}

void TstSingleInstance::refusalIsHandedBack()
{
    RuntimeFolder folder;
    SingleInstance window(folder.path());
    QCOMPARE(window.Claim(message({}), QDeadlineTimer(5000)), SingleInstance::Outcome::Window);
    window.server()->setReceiver([](const HandoverMessage::AddLinks &) {
        return HandoverMessage::Answer{false, u"Only http:// and https:// links are taken"_s};
    });
    ThreadedClaim second(folder.path(), message({u"ftp://h/1"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 20000);
    QCOMPARE(second.outcome(), SingleInstance::Outcome::HandedOver);
    QCOMPARE(second.instance().answer(),
             (HandoverMessage::Answer{false, u"Only http:// and https:// links are taken"_s}));
}

void TstSingleInstance::messageWaitsForTheWindow()
{
    // The window listens before it is built; a message that comes meanwhile waits.
    RuntimeFolder folder;
    SingleInstance window(folder.path());
    QCOMPARE(window.Claim(message({}), QDeadlineTimer(5000)), SingleInstance::Outcome::Window);
    ThreadedClaim second(folder.path(), message({u"http://h/early"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(window.server()->waiting(), 1, 20000);
    QVERIFY(!second.finished());
    QStringList got;
    window.server()->setReceiver([&](const HandoverMessage::AddLinks &m) {
        for (const LinkOffer &link : m.links)
            got.append(link.url);
        return HandoverMessage::Answer{true, QString()};
    });
    QCOMPARE(got, QStringList{u"http://h/early"_s});
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 20000);
    QCOMPARE(second.outcome(), SingleInstance::Outcome::HandedOver);
}

void TstSingleInstance::windowInAnotherProcess()
{
    RuntimeFolder folder;
    FakeWindow window({folder.path()});
    window.start();
    QVERIFY(window.waitFor(u"window"_s));
    SingleInstance second(folder.path());
    QCOMPARE(second.Claim(message({u"http://h/a.zip"_s}), QDeadlineTimer(20000)),
             SingleInstance::Outcome::HandedOver);
    QVERIFY(second.answer().ok);
    QVERIFY(window.waitFor(u"got http://h/a.zip"_s));
}

void TstSingleInstance::oldLockOfALiveWindowHolds()
{
    // A window runs for days: its lock is as old, and still its own. Even with its socket
    // gone (removed by a cleaner of old files), no second window may start beside it.
    RuntimeFolder folder;
    FakeWindow window({folder.path()});
    window.start();
    QVERIFY(window.waitFor(u"window"_s));
    QVERIFY(QFile::remove(SingleInstance::SocketPath(folder.path())));
    QFile lock(SingleInstance::LockPath(folder.path()));
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3),
                             QFileDevice::FileModificationTime));
    lock.close();
    SingleInstance second(folder.path());
    QCOMPARE(second.Claim(message({u"http://h/days-later"_s}), QDeadlineTimer(300)),
             SingleInstance::Outcome::Failed);
    QVERIFY(!second.server());
}

void TstSingleInstance::twoAtOnceEndWithOneWindow()
{
    RuntimeFolder folder;
    std::vector<std::unique_ptr<FakeWindow>> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::make_unique<FakeWindow>(
            QStringList{folder.path(), u"http://h/"_s + QString::number(i)}));
    for (auto &start : starts)
        start->start();
    // Every start but one hands over and ends; the one left is the window and got every link.
    QTRY_VERIFY_WITH_TIMEOUT(std::count_if(starts.begin(), starts.end(),
                                           [](const auto &s) {
                                               return s->process().state() == QProcess::NotRunning;
                                           }) == 3,
                             30000);
    FakeWindow *window = nullptr;
    for (auto &start : starts) {
        if (start->process().state() != QProcess::NotRunning) {
            window = start.get();
            continue;
        }
        QCOMPARE(start->process().exitCode(), 0);
        QCOMPARE(start->lines(), QStringList{u"handed ok"_s});
    }
    QVERIFY(window);
    for (int i = 0; i < 4; ++i)
        QVERIFY(window->waitFor(u"got http://h/"_s + QString::number(i)));
    QCOMPARE(window->lines().first(), u"window"_s);
    QCOMPARE(window->lines().count(u"window"_s), 1);
}

void TstSingleInstance::crashedWindowIsTakenOver()
{
    RuntimeFolder folder;
    {
        FakeWindow crashed({folder.path()});
        crashed.start();
        QVERIFY(crashed.waitFor(u"window"_s));
        crashed.process().kill(); // SIGKILL: neither the socket nor the lock is cleaned up
        QVERIFY(crashed.waitForEnd());
    }
    QVERIFY(QFileInfo::exists(SingleInstance::SocketPath(folder.path())));
    QVERIFY(QFileInfo::exists(SingleInstance::LockPath(folder.path())));

    FakeWindow next({folder.path(), u"http://h/after-crash"_s});
    next.start();
    QVERIFY(next.waitFor(u"window"_s));
    QVERIFY(next.waitFor(u"got http://h/after-crash"_s));
    // And it is reachable: the socket file is its own now.
    SingleInstance third(folder.path());
    QCOMPARE(third.Claim(message({u"http://h/third"_s}), QDeadlineTimer(20000)),
             SingleInstance::Outcome::HandedOver);
    QVERIFY(next.waitFor(u"got http://h/third"_s));
}

void TstSingleInstance::socketFileWithoutWindowIsTakenOver()
{
    RuntimeFolder folder;
    QVERIFY(leaveSocketFile(SingleInstance::SocketPath(folder.path())));
    SingleInstance instance(folder.path());
    QCOMPARE(instance.Claim(message({}), QDeadlineTimer(5000)), SingleInstance::Outcome::Window);
    QStringList got;
    instance.server()->setReceiver([&](const HandoverMessage::AddLinks &m) {
        got.append(m.links.first().url);
        return HandoverMessage::Answer{true, QString()};
    });
    ThreadedClaim second(folder.path(), message({u"http://h/x"_s}));
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 20000);
    QCOMPARE(second.outcome(), SingleInstance::Outcome::HandedOver);
    QCOMPARE(got, QStringList{u"http://h/x"_s});
}

void TstSingleInstance::nothingListening()
{
    RuntimeFolder folder;
    const QString path = SingleInstance::SocketPath(folder.path());
    QCOMPARE(HandoverClient::Send(path, message({}), QDeadlineTimer(5000)).status,
             HandoverClient::Status::NoWindow);
    QVERIFY(leaveSocketFile(path));
    QCOMPARE(HandoverClient::Send(path, message({}), QDeadlineTimer(5000)).status,
             HandoverClient::Status::NoWindow);
}

void TstSingleInstance::windowThatDoesNotAnswer()
{
    // A window that holds the lock and reads but never answers: the start gives up at its
    // deadline instead of opening a second window.
    RuntimeFolder folder;
    QLockFile held(SingleInstance::LockPath(folder.path()));
    QVERIFY(held.tryLock(0));
    QLocalServer mute;
    QVERIFY(mute.listen(SingleInstance::SocketPath(folder.path())));
    QList<QLocalSocket *> kept;
    QObject::connect(&mute, &QLocalServer::newConnection, this,
                     [&] { kept.append(mute.nextPendingConnection()); });
    ThreadedClaim second(folder.path(), message({u"http://h/1"_s}), 300);
    QTRY_VERIFY_WITH_TIMEOUT(second.finished(), 20000);
    QCOMPARE(second.outcome(), SingleInstance::Outcome::Failed);
    QCOMPARE(second.instance().error(), u"The window did not answer in time"_s);
    QVERIFY(!second.instance().server());
    QVERIFY(!kept.isEmpty());
}

void TstSingleInstance::hostileMessages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("answer"); // a part of the error

    QTest::newRow("garbage") << Frames::Frame("\x13\x37 not json") << u"Not JSON"_s;
    QTest::newRow("another kind") << Frames::Frame(R"({"kind":"exec","cmd":"rm -rf ~"})")
                                  << u"Not an \"add-links\" message"_s;
    QTest::newRow("links of the wrong shape")
        << Frames::Frame(R"({"kind":"add-links","links":[{"url":7}]})") << u"\"url\" is no text"_s;
    // The length alone: refused before any of the 2 MiB it announces is sent.
    const quint32 tooLong = quint32(HandoverMessage::MaxBytes + 1);
    QTest::newRow("oversize") << QByteArray(reinterpret_cast<const char *>(&tooLong), 4)
                              << u"A message larger than 2097152 bytes was refused"_s;
}

void TstSingleInstance::hostileMessages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, answer);
    RuntimeFolder folder;
    CountingServer window(folder.path());
    QVERIFY(window.listening);

    RawExchange exchange;
    QVERIFY(exchange.connect(window.server.path()));
    exchange.socket.write(bytes);
    const HandoverMessage::Answer said = HandoverMessage::DecodeAnswer(exchange.answer());
    QVERIFY(!said.ok);
    QVERIFY2(said.error.contains(answer), qPrintable(said.error));
    QCOMPARE(window.delivered, 0);
    QCOMPARE(window.refused.size(), 1);
    QVERIFY(window.refused.first().first().toString().contains(answer));
    // The window goes on taking messages.
    RawExchange next;
    QVERIFY(next.connect(window.server.path()));
    next.socket.write(Frames::Frame(message({u"http://h/ok"_s})));
    QVERIFY(HandoverMessage::DecodeAnswer(next.answer()).ok);
    QCOMPARE(window.delivered, 1);
}

void TstSingleInstance::messageInPieces()
{
    RuntimeFolder folder;
    CountingServer window(folder.path());
    QVERIFY(window.listening);
    const QByteArray framed = Frames::Frame(message({u"http://h/pieces"_s}));
    RawExchange exchange;
    QVERIFY(exchange.connect(window.server.path()));
    // The server sees each piece on its own before the next is written.
    for (const QByteArray &piece : {framed.left(2), framed.mid(2, 5), framed.mid(7)}) {
        exchange.socket.write(piece);
        QVERIFY(exchange.socket.waitForBytesWritten(5000));
        QVERIFY(Idle::settle());
        QCOMPARE(window.urls.isEmpty(), piece != framed.mid(7));
    }
    QVERIFY(HandoverMessage::DecodeAnswer(exchange.answer()).ok);
    QCOMPARE(window.urls, QStringList{u"http://h/pieces"_s});
}

void TstSingleInstance::otherUserTurnedAway()
{
    if (::geteuid() != 0)
        QSKIP("Needs root, to be another user for the client (CI runs as root)");
    // With the folder and socket opened to everybody by hand, a client of another user still
    // reaches the socket: the server must turn it away itself.
    RuntimeFolder folder;
    CountingServer window(folder.path());
    QVERIFY(window.listening);
    QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0777) == 0);
    QVERIFY(::chmod(QFile::encodeName(window.server.path()).constData(), 0777) == 0);

    // The build folder may be closed to other users (a checkout in a private folder): the
    // stranger runs a copy of the program from the opened runtime folder.
    FakeWindow stranger({folder.path(), u"http://h/stranger"_s});
    const QString copy = QDir(folder.path()).filePath(u"stranger"_s);
    QVERIFY(QFile::copy(stranger.process().program(), copy));
    QVERIFY(::chmod(QFile::encodeName(copy).constData(), 0755) == 0);
    stranger.process().setProgram(copy);
    stranger.process().setChildProcessModifier([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
    });
    stranger.start();
    QVERIFY2(stranger.process().waitForStarted(5000), "the stranger could not be started");
    // It tries again until its deadline, turned away each time.
    QTRY_VERIFY_WITH_TIMEOUT(!window.refused.isEmpty(), 20000);
    QCOMPARE(window.refused.first().first().toString(),
             u"A connection from another user was turned away"_s);
    QCOMPARE(window.delivered, 0);
    QVERIFY(!stranger.lines().contains(u"handed ok"_s));
}

QTEST_GUILESS_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
