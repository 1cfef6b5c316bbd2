#include "engine/Clock.h"
#include "engine/PartFiles.h"
#include "engine/SessionFile.h"
#include "engine/SplitPlan.h"
#include "support/EngineHarness.h"

#include <QFileInfo>
#include <QTest>

#include <algorithm>

// Re-splitting over loopback: a server slow on one connection, the free connections taking
// over its remainder. These engines read the system clock, since the choice of what to halve
// rests on real rates.
class TstResplit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slowSplitTakenOver();
    void manyRecordsResumeInNewEngine_data();
    void manyRecordsResumeInNewEngine();
};

namespace {

constexpr qint64 kSplit = 100000;

std::unique_ptr<EngineHarness> realTimeHarness()
{
    auto h = std::make_unique<EngineHarness>([](EngineView *view, UserPrompt *prompt, Clock *) {
        return new DownloadEngine(view, prompt, nullptr, &Clock::system());
    });
    changeSettings(*h->engine, [&](DownloadSettings &s) { s.Resplit = true; });
    return h;
}

// The first byte every request asked for, sorted.
QList<qint64> requestStarts(const TestHttpServer &server)
{
    QList<qint64> starts;
    for (const QByteArray &request : server.requests()) {
        qint64 first = 0;
        qint64 last = -1;
        starts << (TestHttpServer::requestedRange(request, first, last) ? first : 0);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

QList<qint64> offsets(const SplitTable &splits)
{
    QList<qint64> out;
    for (const SplitRecord &split : splits)
        out << split.Offset;
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

void TstResplit::slowSplitTakenOver()
{
    // Four ranges of 100000 bytes; the second one's request is served at 20000 bytes a
    // second, alone it would take five seconds.
    // What the panel and vortaq-get run with.
    QVERIFY(DownloadEngine().settings().Resplit);
    const auto server = TestHttpServer::serve(4 * kSplit);
    QVERIFY(server);
    server->setBehaviourForRangeFrom(kSplit, TestHttpServer::Behaviour::paced(20000));
    const auto h = realTimeHarness();
    const QString out = h->dataDir.filePath(u"out.bin"_s);

    QStringList wrongParts;
    QObject::connect(
        h->engine.get(), &DownloadEngine::DownloadComplete, h->engine.get(), [&](qint16 part) {
            if (part < 1)
                return;
            const SplitRecord &split = h->engine->Splits().at(part - 1);
            const qint64 length = QFileInfo(PartFiles::PartFileName(out, part - 1)).size();
            if (part > 1 && length != split.EndMarker - split.Offset)
                wrongParts << QStringLiteral("part %1: %2 bytes for %3")
                                  .arg(part)
                                  .arg(length)
                                  .arg(split.EndMarker - split.Offset);
        });
    int mostRows = 0;
    QObject::connect(h->engine.get(), &DownloadEngine::DataArrival, h->engine.get(),
                     [&] { mostRows = qMax(mostRows, h->engine->MeterRows()); });

    h->start(server->url(), out);
    QVERIFY(h->waitForEnd());
    QVERIFY2(h->events.contains(u"DownloadComplete(-1)"_s), qPrintable(h->events.join(u' ')));
    QCOMPARE(readFile(out), server->content());
    QVERIFY2(wrongParts.isEmpty(), qPrintable(wrongParts.join(u"; "_s)));

    // The session file written at the end holds the final table: the slow range was cut and
    // its remainder went to other connections.
    SessionInfo info;
    SplitTable splits;
    RecordingPrompt prompt;
    QCOMPARE(SessionFile::ReadSessionFile(h->savedSession, info, splits, &prompt), 0);
    QVERIFY2(splits.size() > 4,
             qPrintable(QString::number(splits.size()) + u' ' +
                        QString::number(server->requestCount()) + u' ' + h->savedSession + u' ' +
                        h->events.filter(u"Complete"_s).join(u","_s)));
    QVERIFY(splits.size() <= SplitPlan::MaxSplitRecords);
    QVERIFY(splits.at(1).EndMarker < 2 * kSplit);
    QVERIFY(SplitPlan::RangesTileFile(splits, 4 * kSplit));
    // Every range was asked for once, from its first byte: the only bytes asked for twice
    // are those past a cut, which the cut split's running request still covered.
    QCOMPARE(requestStarts(*server), offsets(splits));
    // One row per connection, never more.
    QCOMPARE(mostRows, 4);
    for (const QString &status : std::as_const(h->view.statuses))
        QVERIFY2(status.section(u':', 0, 0).toInt() < 4, qPrintable(status));
}

void TstResplit::manyRecordsResumeInNewEngine_data()
{
    QTest::addColumn<bool>("resplit");
    QTest::newRow("re-splitting on") << true;
    // The waiting splits still take their turns on the free connections.
    QTest::newRow("re-splitting off") << false;
}

void TstResplit::manyRecordsResumeInNewEngine()
{
    QFETCH(bool, resplit);
    // Six ranges; every reply paced, the fourth one ten times slower, so that the free
    // connections cut it and each other's halves and the table grows past six records.
    const auto server = TestHttpServer::serve(6 * kSplit, TestHttpServer::Behaviour::paced(400000));
    QVERIFY(server);
    server->setBehaviourForRangeFrom(3 * kSplit, TestHttpServer::Behaviour::paced(40000));
    const auto first = realTimeHarness();
    first->engine->setMaxSplit(6);
    const QString out = first->dataDir.filePath(u"out.bin"_s);
    first->start(server->url(), out);
    QVERIFY(
        QTest::qWaitFor([&] { return first->engine->Splits().size() > 6 || first->ended; }, 20000));
    QVERIFY2(!first->ended, "the download ended before it was re-split past six records");
    first->engine->PauseNow();
    QVERIFY(Idle::settle());
    const QString session = first->savedSession;
    QVERIFY(!session.isEmpty());
    SessionInfo info;
    SplitTable saved;
    RecordingPrompt prompt;
    QCOMPARE(SessionFile::ReadSessionFile(session, info, saved, &prompt), 0);
    QVERIFY2(saved.size() > 6, qPrintable(QString::number(saved.size())));
    // The first engine is gone, and with it its lock on the session, as after a restart.
    first->engine.reset();

    // A new engine with two connections: more unfinished records than rows, so some wait.
    const auto second = realTimeHarness();
    second->engine->setMaxSplit(2);
    changeSettings(*second->engine, [&](DownloadSettings &s) { s.Resplit = resplit; });
    int mostRows = 0;
    QObject::connect(second->engine.get(), &DownloadEngine::DataArrival, second->engine.get(),
                     [&] { mostRows = qMax(mostRows, second->engine->MeterRows()); });
    second->engine->ResumeDownload(session);
    QVERIFY(second->waitForEnd());
    QVERIFY2(second->events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(second->events.join(u' ')));
    QCOMPARE(readFile(out), server->content());
    QCOMPARE(mostRows, 2);
}

QTEST_GUILESS_MAIN(TstResplit)
#include "tst_resplit.moc"
