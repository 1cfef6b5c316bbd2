#pragma once

#include "engine/PartFiles.h"
#include "engine/SessionFile.h"
#include "panel/Vortaq.h"
#include "support/RecordingPrompt.h"
#include "support/TestHttpServer.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// A panel set up as a test looks at it: a known font, no border, a known width, plain colours.
// Its engine keeps its files in the fixture's own folder and asks its questions of a
// recording prompt.
class PanelFixture
{
public:
    static QFont testFont()
    {
        QFont font(u"DejaVu Sans"_s);
        font.setPointSizeF(8);
        return font;
    }

    static constexpr ColourValue Back = Colour::rgb(230, 230, 230);

    // Shown (offscreen), so that every resize runs the layout pass at once. clock, when
    // given, is the engine's time and must outlive the fixture.
    explicit PanelFixture(Clock *clock = nullptr, int widthPx = 400)
        : panel(&prompt, nullptr, clock)
    {
        panel.show();
        panel.setFont(testFont());
        panel.setBorderStyle(0);
        panel.setBackColor(Back);
        panel.resize(widthPx, panel.height());
        panel.setDataDir(dir.path() + u'/');
    }

    QString localFile() const { return dir.filePath(u"file.bin"_s); }

    // Downloads url into the fixture's folder.
    void start(const QString &url)
    {
        panel.setUrlAddress(url);
        panel.setLocalFilePath(localFile());
        panel.StartDownload();
    }

    // One split of a session on disk: its range and how much of it is stored.
    struct Split
    {
        qint64 offset;
        qint64 stored;
        qint64 endMarker;
    };

    // Writes a session file and part files holding `stored` bytes each (sparse, so ranges of
    // gigabytes cost nothing), then resumes it in the panel. The engine draws the table read
    // from disk at once; it then tries `url`.
    void resume(const QList<Split> &splits, const QString &url)
    {
        const QString local = localFile();
        SessionInfo info;
        info.Url = url;
        info.LocalFile = local;
        info.TotalSize = splits.last().endMarker;
        info.SplitCount = qint16(splits.size());
        SplitTable table;
        for (int i = 0; i < splits.size(); ++i) {
            SplitRecord record;
            record.Offset = splits.at(i).offset;
            record.CurPos = splits.at(i).offset + splits.at(i).stored + 1;
            record.EndMarker = splits.at(i).endMarker;
            table.append(record);
            QFile part(PartFiles::PartFileName(local, i));
            QVERIFY(part.open(QIODevice::WriteOnly));
            QVERIFY(part.resize(splits.at(i).stored));
        }
        const QString conf = dir.filePath(u"session.conf"_s);
        QVERIFY(SessionFile::WriteSessionFile(conf, info, table, 0, u"today"_s));
        panel.ResumeDownload(conf);
        QCOMPARE(panel.engine().Session().SplitCount, qint16(splits.size()));
    }

    // A resumed table that nothing can continue: its connections are refused.
    void resumeOffline(const QList<Split> &splits)
    {
        resume(splits, u"http://127.0.0.1:%1/file.bin"_s.arg(TestHttpServer::closedPort()));
    }

    QColor surfacePixel(double xTwips, double yTwips) const
    {
        return panel.surface().image().pixelColor(PanelLayout::pixel(xTwips),
                                                  PanelLayout::pixel(yTwips));
    }

    QColor colour(ColourValue value) const { return panel.surface().resolve(value); }

    // The geometry of one bar, as the drawing rule places it in meter row `index`.
    struct Bar
    {
        double top;    // T
        double right;  // R
        double height; // h7
    };
    Bar bar(int index) const
    {
        const PanelLayout::Rect &m = panel.layoutTwips().rows.at(index);
        return {std::nearbyint(m.top + 30), std::nearbyint(m.left - 30),
                std::nearbyint(m.height * 0.7)};
    }

    QTemporaryDir dir; // outlives the panel's engine and its files
    RecordingPrompt prompt;
    Vortaq panel;
};
