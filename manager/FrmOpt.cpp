/*
 * Builds a three-tab settings dialog in fixed twip coordinates, loads it from a settings store and
 * writes marked values back. Two tables drive the sliders and check boxes: one index links a table
 * row, its widget, its stored key and its change mark. Signals from the controls set a mark and
 * enable the save button. The constructor builds the pages, then the buttons, and loads the
 * settings last, because the signal handlers use those widgets. Loading runs through the same
 * handlers as user input, so the button is disabled again afterwards. Saving creates the folders
 * first, then writes, syncs and closes.
 */
#include "manager/FrmOpt.h"

#include "controls/ActiveLabel.h"
#include "controls/FlatCheckBox.h"
#include "manager/DialogLayout.h"
#include "manager/FrmDir.h"
#include "manager/MountPoints.h"
#include "panel/ProgressTextures.h"
#include "platform/DataFolders.h"
#include "platform/FileHelpers.h"
#include "platform/SettingsStore.h"
#include "platform/TextNumber.h"
#include "platform/Twips.h"
#include "platform/UserPrompt.h"

#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

namespace {

const QString Section = SettingsStore::ConfigSection;
const QString DataDirKey = QStringLiteral("Data Dir");
const QString ProgBarKey = QStringLiteral("ProgBar");

// Client area, in twips, and the parts every tab shares.
constexpr int WidthTwips = 5610;
// The button row ends at 3720 + 360 = 4080 twips, which leaves 75 below it. Moving a row further
// down means raising this too.
constexpr int HeightTwips = 4155;
constexpr int Edge = 60;
constexpr int FrameTop = 420;
// 5610 - 2 * 60 = 5490 twips; the tab strip and the footer use the same width.
constexpr int FrameWidth = WidthTwips - 2 * Edge;
constexpr int FrameHeight = 2910;
constexpr int Inset = 120; // contents from a frame's edge
// 5490 - 2 * 120 = 5250 twips, the full width of a slider or path row.
constexpr int InnerWidth = FrameWidth - 2 * Inset;
constexpr int PreviewWidth = 2295;
constexpr int PreviewHeight = 195;

// One row describes one slider together with its label and its stored setting.
struct SliderSetup
{
    // Only the part up to and including the first colon survives; updateSliderLabel replaces the
    // question marks with the value.
    const char *caption; // as designed, before the value is filled in
    // In all four rows the first l number equals the caption's length through the colon, 31 in the
    // first row, so check it when a caption changes.
    const char *format;
    int minimum;
    int maximum;
    const char *key;
    // Used twice: as the slider's position while the page is built, and as the fallback when
    // startUp reads the key.
    const char *defaultValue; // when the key is absent
    const char *suffix;
    // Also the page step, so a page key moves the split size by 50 and the other sliders by 1.
    int tickInterval;
};

// The row number is the index into m_sliders, m_sliderLabels and m_sliderMarks, so reordering rows
// renumbers the sliders for callers of Slider1 and aLbl1 as well.
const std::array<SliderSetup, FrmOpt::SliderCount> Sliders{{
    {"Minimum Split Size (10 -500)KB:  ???", "l=31,bc=7364656;l=1;l=10,bc=255", 10, 500,
     "MinSplitSize", "10", "KB", 50},
    {"Maximum Number of splits(1-6):  ??", "l=30,bc=7364656;l=1;l=10,bc=255", 1, 6, "MaxSplit", "4",
     "", 1},
    {"Maximum Simultaneous downloads (1 -6):  ??", "l=38,bc=7364656;l=1;l=10,bc=255", 1, 6,
     "MaxDownload", "3", "", 1},
    {"Maximum Tries for connection (1-30): ??", "l=36,bc=7364656;l=1;l=10,bc=255", 1, 30, "ConTry",
     "6", "", 1},
}};

struct BoxSpec
{
    const char *caption;
    const char *key; // stored files rely on these pairs, odd as some of them read
};

// The position here is the box index used by m_boxes, m_boxMarks and Check1. The place on screen
// comes from BoxRows, so boxes can be moved without touching the stored keys.
const std::array<BoxSpec, FrmOpt::BoxCount> Boxes{{
    {"Maintain logs", "Auto Download"},
    {"Log real &HTTP message", "Logging"},
    {"&Remove completed jobs", "RealLog"},
    {"&Autostart downloads", "Remove Completed"},
    {"&Clean dependency files", "Clean files"},
    {"CheckBox1", "Custom0"},
    {"CheckBox1", "Custom1"},
}};

// The boxes from top to bottom.
constexpr std::array<int, FrmOpt::BoxCount> BoxRows{3, 0, 1, 2, 4, 5, 6};

// The tables hold plain char literals, so a caption or key added there must stay within Latin-1.
QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// A folder inside base, with one separator between them whether or not base ends with one.
QString inside(const QString &base, const QString &name)
{
    // The isEmpty test comes first because back() must not be called on an empty string. "D:/x"
    // and "D:/x/" with "y" both give "D:/x/y".
    return FileHelpers::IsPathSeparator(base.isEmpty() ? QChar() : base.back())
               ? base + name
               : base + u'/' + name;
}

// The parameter named text hides the helper of that name in here, so callers convert table
// captions before the call.
QLabel *caption(const QString &text, QWidget *parent, const QRect &where)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(where);
    return label;
}

} // namespace

// The settings and prompt references are kept for the dialog's whole life, so both objects must
// outlive it.
FrmOpt::FrmOpt(SettingsStore &settings, UserPrompt &prompt, ColourValue progressFill,
               QWidget *owner)
    : QDialog(owner, FixedDialogFlags), m_settings(settings), m_prompt(prompt),
      m_progressFill(progressFill)
{
    setWindowTitle(QStringLiteral("Options"));
    setFont(dialogFont());
    setFixedSize(Twips::toPixels(WidthTwips), Twips::toPixels(HeightTwips));
    setSizeGripEnabled(false);

    m_tabStrip = new QTabBar(this);
    m_tabStrip->setDrawBase(false);
    m_tabStrip->setExpanding(false);
    for (const char *tab : {"Performance", "Paths", "Miscallenous"})
        m_tabStrip->addTab(text(tab));
    // The strip is 420 - 60 + 15 = 375 twips high and ends at 435, 15 twips below the frames' top.
    m_tabStrip->setGeometry(twipRect(Edge, Edge, FrameWidth, FrameTop - Edge + 15));

    // The three pages lie on the same rectangle; showTab decides which one is visible.
    for (std::size_t k = 0; k < m_frames.size(); ++k) {
        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Frame1_%1").arg(k));
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        frame->setGeometry(twipRect(Edge, FrameTop, FrameWidth, FrameHeight));
        m_frames.at(k) = frame;
    }
    // The tabs overlap the frames' top edge by one pixel, so a tab joins its page.
    m_tabStrip->raise();
    buildPerformance(m_frames.at(0));
    buildPaths(m_frames.at(1));
    buildMiscellaneous(m_frames.at(2));
    // Adding the first tab already made it current, before this connection existed, so showTab is
    // called once by hand to hide the other pages.
    connect(m_tabStrip, &QTabBar::currentChanged, this, &FrmOpt::showTab);
    showTab(0);

    m_footer = new ActiveLabel(this);
    m_footer->setGeometry(twipRect(Edge, 3405, FrameWidth, 255));
    m_footer->setCaption(QStringLiteral("Changes will be applied on next run.."));
    m_footer->setFormatString(
        QStringLiteral("l=7,bc=240,fc=65535,font=bi;l=1;l=15,fc=16777215,bc=0;l=1;l=20,"
                       "fc=16777215,font=b,bc=16711680"));

    constexpr int ButtonTop = 3720;
    constexpr int ButtonHeight = 360;
    constexpr int CancelWidth = 1050;
    constexpr int SaveWidth = 1650;
    // 5610 - 60 - 1050 = 4500; the save button then starts at 4500 - 90 - 1650 = 2760, so the pair
    // is laid out from the right edge.
    const int cancelLeft = WidthTwips - Edge - CancelWidth;
    m_save = new QPushButton(QStringLiteral("&Update and Close"), this);
    m_save->setGeometry(twipRect(cancelLeft - 90 - SaveWidth, ButtonTop, SaveWidth, ButtonHeight));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &FrmOpt::UpdateAndClose);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setGeometry(twipRect(cancelLeft, ButtonTop, CancelWidth, ButtonHeight));
    // An auto-default button takes over the Enter key while it has the focus; with this off, Enter
    // stays with the save button.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Must come last: loading the values fires handlers that reach m_save through markChange, and
    // m_save is null until the buttons exist.
    startUp();
}

FrmOpt::~FrmOpt() = default;

void FrmOpt::buildPerformance(QFrame *frame)
{
    for (int i = 0; i < SliderCount; ++i) {
        const SliderSetup &setup = Sliders.at(std::size_t(i));
        // The rows start at 105, 810, 1515 and 2220; the last slider ends at 2220 + 270 + 330 =
        // 2820, inside the 2910 of the frame.
        const int top = 105 + i * 705;
        auto *label = new ActiveLabel(frame);
        label->setGeometry(twipRect(Inset, top, InnerWidth, 255));
        label->setForeColor(Colour::White);
        label->setCaption(text(setup.caption));
        label->setFormatString(text(setup.format));
        m_sliderLabels.at(std::size_t(i)) = label;

        auto *slider = new QSlider(Qt::Horizontal, frame);
        slider->setGeometry(twipRect(Inset, top + 270, InnerWidth, 330));
        slider->setRange(setup.minimum, setup.maximum);
        // As designed, each slider stands at the value its key defaults to.
        slider->setValue(TextNumber::roundHalfEven(
            TextNumber::leadingNumber(QString::fromLatin1(setup.defaultValue))));
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(setup.tickInterval);
        slider->setPageStep(setup.tickInterval);
        // Connected after the range and value are set. A signal any earlier would run
        // updateSliderLabel while this slider's array entry and m_save are still null.
        connect(slider, &QSlider::valueChanged, this, [this, i] { updateSliderLabel(i); });
        m_sliders.at(std::size_t(i)) = slider;
    }
}

void FrmOpt::buildPaths(QFrame *frame)
{
    constexpr int LabelHeight = 210;
    constexpr int BoxHeight = 315;
    constexpr int BrowseWidth = 450;

    QLabel *base = caption(QStringLiteral("&Base Data Folder (will contain the two subfolders)"),
                           frame, twipRect(Inset, 105, InnerWidth, LabelHeight));
    m_text1 = new QLineEdit(frame);
    m_text1->setGeometry(twipRect(Inset, 330, InnerWidth - BrowseWidth - 60, BoxHeight));
    base->setBuddy(m_text1);
    // textChanged also fires when the program sets the text, so startUp, setDataFolder and Browse
    // all refresh the derived paths through this one connection.
    connect(m_text1, &QLineEdit::textChanged, this, &FrmOpt::baseFolderEdited);
    m_browse = new QPushButton(QStringLiteral("...."), frame);
    m_browse->setGeometry(twipRect(Inset + InnerWidth - BrowseWidth, 330, BrowseWidth, BoxHeight));
    m_browse->setAutoDefault(false);
    connect(m_browse, &QPushButton::clicked, this, &FrmOpt::Browse);

    // The third caption is too long for one line in most fonts; it gets two.
    struct Derived
    {
        const char *caption;
        int top;
        // Each line beyond the first adds 195 twips to the label and pushes the box down. The
        // second entry gets 210 + 195 = 405, so its box starts at 1365 + 405 + 15 = 1785.
        int lines;
    };
    const std::array<Derived, 3> derived{{
        {"Configuration Directory (Stores all the configurations):", 735, 1},
        {"Default Download Folder (Downloads without explicit Download path):", 1365, 2},
        {"The main Configuration file  (Stores the main configuration):", 2190, 1},
    }};
    for (std::size_t k = 0; k < derived.size(); ++k) {
        const Derived &d = derived.at(k);
        const int labelHeight = LabelHeight + (d.lines - 1) * 195;
        QLabel *label =
            caption(text(d.caption), frame, twipRect(Inset, d.top, InnerWidth, labelHeight));
        label->setWordWrap(d.lines > 1);
        auto *box = new QLineEdit(frame);
        // These paths follow from the base folder, so they can be read and copied but not typed
        // over.
        box->setReadOnly(true);
        box->setGeometry(twipRect(Inset, d.top + labelHeight + 15, InnerWidth, BoxHeight));
        m_text2.at(k) = box;
    }
    // The configuration folder's box is grey, like a field that cannot be typed in.
    QPalette grey = m_text2.at(0)->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    m_text2.at(0)->setPalette(grey);
}

void FrmOpt::buildMiscellaneous(QFrame *frame)
{
    constexpr int BoxWidth = 2520;
    constexpr int BoxHeight = 330;
    for (std::size_t row = 0; row < BoxRows.size(); ++row) {
        // The row sets only the height on the page; everything stored uses i. Row 0 holds box 3,
        // the autostart box.
        const int i = BoxRows.at(row);
        auto *box = new FlatCheckBox(frame);
        box->setObjectName(QStringLiteral("Check1_%1").arg(i));
        box->setGeometry(twipRect(Inset, 120 + int(row) * 345, BoxWidth, BoxHeight));
        box->setCaption(text(Boxes.at(std::size_t(i)).caption));
        // i is captured by value because the lambda runs long after the loop has ended.
        connect(box, &FlatCheckBox::Click, this, [this, i] {
            m_boxMarks.at(std::size_t(i)) = true;
            markChange();
        });
        m_boxes.at(std::size_t(i)) = box;
    }

    constexpr int Right = Inset + BoxWidth + 120;
    // Right is 120 + 2520 + 120 = 2760, which leaves 5490 - 120 - 2760 = 2610 twips for the
    // right-hand column.
    constexpr int RightWidth = FrameWidth - Inset - Right;
    m_headersHeading = caption(QStringLiteral(" HTTP Headers to process"), frame,
                               twipRect(Right, 120, RightWidth, 255));
    // A label does not paint its own background by default, so the Window colour set below would
    // not show without this.
    m_headersHeading->setAutoFillBackground(true);
    QPalette heading = m_headersHeading->palette();
    heading.setColor(QPalette::Window, Colour::toQColor(8388736u));
    heading.setColor(QPalette::WindowText, Colour::toQColor(Colour::White));
    m_headersHeading->setPalette(heading);
    m_headersList = new QListWidget(frame);
    m_headersList->setGeometry(twipRect(Right, 375, RightWidth, 1020));

    m_progressFrame = new QGroupBox(QStringLiteral("Progress Bar"), frame);
    m_progressFrame->setGeometry(twipRect(Right, 1485, RightWidth, 1155));
    m_progSlider = new QSlider(Qt::Horizontal, m_progressFrame);
    m_progSlider->setGeometry(twipRect(Inset, 285, RightWidth - 2 * Inset, 330));
    m_progSlider->setRange(0, ProgressTextures::LastStyle);
    m_progSlider->setTickPosition(QSlider::TicksBelow);
    m_progSlider->setTickInterval(1);
    m_progSlider->setPageStep(1);
    // styleChanged draws into m_preview, which is created just below, so the slider's value must
    // not change between this line and that one.
    connect(m_progSlider, &QSlider::valueChanged, this, &FrmOpt::styleChanged);
    m_preview = new QLabel(m_progressFrame);
    m_preview->setGeometry(
        twipRect((RightWidth - PreviewWidth) / 2, 780, PreviewWidth, PreviewHeight));
}

// Loads the stored values into the finished controls, then undoes the slider, box and style marks
// and the enabled button that the loading caused.
void FrmOpt::startUp()
{
    // Each step stands alone: a setting that cannot be used leaves its control as designed.
    m_save->setEnabled(false);
    // Setting the text runs baseFolderEdited, which fills the three derived boxes.
    m_text1->setText(m_settings.read(Section, DataDirKey, DataFolders::defaultDataFolder()));

    auto fromSetting = [this](QSlider *slider, const QString &key, const QString &fallback) {
        const qint64 value =
            TextNumber::roundHalfEven(m_settings.readNumber(Section, key, fallback));
        // A value out of range is ignored, not clamped: a stored split size of 600 leaves the
        // slider at 10. The test is made in 64 bits, because narrowing first could turn 4294967301
        // into 5.
        if (value >= slider->minimum() && value <= slider->maximum())
            slider->setValue(int(value));
    };
    for (int i = 0; i < SliderCount; ++i) {
        const SliderSetup &setup = Sliders.at(std::size_t(i));
        fromSetting(m_sliders.at(std::size_t(i)), text(setup.key), text(setup.defaultValue));
    }
    fromSetting(m_progSlider, ProgBarKey, QStringLiteral("0"));

    for (int i = 0; i < BoxCount; ++i) {
        const qint64 value = TextNumber::roundHalfEven(m_settings.readNumber(
            Section, text(Boxes.at(std::size_t(i)).key), QStringLiteral("0")));
        // Any other number, such as 4 or -1, leaves the box as it was built.
        if (value >= 0 && value <= 3)
            m_boxes.at(std::size_t(i))->setValue(int(value));
        m_boxMarks.at(std::size_t(i)) = false;
    }
    for (int i = 0; i < SliderCount; ++i) {
        // A slider that already stood at the stored value sent no signal, so its caption would
        // still show the question marks without this call.
        updateSliderLabel(i);
        m_sliderMarks.at(std::size_t(i)) = false;
    }
    // The dialog always opens at style 0, whatever is stored; the preview shows it even when
    // the slider did not move.
    m_progSlider->setValue(0);
    styleChanged(0);
    // styleChanged has just set the style mark. Left set, it would make the next save replace the
    // stored style with 0 although the user never moved the slider.
    clearMarks();
    // The calls above enabled the button through markChange, so this has to follow them.
    m_save->setEnabled(false);
}

void FrmOpt::setDataFolder(const QString &dataFolder)
{
    // A changed text enables the save button through baseFolderEdited, which is why the button is
    // disabled after this line and not before.
    m_text1->setText(dataFolder);
    m_save->setEnabled(false);
}

int FrmOpt::Configure(QWidget *owner, SettingsStore &settings, UserPrompt &prompt,
                      const QString &dataFolder, ColourValue progressFill)
{
    // The constructor has already loaded the stored base folder; the next call replaces it with
    // the caller's. The dialog lives on the stack and is gone when exec returns.
    FrmOpt dialog(settings, prompt, progressFill, owner);
    dialog.setDataFolder(dataFolder);
    return dialog.exec();
}

void FrmOpt::showTab(int index)
{
    // An index outside the pages, such as the -1 a tab bar reports when it has no current tab,
    // hides them all.
    for (std::size_t k = 0; k < m_frames.size(); ++k)
        m_frames.at(k)->setVisible(int(k) == index);
    if (index >= 0 && index < int(m_frames.size()))
        m_frames.at(std::size_t(index))->raise();
    // Raising the page put it above the strip, so the strip goes back on top to keep the overlap
    // at the frame's edge.
    m_tabStrip->raise();
}

void FrmOpt::updateSliderLabel(int index)
{
    ActiveLabel *label = m_sliderLabels.at(std::size_t(index));
    const QString current = label->Caption();
    label->setCaption(current.left(current.indexOf(u':') + 1) + u' ' +
                      QString::number(m_sliders.at(std::size_t(index))->value()) +
                      text(Sliders.at(std::size_t(index)).suffix));
    m_sliderMarks.at(std::size_t(index)) = true;
    markChange();
}

void FrmOpt::styleChanged(int style)
{
    // The size is in pixels, already converted from twips, so either picture fills the label
    // exactly.
    const QSize size = m_preview->size();
    QImage picture;
    if (style != 0) {
        // Style 3, for example, takes the picture at ResourceBase + 3, stretched to the label
        // without keeping its proportions.
        picture = ProgressTextures::resource(ProgressTextures::ResourceBase + style)
                      .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else {
        picture = QImage(size, QImage::Format_RGB32);
        picture.fill(Colour::toQColor(m_progressFill, palette()));
    }
    m_preview->setPixmap(QPixmap::fromImage(picture));
    m_styleMark = true;
    markChange();
}

void FrmOpt::baseFolderEdited()
{
    m_baseChanged = true;
    markChange();
    const QString base = m_text1->text();
    m_text2.at(0)->setText(inside(base, DataFolders::SessionFolderName));
    m_text2.at(1)->setText(inside(base, DataFolders::DownloadFolderName));
    // Built from the first derived box, so that box must be set before this line.
    m_text2.at(2)->setText(inside(m_text2.at(0)->text(), DataFolders::FileListName));
}

void FrmOpt::markChange()
{
    // Every change handler ends up here, so none of them may run before the constructor has
    // created m_save.
    m_save->setEnabled(true);
}

void FrmOpt::clearMarks()
{
    m_boxMarks.fill(false);
    for (int i = 0; i < 3; ++i)
        m_sliderMarks.at(std::size_t(i)) = false;
    m_styleMark = false;
}

void FrmOpt::Browse()
{
    const QString base = m_text1->text();
    FrmDir selector(m_prompt, this);
    // A base folder that does not exist yet opens the selector in the nearest folder above
    // it that does; with none, the selector stays where it opened, on the base folder's drive.
    for (QString folder = base; !folder.isEmpty() && !selector.setPath(folder);) {
        // Climbs one level per failed try: "/a/b", "/a", "/". The root is its own parent and a
        // bare relative name has the parent ".", so both give an empty string, which ends the
        // loop.
        const QString parent = QFileInfo(folder).path();
        folder = parent == folder || parent == QLatin1String(".") ? QString() : parent;
    }
    selector.setDrive(MountPoints::driveOf(base, selector.drives()));
    selector.exec();
    // Without the flag the base folder stays untouched; with it, a different folder runs
    // baseFolderEdited as if it had been typed.
    if (selector.SelFlag())
        m_text1->setText(selector.getDirectory());
}

void FrmOpt::UpdateAndClose()
{
    // Settings that point at folders which cannot exist would leave the next start without
    // a place for its downloads: say why and let the user choose again.
    for (std::size_t k = 0; k < 2; ++k) {
        const QString folder = m_text2.at(k)->text();
        QString why;
        if (!FileHelpers::MakeDirTree(folder, &why)) {
            m_prompt.notify(folder + u'\n' + why, windowTitle(), UserPrompt::Icon::Warning);
            return;
        }
    }
    for (int i = 0; i < SliderCount; ++i) {
        // An unmarked slider is not written, so a key that is absent stays absent and keeps
        // following its default.
        if (m_sliderMarks.at(std::size_t(i)))
            m_settings.save(Section, text(Sliders.at(std::size_t(i)).key),
                            QString::number(m_sliders.at(std::size_t(i))->value()));
    }
    if (m_baseChanged)
        m_settings.save(Section, DataDirKey, m_text1->text());
    for (int i = 0; i < BoxCount; ++i) {
        if (m_boxMarks.at(std::size_t(i)))
            m_settings.save(Section, text(Boxes.at(std::size_t(i)).key),
                            QString::number(m_boxes.at(std::size_t(i))->Value()));
    }
    if (m_styleMark)
        m_settings.save(Section, ProgBarKey, QString::number(m_progSlider->value()));
    // On failure the return comes before clearMarks, so the marks survive and another press tries
    // the same values again.
    if (!m_settings.sync()) {
        m_prompt.notify(
            QStringLiteral("The settings could not be written to %1").arg(m_settings.fileName()),
            windowTitle(), UserPrompt::Icon::Warning);
        return;
    }
    clearMarks();
    // Ends exec with Accepted, which Configure passes on to its caller; the early returns above
    // keep the dialog open instead.
    accept();
}
