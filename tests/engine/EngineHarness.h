#pragma once

#include "engine/DownloadEngine.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Records what the engine tells its panel.
class RecordingView final : public EngineView
{
public:
    void ShowStatus(int index, const QString &text) override
    {
        statuses.append(QString::number(index) + u':' + text);
    }
    void SetUrlLine(const QString &caption) override { urlLine = caption; }
    void SetFileSizeLine(const QString &caption) override { sizeLine = caption; }
    void SetLocalFileLine(const QString &caption) override { localLine = caption; }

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
    QString urlLine;
    QString sizeLine;
    QString localLine;
};

// An engine with a recording view and prompt, and every event written down as text.
class EngineHarness
{
public:
    using Maker = std::function<DownloadEngine *(EngineView *, UserPrompt *)>;

    explicit EngineHarness(const Maker &make = Maker())
        : engine(make ? make(&view, &prompt) : new DownloadEngine(&view, &prompt))
    {
        DownloadEngine *e = engine.get();
        // Session files and default downloads stay inside the test's own folder.
        e->setDataDir(dataDir.path() + u'/');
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
        QObject::connect(e, &DownloadEngine::PartialInfoSaved, e, [this](const QString &, bool b) {
            events << QStringLiteral("PartialInfoSaved(%1)").arg(b);
        });
        QObject::connect(e, &DownloadEngine::SlideDown, e, [this] { events << u"SlideDown"_s; });
        QObject::connect(e, &DownloadEngine::SlideUP, e, [this] { events << u"SlideUP"_s; });
        QObject::connect(e, &DownloadEngine::Timeout, e,
                         [this](qint16 i) { events << QStringLiteral("Timeout(%1)").arg(i); });
        QObject::connect(
            e, &DownloadEngine::EncounteredError, e,
            [this](qint16 i, qint32 n, const QString &text) {
                events << QStringLiteral("EncounteredError(%1,%2,%3)").arg(i).arg(n).arg(text);
            });
    }

    // Waits until the download ended, complete or not; a bound, not a speed check.
    // Points the engine at a URL and a local file and starts the download.
    void start(const QString &url, const QString &localFile)
    {
        engine->setUrlAddress(url);
        engine->setLocalFilePath(localFile);
        engine->StartDownload();
    }

    bool waitForEnd(int ms = 30000)
    {
        return QTest::qWaitFor([this] { return ended; }, ms);
    }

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

    RecordingView view;
    RecordingPrompt prompt;
    QTemporaryDir dataDir; // declared before the engine, so it outlives it
    std::unique_ptr<DownloadEngine> engine;
    QStringList events;
    QStringList sentRequests;
    QStringList replyHeaders;
    QList<qint64> arrivals;
    bool ended = false;
};
