#include "manager/FrmHttpMulti.h"

#include "about/frmAbt_M.h"
#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"
#include "controls/MessageBoxPrompt.h"
#include "engine/FileList.h"
#include "engine/ModFileTime.h"
#include "engine/SessionFile.h"
#include "manager/AgentList.h"
#include "manager/ColourSchemes.h"
#include "manager/FileDialogs.h"
#include "manager/FrmOpt.h"
#include "manager/LinkIntake.h"
#include "manager/ResumeRows.h"
#include "manager/SplitterBar.h"
#include "manager/StartupSettings.h"
#include "manager/UrlIntake.h"
#include "manager/WaitingList.h"
#include "manager/WindowIcons.h"
#include "panel/Vortaq.h"
#include "platform/DataFolders.h"
#include "platform/DisplayText.h"
#include "platform/PropertyBag.h"
#include "platform/SettingsStore.h"
#include "platform/TextNumber.h"
#include "platform/Twips.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

namespace {

using WindowLayout::Rect;

int px(double twips)
{
    return Twips::toPixels(twips);
}

double tw(int pixels)
{
    return Twips::fromPixels(pixels);
}

// Puts a widget at a rectangle in twips. A negative width or height cannot be applied: that
// size stays as it was.
void place(QWidget *widget, const Rect &r)
{
    const int left = px(r.left);
    const int top = px(r.top);
    const int width = r.width < 0 ? widget->width() : px(r.left + r.width) - left;
    const int height = r.height < 0 ? widget->height() : px(r.top + r.height) - top;
    widget->setGeometry(left, top, width, height);
}

// A progress bar over a byte count of any size: the range is scaled down to what the bar
// holds. A maximum of 0 or less shows an empty bar.
void setBytesProgress(QProgressBar *bar, qint64 maximum, qint64 value)
{
    bar->setValue(0);
    if (maximum <= 0) {
        bar->setRange(0, 1);
        return;
    }
    int shift = 0;
    while ((maximum >> shift) > std::numeric_limits<int>::max())
        ++shift;
    bar->setRange(0, int(maximum >> shift));
    bar->setValue(int(qBound<qint64>(0, value, maximum) >> shift));
}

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

QFont arial(double points, bool boldItalic)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    return font;
}

constexpr int SessionRole = Qt::UserRole;
constexpr int KeyRole = Qt::UserRole + 1;

const QString ListFilter = QStringLiteral("Text files (*.txt)|*.txt|All Files (*.*)|*.*");

} // namespace

FrmHttpMulti::FrmHttpMulti(QWidget *parent) : FrmHttpMulti(Services(), parent) {}

FrmHttpMulti::FrmHttpMulti(const Services &services, QWidget *parent) : QMainWindow(parent)
{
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
    resize(px(WindowLayout::CreationWidth), px(WindowLayout::CreationHeight));

    // Start-up, in this order. The settings first: panel 0 takes the download settings.
    Vortaq *first = createPanel(0);
    const QString defaultDataDir = services.defaultDataDir.isEmpty()
                                       ? DataFolders::defaultDataFolder()
                                       : services.defaultDataDir;
    const StartupSettings::Values settings = StartupSettings::Read(*m_settings, defaultDataDir);
    first->setSplitMinSize(settings.SplitMinSize);
    first->setMaxSplit(settings.MaxSplit);
    first->setProgBar_ID(settings.ProgBar);
    first->setMaxConTry(quint8(settings.MaxConTry));
    first->engine().setCleanPartFiles(settings.CleanPartFiles);
    const QString logOption = settings.LogOption;
    m_lastPanel = settings.LastPanel;
    m_dataFolder = settings.DataFolder;

    // The data folders; the file list itself is made by the first interrupted download.
    makeDataFolders();
    m_globalListPath = m_dataFolder + QDir::separator() + QStringLiteral("DownloadConf") +
                       QDir::separator() + QStringLiteral("Global.gcf");
    m_svRatio = 0.7f;
    m_shRatio = 0.5f;
    m_currentPanel = -1;
    first->setDataDir(m_dataFolder);
    // Listed by the engine when its plan is saved: after a kill the next start offers it.
    first->engine().setGlobalListPath(m_globalListPath);

    // The other panels, made like panel 0 and collapsed, stacked in the column.
    createPanels(m_lastPanel, m_dataFolder);
    Picture1Resize();
    BuildLogMenu();
    // Only window events already queued run here.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ShowSelectedTab();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The log view, the log file, the resume list, the colours, the agents, the clipboard
    // monitor and, last, the stored log options.
    setUpLogger();
    m_logFile.setPath(ManagerLogFile::PathIn(m_dataFolder));
    openLogfile();
    RefreshResumeList();
    Color(ColourSchemes::Sky);
    m_mnuColor.at(ColourSchemes::Sky)->setChecked(true);
    LoadAgents();
    m_timer1->setInterval(100);
    if (m_chkClip->Value() == 1)
        m_timer1->start();
    else
        m_timer1->stop();
    ApplyLogOptions(logOption);
    m_intake = new LinkIntake(*this, *m_waiting, settings.Autostart);

    m_txtUrl->setFocus();
}

FrmHttpMulti::~FrmHttpMulti()
{
    // The panels go first: their engines may still report while they are torn down.
    for (Vortaq *panel : std::as_const(m_panels))
        panel->disconnect(this);
    qDeleteAll(m_panels);
    m_panels.clear();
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
    connect(m_mnuDisconnect, &QAction::triggered, this, &FrmHttpMulti::StopCurrent);
    connect(m_mnuReconnect, &QAction::triggered, this, &FrmHttpMulti::Reconnect);
    connect(m_mnuResume, &QAction::triggered, this, &FrmHttpMulti::ResumeSelected);
    connect(m_mnuStop, &QAction::triggered, this, &FrmHttpMulti::StopCurrent);
    connect(m_mnuStart, &QAction::triggered, this, &FrmHttpMulti::StartCustom);
    connect(m_mnuClipConnect, &QAction::triggered, this, &FrmHttpMulti::ClipboardGet);
    connect(m_mnuExit, &QAction::triggered, this, &QWidget::close);

    QMenu *option = bar->addMenu(QStringLiteral("Option"));
    m_menuLogging = option->addMenu(QStringLiteral("&Logging"));
    QAction *first = m_menuLogging->addAction(QString());
    first->setCheckable(true);
    m_mnuLG.append(first);
    m_menuAgent = option->addMenu(QStringLiteral("Agent Identification"));
    m_agentGroup = new QActionGroup(this);
    m_agentGroup->setExclusive(true);
    connect(m_agentGroup, &QActionGroup::triggered, this, &FrmHttpMulti::ChooseAgent);
    option->addSeparator();
    m_mnuConfigure = option->addAction(QStringLiteral("&Configure"));
    connect(m_mnuConfigure, &QAction::triggered, this, &FrmHttpMulti::Configure);

    QMenu *colour = bar->addMenu(QStringLiteral("&Color"));
    const QStringList schemes = ColourSchemes::Captions();
    for (int i = 0; i < schemes.size(); ++i) {
        QAction *item = colour->addAction(schemes.at(i));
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
    m_client->installEventFilter(this);

    m_picture1 = new QWidget(m_client);
    m_picture1->setAutoFillBackground(true);
    QPalette column = m_picture1->palette();
    column.setColor(QPalette::Window, Colour::toQColor(8421376));
    m_picture1->setPalette(column);
    m_picture1->installEventFilter(this);
    m_vs = new QScrollBar(Qt::Vertical, m_picture1);
    m_vs->setFixedWidth(px(255));
    m_vs->setRange(0, 0);
    m_vs->hide();
    connect(m_vs, &QScrollBar::valueChanged, this, &FrmHttpMulti::StackPanels);

    m_frame1 = new QWidget(m_client);
    m_frame1->installEventFilter(this);
    m_ts = new QTabWidget(m_frame1);
    m_ts->addTab(new QWidget, QStringLiteral("Custom Configuration"));
    m_ts->addTab(new QWidget, QStringLiteral("Resume Configuration"));
    m_ts->addTab(new QWidget, WaitingList::Caption(0));
    m_ts->setFocusPolicy(Qt::TabFocus);
    connect(m_ts, &QTabWidget::currentChanged, this, &FrmHttpMulti::ShowSelectedTab);
    for (std::size_t i = 0; i < m_frameP.size(); ++i)
        m_frameP[i] = new QWidget(m_frame1);
    createCustomFrame(m_frameP[0]);
    createResumeFrame(m_frameP[1]);
    m_waiting = new WaitingList(m_frameP[2]);
    (new QVBoxLayout(m_frameP[2]))->addWidget(m_waiting);
    connect(m_waiting, &WaitingList::countChanged, this,
            [this](int count) { m_ts->setTabText(2, WaitingList::Caption(count)); });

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
    connect(m_chkLog, &FlatCheckBox::Click, this, &FrmHttpMulti::FileLoggingClicked);

    m_sh = new SplitterBar(Qt::Vertical, m_client);
    connect(m_sh, &SplitterBar::dragged, this, &FrmHttpMulti::DragSH);
    connect(m_sh, &SplitterBar::released, this, [this] { SplitterReleased(m_sh); });
    m_sv = new SplitterBar(Qt::Horizontal, m_client);
    connect(m_sv, &SplitterBar::dragged, this, &FrmHttpMulti::DragSV);
    connect(m_sv, &SplitterBar::released, this, [this] { SplitterReleased(m_sv); });

    m_logger = new Logger(m_client);
    QFont logFont(QStringLiteral("Courier New"));
    logFont.setStyleHint(QFont::TypeWriter);
    logFont.setPointSizeF(9);
    m_logger->setFont(logFont);
    m_logger->setBorderStyle(1);
    m_logger->setTrackFillColor(12582912);
    m_logger->setPrompt(m_prompt);
    // A full log view starts afresh rather than refusing what the downloads report next.
    connect(m_logger, &Logger::BufferFull, this, [](bool &clear) { clear = true; });

    m_sb = new QStatusBar(m_client);
    m_sb->setSizeGripEnabled(true);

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
    for (double points = bold.pointSizeF(); points >= 6.5; points -= 0.25) {
        bold.setPointSizeF(points);
        const QFontMetricsF metrics(bold);
        bool fit = true;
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
    m_portLabel = addLabel(3, false);
    QLabel *password = addLabel(4, false);
    m_timeOutLabel = addLabel(5, false);

    m_txtUrl = new QComboBox(frame);
    m_txtUrl->setEditable(true);
    // The list only grows by the clipboard, URL files and the command line; typing and
    // pressing Enter adds nothing, and nothing completes what the user types.
    m_txtUrl->setInsertPolicy(QComboBox::NoInsert);
    m_txtUrl->setCompleter(nullptr);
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

void FrmHttpMulti::createResumeFrame(QWidget *frame)
{
    m_resumeList = new QTreeWidget(frame);
    m_resumeList->setRootIsDecorated(false);
    m_resumeList->setUniformRowHeights(true);
    m_resumeList->setAllColumnsShowFocus(true);
    m_resumeList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_resumeList->setHeaderLabels(ResumeRows::Columns());
    m_resumeList->setIconSize(QSize(16, 16));
    const int widths[] = {220, 72, 90, 90, 56, 52, 220};
    for (int i = 0; i < int(std::size(widths)); ++i)
        m_resumeList->setColumnWidth(i, widths[i]);
    connect(m_resumeList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *row) { ResumeRowClicked(row); });
    connect(m_resumeList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *row) {
        if (!m_fillingResumeList && row)
            ResumeRowClicked(row);
    });

    m_cmdSlot = new QPushButton(frame);
    m_cmdSlot->hide();
    m_cmdResume = new QPushButton(QStringLiteral("&Resume .."), frame);
    m_cmdResume->setEnabled(false);
    connect(m_cmdResume, &QPushButton::clicked, this, &FrmHttpMulti::ResumeSelected);
    m_progress = new QProgressBar(frame);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
}

namespace {

// The panel as designed on the window, in the window's design-time store of properties: in
// the colours of "&Blue" (start-up applies "&Sky"), without a border, numbered so that the
// user can tell the panels apart. Reading it also gives the caption bar its tag, the caption
// an opened panel shows again.
PropertyBag designedPanel(int index)
{
    const ColourValue none = Colour::system(Colour::ButtonFace);
    PropertyBag bag;
    bag.writeText(QStringLiteral("Caption"), QStringLiteral("      Vortaq%1").arg(index + 1),
                  QString());
    bag.writeFont(QStringLiteral("CaptionFont"), arial(9.75, true), QFont());
    bag.writeFont(QStringLiteral("Font"), arial(8.25, false), QFont());
    bag.writeColour(QStringLiteral("BackColor"), 16732240, none);
    bag.writeColour(QStringLiteral("ForeColor"), 65535, none);
    bag.writeColour(QStringLiteral("CaptionForeColor"), 12632319, none);
    bag.writeColour(QStringLiteral("CaptionBackColor"), 12582912, none);
    bag.writeInteger(QStringLiteral("BorderStyle"), 0, 1);
    return bag;
}

} // namespace

Vortaq *FrmHttpMulti::createPanel(int index)
{
    auto *panel = new Vortaq(m_prompt, m_picture1);
    panel->setObjectName(QStringLiteral("Vortaq1_%1").arg(index));
    panel->ReadProperties(designedPanel(index));
    if (index == 0)
        panel->setGeometry(px(120), px(120), px(4575), px(1470));
    connectPanel(panel, index);
    m_panels.append(panel);
    return panel;
}

void FrmHttpMulti::createPanels(int lastPanel, const QString &dataFolder)
{
    Vortaq *first = m_panels.first();
    for (int i = 1; i <= lastPanel; ++i) {
        Vortaq *panel = createPanel(i);
        panel->CloneLook(*first);
        panel->setDataDir(dataFolder);
        panel->engine().setGlobalListPath(first->engine().GlobalListPath());
        panel->setMaxSplit(first->MaxSplit());
        panel->setSplitMinSize(first->SplitMinSize());
        panel->setMaxConTry(first->MaxConTry());
        panel->engine().setCleanPartFiles(first->engine().CleanPartFiles());
        panel->setVisible(true);
    }
    for (int i = 1; i <= lastPanel; ++i)
        m_panels.at(i)->setVisualState(1);
}

void FrmHttpMulti::connectPanel(Vortaq *panel, int i)
{
    panel->installEventFilter(this);
    // Direct connections: each handler runs to its end inside the panel's event, as the
    // panel expects (a handler may resume the download it is reporting on).
    connect(panel, &Vortaq::RequestSent, this,
            [this, i](qint16, const QString &request) { OnRequestSent(i, request); });
    connect(panel, &Vortaq::ReplyCame, this,
            [this, i](qint16, const QString &header) { OnReplyCame(i, header); });
    connect(panel, &Vortaq::DownloadComplete, this,
            [this, i](qint16 part) { OnDownloadComplete(i, part); });
    connect(panel, &Vortaq::DownloadInComplete, this, [this, i] {
        if (i == m_currentPanel)
            RefreshCommands();
    });
    connect(panel, &Vortaq::Aborted, this, [this, i] {
        if (i == m_currentPanel)
            RefreshCommands();
    });
    connect(panel, &Vortaq::PartialInfoSaved, this,
            [this, i](const QString &path, bool incomplete) {
                OnPartialInfoSaved(i, path, incomplete);
            });
    connect(panel, &Vortaq::SlideDown, this, &FrmHttpMulti::OnSlide);
    connect(panel, &Vortaq::SlideUP, this, &FrmHttpMulti::OnSlide);
    connect(panel, &Vortaq::EncounteredError, this,
            [this, i](qint16, qint32, const QString &text) { OnEncounteredError(i, text); });
}

void FrmHttpMulti::makeDataFolders()
{
    const QString sep = QDir::separator();
    const QStringList folders = {m_dataFolder, m_dataFolder + sep + QStringLiteral("tmpDownloads"),
                                 m_dataFolder + sep + QStringLiteral("DownloadConf")};
    for (const QString &folder : folders) {
        if (!ModFileTime::MakeDirTree(folder))
            m_logger->AddLog(QStringLiteral("Cannot create the folder ") + folder, 1, 1);
    }
}

void FrmHttpMulti::setUpLogger()
{
    m_logger->setBackColor(0);
    m_logger->setLogColors(0, 16777215);
    m_logger->setLogColors(4, 16776960);
    m_logger->setLogColors(5, 16777215);
    m_logger->setLogColors(6, 65535);
    m_logger->setBulletImage(5, WindowIcons::Image(QStringLiteral("qst"), 32));
    m_logger->setBulletImage(6, WindowIcons::Image(QStringLiteral("reply"), 32));
}

// ---- selection and commands --------------------------------------------------------------

void FrmHttpMulti::Discolor(int index)
{
    if (index < 0 || index >= m_panels.size())
        return;
    Vortaq *panel = m_panels.at(index);
    const ColourValue fore = panel->CaptionForeColor();
    panel->setCaptionForeColor(panel->CaptionBackColor());
    panel->setCaptionBackColor(fore);
}

void FrmHttpMulti::EnableUI(bool idle)
{
    m_cmdStart->setEnabled(idle);
    m_mnuStart->setEnabled(idle);
    m_mnuClipConnect->setEnabled(idle);
    m_cmdStop->setEnabled(!idle);
    m_mnuStop->setEnabled(!idle);
    m_mnuReconnect->setEnabled(!idle);
    m_mnuDisconnect->setEnabled(!idle);
}

bool FrmHttpMulti::PanelBusy(int index) const
{
    // Split 0's connection alone does not tell: it may have finished while the others run.
    const Vortaq *panel = m_panels.at(index);
    return panel->State() == 7 || panel->engine().IsActive();
}

void FrmHttpMulti::RefreshCommands()
{
    if (m_currentPanel >= 0)
        EnableUI(!PanelBusy(m_currentPanel));
}

void FrmHttpMulti::SelectPanel(int index)
{
    if (m_currentPanel != -1)
        Discolor(m_currentPanel);
    m_currentPanel = index;
    Discolor(index);
    RefreshCommands();
}

void FrmHttpMulti::StartCustom()
{
    if (m_currentPanel < 0)
        return;
    qint64 port = 0;
    const QString portText = m_txtPort->text();
    if (!TextNumber::leadingWhole(portText, port) || port < std::numeric_limits<qint32>::min() ||
        port > std::numeric_limits<qint32>::max()) {
        m_prompt->notify(QStringLiteral("Invalid port number: ") + portText, QString(),
                         UserPrompt::Icon::Warning);
        return;
    }
    qint64 timeout = 0;
    const QString timeoutText = m_text4->text();
    if (!TextNumber::leadingWhole(timeoutText, timeout) ||
        timeout < std::numeric_limits<qint16>::min() ||
        timeout > std::numeric_limits<qint16>::max()) {
        m_prompt->notify(QStringLiteral("Invalid time-out: ") + timeoutText, QString(),
                         UserPrompt::Icon::Warning);
        return;
    }
    Vortaq *panel = m_panels.at(m_currentPanel);
    panel->setUrlAddress(m_txtUrl->currentText());
    panel->setLocalFilePath(m_txtDest->text());
    panel->setRemotePort(qint32(port));
    panel->setConnectTimeout(qint16(timeout));
    panel->StartDownload();
    RefreshCommands();
}

void FrmHttpMulti::StopCurrent()
{
    if (m_currentPanel < 0)
        return;
    const bool wasBusy = PanelBusy(m_currentPanel);
    m_panels.at(m_currentPanel)->StopDownload();
    // A stopped download stays listed for resuming (its engine listed it with its plan):
    // show it now, not only at the next start.
    if (wasBusy && !PanelBusy(m_currentPanel))
        RefreshResumeList();
    RefreshCommands();
}

void FrmHttpMulti::Reconnect()
{
    if (m_currentPanel < 0)
        return;
    Vortaq *panel = m_panels.at(m_currentPanel);
    if (!PanelBusy(m_currentPanel))
        return;
    // Stopping saves the session; resuming it reconnects every split where its part ends.
    const QString session = panel->GetConfFileName();
    panel->StopDownload();
    if (!PanelBusy(m_currentPanel) && QFileInfo::exists(session))
        panel->ResumeDownload(session);
    RefreshCommands();
}

void FrmHttpMulti::ClipboardGet()
{
    if (m_currentPanel < 0)
        return;
    Vortaq *panel = m_panels.at(m_currentPanel);
    if (panel->State() != 0)
        return;
    panel->DownloadByURL(QGuiApplication::clipboard()->text().trimmed());
    RefreshCommands();
}

void FrmHttpMulti::ResumeSelected()
{
    if (m_currentPanel < 0)
        return;
    const QList<QTreeWidgetItem *> selected = m_resumeList->selectedItems();
    if (selected.isEmpty())
        return;
    m_panels.at(m_currentPanel)->ResumeDownload(selected.first()->data(0, SessionRole).toString());
    RefreshCommands();
}

void FrmHttpMulti::ShowAbout()
{
    frmAbt_M box(this);
    box.setTitle(SettingsStore::Application);
    box.exec();
}

void FrmHttpMulti::Configure()
{
    // What the dialog writes takes effect at the next start.
    FrmOpt::Configure(this, *m_settings, *m_prompt, m_dataFolder, m_panels.first()->ProgressFill());
}

bool FrmHttpMulti::ConfirmExit()
{
    bool connected = false;
    for (int i = 0; i < m_panels.size() && !connected; ++i)
        connected = PanelBusy(i);
    if (!connected)
        return true;
    if (!m_prompt->askYesNo(
            QStringLiteral("At least one activity is under process ! Do you wish to exit any way?"),
            QStringLiteral("Close or not ?"), UserPrompt::Icon::Question))
        return false;
    for (Vortaq *panel : std::as_const(m_panels))
        panel->StopDownload();
    return true;
}

void FrmHttpMulti::closeEvent(QCloseEvent *event)
{
    if (!ConfirmExit()) {
        event->ignore();
        return;
    }
    m_settings->save(SettingsStore::ConfigSection, StartupSettings::LogOptionKey,
                     StoredLogOptions());
    m_settings->sync();
    event->accept();
}

// ---- the resume list ------------------------------------------------------------------

UserPrompt *FrmHttpMulti::listPrompt() const
{
    // A new installation has no list until the first download is interrupted: no news.
    return QFileInfo::exists(m_globalListPath) ? m_prompt : nullptr;
}

void FrmHttpMulti::RefreshResumeList()
{
    m_fillingResumeList = true;
    m_resumeList->clear();
    // An emptied list shows no progress of a row that is gone.
    setBytesProgress(m_progress, 0, 0);
    m_confPaths = QStringList{QString()};
    m_cmdResume->setEnabled(false);
    m_mnuResume->setEnabled(false);
    ModFileTime::ReadFileList(m_globalListPath, m_confPaths, listPrompt());
    const ModFileTime::MarkerLog toLog = [this](const QString &text, int category, int style) {
        m_logger->AddLog(text, category, style);
    };
    for (const QString &path : std::as_const(m_confPaths)) {
        if (path.isEmpty())
            continue;
        SessionInfo info;
        SplitTable splits;
        const int result = ModFileTime::ReadSessionFile(path, info, splits, m_prompt);
        if (result == ModFileTime::SessionFileNotFound) {
            m_logger->AddLog(QStringLiteral("Conf File: ") + path +
                                 QStringLiteral(" could not be found.."),
                             3, 1);
            continue;
        }
        if (result != 0) {
            m_logger->AddLog(QStringLiteral("Error loading conf file: ") + path, 3, 1);
            continue;
        }
        ModFileTime::CheckMarkers(info.LocalFile, splits, toLog);
        ModFileTime::ComputeProgress(info, splits);
        AddResumeItem(info, path);
    }
    m_fillingResumeList = false;
}

void FrmHttpMulti::AddResumeItem(const SessionInfo &info, const QString &sessionFile)
{
    const bool filling = m_fillingResumeList;
    m_fillingResumeList = true;
    const int n = m_resumeList->topLevelItemCount() + 1;
    auto *row = new QTreeWidgetItem(ResumeRows::Texts(info));
    row->setIcon(0, WindowIcons::Icon(ResumeRows::IconKey(info.Url)));
    row->setData(0, KeyRole, ResumeRows::Key(n));
    row->setData(0, SessionRole, sessionFile);
    for (const int column : {2, 3, 4})
        row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    m_resumeList->addTopLevelItem(row);
    if (n == 1)
        setBytesProgress(m_progress, info.TotalSize, info.DoneSize);
    m_resumeList->setCurrentItem(m_resumeList->topLevelItem(0));
    m_fillingResumeList = filling;
}

void FrmHttpMulti::ResumeRowClicked(QTreeWidgetItem *row)
{
    setBytesProgress(m_progress, TextNumber::leadingInteger(row->text(2)),
                     TextNumber::leadingInteger(row->text(3)));
    const bool panelChosen = m_currentPanel != -1;
    m_cmdResume->setEnabled(panelChosen);
    m_mnuResume->setEnabled(panelChosen);
}

// ---- events of the panels --------------------------------------------------------------

void FrmHttpMulti::OnRequestSent(int i, const QString &request)
{
    const QString tag = u'[' + QString::number(i) + u']';
    WriteLogLine(tag + QStringLiteral("-> Request Sent.") + request);
    if (m_mnuLG.at(LogOptions::SentCommand)->isChecked())
        m_logger->AddLog(tag + QStringLiteral("-> ") + request, 5, 3);
    if (i == m_currentPanel)
        RefreshCommands();
}

void FrmHttpMulti::OnReplyCame(int i, const QString &header)
{
    WriteLogLine(QStringLiteral("[Reply:") + m_panels.at(i)->UrlAddress() +
                 QStringLiteral("]\r\n") + header);
    const QString tag = u'[' + QString::number(i) + u']';
    for (const QString &piece : header.split(QStringLiteral("\r\n"))) {
        if (!piece.isEmpty())
            m_logger->AddLog(tag + piece, 0, 1);
    }
}

void FrmHttpMulti::OnDownloadComplete(int i, int part)
{
    if (part != -1)
        return;
    const bool unlisted = ModFileTime::RemoveFromFileList(
        m_globalListPath, m_panels.at(i)->GetConfFileName(), listPrompt());
    if (m_currentPanel == -1)
        EnableUI(true);
    else
        RefreshCommands();
    WriteLogLine(u'[' + QString::number(i) + QStringLiteral("]-> Completed Download :Part#") +
                 QStringLiteral("-1") + QStringLiteral("\r\n"));
    // A completed download leaves the resume list as it leaves the file list.
    if (unlisted)
        RefreshResumeList();
}

void FrmHttpMulti::OnPartialInfoSaved(int i, const QString &path, bool incomplete)
{
    if (!incomplete)
        return;
    setEnabled(false);
    ModFileTime::AddToFileList(m_globalListPath, path, listPrompt());
    setEnabled(true);
    Vortaq *panel = m_panels.at(i);
    const QString text =
        QStringLiteral("The following file was interrupted before the download completed.\r\n"
                       "File : ") +
        panel->UrlAddress() + QStringLiteral("\r\nPress YES to resume download..");
    if (m_prompt->askYesNo(text, QStringLiteral("Download Incomplete.."),
                           UserPrompt::Icon::Question)) {
        panel->ResumeDownload(path);
        WriteLogLine(u'[' + QString::number(i) +
                     QStringLiteral("] Download Incomplete.. Configuration file: ") + path);
    }
    RefreshResumeList();
}

void FrmHttpMulti::OnSlide()
{
    Picture1Resize();
    m_vs->setValue(m_vs->value());
    StackPanels();
}

void FrmHttpMulti::OnEncounteredError(int, const QString &text)
{
    WriteLogLine(text);
}

// ---- logging -------------------------------------------------------------------------------

void FrmHttpMulti::BuildLogMenu()
{
    const QStringList captions = LogOptions::Captions();
    for (int k = int(m_mnuLG.size()); k < LogOptions::Count; ++k) {
        QAction *item = m_menuLogging->addAction(QString());
        item->setCheckable(true);
        m_mnuLG.append(item);
    }
    for (int k = 0; k < LogOptions::Count; ++k) {
        m_mnuLG.at(k)->setText(captions.at(k));
        m_mnuLG.at(k)->setChecked(true);
    }
}

void FrmHttpMulti::ApplyLogOptions(const QString &stored)
{
    LogOptions::Flags flags{};
    for (int k = 0; k < LogOptions::Count; ++k)
        flags[k] = m_mnuLG.at(k)->isChecked();
    LogOptions::Apply(stored, flags);
    for (int k = 0; k < LogOptions::Count; ++k)
        m_mnuLG.at(k)->setChecked(flags[k]);
}

QString FrmHttpMulti::StoredLogOptions() const
{
    LogOptions::Flags flags{};
    for (int k = 0; k < LogOptions::Count; ++k)
        flags[k] = m_mnuLG.at(k)->isChecked();
    return LogOptions::Stored(flags);
}

void FrmHttpMulti::openLogfile()
{
    m_logFile.open();
}

void FrmHttpMulti::WriteLogLine(const QString &text)
{
    if (m_chkLog->Value() == 0)
        return;
    if (!m_logFile.write(DisplayText::generalDateTimeNow(), text) && !m_logFile.isOpen())
        tellLogFailure();
}

void FrmHttpMulti::tellLogFailure()
{
    if (m_logFailureTold)
        return;
    m_logFailureTold = true;
    m_prompt->notify(QStringLiteral("The log file ") + m_logFile.path() +
                         QStringLiteral(" cannot be written: ") + m_logFile.errorString(),
                     QString(), UserPrompt::Icon::Warning);
}

void FrmHttpMulti::FileLoggingClicked()
{
    if (m_chkLog->Value() != 1 || m_logFile.isOpen())
        return;
    if (!m_logFile.open())
        tellLogFailure();
}

// ---- URL intake and agents ---------------------------------------------------------------

void FrmHttpMulti::AddUrls(const QStringList &urls)
{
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
        const QString name = QUrl(m_txtUrl->currentText().trimmed()).fileName();
        suggested = m_dataFolder + QDir::separator() + QStringLiteral("tmpDownloads") +
                    QDir::separator() + name;
    }
    const QString path = m_dialogs->saveFile(this, QStringLiteral("Save download file as.."),
                                             QStringLiteral("All Files (*.*)|*.*"), suggested);
    if (!path.isEmpty())
        m_txtDest->setText(path);
}

void FrmHttpMulti::MonitorClicked()
{
    if (m_chkClip->Value() == 1)
        m_timer1->start();
    else
        m_timer1->stop();
}

void FrmHttpMulti::ClipboardTick()
{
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
        item->setData(agent);
        item->setCheckable(true);
        m_agentGroup->addAction(item);
        m_mnuAgent.append(item);
        return item;
    };
    m_defaultAgent = m_panels.first()->defAgent();
    addItem(m_defaultAgent)->setChecked(true);
    for (const QString &agent :
         AgentList::Read(m_dataFolder + QDir::separator() + AgentList::FileName))
        addItem(agent);
}

void FrmHttpMulti::ChooseAgent(QAction *item)
{
    item->setChecked(true);
    const QString agent = item->data().toString();
    for (Vortaq *panel : std::as_const(m_panels))
        panel->setAgentID(agent);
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
    if (event->type() == QEvent::FocusIn) {
        const qsizetype index = m_panels.indexOf(static_cast<Vortaq *>(watched));
        if (index >= 0)
            SelectPanel(int(index));
    } else if (event->type() == QEvent::Resize) {
        if (watched == m_client)
            FormResize();
        else if (watched == m_picture1)
            Picture1Resize();
        else if (watched == m_frame1)
            Frame1Resize();
    } else if (event->type() == QEvent::Wheel && watched == m_picture1 && m_vs->isVisible()) {
        // The wheel over the column (or a panel in it) scrolls the column.
        QCoreApplication::sendEvent(m_vs, event);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmHttpMulti::FormResize()
{
    if (isMinimized())
        return;
    const int sbHeight = m_sb->sizeHint().height();
    m_sb->setGeometry(0, m_client->height() - sbHeight, m_client->width(), sbHeight);
    const WindowLayout::Regions r =
        WindowLayout::Form(innerWidth(), innerHeight(), statusBarHeight(), m_shRatio, m_svRatio,
                           tw(m_picture1->height()));
    place(m_sh, r.SH);
    place(m_sv, r.SV);
    place(m_logger, r.Logger1);
    place(m_picture1, r.Picture1);
    place(m_frame1, r.Frame1);
}

QList<double> FrmHttpMulti::panelHeights() const
{
    QList<double> heights;
    for (const Vortaq *panel : std::as_const(m_panels))
        heights.append(tw(panel->height()));
    return heights;
}

void FrmHttpMulti::Picture1Resize()
{
    const WindowLayout::Column c =
        WindowLayout::PanelColumn(tw(m_picture1->width()), tw(m_picture1->height()),
                                  tw(m_vs->width()), panelHeights(), m_vs->value());
    {
        const QSignalBlocker block(m_vs);
        place(m_vs, c.scrollBar);
        m_vs->setRange(0, c.maximum);
        m_vs->setPageStep(qMax(1, int(tw(m_picture1->height()) / WindowLayout::ScrollStep)));
        m_vs->setValue(c.value);
        m_vs->setVisible(c.scrollBarShown);
    }
    for (Vortaq *panel : std::as_const(m_panels))
        panel->setGeometry(0, panel->y(), px(c.panelWidth), panel->height());
    StackPanels();
}

void FrmHttpMulti::StackPanels()
{
    const QList<double> tops = WindowLayout::StackTops(m_vs->value(), panelHeights());
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels.at(i)->move(m_panels.at(i)->x(), px(tops.at(i)));
}

void FrmHttpMulti::Frame1Resize()
{
    const WindowLayout::ControlArea a = WindowLayout::Controls(tw(m_frame1->width()));
    place(m_ts, a.TS);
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
    place(m_resumeList, a.resumeList);
    place(m_cmdSlot, a.hiddenSlot);
    place(m_cmdResume, a.resumeButton);
    place(m_progress, a.progressBar);
}

void FrmHttpMulti::ShowSelectedTab()
{
    const std::size_t shown = std::size_t(qBound(0, m_ts->currentIndex(), 2));
    for (std::size_t i = 0; i < m_frameP.size(); ++i)
        m_frameP[i]->setVisible(i == shown);
    m_frameP[shown]->raise();
}

void FrmHttpMulti::DragSH(double x)
{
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
    bar->setBackColor(WindowLayout::ButtonFace);
    FormResize();
}

void FrmHttpMulti::ChooseScheme(int scheme)
{
    m_mnuColor.at(scheme)->setChecked(true);
    if (scheme == m_scheme)
        return;
    for (int i = 0; i < m_mnuColor.size(); ++i)
        m_mnuColor.at(i)->setChecked(i == scheme);
    Color(scheme);
}

void FrmHttpMulti::Color(int scheme)
{
    m_scheme = scheme;
    const ColourSchemes::Scheme &s = ColourSchemes::At(scheme);
    for (Vortaq *panel : std::as_const(m_panels)) {
        panel->setBackColor(s.BackColor);
        panel->setBorderColor(s.BorderColor);
        panel->setCaptionBackColor(s.CaptionBackColor);
        panel->setCaptionForeColor(s.CaptionForeColor);
        panel->setForeColor(s.ForeColor);
        panel->setProgressBack(s.ProgressBack);
        panel->setProgressBorder(s.ProgressBorder);
        panel->setProgressFill(s.ProgressFill);
    }
    if (m_currentPanel != -1)
        Discolor(m_currentPanel);
}
