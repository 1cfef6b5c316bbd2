/*
 * Turns the engine's signals and view calls into console text: event and status lines with -v,
 * plain failure lines and a timed progress line without it. Alongside, it works out why a download
 * failed. A status with a negative index is held in m_toldJustNow and becomes m_reason only if an
 * error or a disconnected split indicator comes next. Whatever else arrives drops the held text,
 * so each signal handler and view override here has to pass through heard(), directly or by way of
 * traceEvent().
 */
#include "cli/ConsoleView.h"

#include "cli/Console.h"
#include "engine/AddressProbe.h"
#include "engine/DownloadEngine.h"
#include "engine/ViewReport.h"

namespace {

QString oneLine(QString text)
{
    // The pairs go first: "A\r\nB" becomes "A | B", while replacing the single characters first
    // would leave two blanks and hide where a header line ended.
    text.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

// Builds the text of one error, without the program's prefix: 404 with " Not Found" for part 2
// gives "404 Not Found (part 2)". Text without the leading blank is trimmed and shown without its
// number.
QString failureLine(qint16 partIndex, qint32 number, const QString &text)
{
    // A reply's reason phrase keeps its leading blank: " Not Found".
    const bool reason = text.startsWith(u' ');
    // A success status is no failure to report; the caller takes the empty string as nothing to
    // write.
    if (reason && number >= 200 && number <= 299)
        return QString();
    QString line = oneLine(reason ? QString::number(number) + text : text.trimmed());
    if (partIndex >= 1)
        line += QStringLiteral(" (part %1)").arg(partIndex);
    return line;
}

ConsoleView::ConsoleView(Console &console, QObject *parent) : QObject(parent), m_console(console)
{
    m_progressTimer.setInterval(250);
    connect(&m_progressTimer, &QTimer::timeout, this, &ConsoleView::drawProgress);
}

void ConsoleView::watch(const AddressProbe &probe)
{
    connect(&probe, &AddressProbe::RequestSent, this, [this](qint16 i, const QString &request) {
        traceEvent(QStringLiteral("RequestSent(%1): %2").arg(i).arg(oneLine(request)));
    });
    connect(&probe, &AddressProbe::ReplyCame, this, [this](qint16 i, const QString &header) {
        traceEvent(QStringLiteral("ReplyCame(%1): %2").arg(i).arg(oneLine(header)));
    });
}

void ConsoleView::watch(const DownloadEngine &engine)
{
    // Borrowed, not owned: drawProgress() reads it on each tick, so the engine has to live as long
    // as the timer runs.
    m_engine = &engine;
    const DownloadEngine *e = &engine;
    connect(e, &DownloadEngine::RequestSent, this, [this](qint16 i, const QString &request) {
        traceEvent(QStringLiteral("RequestSent(%1): %2").arg(i).arg(oneLine(request)));
    });
    connect(e, &DownloadEngine::ReplyCame, this, [this](qint16 i, const QString &header) {
        traceEvent(QStringLiteral("ReplyCame(%1): %2").arg(i).arg(oneLine(header)));
    });
    connect(e, &DownloadEngine::DownloadComplete, this,
            [this](qint16 i) { traceEvent(QStringLiteral("DownloadComplete(%1)").arg(i)); });
    connect(e, &DownloadEngine::DownloadInComplete, this,
            [this] { traceEvent(QStringLiteral("DownloadInComplete")); });
    connect(e, &DownloadEngine::DataArrival, this, [this](qint16 i, qint64 bytes) {
        // One per chunk, many a second: its line is made only when it is written.
        if (m_console.verbose())
            traceEvent(QStringLiteral("DataArrival(%1, %2)").arg(i).arg(bytes));
        else
            heard();
    });
    connect(e, &DownloadEngine::PartialInfoSaved, this, [this](const QString &path, bool context) {
        // Both values go into one arg() call, so a "%2" inside the path is not taken for the
        // second placeholder.
        traceEvent(QStringLiteral("PartialInfoSaved(%1, %2)").arg(path, QString::number(context)));
    });
    connect(e, &DownloadEngine::SlideDown, this,
            [this] { traceEvent(QStringLiteral("SlideDown")); });
    connect(e, &DownloadEngine::SlideUP, this, [this] { traceEvent(QStringLiteral("SlideUP")); });
    connect(e, &DownloadEngine::Timeout, this, [this](qint16 i) {
        traceEvent(QStringLiteral("Timeout(%1)").arg(i));
        if (!m_console.verbose() && !m_console.quiet())
            m_console.tell(
                QStringLiteral("vortaq-get: connection attempts used up (part %1)\n").arg(i));
    });
    connect(e, &DownloadEngine::Notice, this, [this](qint16 i, const QString &text) {
        traceEvent(QStringLiteral("Notice(%1): %2").arg(i).arg(text));
        if (!m_console.verbose() && !m_console.quiet())
            m_console.tell(QStringLiteral("vortaq-get: ") + text + u'\n');
    });
    connect(e, &DownloadEngine::EncounteredError, this,
            [this](qint16 i, qint32 number, const QString &text) {
                // Has to come before traceEvent(), which clears the held status that this call
                // keeps as the reason.
                noteReason();
                traceEvent(
                    QStringLiteral("EncounteredError(%1, %2, %3)").arg(i).arg(number).arg(text));
                // Errors are written even with -q; with -v the event line above says it.
                const QString line = failureLine(i, number, text);
                if (!m_console.verbose() && !line.isEmpty())
                    m_console.tell(QStringLiteral("vortaq-get: ") + line + u'\n');
            });
}

void ConsoleView::startProgress()
{
    // The timer starts only past this check, which is why drawProgress() can use m_engine without
    // testing it.
    if (!m_engine || !m_console.showsProgress())
        return;
    m_clock.start();
    m_progressTimer.start();
}

void ConsoleView::stopProgress()
{
    // Harmless when no progress was started: stopping an idle timer does nothing, and the console
    // erases only a line it has drawn.
    m_progressTimer.stop();
    m_console.clearProgress();
}

void ConsoleView::drawProgress()
{
    // Pairs the milliseconds since startProgress() with the bytes done by now.
    const ProgressMark now{m_clock.elapsed(), m_engine->GetDoneSize()};
    const ProgressMark since = m_speed.add(now);
    m_console.showProgress(
        progressLine(m_engine->GetTotalSize(), since, now, m_engine->RowSplits()));
}

void ConsoleView::traceEvent(const QString &text)
{
    // Runs without -v too, when the trace below writes nothing: the tracking of the reason must
    // not depend on what is shown.
    heard();
    m_console.trace(QStringLiteral("event: ") + text + u'\n');
}

void ConsoleView::heard()
{
    m_toldJustNow.clear();
}

void ConsoleView::noteReason()
{
    // With nothing held, an earlier reason stays, so a later bare error or disconnect does not
    // wipe it.
    if (!m_toldJustNow.isEmpty())
        m_reason = m_toldJustNow;
}

void ConsoleView::ShowStatus(int index, const QString &text)
{
    if (m_console.verbose())
        m_console.trace(QStringLiteral("status[%1]: %2\n").arg(index).arg(text));
    heard();
    // A failure is told in the download status given at once before the engine raises
    // EncounteredError or takes the connection down; any other call in between makes it news
    // of something else (a session starting, a split stopped, the file being joined).
    if (index < 0)
        m_toldJustNow = text;
}

void ConsoleView::ShowPacketStatus(qint64 count)
{
    // A chunk count is no news of a failure.
    if (m_console.verbose())
        m_console.trace(QStringLiteral("status[-1]: ") + ViewReport::PacketText(count) + u'\n');
    heard();
}

void ConsoleView::SetUrlLine(const QString &)
{
    heard();
}

void ConsoleView::SetFileSizeLine(const QString &caption)
{
    heard();
    m_console.trace(QStringLiteral("line: %1\n").arg(caption));
}

void ConsoleView::SetLocalFileLine(const QString &caption)
{
    heard();
    m_console.trace(QStringLiteral("line: %1\n").arg(caption));
}

void ConsoleView::AddMeterRow(int)
{
    heard();
}

void ConsoleView::RemoveMeterRow(int)
{
    heard();
}

void ConsoleView::SetPlannedSize(int, const QString &)
{
    heard();
}

void ConsoleView::LayoutPanel()
{
    heard();
}

EngineView::SplitMeter ConsoleView::UpdateSplitMeter(int index, bool full, const SplitRecord &split,
                                                     bool connected)
{
    heard();
    // The base class works out the meter that the engine gets back; this override only adds the
    // call to heard().
    return EngineView::UpdateSplitMeter(index, full, split, connected);
}

void ConsoleView::DrawSplitIndicator(int, bool connected)
{
    // A lost connection makes the status told just before it the reason; after heard() that text
    // would be gone.
    if (!connected)
        noteReason();
    heard();
}

void ConsoleView::ShowDoneText(qint64, qint64)
{
    heard();
}

void ConsoleView::ShowIdleIcon(bool)
{
    heard();
}

void ConsoleView::ShowActivityFrames(bool, bool)
{
    heard();
}
