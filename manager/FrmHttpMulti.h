#pragma once

#include "manager/PanelColumn.h"
#include "manager/ResumeList.h"
#include "manager/WindowLayout.h"
#include "manager/WindowLog.h"

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>

class Clock;
class ClockTimer;
class DesktopNotices;
class FileDialogs;
class FlatCheckBox;
class LinkIntake;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class RateGate;
class SettingsStore;
class SplitterBar;
class UserPrompt;
class Vortaq;
class WaitingList;

// The main window "Vortaq: Demo": one to six download panels in a scrolling column, the
// start fields and the resume list on two tabs, the log view across the bottom. There is no
// queue: the user selects a panel and drives it with the commands. The window reads its
// settings once at start-up and writes only "Log Option" when it closes.
//
// The window keeps the menus, the start fields, the commands, the splitters and the order of
// start-up, and hands each panel event to the region it concerns: the column of panels
// (PanelColumn), the resume list (ResumeList) and the log view with the log file
// (WindowLog).
class FrmHttpMulti final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmHttpMulti)

public:
    // What the window works with; anything left null is the window's own: the user's
    // settings store, message boxes, the platform's file dialogs. None is owned.
    struct Services
    {
        SettingsStore *settings = nullptr;
        UserPrompt *prompt = nullptr;
        FileDialogs *dialogs = nullptr;
        // The desktop notifications of finished downloads; null: the window's own, on the
        // session bus, made when the first download finishes.
        DesktopNotices *notices = nullptr;
        // The time the window and its panels read; null: the system's clock.
        Clock *clock = nullptr;
        // "Data Dir" when the store has none; empty: DataFolders::defaultDataFolder().
        QString defaultDataDir;
    };

    explicit FrmHttpMulti(QWidget *parent = nullptr);
    explicit FrmHttpMulti(const Services &services, QWidget *parent = nullptr);
    ~FrmHttpMulti() override;

    // ---- window state ------------------------------------------------------------------
    QString DataFolder() const { return m_dataFolder; }
    QString GlobalListPath() const { return m_globalListPath; }
    int LastPanel() const { return m_column->LastPanel(); }
    int CurrentPanel() const { return m_column->CurrentPanel(); }
    float SHRatio() const { return m_shRatio; }
    float SVRatio() const { return m_svRatio; }
    QString DefaultAgent() const { return m_defaultAgent; }
    QString ClipText() const { return m_clipText; }
    // "Option" -> "Speed &Limit...": bytes a second for all downloads together; 0: none.
    qint64 SpeedLimitRate() const;
    int ColourScheme() const { return m_scheme; }
    const QList<Vortaq *> &Vortaq1() const { return m_column->Vortaq1(); }

    // ---- the regions -------------------------------------------------------------------
    PanelColumn *Picture1() const { return m_column; }
    ResumeList *resumes() const { return m_resumes; }
    WindowLog *windowLog() const { return m_log; }
    Logger *Logger1() const { return m_log->Logger1(); }

    // ---- operations --------------------------------------------------------------------
    // `vortaq URL...`: every URL into the URL box's list, the first into the URL box.
    void AddUrls(const QStringList &urls);
    // Into the URL box's list; the box keeps its text.
    void ListUrls(const QStringList &urls);
    // Where every link comes in (LinkIntake), and the links waiting for a free panel.
    LinkIntake &Intake() const { return *m_intake; }
    WaitingList *WaitingLinks() const { return m_waiting; }
    // Whether panel `index` has a download under way (connecting, running or joining).
    bool PanelBusy(int index) const;
    // Command states for the current panel as it is now (a link may have started on it).
    void RefreshCommands();
    void EnableUI(bool idle);
    void LoadUrls(const QString &path);
    void LoadAgents();
    void Color(int scheme);
    // Asks before closing while a panel is connected; false keeps the window open.
    bool ConfirmExit();

    // ---- the window's parts, named as the user meets them --------------------------------
    QComboBox *txt_URL() const { return m_txtUrl; }
    QLineEdit *txt_DEST() const { return m_txtDest; }
    QLineEdit *txtUser() const { return m_txtUser; }
    QLineEdit *txtPort() const { return m_txtPort; }
    QLineEdit *txtPassword() const { return m_txtPassword; }
    QLineEdit *Text4() const { return m_text4; }
    QPushButton *CMD_START() const { return m_cmdStart; }
    QPushButton *cmdUrlFile() const { return m_cmdUrlFile; }
    QPushButton *cmdDestFile() const { return m_cmdDestFile; }
    QPushButton *cmdClipboardGet() const { return m_cmdClipGet; }
    QPushButton *cmdStop() const { return m_cmdStop; }
    FlatCheckBox *chkCLIP() const { return m_chkClip; }
    FlatCheckBox *chkLOG() const { return m_chkLog; }
    QTimer *Timer1() const { return m_timer1; }
    QWidget *Frame1() const { return m_frame1; }
    QTabWidget *TS() const { return m_ts; }
    QWidget *FrameP(int index) const { return m_frameP.at(std::size_t(index)); }
    SplitterBar *SH() const { return m_sh; }
    SplitterBar *SV() const { return m_sv; }
    QStatusBar *SB() const { return m_sb; }
    QWidget *client() const { return m_client; }

    QMenu *menuControl() const { return m_menuControl; }
    QAction *mnuDisconnect() const { return m_mnuDisconnect; }
    QAction *mnuReconnect() const { return m_mnuReconnect; }
    QAction *mnuResume() const { return m_mnuResume; }
    QAction *mnuStop() const { return m_mnuStop; }
    QAction *mnuStart() const { return m_mnuStart; }
    QAction *mnuClipboardConnect() const { return m_mnuClipConnect; }
    QAction *mnuExit() const { return m_mnuExit; }
    QAction *mnuConfigure() const { return m_mnuConfigure; }
    QAction *mnuAbout() const { return m_mnuAbout; }
    QAction *mnuHelpTopics() const { return m_mnuHelpTopics; }
    QList<QAction *> mnuAGENT() const { return m_mnuAgent; }
    QAction *mnuColor(int scheme) const { return m_mnuColor.value(scheme); }

    // The inner size of the window in twips: the area below the menu bar, status bar
    // included.
    double innerWidth() const;
    double innerHeight() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createRegions();
    void createCustomFrame(QWidget *frame);
    void connectPanel(Vortaq *panel, int index);
    void makeDataFolders();

    // Commands.
    void StartCustom();
    void StopCurrent();
    void Reconnect();
    void ClipboardGet();
    void ResumeSelected();
    // Resumes a session file in the current panel; nothing without one.
    void ResumeSession(const QString &session);
    void ShowAbout();
    void Configure();
    void ChooseUrlFile();
    void ChooseDestination();
    void ChooseAgent(QAction *item);
    void ChooseSpeedLimit();
    void ChooseScheme(int scheme);
    void PanelSelected();
    void ClipboardTick();
    void MonitorClicked();
    // A panel started, stopped or ended a download: the commands and the resume list's
    // statuses follow.
    void PanelsChanged();
    // The caption of the panel that runs a session file now; empty when none does.
    QString RunningIn(const QString &sessionFile) const;
    // The status bar: the downloads running and waiting, their speed, the time left.
    void ShowTransferSummary();

    // Events of panel i.
    void OnDownloadComplete(int i, int part);
    // The notice of a finished download: a box in the window that names the file, and a
    // desktop notification beside it.
    void TellFinished(const QString &path);
    DesktopNotices *notices();
    void OnPartialInfoSaved(int i, const QString &path, bool incomplete);
    void OnDownloadInComplete(int i);

    // Layout.
    void FormResize();
    void Frame1Resize();
    void ShowSelectedTab();
    void DragSH(double x);
    void DragSV(double y);
    void SplitterReleased(SplitterBar *bar);
    double statusBarHeight() const;

    std::unique_ptr<SettingsStore> m_ownSettings;
    std::unique_ptr<UserPrompt> m_ownPrompt;
    std::unique_ptr<FileDialogs> m_ownDialogs;
    SettingsStore *m_settings = nullptr;
    UserPrompt *m_prompt = nullptr;
    FileDialogs *m_dialogs = nullptr;
    Clock *m_clock = nullptr;
    std::unique_ptr<ClockTimer> m_summaryTick;
    QLabel *m_summary = nullptr;
    std::unique_ptr<DesktopNotices> m_ownNotices;
    DesktopNotices *m_notices = nullptr;

    QString m_dataFolder;
    QString m_globalListPath;
    float m_shRatio = 0.5f;
    float m_svRatio = 0.7f;
    QString m_defaultAgent;
    QString m_clipText;
    int m_scheme = 0;
    // The limit all panels' downloads share, beside each download's own.
    std::shared_ptr<RateGate> m_allLimit;

    QWidget *m_client = nullptr;
    PanelColumn *m_column = nullptr;
    ResumeList *m_resumes = nullptr;
    WindowLog *m_log = nullptr;
    QWidget *m_frame1 = nullptr;
    QTabWidget *m_ts = nullptr;
    std::array<QWidget *, 3> m_frameP{};
    SplitterBar *m_sh = nullptr;
    SplitterBar *m_sv = nullptr;
    QStatusBar *m_sb = nullptr;
    QTimer *m_timer1 = nullptr;

    QComboBox *m_txtUrl = nullptr;
    QLineEdit *m_txtDest = nullptr;
    QLineEdit *m_txtUser = nullptr;
    QLineEdit *m_txtPort = nullptr;
    QLineEdit *m_txtPassword = nullptr;
    QLineEdit *m_text4 = nullptr;
    QLabel *m_portLabel = nullptr;
    QLabel *m_timeOutLabel = nullptr;
    QPushButton *m_cmdUrlFile = nullptr;
    QPushButton *m_cmdDestFile = nullptr;
    QPushButton *m_cmdStart = nullptr;
    QPushButton *m_cmdClipGet = nullptr;
    QPushButton *m_cmdStop = nullptr;
    FlatCheckBox *m_chkClip = nullptr;
    FlatCheckBox *m_chkLog = nullptr;
    WaitingList *m_waiting = nullptr;
    LinkIntake *m_intake = nullptr;

    QMenu *m_menuControl = nullptr;
    QAction *m_mnuDisconnect = nullptr;
    QAction *m_mnuReconnect = nullptr;
    QAction *m_mnuResume = nullptr;
    QAction *m_mnuStop = nullptr;
    QAction *m_mnuStart = nullptr;
    QAction *m_mnuClipConnect = nullptr;
    QAction *m_mnuExit = nullptr;
    QMenu *m_menuLogging = nullptr;
    QMenu *m_menuAgent = nullptr;
    QActionGroup *m_agentGroup = nullptr;
    QList<QAction *> m_mnuAgent;
    QAction *m_mnuConfigure = nullptr;
    QList<QAction *> m_mnuColor;
    QAction *m_mnuHelpTopics = nullptr;
    QAction *m_mnuAbout = nullptr;
};
