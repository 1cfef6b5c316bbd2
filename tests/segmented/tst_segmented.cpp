/*
 * Drives a DownloadEngine against a local HTTP server and checks how it splits a file into four
 * ranges, stores them, pauses, saves, resumes and joins them. A test sets the server's behaviour
 * per request number, starts the engine through EngineHarness, waits in the event loop, then
 * compares the files on disk, the ranges asked, the recorded events and prompts, and the session
 * file. Split 0 writes straight into the local file and the others into part files, which are
 * appended to it at the end. Positions are kept one past the stored bytes: CurPos is Offset +
 * stored + 1, and a split is complete at CurPos == EndMarker + 1. Resume tests depend on order:
 * the session must be saved and the disk altered before ResumeDownload is called.
 */
#include "engine/EngineHarness.h"
#include "support/TestHttpServer.h"

#include "engine/ModFileTime.h"
#include "engine/SessionFile.h"
#include "engine/SplitPlan.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

namespace {

constexpr qint64 kSize = 100000; // four splits of 25000 bytes with the default settings

// u"Range: bytes=a-b"_s of a raw request; {-1, -1} without one, b = -1 for an open range.
QPair<qint64, qint64> askedRange(const QByteArray &request)
{
    // The second number may be empty, which is how an open range such as "bytes=0-" still matches.
    // The closing line break keeps a list of several ranges from matching.
    static const QRegularExpression re(QStringLiteral("Range: bytes=(\\d+)-(\\d*)\\r\\n"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(request));
    if (!m.hasMatch())
        return {-1, -1};
    // For "bytes=25000-49999" this gives {25000, 49999}, both ends inclusive as HTTP counts them;
    // "bytes=0-" gives {0, -1}.
    return {m.captured(1).toLongLong(), m.captured(2).isEmpty() ? -1 : m.captured(2).toLongLong()};
}

// Ranges in the order the requests arrived. A test that resumes passes the request count noted
// beforehand as from, so that the requests of the first run are left out.
QList<QPair<qint64, qint64>> askedRanges(const TestHttpServer &server, int from = 0)
{
    QList<QPair<qint64, qint64>> out;
    const QList<QByteArray> requests = server.requests();
    for (int i = from; i < requests.size(); ++i)
        out << askedRange(requests.at(i));
    return out;
}

// Slow enough that a pause or a stop lands in the middle of every range.
Behaviour slow()
{
    // A range of 25000 bytes takes ten chunks with 80 ms pauses, so roughly 800 ms, while the
    // tests interrupt after about two chunks.
    Behaviour b;
    b.chunkSize = 2500;
    b.pauseMs = 80;
    return b;
}

// Reads a session file back through the engine's own reader, which returns 0 on success. The tests
// use it to compare what was saved with what is on disk.
bool readSession(const QString &path, SessionInfo &info, SplitTable &splits)
{
    // A prompt of its own keeps messages of this read out of the harness's list, which several
    // tests compare as a whole.
    RecordingPrompt prompt;
    return ModFileTime::ReadSessionFile(path, info, splits, &prompt) == 0;
}

// Records what the engine asks of the panel's meter rows.
class RowView final : public EngineView
{
public:
    // The three overrides write into one list, so the order between adding, sizing and removing
    // rows can be checked and not just their number.
    void AddMeterRow(int index) override { rows << QStringLiteral("+%1").arg(index); }
    void RemoveMeterRow(int index) override { rows << QStringLiteral("-%1").arg(index); }
    void SetPlannedSize(int index, const QString &tag) override
    {
        rows << QStringLiteral("%1=%2").arg(index).arg(tag);
    }
    QStringList rows;
};

} // namespace

// Each test works in a fresh temporary folder and talks to its own server. Splits are indexed from
// 0 in the engine's table, but part files and the events of single splits count from 1: split 1 is
// part 2.
class TstSegmented : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void fourSplitsChunked();
    void rowsFollowThePlan();
    void dropMidRangeContinues();
    void laterRequestsAnswered200();
    void otherRangeThanAskedIsRetried();
    void wrongRangeForeverIsBounded();

    void pauseAndResumeKeepPositions();
    void stopSavesPositions();
    void sessionFileReadsBack();
    void resumeInNewEngine();
    void staleFilesOfAnOlderDownload();
    void resumeWithSplit0Complete_data();
    void resumeWithSplit0Complete();
    void resumeRefusesBadSession_data();
    void resumeRefusesBadSession();
    void resumeWhileBusy();
    void resumeFromTheSavedEvent();

    void fileChangedBetweenRuns();
    void fileChangedTwiceInOneSession();
    void shortPartIsNotComplete();
    void missingPartEndsAssembly();
    void localFileLostBeforeAssembly_data();
    void localFileLostBeforeAssembly();
    void sessionFileCannotBeWritten();
    void menuCommands();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QString out() const { return path(QStringLiteral("out.bin")); }
    // Valid for numbers from 2 on: the bytes of split 0 are in out() itself, so the tests look for
    // no part 1.
    QString part(int number) const
    {
        return out() + QStringLiteral("_PART_") + QString::number(number);
    }
    // An engine with its data folder in the test's folder; the last saved session is noted.
    void prepare(EngineHarness &h, QString *saved = nullptr);
    // Starts out.bin from server and waits until every split has stored a few chunks.
    bool startAndWaitForAllSplits(EngineHarness &h, const TestHttpServer &server);

    // Replacing the pointer deletes the previous folder with its contents, so no file of one test
    // is seen by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row, so rows of one
// data-driven test do not share files either.
void TstSegmented::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstSegmented::prepare(EngineHarness &h, QString *saved)
{
    // The folder does not exist yet; the session files turn up below it in DownloadConf.
    h.engine->setDataDir(path(QStringLiteral("data")) + u'/');
    if (saved) {
        // Each save overwrites the noted path, so the last one wins. The engine is also the
        // context object, which ends the connection together with it.
        QObject::connect(h.engine.get(), &DownloadEngine::PartialInfoSaved, h.engine.get(),
                         [saved](const QString &file, bool) { *saved = file; });
    }
}

// Returns false when the state is not reached within 20 seconds. On success all four splits are
// under way, which the tests need before they pause or stop.
bool TstSegmented::startAndWaitForAllSplits(EngineHarness &h, const TestHttpServer &server)
{
    h.start(server.url(), out());
    return QTest::qWaitFor(
        [&] {
            const SplitTable &splits = h.engine->Splits();
            // The table has a different size until the reply to the first request has given the
            // file size and the plan is made.
            if (splits.size() != 4)
                return false;
            for (const SplitRecord &s : splits) {
                // CurPos starts at Offset + 1, hence the extra 1. Split 1 with 5000 bytes stored
                // has CurPos 30001, and 30001 - 25000 - 1 = 5000.
                if (s.CurPos - s.Offset - 1 < 5000)
                    return false;
            }
            return true;
        },
        20000);
}

// ---- the transfer ------------------------------------------------------------------------

void TstSegmented::fourSplitsChunked()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    Behaviour b;
    // 25000 is 14 x 1777 + 122, so the chunks sent do not line up with the end of a range. Split
    // 0, whose request is open, has to cut at its own end.
    b.chunkSize = 1777;
    b.pauseMs = 2;
    server.setDefaultBehaviour(b);
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());

    QVERIFY(readFile(out()) == server.content());
    QCOMPARE(server.requestCount(), 4);
    QList<QPair<qint64, qint64>> ranges = askedRanges(server);
    // Splits 1 to 3 connect independently, so the order in which their requests arrive is not
    // fixed.
    std::sort(ranges.begin(), ranges.end());
    // The first request is open because the size is not known before its reply. It doubles as the
    // transfer of split 0, so four requests are enough for four splits.
    QCOMPARE(ranges, (QList<QPair<qint64, qint64>>{
                         {0, -1}, {25000, 49999}, {50000, 74999}, {75000, 99999}}));
    // Each part holds its own range from its first byte on, and stays on disk.
    for (int k = 2; k <= 4; ++k)
        QVERIFY(readFile(part(k)) == server.content().mid((k - 1) * 25000, 25000));
    // Four splits leave parts 2 to 4; a fifth file would mean that the plan and the files
    // disagree.
    QVERIFY(!QFileInfo::exists(part(5)));
    for (int k = 1; k <= 4; ++k)
        QVERIFY(h.events.contains(QStringLiteral("DownloadComplete(%1)").arg(k)));
    // The session is saved before the whole file is reported complete, and no other milestone
    // follows. The index -1 stands for the whole file, 1 to 4 for single splits.
    QCOMPARE(h.milestones().mid(h.milestones().indexOf(u"PartialInfoSaved(0)"_s)),
             (QStringList{u"PartialInfoSaved(0)"_s, u"DownloadComplete(-1)"_s}));
    // The finished file takes its modification time from the Last-Modified header. Other tests use
    // the year 1994 to tell whether a file was stamped.
    QCOMPARE(QFileInfo(out()).lastModified().toUTC(),
             QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    const QStringList whole = h.view.statusesOf(-1);
    QVERIFY(whole.contains(u"Download complete..Assembling file.."_s));
    QVERIFY(whole.contains(u"Download complete..Assembling file..: Done"_s));
    QCOMPARE(h.prompt.texts(), QStringList{u"Download completed.. Check it ??"_s});
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Information);

    // The session file of the completed download: every range complete.
    SessionInfo info;
    SplitTable splits;
    QCOMPARE(saved, path(u"data/DownloadConf/HTTP_out.bin.conf"_s));
    QVERIFY(readSession(saved, info, splits));
    QCOMPARE(info.SplitCount, qint16(4));
    // Split 0 ends with CurPos 25001 and EndMarker 25000, split 3 with 100001 and 100000.
    for (const SplitRecord &s : splits)
        QCOMPARE(s.CurPos, s.EndMarker + 1);
    QVERIFY(!h.engine->Busy());
    // After completion the engine is back to a table of one entry, so the four positions can be
    // read only from the session file.
    QCOMPARE(h.engine->Splits().size(), 1);
}

void TstSegmented::rowsFollowThePlan()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // The three extra bytes make the size indivisible by four. They are too few to show in the
    // planned size texts, so the four rows carry the same text.
    server.setGeneratedContent(4 * 1048576 + 3);
    RowView view;
    RecordingPrompt prompt;
    DownloadEngine engine(&view, &prompt);
    engine.setDataDir(path(u"data"_s));
    bool ended = false;
    // The events of single splits also arrive here, with their part numbers; just -1 ends the
    // wait.
    connect(&engine, &DownloadEngine::DownloadComplete, this, [&](qint16 i) { ended = i == -1; });
    engine.setUrlAddress(server.url());
    engine.setLocalFilePath(out());
    // Setting the addresses may already touch the rows, so recording starts afresh right before
    // the download.
    view.rows.clear();
    engine.StartDownload();
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
    const QString one = SplitPlan::PlannedSizeText(1048576);
    // One row exists from the start and is reset first, three are added, all four get their size,
    // and at the end the three go and the first is reset again.
    QCOMPARE(view.rows,
             (QStringList{u"0=?? MB"_s, u"+1"_s, u"+2"_s, u"+3"_s, u"0="_s + one, u"1="_s + one,
                          u"2="_s + one, u"3="_s + one, u"-1"_s, u"-2"_s, u"-3"_s, u"0=?? MB"_s}));
    QVERIFY(readFile(out()) == server.content());
}

void TstSegmented::dropMidRangeContinues()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    Behaviour drop;
    // The connection breaks after 7000 of 25000 bytes, at a moment when the other splits go on
    // undisturbed.
    drop.dropAfter = 7000;
    drop.chunkSize = 1000;
    server.setBehaviourFor(2, drop); // whichever of splits 1..3 asks first
    EngineHarness h;
    prepare(h);
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());

    QVERIFY(readFile(out()) == server.content());
    QCOMPARE(server.requestCount(), 5);
    const QPair<qint64, qint64> dropped = askedRange(server.requests().at(1));
    // The fifth request starts right behind the stored bytes and keeps the old end. If split 1 was
    // hit, it asks 32000-49999 after its first 25000-49999.
    QCOMPARE(askedRange(server.requests().at(4)),
             (QPair<qint64, qint64>{dropped.first + 7000, dropped.second}));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
}

void TstSegmented::laterRequestsAnswered200()
{
    // The first reply honours the range; every later one sends the whole file with 200. No
    // byte may land at another position than its own.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    Behaviour noRanges;
    noRanges.rangeSupport = false;
    noRanges.chunkSize = 3000;
    server.setDefaultBehaviour(noRanges);
    // A behaviour set for a request number takes precedence over the default. The first reply must
    // honour the range, so that the engine makes a plan of four splits at all.
    server.setBehaviourFor(1, Behaviour());
    EngineHarness h;
    prepare(h);
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server.content());
    // Four requests and no more: a 200 reply is used by taking the split's own range out of the
    // full body, and not rejected and asked again.
    QCOMPARE(server.requestCount(), 4);
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
}

void TstSegmented::otherRangeThanAskedIsRetried()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    Behaviour wrong;
    // The reply names bytes 0-99 whatever was asked, and its body really is those bytes. A split
    // that trusted the status 206 alone would store them at its own offset.
    wrong.rawHeader = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100000\r\n\r\n";
    wrong.useBody = true;
    wrong.body = TestHttpServer::pattern(0, 100);
    for (int n = 2; n <= 4; ++n)
        server.setBehaviourFor(n, wrong);
    EngineHarness h;
    prepare(h);
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server.content());
    // One request for split 0, three that get the wrong range and three repeats with a proper
    // answer.
    QCOMPARE(server.requestCount(), 7);
    // A single wrong reply uses up one attempt but does not make the split give up, which would
    // show as a Timeout event.
    QVERIFY(!h.events.join(u'|').contains(u"Timeout"_s));
}

void TstSegmented::wrongRangeForeverIsBounded()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    Behaviour wrong;
    wrong.rawHeader = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/100000\r\n\r\n";
    wrong.useBody = true;
    wrong.body = TestHttpServer::pattern(0, 100);
    // Everything but the first request gets the wrong range, so splits 1 to 3 can never succeed
    // and the attempt limit has to end the download.
    server.setDefaultBehaviour(wrong);
    server.setBehaviourFor(1, Behaviour());
    EngineHarness h;
    prepare(h);
    h.engine->setMaxConTry(3); // two attempts a split
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());
    // Split 0 asks once and each of the three others twice, which makes 7.
    QCOMPARE(server.requestCount(), 1 + 3 * 2);
    for (int k = 2; k <= 4; ++k)
        QVERIFY(h.events.contains(QStringLiteral("Timeout(%1)").arg(k)));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    // Split 0 still finished its own range. No part was appended to it, as the download did not
    // complete.
    QVERIFY(readFile(out()) == server.content().left(25000));
    // None of the 100 bytes of the wrong replies may have been stored.
    for (int k = 2; k <= 4; ++k)
        QCOMPARE(QFileInfo(part(k)).size(), qint64(0));
    // Gives a retry timer that was left running the time to fire; the request count must stay the
    // same.
    QTest::qWait(100);
    QCOMPARE(server.requestCount(), 7);
}

// ---- pause, stop, session files and resume ----------------------------------------------------

void TstSegmented::pauseAndResumeKeepPositions()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(slow());
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    QVERIFY(startAndWaitForAllSplits(h, server));
    h.engine->PauseNow();
    QVERIFY(!h.engine->Busy());
    QVERIFY(!h.engine->IsActive());
    // A copy and not a reference, because the engine's table moves on after the resume and the old
    // positions are needed for the expected ranges.
    const SplitTable paused = h.engine->Splits();
    const int asked = server.requestCount();

    // The file written at the pause has every split's position, and each is what its part
    // really holds.
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    QCOMPARE(splits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(splits.at(i).CurPos, paused.at(i).CurPos);
        // The length on disk is compared for split 0 too, whose file name is the local file
        // itself. Data still held in a buffer at the pause would make the file shorter than its
        // marker.
        QCOMPARE(ModFileTime::FileLength(ModFileTime::PartFileName(out(), i)),
                 paused.at(i).CurPos - paused.at(i).Offset - 1);
    }
    QTest::qWait(150);
    QCOMPARE(server.requestCount(), asked); // nothing reconnects by itself

    h.engine->ResumeNow();
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server.content());
    // A resume after a pause continues the plan it has. A second SlideDown would mean that the
    // file was split anew.
    QCOMPARE(h.events.count(u"SlideDown"_s), 1); // planned once
    // Every split asked for the rest of its own range, split 0 bounded too.
    QList<QPair<qint64, qint64>> resumed = askedRanges(server, asked);
    std::sort(resumed.begin(), resumed.end());
    QList<QPair<qint64, qint64>> expected;
    for (const SplitRecord &s : paused) {
        // A complete split has CurPos one past EndMarker and asks for nothing. Otherwise CurPos -
        // 1 is the first missing byte: CurPos 30001 with EndMarker 50000 asks 30000-49999.
        if (s.CurPos <= s.EndMarker)
            expected << QPair<qint64, qint64>{s.CurPos - 1, s.EndMarker - 1};
    }
    QCOMPARE(resumed, expected);
}

void TstSegmented::stopSavesPositions()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(slow());
    EngineHarness h;
    // Without this answer to the question the stop would not go through.
    h.prompt.fallbackAnswer = true; // u"Disconnect current session.."_s Yes
    QString saved;
    prepare(h, &saved);
    QVERIFY(startAndWaitForAllSplits(h, server));
    h.engine->StopDownload();
    QVERIFY(h.events.contains(u"PartialInfoSaved(0)"_s));
    // Unlike a pause, a stop clears the download from the engine. What is needed to go on is then
    // in the session file alone, so the checks below read it from there.
    QCOMPARE(h.engine->GetTotalSize(), qint64(0));
    QCOMPARE(h.engine->Splits().size(), 1);
    const int asked = server.requestCount();

    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    QCOMPARE(info.TotalSize, kSize);
    QCOMPARE(splits.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const qint64 stored = splits.at(i).CurPos - splits.at(i).Offset - 1;
        // The lower limit comes from the wait above. The upper one shows that the stop hit each
        // range before its end, so that a partial position is really tested.
        QVERIFY(stored >= 5000 && stored < 25000);
        QCOMPARE(ModFileTime::FileLength(ModFileTime::PartFileName(out(), i)), stored);
        // The right length is not enough: the bytes must also be the ones that belong at the
        // split's offset.
        QVERIFY(readFile(ModFileTime::PartFileName(out(), i), 0, stored) ==
                server.content().mid(splits.at(i).Offset, stored));
    }
    QTest::qWait(200);
    QCOMPARE(server.requestCount(), asked);
    // A stop by the user is not reported as the end of a download.
    QVERIFY(!h.ended);
}

void TstSegmented::sessionFileReadsBack()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(slow());
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    // An unusual value, so that the COD_TIMEOUT line further down cannot match by way of a
    // default.
    h.engine->setConnectTimeout(17);
    QVERIFY(startAndWaitForAllSplits(h, server));
    h.engine->PauseNow();
    // References are enough here, since the paused engine keeps its session and table and nothing
    // resumes it in this test.
    const SessionInfo &held = h.engine->Session();
    const SplitTable &splits = h.engine->Splits();

    SessionInfo info;
    SplitTable read;
    QVERIFY(readSession(saved, info, read));
    QCOMPARE(info.Url, server.url());
    QCOMPARE(info.User, QStringLiteral("anonymous"));
    QCOMPARE(info.Password, QString());
    QCOMPARE(info.LocalFile, out());
    QCOMPARE(info.TotalSize, kSize);
    QCOMPARE(info.TotalPackets, held.TotalPackets);
    QCOMPARE(info.SplitCount, qint16(4));
    QCOMPARE(info.RemotePort, qint32(server.port()));
    QCOMPARE(info.Resume, held.Resume);
    // The value depends on the server's reply, so the test sets a lower limit and otherwise
    // compares file and engine.
    QVERIFY(info.Resume >= 2); // the reply's Accept-Ranges line
    QCOMPARE(read.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(read.at(i).Offset, splits.at(i).Offset);
        QCOMPARE(read.at(i).CurPos, splits.at(i).CurPos);
        QCOMPARE(read.at(i).EndMarker, splits.at(i).EndMarker);
    }

    // And its exact text.
    const QString text = QString::fromUtf8(readFile(saved));
    QVERIFY(text.endsWith(u"\r\n"_s));
    QStringList lines = text.split(u"\r\n"_s);
    // The text ends with a line break, so the split leaves an empty last entry that is no line of
    // the file.
    lines.removeLast();
    // The first line goes on with the time of saving, so its beginning alone can be compared. The
    // rest must match line by line, including the order of the keys.
    QVERIFY(lines.first().startsWith(u"# Vortaq Configuration file | Saved on "_s));
    QStringList expected{
        u"# Please don't modify this file as it stores the "_s,
        u"# download settings and restart marker for successfull "_s,
        u"# segmented download..! If you are confident then modify but with due care.."_s,
        u"URL="_s + server.url(),
        u"USER=anonymous"_s,
        u"PASSWORD="_s,
        u"LOCAL_FILE="_s + out(),
        u"TOTAL_SIZE=100000"_s,
        u"TOTAL_PACKETS="_s + QString::number(held.TotalPackets),
        u"SPLIT_COUNT=4"_s,
        u"REMOTE_PORT="_s + QString::number(server.port()),
        u"RESUME="_s + QString::number(held.Resume)};
    for (int i = 0; i < 4; ++i) {
        // IDs count from 1 although the table starts at 0.
        expected << u"<SPLIT>"_s << u"ID="_s + QString::number(i + 1)
                 << u"OFFSET="_s + QString::number(splits.at(i).Offset)
                 << u"CURPOS="_s + QString::number(splits.at(i).CurPos)
                 << u"ENDMARKER="_s + QString::number(splits.at(i).EndMarker) << u"</SPLIT>"_s;
    }
    expected << u"COD_TIMEOUT=17"_s << u"# -- End Config --"_s;
    QCOMPARE(lines.mid(1), expected);
    QCOMPARE(h.engine->GetConfFileName(), saved);
}

void TstSegmented::resumeInNewEngine()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(slow());
    QString saved;
    SplitTable stopped;
    {
        // The block destroys the first engine before the resume, so the second one can know the
        // download from the session file and the disk alone.
        EngineHarness h;
        h.prompt.fallbackAnswer = true;
        prepare(h, &saved);
        QVERIFY(startAndWaitForAllSplits(h, server));
        stopped = h.engine->Splits();
        h.engine->StopDownload();
    }
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    // The disk decides on resume: part 3 is lost, part 2 lost its last 1000 bytes.
    QVERIFY(QFile::remove(part(3)));
    // At least 5000 bytes were stored before the stop, so cutting 1000 leaves a part that is
    // neither empty nor complete.
    const qint64 part2 = QFileInfo(part(2)).size();
    QVERIFY(QFile::resize(part(2), part2 - 1000));
    const int asked = server.requestCount();
    // The rest is sent at normal speed, since nothing needs to be interrupted any more.
    server.setDefaultBehaviour(Behaviour());

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(saved);
    QVERIFY(h.engine->Resumed());
    // Checked right after the call, before the event loop runs, so these positions come from the
    // file lengths and not from new data. The lost part starts over at Offset + 1.
    QCOMPARE(h.engine->Splits().at(2).CurPos, splits.at(2).Offset + 1);
    QCOMPARE(h.engine->Splits().at(1).CurPos, splits.at(1).Offset + part2 - 1000 + 1);
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out()) == server.content());
    QList<QPair<qint64, qint64>> resumed = askedRanges(server, asked);
    std::sort(resumed.begin(), resumed.end());
    QList<QPair<qint64, qint64>> expected;
    for (int i = 0; i < 4; ++i) {
        // Starts from the saved positions and applies the damage done above. Had split 1 stored
        // 7500 bytes, 6500 would be left and the request would be 31500-49999.
        qint64 stored = splits.at(i).CurPos - splits.at(i).Offset - 1;
        if (i == 1)
            stored -= 1000;
        if (i == 2)
            stored = 0;
        expected << QPair<qint64, qint64>{splits.at(i).Offset + stored, splits.at(i).EndMarker - 1};
    }
    QCOMPARE(resumed, expected);
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
}

void TstSegmented::staleFilesOfAnOlderDownload()
{
    // Files of the same names from some older download: longer than this one's ranges. The
    // splits 1..3 get no answer before the stop, so their parts are saved with nothing stored.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    // Request 1 belongs to split 0 and delivers slowly, while the next three are accepted but get
    // no answer. The stop thus meets one split with data and three without.
    server.setBehaviourFor(1, slow());
    Behaviour stall;
    stall.stall = true;
    for (int n = 2; n <= 4; ++n)
        server.setBehaviourFor(n, stall);
    // Both fillers are longer than the ranges they stand in for: 200000 against 100000 bytes, and
    // 30000 against 25000. Judged by length alone, such files would pass as complete.
    QVERIFY(writeFile(out(), QByteArray(200000, 'Z')));
    for (int k = 2; k <= 4; ++k)
        QVERIFY(writeFile(part(k), QByteArray(30000, 'Y')));
    QString saved;
    {
        EngineHarness h;
        h.prompt.fallbackAnswer = true;
        prepare(h, &saved);
        h.start(server.url(), out());
        // The done size can come from split 0 alone, as the others are stalled. The common wait
        // for all splits would run into its time limit here.
        QVERIFY(QTest::qWaitFor(
            [&] { return server.requestCount() == 4 && h.engine->GetDoneSize() >= 5000; }, 20000));
        h.engine->StopDownload();
    }
    // The old 30000 bytes must be gone already when the session is saved, because a resume goes by
    // the length of the parts and would otherwise join the stale bytes.
    for (int k = 2; k <= 4; ++k)
        QCOMPARE(QFileInfo(part(k)).size(), qint64(0));

    server.setDefaultBehaviour(Behaviour());
    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(saved);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server.content());
}

void TstSegmented::resumeWithSplit0Complete_data()
{
    QTest::addColumn<qint64>("lastPartBytes");
    QTest::addColumn<int>("requests");
    // With all the bytes present there is nothing to ask the server, and the resume consists of
    // the join alone.
    QTest::newRow("every range on disk, not yet joined") << qint64(25000) << 0;
    // 12000 of the last 25000 bytes are there, so one request for 87000-99999 remains.
    QTest::newRow("only the last range unfinished") << qint64(12000) << 1;
}

void TstSegmented::resumeWithSplit0Complete()
{
    QFETCH(qint64, lastPartBytes);
    QFETCH(int, requests);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    const QByteArray content = server.content();
    // The state after an interruption is built by hand, so that split 0 is complete for certain,
    // which a timed stop could not promise.
    QVERIFY(writeFile(out(), content.left(25000)));
    QVERIFY(writeFile(part(2), content.mid(25000, 25000)));
    QVERIFY(writeFile(part(3), content.mid(50000, 25000)));
    QVERIFY(writeFile(part(4), content.mid(75000, lastPartBytes)));
    SessionInfo info;
    info.Url = server.url();
    info.LocalFile = out();
    info.TotalSize = kSize;
    info.SplitCount = 4;
    info.RemotePort = server.port();
    SplitTable splits(4);
    for (int i = 0; i < 4; ++i) {
        splits[i].Offset = 25000 * i;
        splits[i].EndMarker = 25000 * (i + 1);
        splits[i].CurPos = splits[i].EndMarker + 1; // markers say complete; the disk decides
    }
    const QString conf = path(u"HTTP_out.bin.conf"_s);
    QVERIFY(ModFileTime::WriteSessionFile(conf, info, splits, 0, u"now"_s));

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(conf);
    // The engine must be active even in the row where no split has anything to fetch. Otherwise
    // the join would not start and the download would hang.
    QVERIFY(h.engine->IsActive());
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.events.join(u'|')));
    QVERIFY(readFile(out()) == content);
    QCOMPARE(server.requestCount(), requests);
    if (requests)
        QCOMPARE(askedRange(server.requests().at(0)),
                 (QPair<qint64, qint64>{75000 + lastPartBytes, 99999}));
}

void TstSegmented::resumeRefusesBadSession_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("errNum");
    QTest::addColumn<QString>("words");
    // An empty text tells the test not to write a file at all, so this row covers a path that does
    // not exist.
    QTest::newRow("missing") << QByteArray() << 53 << u"File not found"_s;
    QTest::newRow("no SPLIT_COUNT") << QByteArray("URL=http://127.0.0.1:1/x\r\n") << 9
                                    << u"No split count of 1 to 6 (SPLIT_COUNT)"_s;
    // The ranges 0-60 and 40-100 share 20 bytes. Both lie within the file and the last ends at its
    // size, so checking the limits alone would not notice it.
    QTest::newRow("overlapping ranges")
        << QByteArray("URL=http://127.0.0.1:1/x\r\nTOTAL_SIZE=100\r\nSPLIT_COUNT=2\r\n"
                      "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=60\r\n</SPLIT>\r\n"
                      "<SPLIT>\r\nID=2\r\nOFFSET=40\r\nCURPOS=41\r\nENDMARKER=100\r\n</SPLIT>\r\n")
        << 380
        << u"The split ranges do not cover the file's 100 bytes exactly once (OFFSET, CURPOS, "
           "ENDMARKER)"_s;
    // Read as 0, the offset made the ranges tile the file, and split 2's bytes landed at 0.
    QTest::newRow("offset that is no number")
        << QByteArray("URL=http://127.0.0.1:1/x\r\nTOTAL_SIZE=100\r\nSPLIT_COUNT=2\r\n"
                      "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=1\r\nENDMARKER=0\r\n</SPLIT>\r\n"
                      "<SPLIT>\r\nID=2\r\nOFFSET=x\r\nCURPOS=1\r\nENDMARKER=100\r\n</SPLIT>\r\n")
        << 13 << u"Not a number in line 12 (OFFSET=x)"_s;
}

// A session file that cannot be used must be refused before anything starts, with one error naming
// the file and the cause, and the engine must stay idle.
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
    // The filtered list is compared as a whole, so a second error for the same file fails the test
    // as well.
    QCOMPARE(h.events.filter(u"EncounteredError"_s),
             QStringList{u"EncounteredError(1,"_s + QString::number(errNum) +
                         u",Error occured while loading config file: "_s + conf + u": "_s + words +
                         u')'});
    QVERIFY(!h.engine->IsActive());
    QCOMPARE(h.engine->State(), 0);
}

void TstSegmented::resumeWhileBusy()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // A server that accepts the request and does not answer holds the engine in the busy state for
    // as long as the test needs.
    Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    EngineHarness h;
    prepare(h);
    h.start(server.url(), out());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->Busy(); }, 10000));
    h.engine->ResumeDownload(path(u"any.conf"_s));
    // The refusal comes before the file is looked at: the path does not exist, yet this is the
    // sole message. The URL check below shows that the running download keeps its settings.
    QCOMPARE(h.prompt.texts(), QStringList{u"Not ideal currently.. Try latter.."_s});
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Information);
    QCOMPARE(h.engine->UrlAddress(), server.url());
    QCOMPARE(h.engine->State(), 7);
}

void TstSegmented::resumeFromTheSavedEvent()
{
    // The main window resumes an interrupted download from inside its PartialInfoSaved
    // handler, before the engine has raised DownloadInComplete.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    Behaviour missing;
    // Request 2 belongs to one of the splits 1 to 3. Its failure ends the run as incomplete, with
    // the other three ranges on disk.
    missing.status = 404;
    missing.useBody = true;
    missing.body = "gone for now";
    server.setBehaviourFor(2, missing);
    EngineHarness h;
    prepare(h);
    int resumes = 0;
    connect(h.engine.get(), &DownloadEngine::PartialInfoSaved, this,
            [&](const QString &file, bool incomplete) {
                // Saves of complete downloads are ignored, because the counter is not reached for
                // them. A second incomplete save would raise it to 2 and fail the check below.
                if (incomplete && resumes++ == 0)
                    h.engine->ResumeDownload(file);
            });
    h.start(server.url(), out());
    // waitForEnd also returns on DownloadInComplete, which the interrupted first run still raises.
    // The test therefore waits for the event of the whole file.
    QVERIFY(QTest::qWaitFor([&] { return h.events.contains(u"DownloadComplete(-1)"_s); }, 20000));
    QCOMPARE(resumes, 1);
    QVERIFY(readFile(out()) == server.content());
    const int first = h.events.indexOf(u"PartialInfoSaved(1)"_s);
    QCOMPARE(h.events.at(first + 1), QStringLiteral("SlideUP")); // the resume began at once
    // The event of the first run comes after the resume has begun. The engine must not reset the
    // new run while it finishes the old one.
    QVERIFY(h.events.indexOf(u"DownloadInComplete"_s) > first);
    QCOMPARE(server.requestCount(), 5); // four, then only the missing range
}

// ---- the file changes on the server ---------------------------------------------------------

void TstSegmented::fileChangedBetweenRuns()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(slow());
    QString saved;
    {
        EngineHarness h;
        h.prompt.fallbackAnswer = true;
        prepare(h, &saved);
        QVERIFY(startAndWaitForAllSplits(h, server));
        h.engine->StopDownload();
    }
    // Another file under the same name now: other bytes, another size.
    const QByteArray changed = TestHttpServer::pattern(777, 120000);
    server.setContent(changed);
    server.setDefaultBehaviour(Behaviour());
    const int asked = server.requestCount();
    SessionInfo info;
    SplitTable before;
    // Read before the second engine runs, since that one uses the same data folder and would save
    // over this file.
    QVERIFY(readSession(saved, info, before));

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(saved);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.view.statusesOf(-1).contains(
        u"File changed on the server: starting over from byte 0.."_s));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == changed);
    // The new plan divides 120000 bytes into four ranges of 30000, so the old limits of 25000 must
    // not survive in any part.
    for (int k = 2; k <= 4; ++k)
        QVERIFY(readFile(part(k)) == changed.mid((k - 1) * 30000, 30000));
    // The bounded request of the old plan, then a fresh start from byte 0 and a new plan.
    const QList<QPair<qint64, qint64>> ranges = askedRanges(server, asked);
    // Split 0 of the old plan asks first and its reply reveals the change. With 7500 bytes stored
    // that request is 7500-24999.
    QCOMPARE(ranges.at(0), (QPair<qint64, qint64>{before.at(0).CurPos - 1, 24999}));
    QCOMPARE(ranges.at(1), (QPair<qint64, qint64>{0, -1}));
    // One request of the old plan and four of the new one. The old splits 1 to 3 must not have
    // asked, or there would be more.
    QCOMPARE(ranges.size(), 5);
}

void TstSegmented::fileChangedTwiceInOneSession()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setDefaultBehaviour(slow());
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    QVERIFY(startAndWaitForAllSplits(h, server));
    h.engine->PauseNow();

    const QByteArray second = TestHttpServer::pattern(333, 120000);
    const QByteArray third = TestHttpServer::pattern(555, 130000);
    server.setContent(second);
    // Once the download started over, the file changes again before the other splits ask.
    connect(h.engine.get(), &DownloadEngine::ReplyCame, this, [&](qint16 part, const QString &) {
        if (part == 1 && h.view.statusesOf(-1).contains(
                             u"File changed on the server: starting over from byte 0.."_s))
            server.setContent(third);
    });
    h.engine->ResumeNow();
    QVERIFY(h.waitForEnd());

    // One restart per session is accepted; the second change ends the download. A file that keeps
    // changing would otherwise be started over without end.
    const QString error =
        u"File changed on the server again (now 130000 bytes): download stopped.."_s;
    QVERIFY2(h.events.filter(u"EncounteredError"_s).join(u'|').contains(error),
             qPrintable(h.events.join(u'|')));
    QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    // What is on disk is of the second version only, each part at its own place.
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    // The size saved is the one of the plan that the stored bytes belong to, not the 130000 of the
    // last reply.
    QCOMPARE(info.TotalSize, qint64(120000));
    for (int i = 0; i < splits.size(); ++i) {
        const qint64 stored = splits.at(i).CurPos - splits.at(i).Offset - 1;
        const QString file = ModFileTime::PartFileName(out(), i);
        // FileLength gives -1 for a file that does not exist, so a split without any bytes must
        // still have an empty part file.
        QCOMPARE(ModFileTime::FileLength(file), stored);
        QVERIFY(readFile(file) == second.mid(splits.at(i).Offset, stored));
    }
    const int asked = server.requestCount();
    QTest::qWait(150);
    QCOMPARE(server.requestCount(), asked);
}

// ---- assembly and saving failures ------------------------------------------------------------

void TstSegmented::shortPartIsNotComplete()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    // Part 2 loses bytes after its split was done: the file would have a hole.
    connect(h.engine.get(), &DownloadEngine::DownloadComplete, this, [&](qint16 part) {
        if (part == 2)
            QFile::resize(this->part(2), 10000);
    });
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());

    QVERIFY(h.prompt.texts().contains(u"Caught.."_s));
    QVERIFY(!h.prompt.texts().contains(u"Download completed.. Check it ??"_s));
    QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
    // Nothing may follow these two events. The 1 marks the session as incomplete, so it can be
    // resumed.
    QCOMPARE(h.events.mid(h.events.size() - 2),
             (QStringList{u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    // The server's date is set on complete files only; here the file must keep its normal time.
    QVERIFY(QFileInfo(out()).lastModified().toUTC().date().year() != 1994);
    // The marker follows the part, in the engine and in the saved session.
    QCOMPARE(h.engine->Splits().at(1).CurPos, qint64(25000 + 10000 + 1));
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    QCOMPARE(splits.at(1).CurPos, qint64(25000 + 10000 + 1));
    // Split 3 was untouched and stays complete, with EndMarker 100000.
    QCOMPARE(splits.at(3).CurPos, qint64(100001));

    // Resuming finds the hole and fetches only what is missing.
    const int asked = server.requestCount();
    EngineHarness again;
    prepare(again);
    again.engine->ResumeDownload(saved);
    QVERIFY(again.waitForEnd());
    QVERIFY(again.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server.content());
    QCOMPARE(askedRanges(server, asked), (QList<QPair<qint64, qint64>>{{35000, 49999}}));
    QCOMPARE(QFileInfo(out()).lastModified().toUTC(),
             QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
}

void TstSegmented::missingPartEndsAssembly()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    server.setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    // Part 3 is gone by the time the file is joined.
    connect(h.engine.get(), &DownloadEngine::DownloadComplete, this, [&](qint16 part) {
        if (part == 3)
            QFile::remove(this->part(3));
    });
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());

    // The system's own description of the failure, followed by the part number; the parts
    // after it are not copied and the file is neither stamped nor called complete.
    QFile missing(part(3));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(h.prompt.texts(), QStringList{missing.errorString() + u'3'});
    // 25000 bytes of split 0 and 25000 of part 2 had been joined when part 3 failed.
    QCOMPARE(QFileInfo(out()).size(), qint64(50000));
    QVERIFY(QFileInfo(out()).lastModified().toUTC().date().year() != 1994);
    QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(h.events.mid(h.events.size() - 2),
             (QStringList{u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    // The lost part counts as empty: 50000 + 1.
    QCOMPARE(splits.at(2).CurPos, splits.at(2).Offset + 1);

    // Resuming fetches the missing range again and joins every part.
    const int asked = server.requestCount();
    EngineHarness again;
    prepare(again);
    again.engine->ResumeDownload(saved);
    QVERIFY(again.waitForEnd());
    QVERIFY(again.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server.content());
    // The local file holds 50000 bytes now, more than split 0's range. Still a single range is
    // asked, and the right content shows that the new join did not append behind the surplus.
    QCOMPARE(askedRanges(server, asked), (QList<QPair<qint64, qint64>>{{50000, 74999}}));
}

void TstSegmented::localFileLostBeforeAssembly_data()
{
    QTest::addColumn<qint64>("left"); // what is left of the local file; -1: it is gone
    QTest::newRow("removed") << qint64(-1);
    QTest::newRow("cut short") << qint64(10000);
}

void TstSegmented::localFileLostBeforeAssembly()
{
    // The local file holds split 0's bytes. Lost before the join, it must not be rebuilt from
    // the other parts alone and called complete with a hole at its start.
    QFETCH(qint64, left);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    connect(h.engine.get(), &DownloadEngine::DownloadComplete, this, [&](qint16 part) {
        // Event 1 is the end of split 0, whose bytes are in the local file. It is damaged there,
        // before the parts are appended.
        if (part != 1)
            return;
        if (left < 0)
            QFile::remove(out());
        else
            QFile::resize(out(), left);
    });
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());

    QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(!h.prompt.texts().contains(u"Download completed.. Check it ??"_s));
    QCOMPARE(h.events.mid(h.events.size() - 2),
             (QStringList{u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    // The failed join must leave the file as it found it. For the removed file FileLength gives
    // -1, which equals the row's value, so it must not have been created again.
    QCOMPARE(ModFileTime::FileLength(out()), left);
    if (left >= 0)
        QCOMPARE(h.prompt.texts(), QStringList{u"Caught.."_s});
    SessionInfo info;
    SplitTable splits;
    QVERIFY(readSession(saved, info, splits));
    // The removed file counts as 0 bytes stored and gives CurPos 1, the one cut short gives 10001.
    QCOMPARE(splits.at(0).CurPos, qMax<qint64>(left, 0) + 1);

    // Resuming fetches what split 0 lost, then joins the whole file.
    const int asked = server.requestCount();
    EngineHarness again;
    prepare(again);
    again.engine->ResumeDownload(saved);
    QVERIFY(again.waitForEnd());
    QVERIFY(again.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server.content());
    // The missing piece is 0-24999 or 10000-24999. The start is bounded now, because the size and
    // the plan are known from the session.
    QCOMPARE(askedRanges(server, asked),
             (QList<QPair<qint64, qint64>>{{qMax<qint64>(left, 0), 24999}}));
}

void TstSegmented::sessionFileCannotBeWritten()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(kSize);
    QVERIFY(writeFile(path(u"plain"_s), "x"));
    EngineHarness h;
    // No directory can be created below a regular file, so saving fails on each platform without
    // changing any permissions.
    h.engine->setDataDir(path(u"plain"_s) + QStringLiteral("/data/")); // its parent is a file
    h.start(server.url(), out());
    QVERIFY(h.waitForEnd());

    const QString conf = path(u"plain"_s) + QStringLiteral("/data/DownloadConf/HTTP_out.bin.conf");
    // The filter goes by the beginning of the event, as the reason given by the system follows
    // after the path.
    const QStringList errors =
        h.events.filter(u"EncounteredError(-1,75,Cannot save session file "_s + conf);
    QCOMPARE(errors.size(), 1);
    QVERIFY(!h.events.join(u'|').contains(u"PartialInfoSaved"_s));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s)); // the file itself is whole
    QVERIFY(readFile(out()) == server.content());
    QVERIFY(h.view.statusesOf(-1).filter(u"Cannot save session file"_s).size() == 1);

    // Saving by hand is not called saved either.
    h.engine->setUrlAddress(server.url());
    h.prompt.asked.clear();
    h.engine->MenuSaveConfiguration();
    QVERIFY(!h.prompt.texts().contains(u"Session Configuration saved.."_s));
    // The events add up over the whole test: one failure from the download and one from the save
    // by hand.
    QCOMPARE(h.events.filter(u"EncounteredError(-1,75"_s).size(), 2);
}

void TstSegmented::menuCommands()
{
    EngineHarness h;
    QString saved;
    prepare(h, &saved);
    // This placeholder counts as no URL, so the command ends with a message and writes nothing.
    h.engine->setUrlAddress(u"??"_s);
    h.engine->MenuSaveConfiguration();
    QCOMPARE(h.prompt.texts(), QStringList{u"No Url specified.."_s});
    QCOMPARE(h.prompt.asked.at(0).title, QStringLiteral("Vortaq.."));
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Information);
    // The folder itself may or may not have been created; what counts is that no session file is
    // in it.
    QVERIFY(!QFileInfo::exists(path(u"data/DownloadConf"_s)) ||
            QDir(path(u"data/DownloadConf"_s)).isEmpty());

    // The caption toggles whether or not there was anything to pause.
    QCOMPARE(h.engine->PauseCaption(), QStringLiteral("&Pause"));
    h.engine->MenuPause();
    QCOMPARE(h.engine->PauseCaption(), QStringLiteral("Resume"));
    h.engine->MenuPause();
    QCOMPARE(h.engine->PauseCaption(), QStringLiteral("&Pause"));
    // Neither the refused save nor the two pause commands may have raised PartialInfoSaved.
    QVERIFY(saved.isEmpty());

    // The address is stored in the session but not contacted, so no server is needed for this
    // save.
    h.engine->setUrlAddress(u"http://127.0.0.1:1/a.bin"_s);
    h.engine->setLocalFilePath(out());
    h.prompt.asked.clear();
    h.engine->MenuSaveConfiguration();
    QCOMPARE(h.prompt.texts(), QStringList{u"Session Configuration saved.."_s});
    QCOMPARE(saved, path(u"data/DownloadConf/HTTP_out.bin.conf"_s));
    QVERIFY(h.events.contains(u"PartialInfoSaved(0)"_s));

    h.engine->MenuReconnect(); // no action
    QCOMPARE(h.engine->State(), 0);

    // Clipboard Connect downloads the clipboard's URL.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(300);
    h.engine->MenuClipboardConnect(server.url(u"/dl/clip.bin"_s));
    QVERIFY(h.waitForEnd());
    // The file name comes from the last piece of the URL's path and the folder from the data
    // folder. The local path set before is replaced, so out.bin is not touched.
    QCOMPARE(h.engine->LocalFilePath(), path(u"data/tmpDownloads/clip.bin"_s));
    QVERIFY(readFile(path(u"data/tmpDownloads/clip.bin"_s)) == server.content());
}

// Starts the tests with a QCoreApplication, which supplies the event loop for the network code
// without a display. The moc file is included because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TstSegmented)
#include "tst_segmented.moc"
