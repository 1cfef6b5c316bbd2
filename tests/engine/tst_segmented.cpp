#include "support/EngineHarness.h"
#include "support/TestHttpServer.h"

#include "engine/FileList.h"
#include "engine/PartFiles.h"
#include "engine/SessionFile.h"
#include "engine/SplitPlan.h"
#include "platform/FileHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;
using Range = QPair<qint64, qint64>;

namespace {

constexpr qint64 kSize = 100000; // four splits of 25000 bytes with the default settings
constexpr qint64 kHeld = 5000;   // where the server holds a reply, so a pause or a stop lands there
// A resume asks again for up to this many of the bytes a part holds, to prove them the server's.
constexpr qint64 kOverlap = 4096;

const QDateTime k1994(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);

// u"Range: bytes=a-b"_s of a raw request; {-1, -1} without one, b = -1 for an open range.
Range askedRange(const QByteArray &request)
{
    static const QRegularExpression re(QStringLiteral("Range: bytes=(\\d+)-(\\d*)\\r\\n"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(request));
    if (!m.hasMatch())
        return {-1, -1};
    return {m.captured(1).toLongLong(), m.captured(2).isEmpty() ? -1 : m.captured(2).toLongLong()};
}

// The ranges asked for from the request numbered `from` (0-based) on, in order.
QList<Range> askedRanges(const TestHttpServer &server, int from = 0)
{
    QList<Range> out;
    const QList<QByteArray> requests = server.requests();
    for (int i = from; i < requests.size(); ++i)
        out << askedRange(requests.at(i));
    return out;
}

QList<Range> sorted(QList<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

bool readSession(const QString &path, SessionInfo &info, SplitTable &splits)
{
    RecordingPrompt prompt;
    return SessionFile::ReadSessionFile(path, info, splits, &prompt) == 0;
}

// The system's description of a file that is not there, as a failed open gives it.
QString missingFileText(const QString &path)
{
    QFile missing(path);
    return missing.open(QIODevice::ReadOnly) ? QString() : missing.errorString();
}

// Records what the engine asks of the panel's meter rows.
class RowView final : public EngineView
{
public:
    void AddMeterRow(int index) override { rows << QStringLiteral("+%1").arg(index); }
    void RemoveMeterRow(int index) override { rows << QStringLiteral("-%1").arg(index); }
    void SetPlannedSize(int index, const QString &tag) override
    {
        rows << QStringLiteral("%1=%2").arg(index).arg(tag);
    }
    QStringList rows;
};

// A four-split download whose server misbehaves on the way.
struct Recovery
{
    Behaviour all;                       // every request but those below
    QList<QPair<int, Behaviour>> byTurn; // the n-th request (1-based)
    int maxConTry = 5;
    int requests = 0;
    bool complete = true;
    qint64 droppedAt = -1; // request 2 drops here; the last one must continue from there
};

// A part damaged between the end of its split and the join.
struct Damaged
{
    int split = 0;        // the split whose part is damaged once its range is complete
    qint64 left = -1;     // what is left of the part; -1: it is gone
    qint64 localSize = 0; // the local file's length after the failed join; -1: none
    int failedPart = 0;   // 0: "Caught.."; else the join fails opening a file at part k
};

} // namespace

Q_DECLARE_METATYPE(Recovery)
Q_DECLARE_METATYPE(Damaged)

class TstSegmented : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void fourSplitsChunked();
    void rowsFollowThePlan();
    void recovers_data();
    void recovers();
    void split0ReconnectLeavesOthers();

    void pauseAndResumeKeepPositions();
    void stopSavesPositions();
    void sessionFileReadsBack();
    void resumeInNewEngine();
    void crashSafeSession();
    void sessionInUse();
    void staleFilesOfAnOlderDownload();
    void resumeWithSplit0Complete_data();
    void resumeWithSplit0Complete();
    void resumeRefusesBadSession_data();
    void resumeRefusesBadSession();
    void resumeWhileBusy();
    void resumeFromTheSavedEvent();

    void fileChangedBetweenRuns_data();
    void fileChangedBetweenRuns();
    void fileChangedTwiceInOneSession();
    void damagedBeforeJoin_data();
    void damagedBeforeJoin();
    void joinInSlices();
    void stopDuringJoin();
    void destroyedDuringJoin();
    void sessionFileCannotBeWritten();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QString out() const { return path(QStringLiteral("out.bin")); }
    QString part(int split) const { return PartFiles::PartFileName(out(), split); }
    // The engine keeps its data in the test's folder, so a session file outlives the harness.
    void prepare(EngineHarness &h) const { h.engine->setDataDir(path(u"data"_s) + u'/'); }
    // Downloads out.bin from server in h until the download ends, complete or not.
    bool runToEnd(EngineHarness &h, const TestHttpServer &server) const
    {
        prepare(h);
        h.start(server.url(), out());
        return h.waitForEnd();
    }
    // Starts out.bin in h from a server of its own that holds every reply after kHeld bytes,
    // and waits until all four splits stand there; null when they do not get there.
    std::unique_ptr<TestHttpServer> startAndHold(EngineHarness &h);
    // Stops a download of out.bin at the held place in an engine of its own: the session
    // file it saved, and its server (null when the splits did not get there).
    std::unique_ptr<TestHttpServer> stoppedSession(QString *saved);
    // Downloads out.bin from server in h with a join of 1000-byte slices, one event-loop turn
    // at a time, until the join is under way; false when it never gets there.
    bool runUntilJoining(EngineHarness &h, const TestHttpServer &server) const;
    // Resumes a session file in an engine of its own until the download ends: whether it
    // ended complete, with the server's bytes.
    bool resumesWhole(const QString &session, const TestHttpServer &server) const
    {
        EngineHarness h;
        prepare(h);
        h.engine->ResumeDownload(session);
        return h.waitForEnd() && h.events.contains(u"DownloadComplete(-1)"_s) &&
               readFile(out()) == server.content();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstSegmented::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::unique_ptr<TestHttpServer> TstSegmented::startAndHold(EngineHarness &h)
{
    auto server = TestHttpServer::serve(kSize, Behaviour::heldAfter(kHeld));
    if (!server)
        return nullptr;
    prepare(h);
    h.start(server->url(), out());
    return h.waitForStored(4, kHeld) ? std::move(server) : nullptr;
}

std::unique_ptr<TestHttpServer> TstSegmented::stoppedSession(QString *saved)
{
    EngineHarness h;
    h.prompt.fallbackAnswer = true; // "Disconnect current session.." Yes
    auto server = startAndHold(h);
    if (server) {
        h.engine->StopDownload();
        *saved = h.savedSession;
    }
    return server;
}

// ---- the transfer ------------------------------------------------------------------------

void TstSegmented::fourSplitsChunked()
{
    Behaviour b;
    b.chunkSize = 1777;
    b.pauseMs = 2;
    const auto server = TestHttpServer::serve(kSize, b);
    QVERIFY(server);
    server->setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    EngineHarness h;
    QVERIFY(runToEnd(h, *server));

    QVERIFY(readFile(out()) == server->content());
    QCOMPARE(server->requestCount(), 4);
    QCOMPARE(sorted(askedRanges(*server)),
             (QList<Range>{{0, -1}, {25000, 49999}, {50000, 74999}, {75000, 99999}}));
    // Each part holds its own range from its first byte on, and stays on disk.
    for (int i = 1; i < 4; ++i)
        QVERIFY(readFile(part(i)) == server->content().mid(i * 25000, 25000));
    QVERIFY(!QFileInfo::exists(part(4)));
    for (int k = 1; k <= 4; ++k)
        QVERIFY(h.events.contains(QStringLiteral("DownloadComplete(%1)").arg(k)));
    QCOMPARE(h.milestones().mid(h.milestones().indexOf(u"PartialInfoSaved(0)"_s)),
             (QStringList{u"PartialInfoSaved(0)"_s, u"DownloadComplete(-1)"_s}));
    QCOMPARE(QFileInfo(out()).lastModified().toUTC(), k1994);
    const QStringList whole = h.view.statusesOf(-1);
    QVERIFY(whole.contains(u"Download complete..Assembling file.."_s));
    QVERIFY(whole.contains(u"Download complete..Assembling file..: Done"_s));
    // The engine says nothing more at the end: its host tells the user, naming the file.
    QVERIFY(h.prompt.asked.isEmpty());

    // The session file of the completed download: every range complete.
    SessionInfo info;
    SplitTable splits;
    QCOMPARE(h.savedSession, path(u"data/DownloadConf/HTTP_out.bin.conf"_s));
    QVERIFY(readSession(h.savedSession, info, splits));
    QCOMPARE(info.SplitCount, qint16(4));
    for (const SplitRecord &s : splits)
        QCOMPARE(s.CurPos, s.EndMarker + 1);
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->Splits().size(), 1);
    QVERIFY(h.idle());
}

void TstSegmented::rowsFollowThePlan()
{
    const auto server = TestHttpServer::serve(4 * 1048576 + 3);
    QVERIFY(server);
    RowView view;
    RecordingPrompt prompt;
    DownloadEngine engine(&view, &prompt);
    engine.setDataDir(path(u"data"_s));
    // The rows of the plan as made: a connection that ends early under load may otherwise
    // take over half of another's remainder and retag its row.
    changeSettings(engine, [&](DownloadSettings &s) { s.Resplit = false; });
    bool ended = false;
    connect(&engine, &DownloadEngine::DownloadComplete, this, [&](qint16 i) { ended = i == -1; });
    engine.setUrlAddress(server->url());
    engine.setLocalFilePath(out());
    view.rows.clear();
    engine.StartDownload();
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
    const QString one = SplitPlan::PlannedSizeText(1048576);
    QCOMPARE(view.rows,
             (QStringList{u"0=?? MB"_s, u"+1"_s, u"+2"_s, u"+3"_s, u"0="_s + one, u"1="_s + one,
                          u"2="_s + one, u"3="_s + one, u"-1"_s, u"-2"_s, u"-3"_s, u"0=?? MB"_s}));
    QVERIFY(readFile(out()) == server->content());
}

void TstSegmented::recovers_data()
{
    QTest::addColumn<Recovery>("row");

    Behaviour drop;
    drop.dropAfter = 7000;
    drop.chunkSize = 1000;
    // Whichever of splits 1..3 asks first loses its connection mid-range.
    QTest::newRow("a split dropped mid-range")
        << Recovery{Behaviour(), {{2, drop}}, 5, 5, true, drop.dropAfter};

    // The first reply honours the range; every later one sends the whole file with 200. No
    // byte may land at another position than its own.
    Behaviour noRanges;
    noRanges.rangeSupport = false;
    noRanges.chunkSize = 3000;
    QTest::newRow("later requests answered 200 with the whole file")
        << Recovery{noRanges, {{1, Behaviour()}}, 5, 4, true, -1};

    const Behaviour wrong =
        Behaviour::raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100000\r\n\r\n",
                       TestHttpServer::pattern(0, 100));
    QTest::newRow("another range than asked, once: the retry gets it")
        << Recovery{Behaviour(), {{2, wrong}, {3, wrong}, {4, wrong}}, 5, 1 + 3 * 2, true, -1};
    QTest::newRow("another range than asked for ever: bounded by the attempts")
        << Recovery{wrong, {{1, Behaviour()}}, 3, 1 + 3 * 2, false, -1};
}

void TstSegmented::recovers()
{
    QFETCH(Recovery, row);
    const auto server = TestHttpServer::serve(kSize, row.all);
    QVERIFY(server);
    for (const auto &[turn, behaviour] : std::as_const(row.byTurn))
        server->setBehaviourFor(turn, behaviour);
    EngineHarness h;
    h.engine->setMaxConTry(quint8(row.maxConTry));
    QVERIFY(runToEnd(h, *server));

    QCOMPARE(server->requestCount(), row.requests);
    if (row.complete) {
        QVERIFY(readFile(out()) == server->content());
        QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
        QVERIFY(!h.events.join(u'|').contains(u"Timeout"_s));
    } else {
        for (int k = 2; k <= 4; ++k)
            QVERIFY(h.events.contains(QStringLiteral("Timeout(%1)").arg(k)));
        QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
        // Nothing of the wrong bytes was stored anywhere.
        QVERIFY(readFile(out()) == server->content().left(25000));
        for (int i = 1; i < 4; ++i)
            QCOMPARE(QFileInfo(part(i)).size(), qint64(0));
    }
    if (row.droppedAt >= 0) {
        const Range dropped = askedRange(server->requests().at(1));
        QCOMPARE(askedRange(server->requests().last()),
                 (Range{dropped.first + row.droppedAt, dropped.second}));
    }
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), row.requests);
}

// Split 0 drops and reconnects while the other splits are at work: its new reply must not
// cut them off (each would lose what it had in flight and an attempt).
void TstSegmented::split0ReconnectLeavesOthers()
{
    const auto server = TestHttpServer::serve(kSize, Behaviour::heldAfter(kHeld));
    QVERIFY(server);
    Behaviour drop;
    drop.dropAfter = 7000;
    drop.chunkSize = 1000;
    server->setBehaviourFor(1, drop);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QTRY_VERIFY_WITH_TIMEOUT(server->heldCount() == 3 && !h.engine->SplitConnected(0), 30000);
    QCOMPARE(server->requestCount(), 4);

    h.clock.advance(1000); // split 0's wait before it tries again
    QTRY_VERIFY_WITH_TIMEOUT(server->heldCount() == 4, 30000);
    QCOMPARE(server->requestCount(), 5); // split 0 again, nothing else
    server->setDefaultBehaviour(Behaviour());
    server->release();
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server->content());
    QCOMPARE(server->requestCount(), 5);
}

// ---- pause, stop, session files and resume ----------------------------------------------------

void TstSegmented::pauseAndResumeKeepPositions()
{
    EngineHarness h;
    const auto server = startAndHold(h);
    QVERIFY(server);
    QCOMPARE(server->heldCount(), 4);
    h.engine->PauseNow();
    QVERIFY(!h.engine->Busy());
    QVERIFY(!h.engine->IsActive());
    const SplitTable paused = h.engine->Splits();
    const int asked = server->requestCount();

    // The file written at the pause has every split's position, and each is what its part
    // really holds: the place where the server held it.
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(h.savedSession, info, splits));
    QCOMPARE(splits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(paused.at(i).CurPos, i * 25000 + kHeld + 1);
        QCOMPARE(splits.at(i).CurPos, paused.at(i).CurPos);
        QCOMPARE(FileHelpers::FileLength(part(i)), kHeld);
    }
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), asked); // nothing reconnects by itself
    QCOMPARE(server->heldCount(), 0);        // the pause closed every connection

    server->setDefaultBehaviour(Behaviour());
    h.engine->ResumeNow();
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server->content());
    QCOMPARE(h.events.count(u"SlideDown"_s), 1); // planned once
    // Every split asked for the rest of its own range, split 0 bounded too, from the last
    // 4 KiB it holds.
    QCOMPARE(sorted(askedRanges(*server, asked)),
             (QList<Range>{{kHeld - kOverlap, 24999},
                           {25000 + kHeld - kOverlap, 49999},
                           {50000 + kHeld - kOverlap, 74999},
                           {75000 + kHeld - kOverlap, 99999}}));
}

void TstSegmented::stopSavesPositions()
{
    EngineHarness h;
    h.prompt.fallbackAnswer = true; // "Disconnect current session.." Yes
    const auto server = startAndHold(h);
    QVERIFY(server);
    h.engine->StopDownload();
    QVERIFY(h.events.contains(u"PartialInfoSaved(0)"_s));
    QCOMPARE(h.engine->GetTotalSize(), qint64(0));
    QCOMPARE(h.engine->Splits().size(), 1);
    const int asked = server->requestCount();

    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(h.savedSession, info, splits));
    QCOMPARE(info.TotalSize, kSize);
    QCOMPARE(splits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(splits.at(i).CurPos, splits.at(i).Offset + kHeld + 1);
        QCOMPARE(FileHelpers::FileLength(part(i)), kHeld);
        QVERIFY(readFile(part(i)) == server->content().mid(splits.at(i).Offset, kHeld));
    }
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), asked);
    QVERIFY(!h.ended);
}

void TstSegmented::sessionFileReadsBack()
{
    EngineHarness h;
    h.engine->setConnectTimeout(17);
    const auto server = startAndHold(h);
    QVERIFY(server);
    h.engine->PauseNow();
    const SessionInfo &held = h.engine->Session();
    const SplitTable &splits = h.engine->Splits();

    SessionInfo info;
    SplitTable read;
    QVERIFY(readSession(h.savedSession, info, read));
    QCOMPARE(info.Url, server->url());
    QCOMPARE(info.User, QStringLiteral("anonymous"));
    QCOMPARE(info.Password, QString());
    QCOMPARE(info.LocalFile, out());
    QCOMPARE(info.TotalSize, kSize);
    QCOMPARE(info.TotalPackets, held.TotalPackets);
    QCOMPARE(info.SplitCount, qint16(4));
    QCOMPARE(info.RemotePort, qint32(server->port()));
    QCOMPARE(info.Resume, held.Resume);
    QVERIFY(info.Resume >= 2); // the reply's Accept-Ranges line
    QCOMPARE(read.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(read.at(i).Offset, splits.at(i).Offset);
        QCOMPARE(read.at(i).CurPos, splits.at(i).CurPos);
        QCOMPARE(read.at(i).EndMarker, splits.at(i).EndMarker);
    }

    // And its exact text.
    const QString text = QString::fromUtf8(readFile(h.savedSession));
    QVERIFY(text.endsWith(u"\r\n"_s));
    QStringList lines = text.split(u"\r\n"_s);
    lines.removeLast();
    QVERIFY(lines.first().startsWith(u"# Vortaq Configuration file | Saved on "_s));
    QStringList expected{
        u"# Please don't modify this file as it stores the "_s,
        u"# download settings and restart marker for successfull "_s,
        u"# segmented download..! If you are confident then modify but with due care.."_s,
        u"URL="_s + server->url(),
        u"USER=anonymous"_s,
        u"PASSWORD="_s,
        u"LOCAL_FILE="_s + out(),
        u"TOTAL_SIZE=100000"_s,
        u"TOTAL_PACKETS="_s + QString::number(held.TotalPackets),
        u"SPLIT_COUNT=4"_s,
        u"REMOTE_PORT="_s + QString::number(server->port()),
        u"RESUME="_s + QString::number(held.Resume)};
    for (int i = 0; i < 4; ++i) {
        expected << u"<SPLIT>"_s << u"ID="_s + QString::number(i + 1)
                 << u"OFFSET="_s + QString::number(i * 25000)
                 << u"CURPOS="_s + QString::number(i * 25000 + kHeld + 1)
                 << u"ENDMARKER="_s + QString::number((i + 1) * 25000) << u"</SPLIT>"_s;
    }
    expected << u"COD_TIMEOUT=17"_s << u"# -- End Config --"_s;
    QCOMPARE(lines.mid(1), expected);
    QCOMPARE(h.engine->GetConfFileName(), h.savedSession);
}

void TstSegmented::resumeInNewEngine()
{
    QString saved;
    const auto server = stoppedSession(&saved);
    QVERIFY(server);
    // The disk decides on resume: part 3 is lost, part 2 lost its last 1000 bytes.
    QVERIFY(QFile::remove(part(2)));
    QVERIFY(QFile::resize(part(1), kHeld - 1000));
    const int asked = server->requestCount();
    server->setDefaultBehaviour(Behaviour());

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(saved);
    QVERIFY(h.engine->Resumed());
    QCOMPARE(h.engine->Splits().at(2).CurPos, qint64(50001));
    QCOMPARE(h.engine->Splits().at(1).CurPos, qint64(25000 + kHeld - 1000 + 1));
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server->content());
    QCOMPARE(sorted(askedRanges(*server, asked)),
             (QList<Range>{{kHeld - kOverlap, 24999},
                           {25000, 49999}, // its 4000 bytes, all asked again
                           {50000, 74999},
                           {75000 + kHeld - kOverlap, 99999}}));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
}

// The window's engine cut short without a stop (a kill, a power cut): its session file was
// written when the splits were planned and again while the data flowed, without a word to the
// host, and the resume in a new engine fetches only what was not on disk.
void TstSegmented::crashSafeSession()
{
    const QString list = path(u"data/DownloadConf/Global.gcf"_s);
    const QString session = path(u"data/DownloadConf/HTTP_out.bin.conf"_s);
    auto positions = [&] {
        SessionInfo info;
        SplitTable splits;
        QList<qint64> stored;
        if (readSession(session, info, splits)) {
            for (const SplitRecord &s : std::as_const(splits))
                stored << s.CurPos - s.Offset - 1;
        }
        return stored;
    };
    auto listed = [&] {
        QStringList names;
        FileList::ReadFileList(list, names, nullptr);
        return names;
    };
    std::unique_ptr<TestHttpServer> server;
    {
        EngineHarness h;
        changeSettings(*h.engine, [&](DownloadSettings &s) { s.GlobalListPath = list; });
        server = startAndHold(h);
        QVERIFY(server);
        // Saved with the plan, before any byte of it, and listed for a resume.
        QCOMPARE(positions(), (QList<qint64>{0, 0, 0, 0}));
        QCOMPARE(listed(), QStringList{session});

        const QStringList events = h.events;
        const QStringList statuses = h.view.statuses;
        h.clock.advance(4999);
        QCOMPARE(positions(), (QList<qint64>{0, 0, 0, 0}));
        h.clock.advance(1);
        // Written when the loop turns: only the markers moved.
        QTRY_COMPARE(positions(), (QList<qint64>{kHeld, kHeld, kHeld, kHeld}));
        // Silently: no event, no question, no status.
        QCOMPARE(h.events, events);
        QCOMPARE(h.view.statuses, statuses);
        QVERIFY(h.prompt.asked.isEmpty());

        // Nothing changed: nothing is written.
        const QByteArray saved = readFile(session);
        QVERIFY(writeFile(session, "mark"));
        h.clock.advance(10000);
        QCOMPARE(readFile(session), QByteArray("mark"));
        QVERIFY(writeFile(session, saved));
        // Gone without a stop: the part files hold what came, the session what was saved.
        QVERIFY(!h.events.join(u'|').contains(u"PartialInfoSaved"_s));
    }
    const QList<qint64> onDisk = {
        FileHelpers::FileLength(part(0)), FileHelpers::FileLength(part(1)),
        FileHelpers::FileLength(part(2)), FileHelpers::FileLength(part(3))};
    const int asked = server->requestCount();
    server->setDefaultBehaviour(Behaviour());

    EngineHarness h;
    prepare(h);
    changeSettings(*h.engine, [&](DownloadSettings &s) { s.GlobalListPath = list; });
    // The entry goes when the download completes, before the hosts hear of it and refresh.
    bool unlisted = false;
    connect(h.engine.get(), &DownloadEngine::DownloadComplete, this, [&](qint16 index) {
        if (index == -1)
            unlisted = listed().isEmpty();
    });
    QCOMPARE(listed(), QStringList{session});
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QVERIFY(unlisted);
    QVERIFY(readFile(out()) == server->content());
    QList<Range> rest;
    for (int i = 0; i < 4; ++i) {
        if (onDisk.at(i) < 25000)
            rest << Range{i * 25000 + onDisk.at(i) - qMin(onDisk.at(i), kOverlap),
                          i * 25000 + 24999};
    }
    QCOMPARE(sorted(askedRanges(*server, asked)), rest);
    QVERIFY(listed().isEmpty());
}

// A second panel refuses a session that a running or paused download holds, and may take it
// once that download has stopped.
void TstSegmented::sessionInUse()
{
    EngineHarness first;
    first.prompt.fallbackAnswer = true;
    const auto server = startAndHold(first);
    QVERIFY(server);
    const QString session = first.engine->GetConfFileName();
    const int asked = server->requestCount();
    const QString refusal =
        u"EncounteredError(1,70,Session in use by a running download (process %1): %2)"_s
            .arg(QCoreApplication::applicationPid())
            .arg(session);

    EngineHarness second;
    prepare(second);
    second.engine->ResumeDownload(session);
    QCOMPARE(second.milestones(), QStringList{refusal});
    QVERIFY(second.view.statusesOf(-1).last().startsWith(u"Session in use"_s));
    // Starting the same file anew is refused too.
    second.start(server->url(), out());
    QCOMPARE(second.events.count(refusal), 2);
    first.engine->PauseNow(); // paused, it is still in use
    second.engine->ResumeDownload(session);
    QCOMPARE(second.events.count(refusal), 3);
    QVERIFY(second.idle());
    QCOMPARE(server->requestCount(), asked);

    first.engine->StopDownload();
    server->setDefaultBehaviour(Behaviour());
    second.events.clear();
    second.engine->ResumeDownload(session);
    QVERIFY(second.waitForEnd());
    QVERIFY(second.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server->content());
    QVERIFY(!QFile::exists(session + u".lock"_s)); // released when it ended
}

void TstSegmented::staleFilesOfAnOlderDownload()
{
    // Files of the same names from some older download: longer than this one's ranges. The
    // splits 1..3 get no answer before the stop, so their parts are saved with nothing stored.
    const auto server = TestHttpServer::serve(kSize, Behaviour::stalled());
    QVERIFY(server);
    server->setBehaviourFor(1, Behaviour::heldAfter(kHeld));
    QVERIFY(writeFile(out(), QByteArray(200000, 'Z')));
    for (int i = 1; i < 4; ++i)
        QVERIFY(writeFile(part(i), QByteArray(30000, 'Y')));
    QString saved;
    {
        EngineHarness h;
        h.prompt.fallbackAnswer = true;
        prepare(h);
        h.start(server->url(), out());
        QVERIFY(QTest::qWaitFor(
            [&] { return server->requestCount() == 4 && h.engine->GetDoneSize() == kHeld; },
            20000));
        h.engine->StopDownload();
        saved = h.savedSession;
    }
    for (int i = 1; i < 4; ++i)
        QCOMPARE(QFileInfo(part(i)).size(), qint64(0));

    server->setDefaultBehaviour(Behaviour());
    QVERIFY(resumesWhole(saved, *server));
}

void TstSegmented::resumeWithSplit0Complete_data()
{
    QTest::addColumn<qint64>("lastPartBytes");
    QTest::addColumn<int>("requests");
    QTest::newRow("every range on disk, not yet joined") << qint64(25000) << 0;
    QTest::newRow("only the last range unfinished") << qint64(12000) << 1;
}

void TstSegmented::resumeWithSplit0Complete()
{
    QFETCH(qint64, lastPartBytes);
    QFETCH(int, requests);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    const QByteArray content = server->content();
    QVERIFY(writeFile(out(), content.left(25000)));
    QVERIFY(writeFile(part(1), content.mid(25000, 25000)));
    QVERIFY(writeFile(part(2), content.mid(50000, 25000)));
    QVERIFY(writeFile(part(3), content.mid(75000, lastPartBytes)));
    SessionInfo info;
    info.Url = server->url();
    info.LocalFile = out();
    info.TotalSize = kSize;
    info.SplitCount = 4;
    info.RemotePort = server->port();
    SplitTable splits(4);
    for (int i = 0; i < 4; ++i) {
        splits[i].Offset = 25000 * i;
        splits[i].EndMarker = 25000 * (i + 1);
        splits[i].CurPos = splits[i].EndMarker + 1; // markers say complete; the disk decides
    }
    const QString conf = path(u"HTTP_out.bin.conf"_s);
    QVERIFY(SessionFile::WriteSessionFile(conf, info, splits, 0, u"now"_s));

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(conf);
    QVERIFY(h.engine->IsActive());
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.events.join(u'|')));
    QVERIFY(readFile(out()) == content);
    QCOMPARE(server->requestCount(), requests);
    if (requests)
        QCOMPARE(askedRange(server->requests().at(0)),
                 (Range{75000 + lastPartBytes - kOverlap, 99999}));
}

void TstSegmented::resumeRefusesBadSession_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("errNum");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing") << QByteArray() << 53 << u"File not found"_s;
    QTest::newRow("no SPLIT_COUNT") << QByteArray("URL=http://127.0.0.1:1/x\r\n") << 9
                                    << u"No split count of 1 to 16 (SPLIT_COUNT)"_s;
    QTest::newRow("overlapping ranges")
        << QByteArray("URL=http://127.0.0.1:1/x\r\nTOTAL_SIZE=100\r\nSPLIT_COUNT=2\r\n"
                      "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=60\r\n</SPLIT>\r\n"
                      "<SPLIT>\r\nID=2\r\nOFFSET=40\r\nCURPOS=41\r\nENDMARKER=100\r\n</SPLIT>\r\n")
        << 380 << u"Split 2 starts at OFFSET=40 in line 12, not where split 1 ends (60)"_s;
    // Read as 0, the offset made the ranges tile the file, and split 2's bytes landed at 0.
    QTest::newRow("offset that is no number")
        << QByteArray("URL=http://127.0.0.1:1/x\r\nTOTAL_SIZE=100\r\nSPLIT_COUNT=2\r\n"
                      "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=0\r\n</SPLIT>\r\n"
                      "<SPLIT>\r\nID=2\r\nOFFSET=x\r\nCURPOS=1\r\nENDMARKER=100\r\n</SPLIT>\r\n")
        << 13 << u"Not a number in line 12 (OFFSET=x)"_s;
    // Two bounds left out: read as 0 they made the ranges tile, and split 2's part landed at 0.
    const QByteArray head = "URL=http://127.0.0.1:1/x\r\nTOTAL_SIZE=100\r\nSPLIT_COUNT=2\r\n";
    QTest::newRow("split 1 without ENDMARKER, split 2 without OFFSET")
        << head + "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\n</SPLIT>\r\n"
                  "<SPLIT>\r\nID=2\r\nCURPOS=1\r\nENDMARKER=100\r\n</SPLIT>\r\n"
        << 380 << u"Split 1 has no ENDMARKER (its block begins in line 4)"_s;
    QTest::newRow("split 1 ending at 0, split 2 starting at 0")
        << head + "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=0\r\n</SPLIT>\r\n"
                  "<SPLIT>\r\nID=2\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=100\r\n</SPLIT>\r\n"
        << 380 << u"Split 1 holds no bytes: ENDMARKER=0 in line 8 is not past OFFSET=0"_s;
    QTest::newRow("a split that has no block")
        << head + "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=100\r\n</SPLIT>\r\n"
        << 380 << u"Split 2 has no OFFSET (no block with ID=2)"_s;
    QTest::newRow("a gap between two splits")
        << head + "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=40\r\n</SPLIT>\r\n"
                  "<SPLIT>\r\nID=2\r\nOFFSET=60\r\nCURPOS=61\r\nENDMARKER=100\r\n</SPLIT>\r\n"
        << 380 << u"Split 2 starts at OFFSET=60 in line 12, not where split 1 ends (40)"_s;
    QTest::newRow("the last split short of the size")
        << head + "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=40\r\n</SPLIT>\r\n"
                  "<SPLIT>\r\nID=2\r\nOFFSET=40\r\nCURPOS=41\r\nENDMARKER=90\r\n</SPLIT>\r\n"
        << 380 << u"Split 2 ends at ENDMARKER=90 in line 14, not at TOTAL_SIZE=100"_s;
    QTest::newRow("a position outside its range")
        << head + "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=40\r\n</SPLIT>\r\n"
                  "<SPLIT>\r\nID=2\r\nOFFSET=40\r\nCURPOS=5\r\nENDMARKER=100\r\n</SPLIT>\r\n"
        << 380 << u"Split 2 has CURPOS=5 in line 13, outside its range (41 to 101)"_s;
    // As -o refuses it: a tab or a line feed names no file anyone meant.
    QTest::newRow("a local file holding a tab")
        << QByteArray("URL=http://127.0.0.1:1/x\r\nLOCAL_FILE=/tmp/a\tb\r\nSPLIT_COUNT=1\r\n") << 52
        << u"LOCAL_FILE holds a control character (a line feed, tab or the like) in line 2: "
           "that is no file name"_s;
}

void TstSegmented::resumeRefusesBadSession()
{
    QFETCH(QByteArray, text);
    QFETCH(int, errNum);
    QFETCH(QString, words);
    const QString conf = path(u"bad.conf"_s);
    if (!text.isEmpty())
        QVERIFY(writeFile(conf, text));
    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(conf);
    QCOMPARE(h.events.filter(u"EncounteredError"_s),
             QStringList{u"EncounteredError(1,"_s + QString::number(errNum) +
                         u",Error occured while loading config file: "_s + conf + u": "_s + words +
                         u')'});
    QVERIFY(!h.engine->IsActive());
    QCOMPARE(h.engine->State(), 0);
    QVERIFY(h.idle());
}

void TstSegmented::resumeWhileBusy()
{
    const auto server = TestHttpServer::serve(0, Behaviour::stalled());
    QVERIFY(server);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->Busy(); }, 10000));
    h.engine->ResumeDownload(path(u"any.conf"_s));
    QCOMPARE(h.prompt.texts(), QStringList{u"Not ideal currently.. Try latter.."_s});
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Information);
    QCOMPARE(h.engine->UrlAddress(), server->url());
    QCOMPARE(h.engine->State(), 7);
}

void TstSegmented::resumeFromTheSavedEvent()
{
    // The main window resumes an interrupted download from inside its PartialInfoSaved
    // handler, before the engine has raised DownloadInComplete.
    Behaviour failing;
    failing.status = 500; // a fault of the server's that a resume may get past
    failing.useBody = true;
    failing.body = "try again later";
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    server->setBehaviourFor(2, failing);
    EngineHarness h;
    prepare(h);
    int resumes = 0;
    connect(h.engine.get(), &DownloadEngine::PartialInfoSaved, this,
            [&](const QString &file, bool incomplete) {
                if (incomplete && resumes++ == 0)
                    h.engine->ResumeDownload(file);
            });
    h.start(server->url(), out());
    QVERIFY(QTest::qWaitFor([&] { return h.events.contains(u"DownloadComplete(-1)"_s); }, 20000));
    QCOMPARE(resumes, 1);
    QVERIFY(readFile(out()) == server->content());
    const int first = h.events.indexOf(u"PartialInfoSaved(1)"_s);
    QCOMPARE(h.events.at(first + 1), QStringLiteral("SlideUP")); // the resume began at once
    QVERIFY(h.events.indexOf(u"DownloadInComplete"_s) > first);
    QCOMPARE(server->requestCount(), 5); // four, then only the missing range
}

// ---- the file changes on the server ---------------------------------------------------------

// Another file under the same name between two runs: another size, or another version at the
// same size (the session kept the server's validators and the resume asks with If-Range). The
// download starts over from byte 0 instead of splicing two versions.
void TstSegmented::fileChangedBetweenRuns_data()
{
    QTest::addColumn<qint64>("newSize");
    QTest::addColumn<QByteArray>("tagBefore");
    QTest::addColumn<QByteArray>("tagAfter");
    QTest::addColumn<QByteArray>("dateBefore");
    QTest::addColumn<QByteArray>("dateAfter");
    QTest::addColumn<QByteArray>("ifRange");
    const QByteArray date1 = "Sun, 06 Nov 1994 08:49:37 GMT";
    const QByteArray date2 = "Mon, 07 Nov 1994 08:49:37 GMT";
    QTest::newRow("another size, no validators") << qint64(120000) << QByteArray() << QByteArray()
                                                 << QByteArray() << QByteArray() << QByteArray();
    // The server answers the stale If-Range with the whole new file (200).
    QTest::newRow("ETag") << kSize << QByteArray("\"v1\"") << QByteArray("\"v2\"") << QByteArray()
                          << QByteArray() << QByteArray("\"v1\"");
    QTest::newRow("Last-Modified only")
        << kSize << QByteArray() << QByteArray() << date1 << date2 << date1;
    // A weak tag is never sent in If-Range; the date still matches, so the server sends the
    // range (206), and its other tag tells the change.
    QTest::newRow("weak ETag, same date")
        << kSize << QByteArray("W/\"v1\"") << QByteArray("W/\"v2\"") << date1 << date1 << date1;
}

void TstSegmented::fileChangedBetweenRuns()
{
    QFETCH(qint64, newSize);
    QFETCH(QByteArray, tagBefore);
    QFETCH(QByteArray, tagAfter);
    QFETCH(QByteArray, dateBefore);
    QFETCH(QByteArray, dateAfter);
    QFETCH(QByteArray, ifRange);
    const auto server = TestHttpServer::serve(kSize, Behaviour::heldAfter(kHeld));
    QVERIFY(server);
    server->setETag(tagBefore);
    server->setLastModified(dateBefore);
    QString saved;
    {
        EngineHarness h;
        h.prompt.fallbackAnswer = true;
        prepare(h);
        h.start(server->url(), out());
        QVERIFY(h.waitForStored(4, kHeld));
        h.engine->StopDownload();
        saved = h.savedSession;
    }
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    QCOMPARE(info.ETag, QString::fromLatin1(tagBefore));
    QCOMPARE(info.LastModified, QString::fromLatin1(dateBefore));

    const QByteArray changed = TestHttpServer::pattern(777, newSize);
    server->setContent(changed);
    server->setETag(tagAfter);
    server->setLastModified(dateAfter);
    server->setDefaultBehaviour(Behaviour());
    const int asked = server->requestCount();
    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(saved);
    QVERIFY(h.waitForEnd());
    QCOMPARE(server->requests().at(asked).contains("If-Range: " + ifRange + "\r\n"),
             !ifRange.isEmpty());
    QVERIFY(h.view.statusesOf(-1).contains(
        u"File changed on the server: starting over from byte 0.."_s));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == changed);
    for (int i = 1; i < 4; ++i)
        QVERIFY(readFile(part(i)) == changed.mid(i * newSize / 4, newSize / 4));
    const QList<Range> ranges = askedRanges(*server, asked);
    QCOMPARE(ranges.at(0), (Range{kHeld - kOverlap, 24999}));
    QCOMPARE(ranges.at(1), (Range{0, -1}));
    QCOMPARE(ranges.size(), 5);
}

void TstSegmented::fileChangedTwiceInOneSession()
{
    EngineHarness h;
    const auto server = startAndHold(h);
    QVERIFY(server);
    h.engine->PauseNow();

    const QByteArray second = TestHttpServer::pattern(333, 120000);
    const QByteArray third = TestHttpServer::pattern(555, 130000);
    server->setContent(second);
    // Once the download started over, the file changes again before the other splits ask.
    connect(h.engine.get(), &DownloadEngine::ReplyCame, this, [&](qint16 part, const QString &) {
        if (part == 1 && h.view.statusesOf(-1).contains(
                             u"File changed on the server: starting over from byte 0.."_s))
            server->setContent(third);
    });
    server->setDefaultBehaviour(Behaviour());
    h.engine->ResumeNow();
    QVERIFY(h.waitForEnd());

    const QString error =
        u"File changed on the server again (now 130000 bytes): download stopped.."_s;
    QVERIFY2(h.events.filter(u"EncounteredError"_s).join(u'|').contains(error),
             qPrintable(h.events.join(u'|')));
    QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    // What is on disk is of the second version only, each part at its own place.
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(h.savedSession, info, splits));
    QCOMPARE(info.TotalSize, qint64(120000));
    for (int i = 0; i < splits.size(); ++i) {
        const qint64 stored = splits.at(i).CurPos - splits.at(i).Offset - 1;
        QCOMPARE(FileHelpers::FileLength(part(i)), stored);
        QVERIFY(readFile(part(i)) == second.mid(splits.at(i).Offset, stored));
    }
    const int asked = server->requestCount();
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), asked);
}

// ---- assembly and saving failures ------------------------------------------------------------

void TstSegmented::damagedBeforeJoin_data()
{
    QTest::addColumn<Damaged>("row");
    // A part that loses bytes after its split was done: the file would have a hole.
    QTest::newRow("part 2 cut short") << Damaged{1, 10000, kSize, 0};
    // The system's description of the failure, followed by the part number; the parts after
    // it are not copied.
    QTest::newRow("part 3 missing") << Damaged{2, -1, 50000, 3};
    // The local file holds split 0's bytes. Lost before the join, it must not be rebuilt
    // from the other parts alone and called complete with a hole at its start. Gone, it
    // fails to open where the join would start with part 2.
    QTest::newRow("local file removed") << Damaged{0, -1, -1, 2};
    QTest::newRow("local file cut short") << Damaged{0, 10000, 10000, 0};
}

void TstSegmented::damagedBeforeJoin()
{
    QFETCH(Damaged, row);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    server->setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    EngineHarness h;
    // A join that was not whole removes nothing.
    changeSettings(*h.engine, [&](DownloadSettings &s) { s.CleanPartFiles = true; });
    const QString damaged = part(row.split);
    connect(h.engine.get(), &DownloadEngine::DownloadComplete, this, [&](qint16 index) {
        if (index != row.split + 1)
            return;
        if (row.left < 0)
            QFile::remove(damaged);
        else
            QFile::resize(damaged, row.left);
    });
    QVERIFY(runToEnd(h, *server));

    // Neither joined whole nor stamped nor called complete.
    const QString note = row.failedPart == 0
                             ? u"Caught.."_s
                             : missingFileText(damaged) + QString::number(row.failedPart);
    QCOMPARE(h.prompt.texts(), QStringList{note});
    QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(h.events.mid(h.events.size() - 2),
             (QStringList{u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    QCOMPARE(FileHelpers::FileLength(out()), row.localSize);
    for (int i = 1; i < 4; ++i)
        QCOMPARE(QFile::exists(part(i)), i != row.split || row.left >= 0);
    if (row.localSize >= 0)
        QVERIFY(QFileInfo(out()).lastModified().toUTC() != k1994);
    // The marker follows the part, in the engine and in the saved session.
    const qint64 marker = row.split * 25000 + qMax<qint64>(row.left, 0) + 1;
    QCOMPARE(h.engine->Splits().at(row.split).CurPos, marker);
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(h.savedSession, info, splits));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(splits.at(i).CurPos, i == row.split ? marker : splits.at(i).EndMarker + 1);

    // Resuming fetches only what is missing (and the last 4 KiB before it, to prove what the
    // part holds), then joins and stamps the whole file.
    const int asked = server->requestCount();
    EngineHarness again;
    prepare(again);
    changeSettings(*again.engine, [&](DownloadSettings &s) { s.CleanPartFiles = true; });
    again.engine->ResumeDownload(h.savedSession);
    QVERIFY(again.waitForEnd());
    QVERIFY(again.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server->content());
    for (int i = 1; i < 4; ++i)
        QVERIFY(!QFile::exists(part(i))); // joined whole: the parts are gone
    const qint64 stored = marker - 1 - row.split * 25000;
    QCOMPARE(askedRanges(*server, asked),
             (QList<Range>{{marker - 1 - qMin(stored, kOverlap), (row.split + 1) * 25000 - 1}}));
    QCOMPARE(QFileInfo(out()).lastModified().toUTC(), k1994);
}

// ---- the join in slices ----------------------------------------------------------------------

namespace {
const QString kJoining = u"Download complete..Assembling file.."_s;
} // namespace

bool TstSegmented::runUntilJoining(EngineHarness &h, const TestHttpServer &server) const
{
    prepare(h);
    h.engine->setJoinSlice(1000); // parts of 25000 bytes: 25 slices each
    h.start(server.url(), out());
    const QDeadlineTimer deadline(20000);
    while (!h.ended && h.engine->status() != kJoining && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return h.engine->status() == kJoining;
}

// A join larger than one slice lets the event loop run between its slices; the engine counts
// as active meanwhile, and the end comes after the last slice in the order it always had.
void TstSegmented::joinInSlices()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    server->setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    EngineHarness h;
    QVERIFY(runUntilJoining(h, *server));
    int turns = 0;
    bool partlyJoined = false;
    const QDeadlineTimer deadline(20000);
    while (!h.ended && !deadline.hasExpired()) {
        QVERIFY(h.engine->IsActive());
        QCoreApplication::processEvents();
        ++turns;
        // Between two slices the local file holds only some of the parts' bytes.
        const QByteArray now = readFile(out());
        if (!h.ended && now.size() > 25000 && now.size() < kSize &&
            now == server->content().left(now.size()))
            partlyJoined = true;
    }
    QVERIFY(h.ended);
    QVERIFY2(turns > 3 * 25 / 2, qPrintable(QString::number(turns)));
    QVERIFY(partlyJoined);
    QVERIFY(readFile(out()) == server->content());
    QCOMPARE(h.milestones().mid(h.milestones().indexOf(u"PartialInfoSaved(0)"_s)),
             (QStringList{u"PartialInfoSaved(0)"_s, u"DownloadComplete(-1)"_s}));
    const QStringList whole = h.view.statusesOf(-1);
    QCOMPARE(whole.mid(whole.indexOf(kJoining)),
             (QStringList{kJoining, kJoining + u": Done"_s, u"Completely stopped.."_s,
                          u"Download Complete."_s}));
    QVERIFY(h.prompt.asked.isEmpty());
    QCOMPARE(QFileInfo(out()).lastModified().toUTC(), k1994);
    QVERIFY(h.idle());
}

// A stop while the parts are joined ends the join: nothing is reported complete, and the
// session resumes to a complete file without fetching anything again.
void TstSegmented::stopDuringJoin()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    QString saved;
    {
        EngineHarness h;
        QVERIFY(runUntilJoining(h, *server));
        QCoreApplication::processEvents(); // a slice or so
        h.engine->StopDownload();
        QVERIFY(!h.engine->IsActive());
        QVERIFY(h.idle());
        QVERIFY(!h.ended);
        QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
        QVERIFY(h.prompt.texts().isEmpty());
        QVERIFY(!h.view.statusesOf(-1).contains(kJoining + u": Done"_s));
        QVERIFY(h.events.contains(u"PartialInfoSaved(0)"_s));
        saved = h.savedSession;
        SessionInfo info;
        SplitTable splits;
        QVERIFY(readSession(saved, info, splits));
        QCOMPARE(info.SplitCount, qint16(4));
        for (const SplitRecord &s : std::as_const(splits))
            QCOMPARE(s.CurPos, s.EndMarker + 1);
    }
    const int asked = server->requestCount();
    QVERIFY(resumesWhole(saved, *server));
    QCOMPARE(server->requestCount(), asked); // every range was on disk
}

// An engine destroyed while it joins calls nobody afterwards, and leaves its session to be
// resumed.
void TstSegmented::destroyedDuringJoin()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    auto h = std::make_unique<EngineHarness>();
    QVERIFY(runUntilJoining(*h, *server));
    const QString session = path(u"data/DownloadConf/HTTP_out.bin.conf"_s);
    h->engine.reset();
    const QStringList events = h->events;
    QVERIFY(Idle::settle());
    QCOMPARE(h->events, events);
    QVERIFY(!events.contains(u"DownloadComplete(-1)"_s));
    h.reset();

    QVERIFY(resumesWhole(session, *server));
}

void TstSegmented::sessionFileCannotBeWritten()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    QVERIFY(writeFile(path(u"plain"_s), "x"));
    EngineHarness h;
    h.engine->setDataDir(path(u"plain"_s) + QStringLiteral("/data/")); // its parent is a file
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());

    const QString conf = path(u"plain"_s) + QStringLiteral("/data/DownloadConf/HTTP_out.bin.conf");
    const QStringList errors =
        h.events.filter(u"EncounteredError(-1,75,Cannot save session file "_s + conf);
    QCOMPARE(errors.size(), 1);
    QVERIFY(!h.events.join(u'|').contains(u"PartialInfoSaved"_s));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s)); // the file itself is whole
    QVERIFY(readFile(out()) == server->content());
    QVERIFY(h.view.statusesOf(-1).filter(u"Cannot save session file"_s).size() == 1);

    // Saving by hand is not called saved either.
    h.engine->setUrlAddress(server->url());
    QVERIFY(!h.engine->SaveSession(false));
    QCOMPARE(h.events.filter(u"EncounteredError(-1,75"_s).size(), 2);
}

QTEST_GUILESS_MAIN(TstSegmented)
#include "tst_segmented.moc"
