#pragma once

#include "cli/ProgressLine.h"
#include "engine/EngineView.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class AddressProbe;
class Console;
class DownloadEngine;

// The line that tells an error event, without the program's name: the engine's words, the
// reply's status code before its reason phrase (which keeps its leading blank), the part
// apart at the end ("No space left on device (part 3)"). Empty for a 2xx reply that only
// leaves the size unknown: that is no failure.
QString failureLine(qint16 partIndex, qint32 number, const QString &text);

// The engine's view on a console. With -v it writes every status text, information line and
// event as it comes; otherwise it writes the errors and the used-up attempts, and keeps the
// progress line of a terminal up to date. It remembers in the engine's words why the download
// went wrong, for the line that ends an incomplete run.
class ConsoleView final : public QObject, public EngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleView)

public:
    explicit ConsoleView(Console &console, QObject *parent = nullptr);

    // Hears the engine's events. Connect before anybody else, so that what the view writes
    // about an event comes before what the others make of it.
    void watch(const DownloadEngine &engine);
    // The requests and replies of a new address's check, with -v.
    void watch(const AddressProbe &probe);

    // Redraws the progress line a few times a second while the download runs (on a terminal,
    // without -q or -v).
    void startProgress();
    void stopProgress();

    // Why the last failed connection ended or the last error came, as the engine told it in its
    // download status; empty when it told nothing more than the events say.
    QString failureReason() const { return m_reason; }

    void ShowStatus(int index, const QString &text) override;
    void ShowPacketStatus(qint64 count) override;
    void SetUrlLine(const QString &caption) override;
    void SetFileSizeLine(const QString &caption) override;
    void SetLocalFileLine(const QString &caption) override;
    void AddMeterRow(int index) override;
    void RemoveMeterRow(int index) override;
    void SetPlannedSize(int index, const QString &tag) override;
    void LayoutPanel() override;
    SplitMeter UpdateSplitMeter(int index, bool full, const SplitRecord &split,
                                bool connected) override;
    void DrawSplitIndicator(int index, bool connected) override;
    void ShowDoneText(qint64 doneSize, qint64 totalSize) override;
    void ShowIdleIcon(bool visible) override;
    void ShowActivityFrames(bool frame1Visible, bool frame2Visible) override;

private:
    void traceEvent(const QString &text);
    // Every call and event of the engine passes here, in order.
    void heard();
    // The engine has raised an error or taken a connection down: a download status given just
    // before says why.
    void noteReason();
    void drawProgress();

    Console &m_console;
    const DownloadEngine *m_engine = nullptr;

    // The download status given by the latest call, while nothing else has happened since.
    QString m_toldJustNow;
    QString m_reason;

    QTimer m_progressTimer;
    QElapsedTimer m_clock;
    SpeedWindow m_speed;
};
