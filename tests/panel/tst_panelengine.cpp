#include "panel/PanelFixture.h"

#include "controls/ActiveLabel.h"
#include "engine/SplitPlan.h"
#include "panel/PanelTexts.h"
#include "support/Idle.h"
#include "support/ManualClock.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

using Behaviour = TestHttpServer::Behaviour;

// Every event the host can hear, in the order it heard them, as text.
template<class Source> QStringList *recordEvents(Source *source, QObject *context)
{
    auto *events = new QStringList;
    QObject::connect(context, &QObject::destroyed, [events] { delete events; });
    QObject::connect(source, &Source::RequestSent, context, [events](qint16 i, const QString &) {
        *events << u"RequestSent %1"_s.arg(i);
    });
    QObject::connect(source, &Source::ReplyCame, context,
                     [events](qint16 i, const QString &) { *events << u"ReplyCame %1"_s.arg(i); });
    QObject::connect(source, &Source::DownloadComplete, context,
                     [events](qint16 i) { *events << u"DownloadComplete %1"_s.arg(i); });
    QObject::connect(source, &Source::DownloadInComplete, context,
                     [events] { *events << u"DownloadInComplete"_s; });
    QObject::connect(source, &Source::Aborted, context, [events] { *events << u"Aborted"_s; });
    QObject::connect(source, &Source::DataArrival, context,
                     [events](qint16 i, qint64) { *events << u"DataArrival %1"_s.arg(i); });
    QObject::connect(source, &Source::PartialInfoSaved, context, [events](const QString &, bool b) {
        *events << u"PartialInfoSaved %1"_s.arg(b);
    });
    QObject::connect(source, &Source::SlideDown, context, [events] { *events << u"SlideDown"_s; });
    QObject::connect(source, &Source::SlideUP, context, [events] { *events << u"SlideUP"_s; });
    QObject::connect(source, &Source::Timeout, context,
                     [events](qint16 i) { *events << u"Timeout %1"_s.arg(i); });
    QObject::connect(source, &Source::EncounteredError, context,
                     [events](qint16 i, qint32 n, const QString &) {
                         *events << u"EncounteredError %1 %2"_s.arg(i).arg(n);
                     });
    QObject::connect(source, &Source::Resize, context, [events] { *events << u"Resize"_s; });
    return events;
}

// Pixels of the fill colour in split `index`'s bar: the bar's length.
int filledPixels(const PanelFixture &f, int index)
{
    const PanelFixture::Bar b = f.bar(index);
    const QImage image = f.panel.surface().image();
    const QColor fill = f.colour(f.panel.ProgressFill());
    const int y = PanelLayout::pixel(b.top + 30);
    int n = 0;
    for (int x = PanelLayout::pixel(300); x < PanelLayout::pixel(b.right); ++x)
        n += image.pixelColor(x, y) == fill;
    return n;
}

QColor indicatorCentre(const PanelFixture &f, int index)
{
    const PanelLayout::Geometry &g = f.panel.layoutTwips();
    const double y = std::nearbyint(g.rows.at(index).top + g.rows.at(0).height / 2);
    return f.surfacePixel(150 + 15, y);
}

const QRegularExpression
    ConnectedMeter(QStringLiteral("^\\[ (\\d+\\.\\d\\d)% of (.+)\\]\\[ (\\d+\\.\\d)KB/Sec\\]$"));

} // namespace

class TstPanelEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowThePlan();
    void rowsFollowTheirConnection();
    void metersMoveOnTheTick();
    void sizeUnknownShowsBytesSoFar();
    void redrawsAreCoalesced();
    void statusLineShowsTheLatestPacket();
    void eventsReachTheHost();
    void menuCommandsWhenIdle();
    void menuDrivesTheEngine();
    void speedLimitFromTheMenu();
    void refusedEndKeepsItsReason();
};

void TstPanelEngine::rowsFollowThePlan()
{
    const auto server = TestHttpServer::serve(400 * 1024, Behaviour::chunked(16 * 1024, 30));
    QVERIFY(server);
    PanelFixture f;
    const int oneRow = f.panel.height();
    QStringList *events = recordEvents(&f.panel, &f.panel);
    f.start(server->url());

    // The plan adds a row per split; the host hears SlideDown after the layout.
    QTRY_COMPARE(f.panel.meterRowCount(), 4);
    QVERIFY(events->contains(u"SlideDown"_s));
    QVERIFY(f.panel.height() > oneRow);
    for (int i = 0; i < 4; ++i) {
        const SplitRecord &s = f.panel.engine().Splits().at(i);
        QCOMPARE(f.panel.meterTag(i), SplitPlan::PlannedSizeText(s.EndMarker - s.Offset));
        QVERIFY(!f.panel.lblMeter(i)->isHidden());
    }

    // The complete download goes back to one row (RedimBack) and says so with SlideUP.
    QTRY_VERIFY_WITH_TIMEOUT(events->contains(u"DownloadComplete -1"_s), 30000);
    QCOMPARE(readFile(f.localFile()), server->content());
    const QStringList end = events->mid(events->indexOf(u"DownloadComplete -1"_s));
    QVERIFY2(end.contains(u"SlideUP"_s), qPrintable(end.join(u", ")));
    QCOMPARE(f.panel.meterRowCount(), 1);
    QCOMPARE(f.panel.meterTag(0), u"?? MB"_s);
    QCOMPARE(f.panel.height(), oneRow);
    QCOMPARE(f.panel.layoutTwips().rows.size(), 1);
    // The removed rows' labels are gone: the caption, three icons, two buttons and one row.
    QTRY_COMPARE(f.panel.findChildren<QLabel *>(Qt::FindDirectChildrenOnly).size(), 7);
}

// Re-split: the splits outnumber the connections, the rows do not. A connection that takes
// over a remainder keeps its row, which then shows that range.
void TstPanelEngine::rowsFollowTheirConnection()
{
    const auto server = TestHttpServer::serve(400000);
    QVERIFY(server);
    server->setBehaviourForRangeFrom(100000, Behaviour::paced(20000)); // the second split
    PanelFixture f;
    f.start(server->url());
    const DownloadEngine &engine = f.panel.engine();
    QTRY_VERIFY_WITH_TIMEOUT(engine.Splits().size() > 4, 10000);
    QCOMPARE(f.panel.meterRowCount(), 4);
    QCOMPARE(engine.MeterRows(), 4);
    bool tookOver = false;
    for (int row = 0; row < 4; ++row) {
        const int index = engine.RowSplit(row);
        tookOver = tookOver || index >= 4;
        const SplitRecord &s = engine.Splits().at(index);
        QCOMPARE(f.panel.meterTag(row), SplitPlan::PlannedSizeText(s.EndMarker - s.Offset));
    }
    QVERIFY(tookOver);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.IsActive(), 30000);
    QCOMPARE(readFile(f.localFile()), server->content());
}

void TstPanelEngine::metersMoveOnTheTick()
{
    const auto server = TestHttpServer::serve(4 * 512 * 1024, Behaviour::chunked(8 * 1024, 20));
    QVERIFY(server);
    ManualClock clock; // the engine's one-second tick comes when the test says so
    PanelFixture f(&clock);
    f.start(server->url());
    const DownloadEngine &engine = f.panel.engine();
    const auto stored = [&](int i) {
        const SplitRecord &s = engine.Splits().at(i);
        return s.CurPos - s.Offset - 1;
    };
    QTRY_VERIFY(engine.Session().SplitCount == 4 && engine.SplitConnected(3) && stored(3) > 0);

    qint64 before = stored(0);
    for (int tick = 1; tick <= 2; ++tick) {
        // Data flows, and neither the meter nor the bar follows it between two ticks.
        f.panel.flushUpdates();
        const QString text = f.panel.meterText(0);
        const int filled = filledPixels(f, 0);
        QTRY_VERIFY(stored(0) >= before + 48 * 1024);
        f.panel.flushUpdates();
        QCOMPARE(f.panel.meterText(0), text);
        QCOMPARE(filledPixels(f, 0), filled);

        // The tick: percent from the positions, speed from the bytes of the last second.
        const SplitRecord split = engine.Splits().at(0);
        const QString expected =
            PanelTexts::connectedMeter(PanelTexts::splitPercent(split, 0), f.panel.meterTag(0),
                                       PanelTexts::splitRate(split.SecondBytes));
        clock.advance(1000);
        QCOMPARE(engine.Seconds(), qint64(tick));
        QCOMPARE(f.panel.meterText(0), expected);
        QVERIFY(ConnectedMeter.match(expected).hasMatch());
        QVERIFY2(filledPixels(f, 0) > filled, qPrintable(expected));
        QCOMPARE(engine.Splits().at(0).Percent, PanelTexts::splitPercent(split, 0));
        QVERIFY(f.panel.lblFile()->Caption().startsWith(u"File Size: Done "_s));
        before = stored(0);
    }
    QCOMPARE(indicatorCentre(f, 2), f.colour(4359935)); // connected

    f.prompt.fallbackAnswer = true; // "Disconnect current session.." - Yes
    f.panel.StopDownload();
    QCOMPARE(indicatorCentre(f, 0), f.colour(132));
}

// A chunked reply without a size: one connection, one row, and the size line shows the bytes
// so far without a share of a total nobody knows.
void TstPanelEngine::sizeUnknownShowsBytesSoFar()
{
    Behaviour chunked = Behaviour::coded("chunked", 4096);
    chunked.rangeSupport = false;
    chunked.chunkSize = 8 * 1024;
    chunked.pauseMs = 20;
    const auto server = TestHttpServer::serve(300 * 1024, chunked);
    QVERIFY(server);
    ManualClock clock;
    PanelFixture f(&clock);
    f.start(server->url());
    const DownloadEngine &engine = f.panel.engine();
    QTRY_VERIFY(engine.GetDoneSize() > 0);
    clock.advance(1000);
    const QString caption = f.panel.lblFile()->Caption();
    QVERIFY2(QRegularExpression(u"^File Size: Done \\d+[.,]\\d\\dMB so far$"_s)
                 .match(caption)
                 .hasMatch(),
             qPrintable(caption));
    QCOMPARE(f.panel.meterRowCount(), 1);
    const QString meter = f.panel.meterText(0);
    QVERIFY2(QRegularExpression(u"^\\[ \\d+[.,]\\d\\dMB so far\\]\\[ \\d+[.,]\\dKB/Sec\\]$"_s)
                 .match(meter)
                 .hasMatch(),
             qPrintable(meter));
    QTRY_VERIFY_WITH_TIMEOUT(!engine.IsActive(), 30000);
    QCOMPARE(readFile(f.localFile()), server->content());
    QCOMPARE(server->requestCount(), 1);
}

void TstPanelEngine::redrawsAreCoalesced()
{
    // Many small chunks, as fast as loopback takes them.
    const auto server = TestHttpServer::serve(16 * 1024 * 1024, Behaviour::chunked(4096, 0));
    QVERIFY(server);
    PanelFixture f;
    int arrivals = 0;
    connect(&f.panel, &Vortaq::DataArrival, this, [&](qint16, qint64) { ++arrivals; });
    QSignalSpy complete(&f.panel, &Vortaq::DownloadComplete);
    QElapsedTimer clock;
    clock.start();
    const quint64 before = f.panel.redrawCount();
    f.start(server->url());
    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() && complete.last().first().toInt() == -1, 60000);
    const qint64 elapsed = clock.elapsed();
    const quint64 redraws = f.panel.redrawCount() - before;

    QVERIFY2(arrivals > 200, qPrintable(QString::number(arrivals)));
    // At most one redraw per gap, and one more at the start.
    QVERIFY2(
        redraws <= quint64(elapsed / Vortaq::RedrawGapMs + 2),
        qPrintable(u"%1 redraws in %2 ms for %3 chunks"_s.arg(redraws).arg(elapsed).arg(arrivals)));
    QVERIFY(redraws >= 1);
    // And what the engine reported last is on the screen once the loop has run.
    QTRY_VERIFY(!f.panel.updatePending());
    QCOMPARE(f.panel.lblCAP()->toolTip(), f.panel.status());
}

// The chunk count in the status line is made at the redraw, of the latest chunk; a status that
// comes after it before the redraw is the one shown.
void TstPanelEngine::statusLineShowsTheLatestPacket()
{
    const auto server = TestHttpServer::serve(4 * 1024 * 1024, Behaviour::chunked(8 * 1024, 10));
    QVERIFY(server);
    PanelFixture f;
    const DownloadEngine &engine = f.panel.engine();
    const auto packetPending = [&] {
        return f.panel.statusText().startsWith(u"Status: Transfering packet No: "_s) &&
               f.panel.statusText() != f.panel.lblStat()->Caption();
    };
    f.start(server->url());
    QTRY_VERIFY(packetPending());

    f.panel.flushUpdates();
    const QString packet = u"Transfering packet No: %1 .."_s.arg(engine.Session().TotalPackets);
    QCOMPARE(engine.status(), packet);
    QCOMPARE(f.panel.lblStat()->Caption(), u"Status: "_s + packet);
    QCOMPARE(f.panel.lblCAP()->toolTip(), packet);

    QTRY_VERIFY(packetPending());
    f.prompt.fallbackAnswer = true; // "Disconnect current session.." - Yes
    f.panel.StopDownload();
    f.panel.flushUpdates();
    QCOMPARE(f.panel.lblStat()->Caption(), u"Status: Completely stopped.."_s);
    QCOMPARE(f.panel.lblCAP()->toolTip(), u"Completely stopped.."_s);
}

void TstPanelEngine::eventsReachTheHost()
{
    const auto server = TestHttpServer::serve(100 * 1024);
    QVERIFY(server);
    Behaviour failing;
    failing.status = 500;
    server->setBehaviourFor(3, failing); // one split's reply is a server's error page
    PanelFixture f;
    QStringList *fromPanel = recordEvents(&f.panel, &f.panel);
    QStringList *fromEngine = recordEvents(&f.panel.engine(), &f.panel);
    // A handler runs before the engine goes on: at the first reply the header table still
    // holds what it held before.
    QStringList headerSeen;
    connect(&f.panel, &Vortaq::ReplyCame, this, [&](qint16, const QString &) {
        headerSeen << f.panel.engine().Header().first().Value;
    });
    QSignalSpy ended(&f.panel, &Vortaq::DownloadInComplete);
    f.panel.setMaxConTry(2);
    f.start(server->url());
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);

    // The panel's own layout passes add its Resize events, one ending each pass the engine
    // asks for before it tells of added or removed rows; the rest is the engine's, in order.
    for (qsizetype i = 0; i < fromPanel->size(); ++i) {
        const QString &e = fromPanel->at(i);
        if (e == u"SlideDown"_s || e == u"SlideUP"_s)
            QVERIFY2(i > 0 && fromPanel->at(i - 1) == u"Resize"_s,
                     qPrintable(fromPanel->mid(0, i + 1).join(u", ")));
    }
    QVERIFY(fromPanel->contains(u"Resize"_s));
    fromPanel->removeAll(u"Resize"_s);
    QCOMPARE(*fromPanel, *fromEngine);
    for (const QString &e :
         {u"RequestSent 1"_s, u"ReplyCame 1"_s, u"DataArrival 1"_s, u"SlideDown"_s, u"SlideUP"_s,
          u"DownloadInComplete"_s, u"PartialInfoSaved 1"_s})
        QVERIFY2(fromPanel->contains(e), qPrintable(e));
    // Each split: its request, then the chunk that carries the reply, then the reply.
    for (int part = 1; part <= 4; ++part) {
        const qsizetype sent = fromPanel->indexOf(u"RequestSent %1"_s.arg(part));
        const qsizetype arrived = fromPanel->indexOf(u"DataArrival %1"_s.arg(part));
        const qsizetype reply = fromPanel->indexOf(u"ReplyCame %1"_s.arg(part));
        QVERIFY2(sent >= 0 && sent < arrived && arrived < reply,
                 qPrintable(fromPanel->join(u", ")));
    }
    QVERIFY(fromPanel->filter(u"EncounteredError"_s).size() >= 1);
    QCOMPARE(headerSeen.first(), QString());
}

// The menu's commands on an idle panel.
void TstPanelEngine::menuCommandsWhenIdle()
{
    PanelFixture f;
    QSignalSpy saved(&f.panel, &Vortaq::PartialInfoSaved);
    const auto action = [&](const QString &text) -> QAction * {
        const QList<QAction *> actions = f.panel.mmb()->actions();
        for (QAction *a : actions)
            if (a->text() == text)
                return a;
        return nullptr;
    };
    const QString sessions = f.dir.filePath(u"DownloadConf"_s);
    f.panel.setUrlAddress(u"??"_s);
    action(u"&Save Configuration"_s)->trigger();
    QCOMPARE(f.prompt.texts(), QStringList{u"No Url specified.."_s});
    QCOMPARE(f.prompt.asked.at(0).title, u"Vortaq.."_s);
    QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Information);
    QVERIFY(!QFileInfo::exists(sessions) || QDir(sessions).isEmpty());

    // The caption toggles whether or not there was anything to pause.
    QCOMPARE(f.panel.PauseCaption(), u"&Pause"_s);
    f.panel.MenuPause();
    QCOMPARE(f.panel.PauseCaption(), u"Resume"_s);
    f.panel.MenuPause();
    QCOMPARE(f.panel.PauseCaption(), u"&Pause"_s);
    QVERIFY(saved.isEmpty());

    f.panel.setUrlAddress(u"http://127.0.0.1:1/a.bin"_s);
    f.panel.setLocalFilePath(f.localFile());
    // A file that cannot be written is never called saved.
    QVERIFY(writeFile(f.dir.filePath(u"plain"_s), "x"));
    f.panel.setDataDir(f.dir.filePath(u"plain"_s) + u"/data/"_s);
    action(u"&Save Configuration"_s)->trigger();
    QVERIFY(saved.isEmpty());
    QCOMPARE(f.prompt.asked.size(), 1);
    f.panel.setDataDir(f.dir.path() + u'/');
    f.prompt.asked.clear();
    action(u"&Save Configuration"_s)->trigger();
    QCOMPARE(f.prompt.texts(), QStringList{u"Session Configuration saved.."_s});
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toString(), f.dir.filePath(u"DownloadConf/HTTP_file.bin.conf"_s));
    QCOMPARE(saved.first().at(1).toBool(), false);

    f.prompt.asked.clear();
    action(u"&Reconnect"_s)->trigger(); // no action
    QCOMPARE(f.panel.State(), 0);
    QVERIFY(f.prompt.asked.isEmpty());
}

void TstPanelEngine::menuDrivesTheEngine()
{
    const auto server = TestHttpServer::serve(1024 * 1024, Behaviour::chunked(8 * 1024, 50));
    QVERIFY(server);
    PanelFixture f;
    const auto action = [&](const QString &text) -> QAction * {
        const QList<QAction *> actions = f.panel.mmb()->actions();
        for (QAction *a : actions)
            if (a->text() == text)
                return a;
        return nullptr;
    };

    action(u"&Save Configuration"_s)->trigger();
    QCOMPARE(f.prompt.texts(), QStringList{u"No Url specified.."_s});

    // "&Clipboard Connect" downloads the address on the clipboard.
    QGuiApplication::clipboard()->setText(server->url());
    action(u"&Clipboard Connect"_s)->trigger();
    QCOMPARE(f.panel.UrlAddress(), server->url());
    QTRY_VERIFY(f.panel.engine().Busy());

    // "&Pause" pauses, and the menu then offers to resume.
    action(u"&Pause"_s)->trigger();
    QCOMPARE(f.panel.PauseCaption(), u"Resume"_s);
    QTest::mousePress(f.panel.lblStat(), Qt::RightButton, {}, QPoint(30, 3));
    QTRY_VERIFY(f.panel.mmb()->isVisible());
    QCOMPARE(f.panel.mmb()->actions().first()->text(), u"Resume"_s);
    f.panel.mmb()->hide();
    f.panel.mmb()->actions().first()->trigger();
    QCOMPARE(f.panel.PauseCaption(), u"&Pause"_s);

    // "&Disconnect" stops the download, after asking.
    QTRY_VERIFY(f.panel.engine().Busy());
    f.prompt.fallbackAnswer = true;
    action(u"&Disconnect"_s)->trigger();
    QVERIFY(f.prompt.texts().contains(u"Disconnect current session.."_s));
    QVERIFY(!f.panel.engine().IsActive());
    QTRY_VERIFY(!f.panel.updatePending());
    QCOMPARE(f.panel.lblStat()->Caption(), u"Status: Completely stopped.."_s);
}

// "Speed &limit..." asks for the download's own limit, offering the one it has; a text that is
// no rate is told and changes nothing, as a cancel does.
void TstPanelEngine::speedLimitFromTheMenu()
{
    PanelFixture f;
    QAction *item = nullptr;
    for (QAction *a : f.panel.mmb()->actions())
        if (a->text() == u"Speed &limit..."_s)
            item = a;
    QVERIFY(item);
    f.prompt.textAnswers = {u"200k"_s, u"fast"_s, QString(), u"none"_s};
    item->trigger();
    QCOMPARE(f.panel.SpeedLimitRate(), 204800);
    QCOMPARE(f.panel.engine().settings().LimitRate, 204800);
    item->trigger();
    QCOMPARE(f.panel.SpeedLimitRate(), 204800);
    QCOMPARE(f.prompt.asked.last().text,
             u"Invalid speed limit \"fast\": give bytes a second, with k for 1024 or M for "
             "1048576 (200k, 1.5M), or none"_s);
    QCOMPARE(f.prompt.asked.last().icon, UserPrompt::Icon::Error);
    item->trigger(); // cancelled
    QCOMPARE(f.panel.SpeedLimitRate(), 204800);
    item->trigger();
    QCOMPARE(f.panel.SpeedLimitRate(), 0);
    QCOMPARE(f.prompt.defaultTexts, (QStringList{QString(), u"200k"_s, u"200k"_s, u"200k"_s}));
    QCOMPARE(f.prompt.asked.first().title, u"Speed limit"_s);
}

// A split whose attempts ran out keeps its reason on its row after the download ended,
// beside the download's own.
void TstPanelEngine::refusedEndKeepsItsReason()
{
    PanelFixture f;
    f.panel.setMaxConTry(2);         // one retry, after a short wait
    f.prompt.fallbackAnswer = false; // not resumed
    f.start(u"http://127.0.0.1:%1/refused.bin"_s.arg(TestHttpServer::closedPort()));
    QTRY_VERIFY_WITH_TIMEOUT(!f.panel.engine().IsActive(), 20000);
    QVERIFY(Idle::settle());
    f.panel.flushUpdates();
    QCOMPARE(f.panel.lblStat()->Caption(), u"Status: Completely stopped.. Connection refused"_s);
    QCOMPARE(f.panel.meterText(0), u"[Timeout occured.... (Connection refused)]"_s);
    QCOMPARE(indicatorCentre(f, 0), f.colour(132)); // not connected
}

QTEST_MAIN(TstPanelEngine)
#include "tst_panelengine.moc"
