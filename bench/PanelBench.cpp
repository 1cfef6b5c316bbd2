// vortaq-bench-panel: one download through one Vortaq panel shown offscreen, for the
// benchmark. Prints how often the panel redrew while the download ran.
//
//     vortaq-bench-panel [-s SPLITS] -d DATA_DIR -o FILE URL

#include "panel/Vortaq.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>

#include <cstdio>

namespace {

// Counts the paint events of the panel and of everything inside it.
class PaintCounter final : public QObject
{
public:
    // Holds a reference, so the panel must outlive the counter; in main() it is declared first and
    // so destroyed last.
    explicit PaintCounter(const QWidget &panel) : m_panel(panel) {}
    quint64 count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees events of objects that are no widgets too,
        // so the type test must come before the cast.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto *widget = static_cast<const QWidget *>(watched);
            // isAncestorOf() is false for the panel itself, hence the separate comparison.
            if (widget == &m_panel || m_panel.isAncestorOf(widget))
                ++count;
        }
        // False lets the event go on to its widget; true would swallow the paint.
        return false;
    }

private:
    const QWidget &m_panel;
};

int usage()
{
    std::fputs("usage: vortaq-bench-panel [-s SPLITS] -d DATA_DIR -o FILE URL\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must happen before QApplication is constructed, which picks the platform plugin; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList args = QApplication::arguments();
    args.removeFirst();
    int splits = 4;
    QString dataDir;
    QString output;
    QString url;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        // toInt() gives 0 for text that is no number, and the range check after the loop refuses
        // it. An option without its value falls through to usage().
        if (arg == QLatin1String("-s") && hasValue)
            splits = args.at(++i).toInt();
        else if (arg == QLatin1String("-d") && hasValue)
            dataDir = args.at(++i);
        else if (arg == QLatin1String("-o") && hasValue)
            output = args.at(++i);
        else if (url.isEmpty() && !arg.startsWith(u'-'))
            url = arg;
        else
            return usage();
    }
    if (url.isEmpty() || output.isEmpty() || dataDir.isEmpty() || splits < 1 || splits > 6)
        return usage();

    Vortaq panel;
    panel.resize(305, panel.height()); // the main window's first panel, 4575 twips
    panel.show();
    PaintCounter paints(panel);
    app.installEventFilter(&paints);

    panel.setMaxSplit(splits);
    panel.setDataDir(dataDir + u'/');
    panel.setUrlAddress(url);
    panel.setLocalFilePath(output);

    // Stays 1 unless finish() runs, so an event loop that ends some other way does not count as a
    // complete download.
    int exitCode = 1;
    QElapsedTimer clock;
    quint64 redrawsBefore = 0;
    quint64 paintsBefore = 0;
    // Success and failure both come here: it prints the figures less the baselines taken just
    // before the start, then ends the event loop.
    const auto finish = [&](int code) {
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        std::printf("redraws %llu paints %llu seconds %.3f\n",
                    static_cast<unsigned long long>(panel.redrawCount() - redrawsBefore),
                    static_cast<unsigned long long>(paints.count - paintsBefore), seconds);
        std::fflush(stdout);
        exitCode = code;
        app.exit(code);
    };
    // Other part numbers report single ranges; only -1 stands for the whole file.
    QObject::connect(&panel, &Vortaq::DownloadComplete, &app, [&](qint16 part) {
        if (part == -1)
            finish(0);
    });
    QObject::connect(&panel, &Vortaq::DownloadInComplete, &app, [&] {
        std::fprintf(stderr, "vortaq-bench-panel: download incomplete: %s\n",
                     qPrintable(panel.status()));
        finish(1);
    });

    // Counted from the start: showing the panel before it is not the download's cost.
    QApplication::processEvents();
    redrawsBefore = panel.redrawCount();
    paintsBefore = paints.count;
    clock.start();
    panel.StartDownload();
    // Without this test exec() would wait for the end of a download that never began.
    if (!panel.engine().IsActive()) {
        std::fputs("vortaq-bench-panel: the download did not start\n", stderr);
        return 2;
    }
    const int code = app.exec();
    return code == 0 ? exitCode : code;
}
