#pragma once

#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/ConsoleView.h"
#include "engine/AddressProbe.h"
#include "engine/DownloadEngine.h"

#include <QObject>
#include <QString>

// One run of vortaq-get: the engine with its console view and prompt, the options applied, the
// data folder's global file list kept, and the end of the download told as the exit status.
class CliRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CliRun)

public:
    enum ExitStatus
    {
        Complete = 0,
        Incomplete = 1, // also stopped with Ctrl-C
        // Also a value the engine refused, or a download that did not start.
        BadUsage = 2,
        // Not now: the session is in use by a running download, the file does not fit, or a
        // new address did not prove to serve the same file.
        CannotRunNow = 3,
        WrongSum = 4 // the file is whole, but its sum is not the one given
    };

    CliRun(const CliOptions &options, Console &console, QObject *parent = nullptr);

    // Applies the settings and starts or resumes the download. True while it runs; false when
    // it did not start or has already ended, with exitStatus() telling how.
    bool start();
    // Ctrl-C: stops as the panel's Disconnect does, keeping the session for a resume.
    void interrupt();

    int exitStatus() const { return m_exitStatus; }
    bool ended() const { return m_ended; }

Q_SIGNALS:
    // Raised once, when the download has ended.
    void finished(int exitStatus);

private:
    bool applySettings();
    // The authorities and proxies of the options; false, told, when one cannot be used.
    bool networkSettings(DownloadSettings &settings);
    // Resumes the session file; false, told, when the download did not get under way.
    bool resume();
    // After a start or resume: true while the download runs; false, told with `failure`
    // ("did not start") when it did not get under way, and when it ended at once.
    bool underWay(const QString &failure);
    // The new address was checked: resumed from when proven, else refused as it stands.
    void onProbed(AddressProbe::Outcome outcome, const QString &text);
    void onComplete(qint16 partIndex);
    void onIncomplete();
    void end(ExitStatus status);

    void tellResume(const QString &session);

    const CliOptions m_options;
    Console &m_console;
    ConsolePrompt m_prompt;
    ConsoleView m_view;
    DownloadEngine m_engine;
    AddressProbe m_probe; // --url: the new address proven before the resume

    QString m_sessionFile; // where the latest save went
    // Set by the save that ends an incomplete download; a failed save raises no such event.
    bool m_savedForResume = false;
    // The engine said the download cannot run now (its session in use, too little room).
    bool m_cannotRunNow = false;
    // The file was read whole and its sum is not the one wanted (or it could not be read).
    bool m_wrongSum = false;
    bool m_ended = false;
    int m_exitStatus = Incomplete;
};
