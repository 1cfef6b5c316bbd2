#pragma once

#include "engine/DownloadEngine.h"
#include "support/Idle.h"
#include "support/ManualClock.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Changes some of an engine's settings in one call, as a host does; false when the engine
// refused a value.
inline bool changeSettings(DownloadEngine &engine,
                           const std::function<void(DownloadSettings &)> &change)
{
    DownloadSettings settings = engine.settings();
    change(settings);
    return engine.apply(settings);
}

// Records what the engine tells its panel. It answers the meter as a panel does: the
// kilobytes of the last second, and the share of the range stored.
class RecordingView final : public EngineView
{
public:
    struct Meter
    {
        int index;
        bool full;
        qint64 secondBytes;
        float percent; // what the view answered
    };

    void ShowStatus(int index, const QString &text) override
    {
        statuses.append(QString::number(index) + u':' + text);
        if (onStatus)
            onStatus(index, text);
    }
    void ShowPacketStatus(qint64 count) override { ShowStatus(-1, ViewReport::PacketText(count)); }
    void SetUrlLine(const QString &caption) override
    {
        urlLine = caption;
        urlLines.append(caption);
    }
    void SetFileSizeLine(const QString &caption) override { sizeLine = caption; }
    void SetLocalFileLine(const QString &caption) override { localLine = caption; }
    void AddMeterRow(int index) override { rows.append(QStringLiteral("add %1").arg(index)); }
    void RemoveMeterRow(int index) override { rows.append(QStringLiteral("remove %1").arg(index)); }
    void SetPlannedSize(int index, const QString &tag) override
    {
        rows.append(QStringLiteral("size %1 ").arg(index) + tag);
    }
    void LayoutPanel() override { rows.append(QStringLiteral("layout")); }
    SplitMeter UpdateSplitMeter(int index, bool full, const SplitRecord &split, bool) override
    {
        // A split without a range of its own keeps the share it had.
        const qint64 range = split.EndMarker - split.Offset;
        const qint64 stored = split.CurPos - split.Offset - 1;
        const float percent =
            range > 0 ? float(100.0 * double(stored) / double(range)) : split.Percent;
        meters.append({index, full, split.SecondBytes, percent});
        return {percent, float(double(split.SecondBytes) / 1024.0)};
    }
    void DrawSplitIndicator(int index, bool connected) override
    {
        indicators.insert(index, connected);
    }
    void ShowIdleIcon(bool visible) override { idleIcon = visible; }
    void ShowActivityFrames(bool frame1, bool frame2) override
    {
        activityFrames = {frame1, frame2};
    }
    void ShowDoneText(qint64 doneSize, qint64 totalSize) override
    {
        doneTexts.append({doneSize, totalSize});
    }

    // Statuses of one index, in order.
    QStringList statusesOf(int index) const
    {
        QStringList out;
        const QString prefix = QString::number(index) + u':';
        for (const QString &s : statuses) {
            if (s.startsWith(prefix))
                out.append(s.mid(prefix.size()));
        }
        return out;
    }

    QStringList statuses;
    // Called with each status as it is shown: a test acts at that moment, as a user would.
    std::function<void(int index, const QString &text)> onStatus;
    QString urlLine;
    QStringList urlLines; // every URL line shown, in order
    QString sizeLine;
    QString localLine;
    QStringList rows; // what was asked of the meter rows and the layout, in order
    QList<Meter> meters;
    QList<QPair<qint64, qint64>> doneTexts; // done, total
    QMap<int, bool> indicators;             // row -> drawn connected, as last drawn
    bool idleIcon = true;
    QPair<bool, bool> activityFrames{false, false};
};

// An engine with a recording view and prompt, a clock that the test moves, its files in a
// folder of its own, and every event written down as text.
class EngineHarness
{
public:
    using Maker = std::function<DownloadEngine *(EngineView *, UserPrompt *, Clock *)>;

    explicit EngineHarness(const Maker &make = Maker())
        : engine(make ? make(&view, &prompt, &clock)
                      : new DownloadEngine(&view, &prompt, nullptr, &clock))
    {
        DownloadEngine *e = engine.get();
        // Session files and default downloads stay inside the test's own folder.
        e->setDataDir(dataDir.path() + u'/');
        // Each split keeps its planned range and its connection, so that requests and rows are
        // those of the plan and its retries; re-splitting and taking over slow connections rest
        // on real rates, which a clock moved by hand while the data flows does not give. The
        // re-split tests turn them on with the system clock, the take-over tests with a clock
        // they move in step with the data.
        changeSettings(*e, [&](DownloadSettings &s) {
            s.Resplit = false;
            s.TakeOverSlow = false;
        });
        QObject::connect(e, &DownloadEngine::RequestSent, e, [this](qint16 i, const QString &r) {
            events << QStringLiteral("RequestSent(%1)").arg(i);
            sentRequests << r;
        });
        QObject::connect(e, &DownloadEngine::ReplyCame, e, [this](qint16 i, const QString &h) {
            events << QStringLiteral("ReplyCame(%1)").arg(i);
            replyHeaders << h;
        });
        QObject::connect(e, &DownloadEngine::DownloadComplete, e, [this](qint16 i) {
            events << QStringLiteral("DownloadComplete(%1)").arg(i);
            if (i == -1)
                ended = true;
        });
        QObject::connect(e, &DownloadEngine::DownloadInComplete, e, [this] {
            events << QStringLiteral("DownloadInComplete");
            ended = true;
        });
        QObject::connect(e, &DownloadEngine::DataArrival, e, [this](qint16 i, qint64 n) {
            events << QStringLiteral("DataArrival(%1)").arg(i);
            arrivals << n;
        });
        QObject::connect(e, &DownloadEngine::PartialInfoSaved, e,
                         [this](const QString &file, bool b) {
                             events << QStringLiteral("PartialInfoSaved(%1)").arg(b);
                             savedSession = file;
                         });
        QObject::connect(e, &DownloadEngine::SlideDown, e, [this] { events << u"SlideDown"_s; });
        QObject::connect(e, &DownloadEngine::SlideUP, e, [this] { events << u"SlideUP"_s; });
        QObject::connect(e, &DownloadEngine::Timeout, e,
                         [this](qint16 i) { events << QStringLiteral("Timeout(%1)").arg(i); });
        QObject::connect(
            e, &DownloadEngine::ChecksumNote, e, [this](bool failed, const QString &t) {
                events << QStringLiteral("ChecksumNote(%1,%2)").arg(int(failed)).arg(t);
            });
        QObject::connect(
            e, &DownloadEngine::EncounteredError, e,
            [this](qint16 i, qint32 n, const QString &text) {
                events << QStringLiteral("EncounteredError(%1,%2,%3)").arg(i).arg(n).arg(text);
            });
        QObject::connect(e, &DownloadEngine::Notice, e, [this](qint16 i, const QString &text) {
            events << QStringLiteral("Notice(%1,%2)").arg(i).arg(text);
        });
    }

    // Points the engine at a URL and a local file and starts the download.
    void start(const QString &url, const QString &localFile)
    {
        engine->setUrlAddress(url);
        engine->setLocalFilePath(localFile);
        engine->StartDownload();
    }

    // Waits until the download ended, complete or not; a bound, not a speed check. Whenever
    // nothing is under way, the test's clock moves on by a second: the waits before retries
    // pass without the test waiting for them.
    bool waitForEnd(int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        while (!ended && !deadline.hasExpired()) {
            if (Idle::settle(int(qMax<qint64>(deadline.remainingTime(), 1))) && !ended)
                clock.advance(1000);
        }
        return ended;
    }

    // Waits until every split of the plan has stored `bytes`, exactly: with a server that
    // holds each reply after that many bytes, the download then stands at a known place.
    bool waitForStored(int splits, qint64 bytes, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                const SplitTable &table = engine->Splits();
                if (table.size() != splits)
                    return false;
                for (const SplitRecord &s : table) {
                    if (s.CurPos - s.Offset - 1 != bytes)
                        return false;
                }
                return true;
            },
            ms);
    }

    // Lets the event loop run out and checks that nothing is left to happen: the engine has
    // no connection running, no retry or end waiting, and no timer waiting for time.
    bool idle() { return Idle::settle() && !engine->IsActive() && clock.waitingTimers() == 0; }

    // The events without the per-chunk and layout ones, whose count depends on how the
    // bytes were batched on the way.
    QStringList milestones() const
    {
        QStringList out;
        for (const QString &e : events) {
            if (!e.startsWith(QLatin1String("DataArrival")) && e != QLatin1String("SlideDown") &&
                e != QLatin1String("SlideUP"))
                out << e;
        }
        return out;
    }

    ManualClock clock; // declared before the engine, so it outlives the engine's timers
    RecordingView view;
    RecordingPrompt prompt;
    QTemporaryDir dataDir; // declared before the engine, so it outlives it
    std::unique_ptr<DownloadEngine> engine;
    QStringList events;
    QStringList sentRequests;
    QStringList replyHeaders;
    QList<qint64> arrivals;
    QString savedSession; // the file of the last PartialInfoSaved
    bool ended = false;
};
