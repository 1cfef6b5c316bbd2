/*
 * Builds and runs the main window: menus, a column of download panels, a tabbed input area, two
 * splitters, the log and the status bar. Commands act on the column's current panel; the panels
 * report back through signals that feed the log, the resume list and the enabled state of the
 * commands. PanelBusy is the shared test of activity behind the commands, the summary and the
 * question at exit. The constructor's order matters, since panel 0 must hold the stored settings
 * before the other panels are made from it. Regions are computed in twips and placed in pixels.
 */
#include "manager/FrmHttpMulti.h"

#include "about/frmAbt_M.h"
#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"
#include "controls/MessageBoxPrompt.h"
#include "engine/Clock.h"
#include "engine/RateGate.h"
#include "engine/SpeedLimit.h"
#include "manager/AgentList.h"
#include "manager/ColourSchemes.h"
#include "manager/DesktopNotices.h"
#include "manager/FileDialogs.h"
#include "manager/FrmOpt.h"
#include "manager/LinkIntake.h"
#include "manager/Placement.h"
#include "manager/ResumeRows.h"
#include "manager/SplitterBar.h"
#include "manager/TransferSummary.h"
#include "manager/StartupSettings.h"
#include "manager/UrlIntake.h"
#include "manager/WaitingList.h"
#include "panel/Vortaq.h"
#include "platform/DataFolders.h"
#include "platform/FileHelpers.h"
#include "platform/Product.h"
#include "platform/SettingsStore.h"
#include "platform/TextNumber.h"
#include "platform/Twips.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

using WindowLayout::Rect;

// Lengths held as double are twips here and those held as int are pixels; px and tw cross between
// the two, so a value passed on without them is wrong by the scale of the units.
int px(double twips)
{
    return Twips::toPixels(twips);
}

double tw(int pixels)
{
    return Twips::fromPixels(pixels);
}

using Placement::place;

// The font the window lends its controls.
QFont hostFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QFont labelFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    font.setItalic(true);
    return font;
}

const QString ListFilter = QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

FrmHttpMulti::FrmHttpMulti(QWidget *parent) : FrmHttpMulti(Services(), parent) {}

FrmHttpMulti::FrmHttpMulti(const Services &services, QWidget *parent) : QMainWindow(parent)
{
    // A service that is handed in is used but not owned. One that is missing is made here and kept
    // by the matching unique_ptr, so the settings, prompt, clock and dialogs pointers are set from
    // here on.
    m_settings = services.settings;
    if (!m_settings) {
        m_ownSettings = std::make_unique<SettingsStore>();
        m_settings = m_ownSettings.get();
    }
    m_prompt = services.prompt;
    if (!m_prompt) {
        m_ownPrompt = std::make_unique<MessageBoxPrompt>(this);
        m_prompt = m_ownPrompt.get();
    }
    // May stay null: notices() makes the real one when the first download has finished.
    m_notices = services.notices;
    m_clock = services.clock ? services.clock : &Clock::system();
    m_dialogs = services.dialogs;
    if (!m_dialogs) {
        m_ownDialogs = std::make_unique<StandardFileDialogs>();
        m_dialogs = m_ownDialogs.get();
    }

    setWindowTitle(QStringLiteral("Vortaq: Demo"));
    setFont(hostFont());
    createMenus();
    createRegions();
    setMinimumSize(px(WindowLayout::MinWidth), px(WindowLayout::MinHeight));
    // This size holds for a first run; a stored geometry replaces it below.
    resize(px(WindowLayout::CreationWidth), px(WindowLayout::CreationHeight));

    // Start-up, in this order. The settings first: panel 0 takes the download settings.
    Vortaq *first = m_column->makeFirst();
    const QString defaultDataDir = services.defaultDataDir.isEmpty()
                                       ? DataFolders::defaultDataFolder()
                                       : services.defaultDataDir;
    const StartupSettings::Values settings = StartupSettings::Read(*m_settings, defaultDataDir);
    first->setProgBar_ID(settings.ProgBar);
    const QString logOption = settings.LogOption;
    m_dataFolder = settings.DataFolder;

    // The data folders; the file list itself is made by the first interrupted download.
    makeDataFolders();
    m_globalListPath = DataFolders::fileListPath(m_dataFolder + QDir::separator());
    m_resumes->setGlobalListPath(m_globalListPath);
    // The splitters and the window's place as the last run left them.
    m_svRatio = float(settings.SVRatio);
    // FormResize computes the regions from these two ratios, so both are set before the queued
    // window events are let through further down.
    m_shRatio = float(settings.SHRatio);
    if (!settings.Window.isEmpty())
        restoreGeometry(settings.Window);
    // A copy of panel 0's settings is changed field by field and put back with one call, so a
    // field that is not stored keeps the value the panel was made with.
    DownloadSettings download = first->Settings();
    download.SplitMinSize = settings.SplitMinSize;
    download.MaxSplit = settings.MaxSplit;
    // The cast keeps eight bits and so relies on a value from 0 to 255: 256 would arrive as 0.
    download.MaxConTry = quint8(settings.MaxConTry);
    download.CleanPartFiles = settings.CleanPartFiles;
    download.DataDir = m_dataFolder;
    // Listed by the engine when its plan is saved: after a kill the next start offers it.
    download.GlobalListPath = m_globalListPath;
    // Shared by every panel, which are made from panel 0's settings.
    m_allLimit = std::make_shared<RateGate>(Clock::system());
    // The settings carry a pointer to this gate, not a rate, so a later setRate in
    // ChooseSpeedLimit reaches the panels that hold it without new settings being applied.
    m_allLimit->setRate(settings.SpeedLimit);
    download.SharedLimit = m_allLimit;
    first->ApplySettings(download);

    // The other panels, made like panel 0 and collapsed, stacked in the column.
    m_column->makeCopies(settings.LastPanel);
    // LastPanel() is an index and not a count, hence the "<=": with 4 there are five panels, 0 to
    // 4. The index is bound into the panel's connections, so a panel must keep its place in the
    // list.
    for (int i = 0; i <= LastPanel(); ++i)
        connectPanel(Vortaq1().at(i), i);
    m_column->Layout();
    m_log->BuildLogMenu();
    // Only window events already queued run here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The tab widget chose its first tab before createRegions connected currentChanged, so the
    // frames are matched to that tab by a direct call.
    ShowSelectedTab();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The log view, the log file, the resume list, the colours, the agents, the clipboard
    // monitor and, last, the stored log options.
    m_log->setUpView();
    m_log->openLogfile(m_dataFolder);
    m_resumes->RefreshResumeList();
    // Color is called directly because ChooseScheme returns early when m_scheme already equals the
    // scheme asked for, and then no panel would be coloured.
    Color(ColourSchemes::Sky);
    m_mnuColor.at(ColourSchemes::Sky)->setChecked(true);
    LoadAgents();
    m_timer1->setInterval(100);
    // The monitor's timer may start here, before m_intake exists. Its ticks come from the event
    // loop, so no events may be processed between this point and the making of m_intake, which
    // ClipboardTick uses.
    if (m_chkClip->Value() == 1)
        m_timer1->start();
    else
        m_timer1->stop();
    m_log->ApplyLogOptions(logOption);
    m_intake = new LinkIntake(*this, *m_waiting, settings.Autostart);
    // The status bar's figures, once a second on the window's clock.
    m_summaryTick = m_clock->makeTimer(Clock::Repeat::Every, [this] { ShowTransferSummary(); });
    m_summaryTick->start(1000);
    ShowTransferSummary();

    m_txtUrl->setFocus();
}

FrmHttpMulti::~FrmHttpMulti()
{
    // The panels go first: their engines may still report while they are torn down.
    for (Vortaq *panel : Vortaq1())
        panel->disconnect(this);
    // The column was given the prompt, which m_ownPrompt may own. QWidget deletes its children
    // only after the members of this class are gone, so the column is deleted by hand while the
    // prompt still stands.
    delete m_column;
    m_column = nullptr;
}

// ---- construction ----------------------------------------------------------------------

void FrmHttpMulti::createMenus()
{
    QMenuBar *bar = menuBar();

    m_menuControl = bar->addMenu(QStringLiteral("&Control"));
    m_mnuDisconnect = m_menuControl->addAction(QStringLiteral("&Disconnect"));
    m_mnuReconnect = m_menuControl->addAction(QStringLiteral("&Reconnect"));
    m_mnuResume = m_menuControl->addAction(QStringLiteral("Resume .."));
    m_mnuStop = m_menuControl->addAction(QStringLiteral("S&top"));
    m_mnuStart = m_menuControl->addAction(QStringLiteral("&Start Download"));
    m_mnuClipConnect = m_menuControl->addAction(QStringLiteral("Clipboard Connect"));
    m_menuControl->addSeparator();
    m_mnuExit = m_menuControl->addAction(QStringLiteral("&Exit"));
    // "&Disconnect" and "S&top" are two entries for one command, which is why EnableUI switches
    // them together.
    connect(m_mnuDisconnect, &QAction::triggered, this, &FrmHttpMulti::StopCurrent);
    connect(m_mnuReconnect, &QAction::triggered, this, &FrmHttpMulti::Reconnect);
    connect(m_mnuResume, &QAction::triggered, this, &FrmHttpMulti::ResumeSelected);
    connect(m_mnuStop, &QAction::triggered, this, &FrmHttpMulti::StopCurrent);
    connect(m_mnuStart, &QAction::triggered, this, &FrmHttpMulti::StartCustom);
    connect(m_mnuClipConnect, &QAction::triggered, this, &FrmHttpMulti::ClipboardGet);
    connect(m_mnuExit, &QAction::triggered, this, &QWidget::close);

    QMenu *option = bar->addMenu(QStringLiteral("Option"));
    m_menuLogging = option->addMenu(QStringLiteral("&Logging"));
    m_menuAgent = option->addMenu(QStringLiteral("Agent Identification"));
    m_agentGroup = new QActionGroup(this);
    // The exclusive group keeps one agent ticked, and its single triggered signal brings the
    // chosen item, so the items that LoadAgents adds later need no connection of their own.
    m_agentGroup->setExclusive(true);
    connect(m_agentGroup, &QActionGroup::triggered, this, &FrmHttpMulti::ChooseAgent);
    connect(option->addAction(QStringLiteral("Speed &Limit...")), &QAction::triggered, this,
            &FrmHttpMulti::ChooseSpeedLimit);
    option->addSeparator();
    m_mnuConfigure = option->addAction(QStringLiteral("&Configure"));
    connect(m_mnuConfigure, &QAction::triggered, this, &FrmHttpMulti::Configure);

    QMenu *colour = bar->addMenu(QStringLiteral("&Color"));
    const QStringList schemes = ColourSchemes::Captions();
    for (int i = 0; i < schemes.size(); ++i) {
        QAction *item = colour->addAction(schemes.at(i));
        // These items are in no action group: a click simply flips the tick of the item.
        // ChooseScheme sees to it that exactly one stays ticked.
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] { ChooseScheme(i); });
        m_mnuColor.append(item);
    }

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    m_mnuHelpTopics = help->addAction(QStringLiteral("Help &Topics"));
    help->addSeparator();
    m_mnuAbout = help->addAction(QStringLiteral("&About"));
    connect(m_mnuAbout, &QAction::triggered, this, &FrmHttpMulti::ShowAbout);

    // Until a panel is chosen and the fields are filled, nothing can be started or resumed.
    m_mnuStart->setEnabled(false);
    m_mnuResume->setEnabled(false);
}

void FrmHttpMulti::createRegions()
{
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    // Resizes of this widget reach FormResize through eventFilter. FormResize uses the splitters,
    // the log, the column and the status bar, so no event may be let through before this method
    // has made them all.
    m_client->installEventFilter(this);

    m_column = new PanelColumn(m_prompt, m_client, m_clock);
    connect(m_column, &PanelColumn::panelSelected, this, &FrmHttpMulti::PanelSelected);

    m_frame1 = new QWidget(m_client);
    m_frame1->installEventFilter(this);
    // The pages added to the tab widget stay empty. What the user sees on them are the three
    // widgets of m_frameP, siblings of the tab widget that lie over it; ShowSelectedTab shows the
    // one that belongs to the open tab.
    m_ts = new QTabWidget(m_frame1);
    m_ts->addTab(new QWidget, QStringLiteral("Custom Configuration"));
    m_ts->addTab(new QWidget, QStringLiteral("Resume Configuration"));
    m_ts->addTab(new QWidget, WaitingList::Caption(0));
    // Three tabs in the width of two: each keeps a part of its caption rather than scrolling.
    m_ts->setElideMode(Qt::ElideRight);
    m_ts->setUsesScrollButtons(false);
    for (int i = 0; i < m_ts->count(); ++i)
        m_ts->setTabToolTip(i, m_ts->tabText(i));
    m_ts->setFocusPolicy(Qt::TabFocus);
    connect(m_ts, &QTabWidget::currentChanged, this, &FrmHttpMulti::ShowSelectedTab);
    m_frameP[0] = new QWidget(m_frame1);
    createCustomFrame(m_frameP[0]);
    m_resumes = new ResumeList(
        m_prompt,
        [this](const QString &text, int category, int style) {
            // Logger1() is asked at each call rather than kept, as this lambda is made before
            // m_log exists.
            Logger1()->AddLog(text, category, style);
        },
        m_frame1);
    m_frameP[1] = m_resumes;
    // The resume list asks through this for the caption of the panel that runs a session; an empty
    // answer means that none does.
    m_resumes->setRunningIn([this](const QString &session) { return RunningIn(session); });
    connect(m_resumes, &ResumeList::resumeClicked, this, &FrmHttpMulti::ResumeSelected);
    // A proven new address goes on at once in the current panel, as "&Resume .." would.
    connect(m_resumes, &ResumeList::addressChanged, this, &FrmHttpMulti::ResumeSession);
    // Evaluated only when the settings are wanted. The column has no panel yet, since makeFirst
    // runs after createRegions, so asking for the first one here and now would fail; later it
    // gives panel 0's settings as they are at that moment.
    m_resumes->setProbeSettings([this] { return Vortaq1().first()->Settings(); });
    connect(m_resumes, &ResumeList::resumableChanged, m_mnuResume, &QAction::setEnabled);
    m_waiting = new WaitingList(m_frame1);
    m_frameP[2] = m_waiting;
    // WaitingList::Caption puts the count in the tab's text, so the text of tab 2 has to be set
    // again whenever the count changes.
    connect(m_waiting, &WaitingList::countChanged, this, [this](int count) {
        m_ts->setTabText(2, WaitingList::Caption(count));
        ShowTransferSummary(); // the status bar says how many wait, whichever tab is open
    });

    m_cmdClipGet = new QPushButton(QStringLiteral("Clipboard &Get"), m_frame1);
    place(m_cmdClipGet, WindowLayout::ClipboardGetButton);
    connect(m_cmdClipGet, &QPushButton::clicked, this, &FrmHttpMulti::ClipboardGet);
    m_cmdStop = new QPushButton(QStringLiteral("S&top"), m_frame1);
    place(m_cmdStop, WindowLayout::StopButton);
    connect(m_cmdStop, &QPushButton::clicked, this, &FrmHttpMulti::StopCurrent);
    m_chkClip = new FlatCheckBox(m_frame1);
    m_chkClip->setCaption(QStringLiteral("&Monitor Clipboard"));
    place(m_chkClip, WindowLayout::MonitorClipboardBox);
    connect(m_chkClip, &FlatCheckBox::Click, this, &FrmHttpMulti::MonitorClicked);
    m_chkLog = new FlatCheckBox(m_frame1);
    m_chkLog->setCaption(QStringLiteral("&File Logging"));
    place(m_chkLog, WindowLayout::FileLoggingBox);

    // DragSH moves m_sh along x and DragSV moves m_sv along y. While a bar is dragged only the bar
    // itself moves; the regions around it are laid out once, when it is released.
    m_sh = new SplitterBar(Qt::Vertical, m_client);
    connect(m_sh, &SplitterBar::dragged, this, &FrmHttpMulti::DragSH);
    connect(m_sh, &SplitterBar::released, this, [this] { SplitterReleased(m_sh); });
    m_sv = new SplitterBar(Qt::Horizontal, m_client);
    connect(m_sv, &SplitterBar::dragged, this, &FrmHttpMulti::DragSV);
    connect(m_sv, &SplitterBar::released, this, [this] { SplitterReleased(m_sv); });

    m_log = new WindowLog(m_client, m_menuLogging, m_chkLog, m_prompt);

    m_sb = new QStatusBar(m_client);
    m_sb->setSizeGripEnabled(true);
    m_summary = new QLabel(m_sb);
    m_sb->addWidget(m_summary, 1);

    m_timer1 = new QTimer(this);
    connect(m_timer1, &QTimer::timeout, this, &FrmHttpMulti::ClipboardTick);

    // Tab order: the start fields in reading order, then the buttons below the tabs.
    setTabOrder(m_txtUrl, m_cmdUrlFile);
    setTabOrder(m_cmdUrlFile, m_txtDest);
    setTabOrder(m_txtDest, m_cmdDestFile);
    setTabOrder(m_cmdDestFile, m_txtUser);
    setTabOrder(m_txtUser, m_txtPort);
    setTabOrder(m_txtPort, m_txtPassword);
    setTabOrder(m_txtPassword, m_text4);
    setTabOrder(m_text4, m_cmdStart);
    setTabOrder(m_cmdStart, m_cmdClipGet);
    setTabOrder(m_cmdClipGet, m_cmdStop);
}

void FrmHttpMulti::createCustomFrame(QWidget *frame)
{
    // The labels' places are fixed; their font is made small enough for every label to show
    // its whole text in the window's first layout, whatever font the system lends.
    const WindowLayout::ControlArea first =
        WindowLayout::Controls(WindowLayout::Form(WindowLayout::CreationWidth,
                                                  WindowLayout::CreationHeight, 0, 0.5, 0.7, 0)
                                   .Frame1.width);
    const QList<QPair<QString, Rect>> labels = {
        {QStringLiteral("URL:"), WindowLayout::UrlLabel},
        {QStringLiteral("Destination:"), WindowLayout::DestinationLabel},
        {QStringLiteral("&User:"), WindowLayout::UserLabel},
        {QStringLiteral("Port :"), first.portLabel},
        {QStringLiteral("&Password:"), WindowLayout::PasswordLabel},
        {QStringLiteral("CON TimeOut (Sec):"), first.timeOutLabel},
    };
    QFont bold = labelFont(font());
    // Tries 8.25 points, the size of the window's own font, then 8, 7.75 and so on down to 6.5,
    // eight sizes in all. The first at which every label fits is kept; when none fits, the last
    // one tried, 6.5, stays in use.
    for (double points = bold.pointSizeF(); points >= 6.5; points -= 0.25) {
        bold.setPointSizeF(points);
        const QFontMetricsF metrics(bold);
        bool fit = true;
        // The "&" marks an access key and takes up no room, so it is removed before measuring. A
        // label must be strictly narrower than its place to count as fitting.
        for (const auto &[text, r] : labels)
            fit = fit && metrics.horizontalAdvance(QString(text).remove(u'&')) < px(r.width);
        if (fit)
            break;
    }
    auto addLabel = [&](int index, bool right) {
        auto *label = new QLabel(labels.at(index).first, frame);
        label->setFont(bold);
        label->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        place(label, labels.at(index).second);
        return label;
    };
    addLabel(0, true);
    addLabel(1, true);
    QLabel *user = addLabel(2, false);
    // This label and the time-out label are kept as members because Frame1Resize moves them with
    // the width of the frame; the other four keep the place they get here.
    m_portLabel = addLabel(3, false);
    QLabel *password = addLabel(4, false);
    m_timeOutLabel = addLabel(5, false);

    m_txtUrl = new QComboBox(frame);
    m_txtUrl->setEditable(true);
    // The list only grows by the clipboard, URL files and the command line; typing and
    // pressing Enter adds nothing, and nothing completes what the user types.
    m_txtUrl->setInsertPolicy(QComboBox::NoInsert);
    m_txtUrl->setCompleter(nullptr);
    // The text is set before editTextChanged is connected: the handler uses m_cmdStart, which is
    // made only at the end of this method.
    m_txtUrl->setEditText(QStringLiteral("http://127.0.0.1/downloads/sample.zip"));
    m_txtUrl->lineEdit()->setCursorPosition(0);
    place(m_txtUrl, WindowLayout::UrlBox);
    connect(m_txtUrl, &QComboBox::editTextChanged, this,
            [this](const QString &text) { m_cmdStart->setEnabled(!text.isEmpty()); });

    auto addBox = [&](const QString &text, const Rect &r) {
        auto *box = new QLineEdit(text, frame);
        place(box, r);
        return box;
    };
    m_txtDest = addBox(QString(), WindowLayout::DestinationBox);
    m_txtUser = addBox(QStringLiteral("anonymous"), WindowLayout::UserBox);
    user->setBuddy(m_txtUser);
    m_txtPort = addBox(QStringLiteral("80"), WindowLayout::PortBox);
    m_txtPassword = addBox(QStringLiteral("guest@vortaq.example"), WindowLayout::PasswordBox);
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    password->setBuddy(m_txtPassword);
    m_text4 = addBox(QStringLiteral("60"), WindowLayout::TimeOutBox);

    m_cmdUrlFile = new QPushButton(QStringLiteral(".."), frame);
    m_cmdUrlFile->setToolTip(QStringLiteral("Load urls from file.."));
    connect(m_cmdUrlFile, &QPushButton::clicked, this, &FrmHttpMulti::ChooseUrlFile);
    m_cmdDestFile = new QPushButton(QStringLiteral(".."), frame);
    m_cmdDestFile->setToolTip(QStringLiteral("Save download file as.."));
    connect(m_cmdDestFile, &QPushButton::clicked, this, &FrmHttpMulti::ChooseDestination);
    m_cmdStart = new QPushButton(QStringLiteral("&Start (custom)"), frame);
    m_cmdStart->setEnabled(false);
    connect(m_cmdStart, &QPushButton::clicked, this, &FrmHttpMulti::StartCustom);
}

// Links one panel's signals to handlers that are told its index, which the signals do not carry.
// Call it once for each panel: a second call would log and handle each report twice.
void FrmHttpMulti::connectPanel(Vortaq *panel, int i)
{
    // Direct connections: each handler runs to its end inside the panel's event, as the
    // panel expects (a handler may resume the download it is reporting on).
    connect(panel, &Vortaq::RequestSent, this,
            [this, i](qint16, const QString &request) { m_log->RequestSent(i, request); });
    connect(panel, &Vortaq::ReplyCame, this, [this, i, panel](qint16, const QString &header) {
        m_log->ReplyCame(i, panel->UrlAddress(), header);
    });
    connect(panel, &Vortaq::DownloadComplete, this,
            [this, i](qint16 part) { OnDownloadComplete(i, part); });
    connect(panel, &Vortaq::DownloadInComplete, this, [this, i] { OnDownloadInComplete(i); });
    connect(panel, &Vortaq::Aborted, this, &FrmHttpMulti::PanelsChanged);
    connect(panel, &Vortaq::PartialInfoSaved, this,
            [this, i](const QString &path, bool incomplete) {
                OnPartialInfoSaved(i, path, incomplete);
            });
    connect(panel, &Vortaq::EncounteredError, this,
            [this](qint16, qint32, const QString &text) { m_log->EncounteredError(text); });
    connect(panel, &Vortaq::ChecksumNote, this,
            [this, i](bool failed, const QString &text) { m_log->ChecksumNote(i, failed, text); });
    connect(panel, &Vortaq::Notice, this,
            [this, i](qint16, const QString &text) { m_log->Notice(i, text); });
}

void FrmHttpMulti::makeDataFolders()
{
    // downloadFolder takes the data folder as it is, while sessionFolder is given it with a
    // closing separator, as fileListPath is in the constructor.
    const QStringList folders = {m_dataFolder, DataFolders::downloadFolder(m_dataFolder),
                                 DataFolders::sessionFolder(m_dataFolder + QDir::separator())};
    // A folder that cannot be made costs a line in the log and no more: the loop goes on with the
    // next, and so does the start of the window.
    for (const QString &folder : folders) {
        if (!FileHelpers::MakeDirTree(folder))
            Logger1()->AddLog(QStringLiteral("Cannot create the folder ") + folder, 1, 1);
    }
}

// ---- selection and commands --------------------------------------------------------------

void FrmHttpMulti::EnableUI(bool idle)
{
    // The commands fall into two opposite groups: those that start a download are on while the
    // panel is idle, those that stop or reconnect one while it is busy. A new command of either
    // kind belongs here, or it will not follow the panel's state.
    m_cmdStart->setEnabled(idle);
    m_mnuStart->setEnabled(idle);
    m_mnuClipConnect->setEnabled(idle);
    m_cmdStop->setEnabled(!idle);
    m_mnuStop->setEnabled(!idle);
    m_mnuReconnect->setEnabled(!idle);
    m_mnuDisconnect->setEnabled(!idle);
}

// The index must be that of a panel. CurrentPanel() is -1 while none is chosen, so callers make
// sure of a current panel before they pass it.
bool FrmHttpMulti::PanelBusy(int index) const
{
    // Split 0's connection alone does not tell: it may have finished while the others run.
    const Vortaq *panel = Vortaq1().at(index);
    return panel->State() == 7 || panel->IsActive();
}

// With no panel chosen the commands are left as they are; OnDownloadComplete therefore handles
// that case itself.
void FrmHttpMulti::RefreshCommands()
{
    if (CurrentPanel() >= 0)
        EnableUI(!PanelBusy(CurrentPanel()));
}

// To be called after whatever may have started or ended a download. The commands follow the
// current panel alone, while the resume list is brought up to date whichever panel changed.
void FrmHttpMulti::PanelsChanged()
{
    RefreshCommands();
    m_resumes->showRunning();
}

// Gathers one record for each panel, idle ones included, and leaves the wording to
// TransferSummary. Rates are kept in units of 1024 bytes a second: two rows at 100 and 50 add up
// to 153600 bytes a second.
void FrmHttpMulti::ShowTransferSummary()
{
    QList<TransferSummary::Panel> panels;
    for (int i = 0; i < Vortaq1().size(); ++i) {
        const Vortaq *panel = Vortaq1().at(i);
        TransferSummary::Panel figures;
        figures.running = PanelBusy(i);
        // Each row's speed over the engine's last second, as the panel shows it.
        for (const SplitRecord &split : panel->engine().RowSplits())
            figures.bytesPerSecond += double(split.Rate) * 1024;
        figures.done = panel->GetDoneSize();
        figures.total = panel->GetTotalSize();
        // A pause is known only by the engine's status text, so this literal must match the
        // engine's wording exactly, dots included. A panel that is still running is not counted as
        // paused.
        figures.paused = !figures.running && panel->engine().status() == u"Paused..";
        panels.append(figures);
    }
    m_summary->setText(TransferSummary::Text(panels, m_waiting->count()));
}

QString FrmHttpMulti::RunningIn(const QString &sessionFile) const
{
    // Both paths are cleaned before they are compared, so "/a//b" and "/a/b" count as one session;
    // links are not resolved. Panels that run no session are skipped, so an empty name matches
    // none of them.
    const QString wanted = QDir::cleanPath(sessionFile);
    for (const Vortaq *panel : Vortaq1()) {
        const QString running = panel->RunningSession();
        if (!running.isEmpty() && QDir::cleanPath(running) == wanted)
            return panel->Caption();
    }
    return QString();
}

void FrmHttpMulti::PanelSelected()
{
    // Resuming needs a panel to run in, so the resume list is told that one has been chosen before
    // it offers anything.
    m_resumes->setPanelChosen(true);
    RefreshCommands();
}

void FrmHttpMulti::StartCustom()
{
    Vortaq *panel = m_column->current();
    if (!panel)
        return;
    // Both numbers are checked before the panel is touched, so a refusal leaves the panel with the
    // values it had.
    qint64 port = 0;
    const QString portText = m_txtPort->text();
    // The range is checked on the 64-bit value because the cast to qint32 further down would cut a
    // larger one short without a sign: 4294967376 would become 80.
    if (!TextNumber::leadingWhole(portText, port) || port < std::numeric_limits<qint32>::min() ||
        port > std::numeric_limits<qint32>::max()) {
        m_prompt->notify(QStringLiteral("Invalid port number: ") + portText, QString(),
                         UserPrompt::Icon::Warning);
        return;
    }
    qint64 timeout = 0;
    const QString timeoutText = m_text4->text();
    // The same check for the narrower qint16: 65596 would otherwise become 60.
    if (!TextNumber::leadingWhole(timeoutText, timeout) ||
        timeout < std::numeric_limits<qint16>::min() ||
        timeout > std::numeric_limits<qint16>::max()) {
        m_prompt->notify(QStringLiteral("Invalid time-out: ") + timeoutText, QString(),
                         UserPrompt::Icon::Warning);
        return;
    }
    // The URL is the engine's to refuse, once; the commands follow what the start made of
    // the panel, once it has returned.
    panel->setUrlAddress(m_txtUrl->currentText());
    panel->setLocalFilePath(m_txtDest->text());
    panel->setRemotePort(qint32(port));
    panel->setConnectTimeout(qint16(timeout));
    panel->setCredentials(m_txtUser->text(), m_txtPassword->text());
    panel->StartDownload();
    PanelsChanged();
}

void FrmHttpMulti::StopCurrent()
{
    Vortaq *panel = m_column->current();
    if (!panel)
        return;
    // The state is taken before the stop so that the list is read again only when this call turned
    // a busy panel idle. A panel that was idle already, or that is still busy after the call,
    // leaves the list alone.
    const bool wasBusy = PanelBusy(CurrentPanel());
    panel->StopDownload();
    // A stopped download stays listed for resuming (its engine listed it with its plan):
    // show it now, not only at the next start.
    if (wasBusy && !PanelBusy(CurrentPanel()))
        m_resumes->RefreshResumeList();
    PanelsChanged();
}

void FrmHttpMulti::Reconnect()
{
    Vortaq *panel = m_column->current();
    if (!panel || !PanelBusy(CurrentPanel()))
        return;
    // Stopping saves the session; resuming it reconnects every split where its part ends.
    const QString session = panel->GetConfFileName();
    panel->StopDownload();
    // Resumes only when the stop took effect and a session file is there to resume from; otherwise
    // the panel stays as the stop left it.
    if (!PanelBusy(CurrentPanel()) && QFileInfo::exists(session))
        panel->ResumeDownload(session);
    PanelsChanged();
}

void FrmHttpMulti::ClipboardGet()
{
    Vortaq *panel = m_column->current();
    if (!panel || panel->State() != 0)
        return;
    // Copied links often bring a line end or blanks with them, which are trimmed. The text goes
    // straight to the panel and not through the URL box, so what the user has typed there stays.
    panel->DownloadByURL(QGuiApplication::clipboard()->text().trimmed());
    PanelsChanged();
}

void FrmHttpMulti::ResumeSelected()
{
    ResumeSession(m_resumes->selectedSession());
}

// The common end of the menu entry, the resume tab's button and an address that was changed. With
// no current panel or an empty session name it does nothing.
void FrmHttpMulti::ResumeSession(const QString &session)
{
    Vortaq *panel = m_column->current();
    if (!panel || session.isEmpty())
        return;
    // A session runs in one panel at a time: say where, rather than that the panel is busy.
    if (const QString running = RunningIn(session); !running.isEmpty()) {
        m_prompt->notify(ResumeRows::RunningNotice(running), QStringLiteral("Resume .."),
                         UserPrompt::Icon::Information);
        return;
    }
    // The password was never saved: the boxes give it again.
    panel->setCredentials(m_txtUser->text(), m_txtPassword->text());
    panel->ResumeDownload(session);
    PanelsChanged();
}

void FrmHttpMulti::ShowAbout()
{
    frmAbt_M box(this);
    box.setTitle(Product::Name);
    box.exec();
}

void FrmHttpMulti::Configure()
{
    // What the dialog writes takes effect at the next start.
    FrmOpt::Configure(this, *m_settings, *m_prompt, m_dataFolder,
                      Vortaq1().first()->ProgressFill());
}

// True means that the window may close, which it gives without a question when no panel is busy.
// After a "yes" the running downloads have been dropped here, so the caller must go on and close.
bool FrmHttpMulti::ConfirmExit()
{
    bool connected = false;
    for (int i = 0; i < Vortaq1().size() && !connected; ++i)
        connected = PanelBusy(i);
    if (!connected)
        return true;
    if (!m_prompt->askYesNo(
            QStringLiteral("At least one activity is under process ! Do you wish to exit any way?"),
            QStringLiteral("Close or not ?"), UserPrompt::Icon::Question))
        return false;
    // The user has answered for every panel: none asks again. Each download is saved where
    // it stands, so that it is resumed at the next start; an idle panel has nothing to save.
    for (int i = 0; i < Vortaq1().size(); ++i) {
        if (PanelBusy(i))
            Vortaq1().at(i)->DropDownload();
    }
    return true;
}

void FrmHttpMulti::closeEvent(QCloseEvent *event)
{
    if (!ConfirmExit()) {
        event->ignore();
        return;
    }
    // Written only once the close is settled, so a refused close leaves the stored settings as
    // they were. The splitter ratios go with the geometry because the constructor needs both to
    // bring the same layout back.
    m_settings->save(SettingsStore::ConfigSection, StartupSettings::LogOptionKey,
                     m_log->StoredLogOptions());
    StartupSettings::SaveWindow(*m_settings, saveGeometry(), m_shRatio, m_svRatio);
    m_settings->sync();
    event->accept();
}

// ---- events of the panels --------------------------------------------------------------

void FrmHttpMulti::OnDownloadComplete(int i, int part)
{
    // The end of a single part needs nothing here; -1 speaks for the whole download. Without this
    // test a file loaded in five parts would be announced for each of them as well.
    if (part != -1)
        return;
    // RefreshCommands does nothing while no panel is chosen, so in that case the commands are set
    // to idle directly.
    if (CurrentPanel() == -1)
        EnableUI(true);
    else
        PanelsChanged();
    m_log->DownloadComplete(i);
    TellFinished(Vortaq1().at(i)->LocalFilePath());
    // The engine has taken a completed download off the file list: it leaves the resume list.
    m_resumes->RefreshResumeList();
}

void FrmHttpMulti::TellFinished(const QString &path)
{
    // The box does not wait for its OK: several downloads that end together each show one,
    // and none holds up the panel that reported it.
    m_prompt->announce(QStringLiteral("Download completed.. Check it ??\r\n") +
                           QDir::toNativeSeparators(path),
                       QString(), UserPrompt::Icon::Information);
    notices()->finished(path);
}

// Made at the first finished download and used again for the later ones. A service handed to the
// constructor is returned as it is, and the session bus is then not touched.
DesktopNotices *FrmHttpMulti::notices()
{
    if (!m_notices) {
        m_ownNotices = std::make_unique<DesktopNotices>(QDBusConnection::sessionBus());
        m_notices = m_ownNotices.get();
    }
    return m_notices;
}

void FrmHttpMulti::OnPartialInfoSaved(int i, const QString &path, bool incomplete)
{
    // Saves of a session that do not mark an interrupted download need no word to the user.
    if (!incomplete)
        return;
    Vortaq *panel = Vortaq1().at(i);
    // Logged before the question, for two reasons: askYesNo holds this handler until the user
    // answers, and a resume would start the panel afresh while its reason for ending is still to
    // be read.
    m_log->DownloadEnded(i, panel->EndReason());
    const QString text =
        QStringLiteral("The following file was interrupted before the download completed.\r\n"
                       "File : ") +
        panel->UrlAddress() + QStringLiteral("\r\nPress YES to resume download..");
    if (m_prompt->askYesNo(text, QStringLiteral("Download Incomplete.."),
                           UserPrompt::Icon::Question)) {
        // Resumes in the panel that reported the interruption, which need not be the current one.
        panel->ResumeDownload(path);
        m_log->ResumedIncomplete(i, path);
    }
    // Runs after either answer, since both a resumed and a declined download change what the list
    // has to show.
    m_resumes->RefreshResumeList();
}

void FrmHttpMulti::OnDownloadInComplete(int i)
{
    // What no resume can change was not offered: it is said here, once.
    if (Vortaq1().at(i)->EndedForGood()) {
        m_log->DownloadEnded(i, Vortaq1().at(i)->EndReason());
        m_resumes->RefreshResumeList();
    }
    // The state is looked up anew rather than taken as idle, because a panel may be resumed from
    // within its own report.
    PanelsChanged();
}

// ---- URL intake and agents ---------------------------------------------------------------

void FrmHttpMulti::AddUrls(const QStringList &urls)
{
    // Every URL joins the list, and the first of them also goes into the box. That change of text
    // fires editTextChanged, which enables the start button. ListUrls is the variant that leaves
    // the box's text alone.
    for (const QString &url : urls)
        m_txtUrl->addItem(url);
    if (!urls.isEmpty()) {
        m_txtUrl->setEditText(urls.first());
        m_txtUrl->lineEdit()->setCursorPosition(0);
    }
}

namespace {

// Appends to the URL box's list and leaves the box's own text as it is.
void appendToList(QComboBox *box, const QString &url)
{
    // Adding to an empty combo box makes the new item current and overwrites what was typed, so
    // the text is saved and put back. Signals are blocked meanwhile, or the handler of
    // editTextChanged would act on the passing value.
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->addItem(url);
    box->setEditText(text);
}

QStringList listed(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

void FrmHttpMulti::ListUrls(const QStringList &urls)
{
    for (const QString &url : urls)
        appendToList(m_txtUrl, url);
}

void FrmHttpMulti::LoadUrls(const QString &path)
{
    // URLs from a file take the same way as those from the clipboard monitor: LinkIntake decides
    // what becomes of them, not the window.
    m_intake->Take(LinkOffers::FromUrls(UrlIntake::FromFile(path)), LinkIntake::Source::Collected);
}

void FrmHttpMulti::ChooseUrlFile()
{
    const QString path =
        m_dialogs->openFile(this, QStringLiteral("Load urls from file.."), ListFilter);
    if (!path.isEmpty())
        LoadUrls(path);
}

void FrmHttpMulti::ChooseDestination()
{
    QString suggested = m_txtDest->text();
    if (suggested.isEmpty()) {
        // An address ending in "/files/a.zip" suggests "a.zip" in the download folder, and one
        // ending in "/" gives an empty name, so the folder alone. Joining them without a separator
        // relies on downloadFolder ending in one.
        const QString name = QUrl(m_txtUrl->currentText().trimmed()).fileName();
        suggested = DataFolders::downloadFolder(m_dataFolder) + name;
    }
    const QString path = m_dialogs->saveFile(this, QStringLiteral("Save download file as.."),
                                             QStringLiteral("All Files (*.*)|*.*"), suggested);
    if (!path.isEmpty())
        m_txtDest->setText(path);
}

// m_clipText is kept while the monitor is off, so a text that was already looked at is not taken
// again when the monitor is switched back on.
void FrmHttpMulti::MonitorClicked()
{
    if (m_chkClip->Value() == 1)
        m_timer1->start();
    else
        m_timer1->stop();
}

void FrmHttpMulti::ClipboardTick()
{
    // The new text is stored before the link is handed on, so a further tick finds it already
    // seen, whatever became of the link.
    const QString seen = m_clipText;
    m_clipText = QGuiApplication::clipboard()->text().trimmed();
    // A text is looked at once: a refused link is not refused again every tick.
    if (m_clipText == seen)
        return;
    if (const auto url = UrlIntake::FromClipboard(m_clipText, listed(m_txtUrl)))
        m_intake->Take(LinkOffers::FromUrls({*url}), LinkIntake::Source::Collected);
}

void FrmHttpMulti::LoadAgents()
{
    auto addItem = [this](const QString &agent) {
        // The caption is the agent text itself: an "&" in it is no access key.
        QAction *item = m_menuAgent->addAction(QString(agent).replace(u'&', QStringLiteral("&&")));
        // ChooseAgent reads the agent from here and not from the caption, where "A&B" stands as
        // "A&&B".
        item->setData(agent);
        item->setCheckable(true);
        m_agentGroup->addAction(item);
        m_mnuAgent.append(item);
        return item;
    };
    // Panel 0 gives the default agent, so it must exist by now. The default comes first in the
    // menu, followed by the entries of the list file; when that file is missing, the default is
    // the only choice.
    m_defaultAgent = Vortaq1().first()->defAgent();
    // setChecked raises toggled but not triggered, so ChooseAgent does not run and the panels keep
    // the agent they have.
    addItem(m_defaultAgent)->setChecked(true);
    for (const QString &agent :
         AgentList::Read(m_dataFolder + QDir::separator() + AgentList::FileName))
        addItem(agent);
}

void FrmHttpMulti::ChooseAgent(QAction *item)
{
    item->setChecked(true);
    const QString agent = item->data().toString();
    // The agent belongs to the whole window: every panel gets it, not only the current one.
    for (Vortaq *panel : Vortaq1())
        panel->setAgentID(agent);
}

qint64 FrmHttpMulti::SpeedLimitRate() const
{
    return m_allLimit->rate();
}

void FrmHttpMulti::ChooseSpeedLimit()
{
    const std::optional<qint64> rate = SpeedLimit::Ask(
        *m_prompt,
        QStringLiteral("Speed limit of all downloads together (200k, 1.5M); empty for none:"),
        m_allLimit->rate());
    // No value means that nothing is to change, which is not the same as a rate that stands for no
    // limit.
    if (!rate)
        return;
    // The running downloads get the new rate before it is stored, so a failed write affects only
    // what the next start will read.
    m_allLimit->setRate(*rate);
    // Kept at once: the window writes no other setting when it closes.
    m_settings->save(SettingsStore::ConfigSection, StartupSettings::SpeedLimitKey,
                     SpeedLimit::Field(*rate));
    if (!m_settings->sync())
        m_prompt->notify(QStringLiteral("Cannot save the speed limit in ") + m_settings->fileName(),
                         QString(), UserPrompt::Icon::Error);
    m_sb->showMessage(QStringLiteral("Speed limit of all downloads: ") + SpeedLimit::Shown(*rate));
}

// ---- layout and colour schemes -------------------------------------------------------------

double FrmHttpMulti::innerWidth() const
{
    return tw(m_client->width());
}

double FrmHttpMulti::innerHeight() const
{
    return tw(m_client->height());
}

double FrmHttpMulti::statusBarHeight() const
{
    return tw(m_sb->height());
}

bool FrmHttpMulti::eventFilter(QObject *watched, QEvent *event)
{
    // The widget has its new size by the time this event arrives, so the layout methods can read
    // it directly. The event is passed on afterwards and not swallowed.
    if (event->type() == QEvent::Resize) {
        if (watched == m_client)
            FormResize();
        else if (watched == m_frame1)
            Frame1Resize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmHttpMulti::FormResize()
{
    if (isMinimized())
        return;
    // The status bar is placed first because statusBarHeight() reads its actual height, and the
    // other regions are computed from what that leaves.
    const int sbHeight = m_sb->sizeHint().height();
    m_sb->setGeometry(0, m_client->height() - sbHeight, m_client->width(), sbHeight);
    const WindowLayout::Regions r =
        WindowLayout::Form(innerWidth(), innerHeight(), statusBarHeight(), m_shRatio, m_svRatio,
                           tw(m_column->height()));
    place(m_sh, r.SH);
    place(m_sv, r.SV);
    place(Logger1(), r.Logger1);
    place(m_column, r.Picture1);
    // A new size for this frame raises a resize event of its own, which eventFilter answers with
    // Frame1Resize; that is how the controls inside follow the window.
    place(m_frame1, r.Frame1);
}

void FrmHttpMulti::Frame1Resize()
{
    const WindowLayout::ControlArea a = WindowLayout::Controls(
        tw(m_frame1->width()), tw(m_frame1->height()),
        WindowLayout::DesignedFrame1Height(tw(menuBar()->sizeHint().height())));
    place(m_ts, a.TS);
    // The frames that are hidden get the area too, so changing tabs needs no layout.
    for (QWidget *frame : m_frameP)
        place(frame, a.frame);
    place(m_txtUrl, a.urlBox);
    place(m_txtDest, a.destinationBox);
    place(m_cmdStart, a.startButton);
    place(m_cmdUrlFile, a.urlBrowse);
    place(m_cmdDestFile, a.destinationBrowse);
    place(m_portLabel, a.portLabel);
    place(m_txtPort, a.portBox);
    place(m_timeOutLabel, a.timeOutLabel);
    place(m_text4, a.timeOutBox);
    place(m_cmdClipGet, a.clipboardGet);
    place(m_cmdStop, a.stop);
    place(m_chkClip, a.monitorClipboard);
    place(m_chkLog, a.fileLogging);
    // The resume list was placed as one of the frames above; this call lets it arrange its own
    // controls from the same areas.
    m_resumes->place(a);
}

void FrmHttpMulti::ShowSelectedTab()
{
    // A tab widget without a current tab gives -1, which is taken as the first tab so that the
    // index into m_frameP stays valid.
    const std::size_t shown = std::size_t(qBound(0, m_ts->currentIndex(), 2));
    for (std::size_t i = 0; i < m_frameP.size(); ++i)
        m_frameP[i]->setVisible(i == shown);
    // The frame is a sibling of the tab widget and would be hidden behind it if it were not on
    // top.
    m_frameP[shown]->raise();
}

void FrmHttpMulti::DragSH(double x)
{
    // The bar's place, the pointer's x and the width go in as twips. The answer says whether the
    // bar may move, where to, and which ratio to remember for FormResize; the colour is set in
    // either case.
    const WindowLayout::Drag d =
        WindowLayout::DragSH(tw(m_sh->x()), x, innerWidth(), m_sh->BackColor());
    if (d.moved) {
        m_sh->move(px(d.position), m_sh->y());
        m_shRatio = float(d.ratio);
    }
    m_sh->setBackColor(d.colour);
}

void FrmHttpMulti::DragSV(double y)
{
    // Works as DragSH does, but down the window, where the status bar's height also counts.
    const WindowLayout::Drag d =
        WindowLayout::DragSV(tw(m_sv->y()), y, innerHeight(), statusBarHeight(), m_sv->BackColor());
    if (d.moved) {
        m_sv->move(m_sv->x(), px(d.position));
        m_svRatio = float(d.ratio);
    }
    m_sv->setBackColor(d.colour);
}

void FrmHttpMulti::SplitterReleased(SplitterBar *bar)
{
    // Puts back the bar's resting colour, which the drag may have changed, and then lays out the
    // regions from the ratio that the drag left.
    bar->setBackColor(WindowLayout::ButtonFace);
    FormResize();
}

void FrmHttpMulti::ChooseScheme(int scheme)
{
    // A click on the item that is already ticked has just cleared its tick, so it is set again
    // before the early return.
    m_mnuColor.at(scheme)->setChecked(true);
    if (scheme == m_scheme)
        return;
    for (int i = 0; i < m_mnuColor.size(); ++i)
        m_mnuColor.at(i)->setChecked(i == scheme);
    Color(scheme);
}

void FrmHttpMulti::Color(int scheme)
{
    // Remembered so that ChooseScheme can tell a repeated choice from a new one.
    m_scheme = scheme;
    m_column->Color(scheme);
}
