#pragma once

#include "engine/AddressProbe.h"
#include "engine/DownloadSettings.h"
#include "manager/WindowLayout.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class UserPrompt;
struct SessionInfo;

// The tab "Resume Configuration": the list of interrupted downloads read from the global
// file list and the session files it names, one row each with its icon and progress, the
// progress bar of the row clicked, and the button "&Resume ..". It reads files and shows
// them; resuming is the window's, which hears resumeClicked and asks for selectedSession.
// A row whose session runs in a panel says so. A row leaves the list (Delete, or its context
// menu) after a question; the session file and the download's files stay. "Change address..."
// (its context menu) gives a row another URL once that proves to serve the same file.
class ResumeList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResumeList)

public:
    // Where the findings of a refresh go: text, log category, style.
    using LogLine = std::function<void(const QString &text, int category, int style)>;
    // The caption of the panel that runs a session file now; empty when none does.
    using RunningIn = std::function<QString(const QString &sessionFile)>;

    // prompt: the session-file reader's message boxes (not owned).
    ResumeList(UserPrompt *prompt, LogLine log, QWidget *parent = nullptr);

    // The global file list the rows come from.
    void setGlobalListPath(const QString &path) { m_globalListPath = path; }
    void setRunningIn(RunningIn runningIn) { m_runningIn = std::move(runningIn); }
    // The settings a new address is checked with (proxies, authorities, time-out, agent).
    using ProbeSettings = std::function<DownloadSettings()>;
    void setProbeSettings(ProbeSettings settings) { m_probeSettings = std::move(settings); }

    // Rebuilds the list from the global file list; missing and unreadable session files are
    // left out, each told once.
    void RefreshResumeList();
    void AddResumeItem(const SessionInfo &info, const QString &sessionFile);
    // The session file of the selected row; empty when no row is selected.
    QString selectedSession() const;
    // The caption of the panel that runs the selected row's session; empty when none does.
    QString selectedRunningIn() const;
    // Every row's status again: which of them run in a panel now.
    void showRunning();
    // Asks, then takes the selected row out of the global file list and the list; the files
    // stay. A row that runs in a panel stays, and says where.
    void removeSelected();
    // Asks for a new address of the selected row's download and checks it against the bytes on
    // disk (AddressProbe); proven, the session file keeps it and addressChanged is raised;
    // refused, the user reads what differed and nothing changes. A row that runs in a panel
    // says where instead.
    void changeAddress();
    const AddressProbe &probe() const { return m_probe; }
    // Whether a panel is chosen to resume in: a row click enables "&Resume .." only then.
    void setPanelChosen(bool chosen) { m_panelChosen = chosen; }
    // The prompt for reading or rewriting the global file list: none while there is no list
    // (a new installation has none until its first download is interrupted: no news).
    UserPrompt *listPrompt() const;

    QStringList ConfPaths() const { return m_confPaths; }
    QTreeWidget *view() const { return m_list; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *CMD_RESUME() const { return m_cmdResume; }
    QAction *mnuRemove() const { return m_remove; }
    QAction *mnuChangeAddress() const { return m_changeAddress; }
    QMenu *rowMenu() const { return m_rowMenu; }

    void place(const WindowLayout::ControlArea &area);

Q_SIGNALS:
    void resumeClicked();
    // "&Resume .." was enabled or disabled, for the menu item that goes with it.
    void resumableChanged(bool enabled);
    // The session file holds a new, proven address: the window resumes it.
    void addressChanged(const QString &sessionFile);

private:
    void rowClicked(QTreeWidgetItem *row);
    void setResumable(bool enabled);
    void addressProbed(AddressProbe::Outcome outcome, const QString &text);

    QString m_globalListPath;
    UserPrompt *m_prompt = nullptr;
    LogLine m_log;
    RunningIn m_runningIn;
    ProbeSettings m_probeSettings;
    AddressProbe m_probe;
    QStringList m_confPaths;
    bool m_panelChosen = false;
    bool m_filling = false;

    QTreeWidget *m_list = nullptr;
    QPushButton *m_cmdSlot = nullptr;
    QPushButton *m_cmdResume = nullptr;
    QProgressBar *m_progress = nullptr;
    QMenu *m_rowMenu = nullptr;
    QAction *m_remove = nullptr;
    QAction *m_changeAddress = nullptr;
};
