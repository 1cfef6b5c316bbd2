#pragma once

#include "manager/ManagerLogFile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class FlatCheckBox;
class Logger;
class QAction;
class QMenu;
class QWidget;
class UserPrompt;

// What the window writes about its downloads: the request, reply and error lines of the
// panels in the log view "Logger1" and in the log file "Vortaqlog0.log" (the file only while
// "&File Logging" is checked), and the Logging menu whose six flags say what goes where.
class WindowLog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowLog)

public:
    // The text of the date-and-time line above every entry of the log file.
    using Now = std::function<QString()>;

    // The log view is made inside `host`; the Logging menu's items go into `menu`; the
    // check box is the window's "&File Logging". None is owned; prompt tells what goes wrong
    // with the log file, once. now: empty is the system's general date and time.
    WindowLog(QWidget *host, QMenu *menu, FlatCheckBox *fileLogging, UserPrompt *prompt,
              Now now = {});

    Logger *Logger1() const { return m_view; }
    // The categories' colours and bullets of the window's lines.
    void setUpView();

    // ---- the Logging menu ---------------------------------------------------------------
    void BuildLogMenu();
    void ApplyLogOptions(const QString &stored);
    QString StoredLogOptions() const;
    QAction *mnuLG(int index) const { return m_mnuLG.value(index); }

    // ---- the log file ---------------------------------------------------------------------
    // The log file in `dataFolder`, opened for appending.
    void openLogfile(const QString &dataFolder);
    QString LogFilePath() const { return m_file.path(); }
    void WriteLogLine(const QString &text);

    // ---- what panel i reports -------------------------------------------------------------
    void RequestSent(int i, const QString &request);
    void ReplyCame(int i, const QString &url, const QString &header);
    void DownloadComplete(int i);
    void ResumedIncomplete(int i, const QString &sessionFile);
    void EncounteredError(const QString &text);
    // The sum panel i checks its file against, and the verdict: a failed one as an error.
    void ChecksumNote(int i, bool failed, const QString &text);
    // A download ended incomplete: why, in the log view (nothing when no reason is known).
    void DownloadEnded(int i, const QString &reason);
    // Something the engine found and mended (bytes on disk that were not the server's, a
    // connection taken over): in the view whatever the flags say, and in the file.
    void Notice(int i, const QString &text);

private:
    void fileLoggingClicked();
    void tellFailure();

    Logger *m_view = nullptr;
    QMenu *m_menu = nullptr;
    FlatCheckBox *m_fileLogging = nullptr;
    UserPrompt *m_prompt = nullptr;
    Now m_now;
    QList<QAction *> m_mnuLG;
    ManagerLogFile m_file;
    bool m_failureTold = false;
};
