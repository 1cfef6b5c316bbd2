#pragma once

#include "cli/CliOptions.h"
#include "cli/Console.h"
#include "cli/ConsoleView.h"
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
        BadUsage = 2,   // also a value the engine refused, or a download that did not start
        // Not now: the session is in use by a running download, or the file does not fit.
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
    void onComplete(qint16 partIndex);
    void onIncomplete();
    void end(ExitStatus status);

    void tellResume(const QString &session);

    const CliOptions m_options;
    Console &m_console;
    ConsolePrompt m_prompt;
    ConsoleView m_view;
    DownloadEngine m_engine;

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
