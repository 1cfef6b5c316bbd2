// vortaq-bench-window: one download through the main window, driven as a user drives it
// (select panel 0, type the URL and the destination, press "&Start (custom)"), while a 10 ms
// timer on the window's event loop records how late it fires. Settings and data live in the
// given data folder. Prints one line of figures; exit status 0 when the file is complete.
//
//   vortaq-bench-window [-s SPLITS] -d DATA_DIR -o FILE URL

#include "manager/FrmHttpMulti.h"
#include "panel/Vortaq.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// Says nothing; the one question a finished download raises is answered No.
class QuietPrompt final : public UserPrompt
{
public:
    void notify(const QString &, const QString &, Icon) override {}
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }
};

// How late a 10 ms timer fires, split at the moment the last range arrived: what comes
// after it is the engine's join of the part files.
class LoopDelay
{
public:
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    // The download's end: the gap up to now counts as if the timer fired, since the loop may
    // never run it again before the program ends.
    void stop()
    {
        tick();
        m_timer.stop();
    }
    void transferEnded() { m_transferEnd = m_clock.elapsed(); }

    qint64 worstTransfer() const { return m_worstTransfer; }
    qint64 worstAfter() const { return m_worstAfter; }
    qint64 ticks() const { return m_ticks; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        if (m_transferEnd < 0) {
            m_worstTransfer = qMax(m_worstTransfer, now - m_last - 10);
        } else if (m_last <= m_transferEnd) {
            // The last range arrived inside this gap: the part before it belongs to the
            // transfer, the rest to the join that followed.
            m_worstTransfer = qMax(m_worstTransfer, m_transferEnd - m_last - 10);
            m_worstAfter = qMax(m_worstAfter, now - m_transferEnd);
        } else {
            m_worstAfter = qMax(m_worstAfter, now - m_last - 10);
        }
        m_last = now;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_transferEnd = -1;
    qint64 m_worstTransfer = 0;
    qint64 m_worstAfter = 0;
    qint64 m_ticks = 0;
};

int usage()
{
    std::fputs("usage: vortaq-bench-window [-s SPLITS] -d DATA_DIR -o FILE URL\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // A window nobody looks at, unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QString splits = QStringLiteral("4");
    QString dataDir;
    QString output;
    QString url;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if ((arg == QLatin1String("-s") || arg == QLatin1String("-d") ||
             arg == QLatin1String("-o")) &&
            i + 1 < args.size()) {
            QString &value = arg == QLatin1String("-s")   ? splits
                             : arg == QLatin1String("-d") ? dataDir
                                                          : output;
            value = args.at(++i);
        } else if (url.isEmpty() && !arg.startsWith(u'-')) {
            url = arg;
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || dataDir.isEmpty() || output.isEmpty())
        return usage();
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dataDir));
        return 2;
    }

    SettingsStore store(QDir(dataDir).filePath(QStringLiteral("settings.ini")));
    store.save(SettingsStore::ConfigSection, QStringLiteral("Data Dir"), dataDir);
    store.save(SettingsStore::ConfigSection, QStringLiteral("MaxSplit"), splits);
    QuietPrompt prompt;
    FrmHttpMulti::Services services;
    services.settings = &store;
    services.prompt = &prompt;
    FrmHttpMulti window(services);
    window.show();
    window.activateWindow();
    const QDeadlineTimer activation(5000);
    while (!window.isActiveWindow() && !activation.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    Vortaq *panel = window.Vortaq1().first();
    panel->setFocus(Qt::MouseFocusReason); // the user clicks panel 0
    QCoreApplication::processEvents();
    if (window.CurrentPanel() != 0) {
        std::fputs("panel 0 could not be selected\n", stderr);
        return 2;
    }
    window.txt_URL()->setEditText(url);
    window.txt_DEST()->setText(output);

    LoopDelay delay;
    QElapsedTimer wall;
    int result = 1;
    int rangesLeft = -1;
    QObject::connect(panel, &Vortaq::DownloadComplete, &app, [&](qint16 part) {
        if (part == -1) {
            delay.stop();
            result = 0;
            app.quit();
            return;
        }
        if (rangesLeft < 0)
            rangesLeft = int(panel->engine().Splits().size());
        if (--rangesLeft == 0)
            delay.transferEnded();
    });
    QObject::connect(panel, &Vortaq::DownloadInComplete, &app, [&] {
        delay.stop();
        app.quit();
    });

    delay.start();
    wall.start();
    window.CMD_START()->click();
    if (!panel->engine().IsActive()) {
        std::fputs("the download did not start\n", stderr);
        return 1;
    }
    app.exec();
    std::printf("window-bench: result=%s wall_s=%.3f worst_delay_ms=%lld worst_join_delay_ms=%lld "
                "ticks=%lld\n",
                result == 0 ? "complete" : "incomplete", double(wall.elapsed()) / 1000.0,
                static_cast<long long>(delay.worstTransfer()),
                static_cast<long long>(delay.worstAfter()), static_cast<long long>(delay.ticks()));
    std::fflush(stdout);
    return result;
}
