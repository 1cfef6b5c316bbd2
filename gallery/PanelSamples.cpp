#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "panel/Vortaq.h"
#include "support/TestHttpServer.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

namespace Gallery {

namespace {

// The file the sample download fetches: four splits of 2 MiB.
constexpr qint64 SplitBytes = 2 * 1024 * 1024;
constexpr qint64 FileBytes = 4 * SplitBytes;

// The test server feeding the sample download, split by split: a share of its range at
// once, then either a steady trickle (the connection stays open) or a close (the split ends,
// not connected). A split that closed is refused when it comes back from where it stopped,
// so its attempts run out and it stays not connected.
std::unique_ptr<TestHttpServer> sampleServer()
{
    struct SplitScript
    {
        double burst;          // share of the range sent at once
        qint64 bytesPerSecond; // afterwards; 0 closes the connection
    };
    constexpr std::array<SplitScript, 4> Scripts{{
        {0.62, 96 * 1024},
        {0.35, 37 * 1024},
        {0.80, 0},
        {0.20, 0},
    }};
    TestHttpServer::Behaviour refused;
    refused.closeWithoutReply = true;
    auto server = TestHttpServer::serve(FileBytes, refused);
    if (!server)
        return nullptr;
    for (std::size_t split = 0; split < Scripts.size(); ++split) {
        const SplitScript &script = Scripts.at(split);
        const auto burst = qint64(double(SplitBytes) * script.burst);
        TestHttpServer::Behaviour b;
        if (script.bytesPerSecond > 0) {
            b.bytesPerSecond = script.bytesPerSecond;
            b.burst = burst;
        } else {
            b.dropAfter = burst;
        }
        server->setBehaviourForRangeFrom(qint64(split) * SplitBytes, b);
    }
    return server;
}

// Panel 0 as the main window designs it, in the colours of its first scheme, "&Sky".
void designAndColour(Vortaq &panel)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    panel.setFont(font);
    panel.setBorderStyle(0);
    panel.setCaption(QStringLiteral("Vortaq1"));
    panel.resize(305, panel.height()); // 4575 twips
    panel.setBackColor(16761087);
    panel.setBorderColor(16744576);
    panel.setCaptionBackColor(16711680);
    panel.setCaptionForeColor(16761087);
    panel.setForeColor(16711680);
    panel.setProgressBack(16761087);
    panel.setProgressBorder(16761024);
    panel.setProgressFill(16711680);
}

// Runs the event loop until done() holds, looking every 20 ms; false after ms.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QDeadlineTimer deadline(ms);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

int saveFlushed(Vortaq &panel, const QString &dir, const QString &name)
{
    panel.flushUpdates();
    return save(panel, dir, name) ? 0 : 1;
}

// One bar strip of the panel per style 0 to 10, numbered, stacked into one picture.
int saveTextures(Vortaq &panel, const QString &dir)
{
    const QRect row = PanelLayout::pixelRect(panel.layoutTwips().rows.front());
    const QRect strip(0, row.top(), row.left(), row.height());
    constexpr int NumberWidth = 24;
    QImage sheet(strip.width() + NumberWidth, strip.height() * 11, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setFont(panel.Font());
    for (int style = 0; style <= 10; ++style) {
        panel.setProgBar_ID(style);
        panel.flushUpdates();
        const QImage grabbed = panel.grab(strip).toImage();
        const int y = style * strip.height();
        painter.drawText(QRect(0, y, NumberWidth - 4, strip.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(style));
        painter.drawImage(NumberWidth, y, grabbed);
    }
    painter.end();
    panel.setProgBar_ID(0);
    QLabel holder;
    holder.setPixmap(QPixmap::fromImage(sheet));
    holder.resize(sheet.size());
    return save(holder, dir, QStringLiteral("panel-textures")) ? 0 : 1;
}

// A panel in the colours of the others, downloading from server into work.
void startSample(Vortaq &panel, const TestHttpServer &server, const QTemporaryDir &work,
                 const QString &name)
{
    designAndColour(panel);
    panel.setDataDir(work.path() + u'/');
    panel.setUrlAddress(server.url(QStringLiteral("/") + name));
    panel.setLocalFilePath(work.filePath(name));
    panel.StartDownload();
}

// A download as it ended: the whole file, in one part, drawn complete.
int renderComplete(const QString &dir, const QTemporaryDir &work)
{
    const std::unique_ptr<TestHttpServer> server = TestHttpServer::serve(3 * 1024 * 1024);
    if (!server)
        return 1;
    Vortaq panel;
    panel.setMaxSplit(1);
    startSample(panel, *server, work, QStringLiteral("holiday-photos.zip"));
    if (!waitFor([&] { return !panel.engine().IsActive(); }, 15000)) {
        std::fputs("panel samples: the complete sample did not end\n", stderr);
        return 1;
    }
    return saveFlushed(panel, dir, QStringLiteral("panel-complete"));
}

// A download paused from the panel's menu, its four splits held part way.
int renderPaused(const QString &dir, const QTemporaryDir &work)
{
    constexpr qint64 Held = 700 * 1024;
    const std::unique_ptr<TestHttpServer> server =
        TestHttpServer::serve(FileBytes, TestHttpServer::Behaviour::heldAfter(Held));
    if (!server)
        return 1;
    Vortaq panel;
    startSample(panel, *server, work, QStringLiteral("lecture-03.mp4"));
    // Held, and a second more for the meters to show a speed the pause then takes away.
    const bool held =
        waitFor([&] { return server->heldCount() == 4 && panel.GetDoneSize() == 4 * Held; }, 15000);
    const qint64 heldAt = panel.engine().Seconds();
    if (!held || !waitFor([&] { return panel.engine().Seconds() > heldAt + 1; }, 5000)) {
        std::fputs("panel samples: the paused sample was not held\n", stderr);
        return 1;
    }
    panel.mmb()->actions().at(0)->trigger(); // "&Pause"
    const int failures = saveFlushed(panel, dir, QStringLiteral("panel-paused"));
    panel.DropDownload();
    return failures;
}

} // namespace

int renderPanelSamples(const QString &dir)
{
    int failures = 0;

    Vortaq idle;
    designAndColour(idle);
    failures += saveFlushed(idle, dir, QStringLiteral("panel-idle"));

    Vortaq collapsed;
    designAndColour(collapsed);
    collapsed.setVisualState(1);
    failures += saveFlushed(collapsed, dir, QStringLiteral("panel-collapsed"));

    // A real download in four splits: two still connected at different speeds, two ended.
    const std::unique_ptr<TestHttpServer> server = sampleServer();
    QTemporaryDir work;
    if (!server || !work.isValid()) {
        std::fputs("panel samples: no loopback server or temporary folder\n", stderr);
        return failures + 2;
    }
    Vortaq splits;
    designAndColour(splits);
    splits.setDataDir(work.path() + u'/');
    splits.setMaxConTry(2);
    splits.setUrlAddress(server->url(QStringLiteral("/sample-archive.bin")));
    splits.setLocalFilePath(work.filePath(QStringLiteral("sample-archive.bin")));
    splits.StartDownload();
    const DownloadEngine &engine = splits.engine();
    const bool ready = waitFor(
        [&] {
            return engine.Session().SplitCount == 4 && engine.SplitConnected(0) &&
                   engine.SplitConnected(1) && !engine.SplitConnected(2) &&
                   !engine.SplitConnected(3) && engine.Seconds() >= 3;
        },
        15000);
    if (!ready) {
        std::fputs("panel samples: the sample download did not reach its four splits\n", stderr);
        return failures + 2;
    }
    failures += saveFlushed(splits, dir, QStringLiteral("panel-splits"));
    failures += saveTextures(splits, dir);
    failures += renderComplete(dir, work);
    failures += renderPaused(dir, work);
    return failures;
}

} // namespace Gallery
