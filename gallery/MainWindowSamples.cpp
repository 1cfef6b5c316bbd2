#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "manager/DesktopNotices.h"
#include "manager/FrmHttpMulti.h"
#include "manager/LinkIntake.h"
#include "manager/WaitingList.h"
#include "manager/WindowIcons.h"
#include "panel/Vortaq.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompt.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QEventLoop>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

namespace Gallery {

namespace {

// The window's image list at 16 and 32 pixels, one key a column, on white and on black (the
// log view's background, where "qst" and "reply" serve as bullets).
int renderImageList(const QString &dir)
{
    const QStringList keys = WindowIcons::Keys();
    const int cell = 40;
    QImage sheet(cell * int(keys.size()), 4 * cell, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.fillRect(0, 2 * cell, sheet.width(), 2 * cell, Qt::black);
    for (int i = 0; i < keys.size(); ++i) {
        for (int row = 0; row < 4; ++row) {
            const int size = row % 2 == 0 ? 16 : 32;
            const QImage image = WindowIcons::Image(keys.at(i), size);
            p.drawImage(i * cell + (cell - size) / 2, row * cell + (cell - size) / 2, image);
        }
    }
    p.end();
    const QString path = QDir(dir).filePath(QStringLiteral("mainwindow-icons.png"));
    if (!sheet.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

// A main window on settings and a data folder of its own in a temporary folder, so that
// nothing of the user's is touched (no notification reaches the desktop either); its
// questions are answered No.
class SampleWindow
{
public:
    explicit SampleWindow(const QList<QPair<QString, QString>> &settings = {})
        : m_store(m_temp.filePath(QStringLiteral("settings.ini")))
    {
        for (const auto &[key, value] : settings)
            m_store.save(SettingsStore::ConfigSection, key, value);
        FrmHttpMulti::Services services;
        services.settings = &m_store;
        services.prompt = &m_prompt;
        services.notices = &m_notices;
        services.defaultDataDir = m_temp.filePath(QStringLiteral("data"));
        m_window = std::make_unique<FrmHttpMulti>(services);
    }
    bool isValid() const { return m_temp.isValid(); }
    QString folder() const { return m_temp.path(); }
    FrmHttpMulti &window() { return *m_window; }

private:
    QTemporaryDir m_temp;
    SettingsStore m_store;
    SilentPrompt m_prompt;
    DesktopNotices m_notices{QDBusConnection(QStringLiteral("no bus"))};
    std::unique_ptr<FrmHttpMulti> m_window;
};

// The window as a new user first sees it: no settings yet, three panels, an empty data
// folder.
int renderMainWindow(const QString &dir)
{
    SampleWindow sample;
    if (!sample.isValid()) {
        std::fprintf(stderr, "no temporary folder for the main window sample\n");
        return 1;
    }
    FrmHttpMulti &window = sample.window();
    window.show();
    QCoreApplication::processEvents();
    return save(window, dir, QStringLiteral("mainwindow")) ? 0 : 1;
}

// The window with "&Autostart downloads" set and more links handed over than it has panels:
// the panels downloading (their replies held by the test server after a part of the file),
// the links left over in the waiting list, its tab shown.
int renderWaitingList(const QString &dir)
{
    SampleWindow sample({{QStringLiteral("Remove Completed"), QStringLiteral("1")},
                         {QStringLiteral("MaxDownload"), QStringLiteral("2")},
                         {QStringLiteral("MaxSplit"), QStringLiteral("1")}});
    auto server =
        TestHttpServer::serve(4 * 1024 * 1024, TestHttpServer::Behaviour::heldAfter(1024 * 1024));
    if (!sample.isValid() || !server) {
        std::fprintf(stderr, "no temporary folder or test server for the waiting list sample\n");
        return 1;
    }
    FrmHttpMulti &window = sample.window();
    window.resize(window.width(), window.height() * 3 / 2);
    window.show();
    QList<LinkOffer> links;
    for (const char *name : {"debian-12-netinst.iso", "holiday-photos.zip", "lecture-03.mp4",
                             "firmware-2.1.bin", "dataset.tar.gz"}) {
        LinkOffer link;
        link.url = server->url(QStringLiteral("/downloads/") + QLatin1String(name));
        link.fileName = QLatin1String(name);
        links.append(link);
    }
    window.Intake().Take(links, LinkIntake::Source::HandedOver);
    window.TS()->setCurrentIndex(2);
    window.WaitingLinks()->rows()->setCurrentItem(window.WaitingLinks()->rows()->topLevelItem(1));
    // Until both panels hold their part of the file, and a second more for their meters to
    // show it.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (server->heldCount() >= 2)
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QTimer::singleShot(1200, &loop, &QEventLoop::quit);
    loop.exec();
    for (Vortaq *panel : window.Vortaq1())
        panel->flushUpdates();
    return save(window, dir, QStringLiteral("mainwindow-waiting")) ? 0 : 1;
}

// A link to a file the server does not have: the panel and the log view say what the server
// said, and nothing is offered for resuming.
int renderNotFound(const QString &dir)
{
    TestHttpServer::Behaviour notFound;
    notFound.status = 404;
    notFound.useBody = true;
    notFound.body = "<html>no such file</html>";
    SampleWindow sample;
    auto server = TestHttpServer::serve(1024, notFound);
    if (!sample.isValid() || !server) {
        std::fprintf(stderr, "no temporary folder or test server for the 404 sample\n");
        return 1;
    }
    FrmHttpMulti &window = sample.window();
    window.show();
    Vortaq *panel = window.Vortaq1().at(0);
    panel->setUrlAddress(server->url(QStringLiteral("/downloads/report-2026.pdf")));
    panel->setLocalFilePath(QDir(sample.folder()).filePath(QStringLiteral("report-2026.pdf")));
    panel->StartDownload();
    const QDeadlineTimer deadline(15000);
    while (panel->engine().IsActive() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (panel->engine().IsActive()) {
        std::fprintf(stderr, "the 404 sample did not end\n");
        return 1;
    }
    QCoreApplication::processEvents();
    panel->flushUpdates();
    return save(window, dir, QStringLiteral("mainwindow-notfound")) ? 0 : 1;
}

} // namespace

int renderMainWindowSamples(const QString &dir)
{
    return renderImageList(dir) + renderMainWindow(dir) + renderWaitingList(dir) +
           renderNotFound(dir);
}

} // namespace Gallery
