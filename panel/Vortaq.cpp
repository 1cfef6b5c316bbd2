/*
 * Shows one download as a panel and turns the engine's reports into what is seen. The engine calls
 * the nested View, which passes its calls on to the panel; changed captions, row texts, icons and
 * surface pixels are gathered there until flushUpdates puts them on the screen at a limited rate.
 * The frame, bars and indicators are drawn into m_surface, which paintEvent copies out.
 * LayoutPanel computes the geometry this drawing reads, so a change of font, rows or open state
 * needs a layout pass afterwards. Mouse input on the caption bar, icons, arrows and meter rows
 * arrives through eventFilter.
 */
#include "panel/Vortaq.h"

#include "controls/ActiveLabel.h"
#include "controls/AmbientFont.h"
#include "controls/frmAbt.h"
#include "engine/ProxyRules.h"
#include "panel/PanelPictures.h"
#include "panel/PanelTexts.h"
#include "panel/ProgressTextures.h"
#include "platform/DataFolders.h"
#include "platform/Product.h"
#include "platform/TextNumber.h"

#include <QAction>
#include <QGuiApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using PanelLayout::Rect;

// Leading blanks keep the caption text clear of the status icon, which lies over the left end of
// the same bar.
const QString Blanks(Vortaq::CaptionIndent, u' ');
// The lengths of these headings (4, 10 and 11 characters) are repeated as numbers in
// ApplyLabelFormats: change both together.
const QString UrlTag = QStringLiteral("URL:");
const QString FileTag = QStringLiteral("File Size:");
const QString LocalTag = QStringLiteral("Local File:");

// Red is the lowest byte of these values: 4359935 is 0x4286FF, that is red 255, green 134, blue
// 66.
constexpr ColourValue ConnectedFill = 4359935; // orange
constexpr ColourValue ConnectedRim = 65535;    // yellow
constexpr ColourValue IdleFill = 132;          // dark red

// Less than any twip a position can differ by: the far edge of a box is not painted.
constexpr double FarEdge = 1e-3;

// Rounded to a whole twip but kept as a double, since the layout and drawing arithmetic is done in
// doubles.
double whole(double twips)
{
    return double(TextNumber::roundHalfEven(twips));
}

// 9.75 points are 13 pixels at 96 dpi (9.75 * 96 / 72).
QFont captionFontAtCreation()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

// Text measures on the 96-dpi surface the panel draws on.
double textHeight(const QFont &font, const QString &text)
{
    // A surface of its own, so that measuring the caption font leaves the font of m_surface, which
    // the information lines and meters use, as it is.
    DrawSurface measure;
    measure.setFont(font);
    return measure.TextHeight(text);
}

// Both colours are resolved against a palette, so the result holds only for that palette:
// changeEvent applies the colours again when it changes.
QPalette colouredPalette(QPalette palette, ColourValue back, ColourValue fore)
{
    palette.setColor(QPalette::Window, Colour::toQColor(back, palette));
    palette.setColor(QPalette::WindowText, Colour::toQColor(fore, palette));
    return palette;
}

// The parent owns the label; callers keep a plain pointer and never delete it.
QLabel *pictureLabel(QWidget *parent, const QImage &picture, const QString &toolTip)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(picture));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setToolTip(toolTip);
    return label;
}

} // namespace

// The engine's view: every call goes to the panel, which decides how it looks.
class Vortaq::View final : public EngineView
{
public:
    // Only the reference is stored: the panel is still under construction when its constructor
    // makes the view, so nothing may be called on it here.
    explicit View(Vortaq &panel) : m_panel(panel) {}

    void ShowStatus(int index, const QString &text) override { m_panel.showStatus(index, text); }
    void ShowPacketStatus(qint64 count) override { m_panel.showPacketStatus(count); }
    void SetUrlLine(const QString &caption) override { m_panel.setLine(m_panel.m_lblURL, caption); }
    void SetFileSizeLine(const QString &caption) override
    {
        m_panel.setLine(m_panel.m_lblFile, caption);
    }
    void SetLocalFileLine(const QString &caption) override
    {
        m_panel.setLine(m_panel.m_lblLocal, caption);
    }
    void AddMeterRow(int index) override { m_panel.addMeterRow(index); }
    void RemoveMeterRow(int index) override { m_panel.removeMeterRow(index); }
    void SetPlannedSize(int index, const QString &tag) override
    {
        m_panel.setPlannedSize(index, tag);
    }
    void LayoutPanel() override { m_panel.LayoutPanel(); }
    // The engine's call takes the rate from SecondBytes, while the panel's own redraw passes the
    // stored Rate instead. The percent and rate shown go back to the engine as the result.
    SplitMeter UpdateSplitMeter(int index, bool full, const SplitRecord &split,
                                bool connected) override
    {
        return m_panel.updateSplitMeter(index, full, split, connected,
                                        PanelTexts::splitRate(split.SecondBytes));
    }
    void DrawSplitIndicator(int index, bool connected) override
    {
        m_panel.drawSplitIndicator(index, connected);
    }
    void ShowDoneText(qint64 doneSize, qint64 totalSize) override
    {
        m_panel.showDoneText(doneSize, totalSize);
    }
    void ShowIdleIcon(bool visible) override { m_panel.showIdleIcon(visible); }
    void ShowActivityFrames(bool frame1, bool frame2) override
    {
        m_panel.showActivityFrames(frame1, frame2);
    }

private:
    Vortaq &m_panel;
};

// ---- creation ----------------------------------------------------------------------------

Vortaq::Vortaq(UserPrompt *prompt, QWidget *parent, Clock *clock)
    : QWidget(parent), m_prompt(prompt ? prompt : &m_silentPrompt),
      m_view(std::make_unique<View>(*this))
{
    // Qt does not clear the background before painting, so paintEvent has to cover the whole
    // exposed area itself; DrawFrame keeps the surface as large as the widget for that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on any part selects the panel: the children take no focus of their own.
    setFocusPolicy(Qt::StrongFocus);
    // Rounded up, because rounding down would allow a panel below the minimum: 3500 twips at 15 to
    // the pixel are 233.3, so 234 pixels.
    setMinimumWidth(int(std::ceil(PanelLayout::MinWidth / Twips::PerPixel)));
    m_surface.setPalette(palette());
    m_surface.setFont(ambientFont(*this));
    m_captionFont = captionFontAtCreation();

    // One run of the timer serves all changes made while it waits; scheduleUpdate starts it again
    // for the next ones.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &Vortaq::flushUpdates);

    createChildren();
    // The engine gets a bare pointer to the view, so the view must exist before it and outlive it.
    // The children come before both, as a report from the engine may touch them.
    m_engine = std::make_unique<DownloadEngine>(m_view.get(), prompt, nullptr, clock);
    // The proxy variables of the desktop session, as the command-line tools honour them.
    DownloadSettings settings = m_engine->settings();
    settings.Proxies = ProxyRules::FromEnvironment(QProcessEnvironment::systemEnvironment());
    m_engine->apply(settings);

    // Connected directly: a host handler runs to its end before the engine goes on.
    DownloadEngine *e = m_engine.get();
    const auto direct = Qt::DirectConnection;
    connect(e, &DownloadEngine::RequestSent, this, &Vortaq::RequestSent, direct);
    connect(e, &DownloadEngine::ReplyCame, this, &Vortaq::ReplyCame, direct);
    connect(e, &DownloadEngine::DownloadComplete, this, &Vortaq::DownloadComplete, direct);
    connect(e, &DownloadEngine::DownloadInComplete, this, &Vortaq::DownloadInComplete, direct);
    connect(e, &DownloadEngine::Aborted, this, &Vortaq::Aborted, direct);
    connect(e, &DownloadEngine::DataArrival, this, &Vortaq::DataArrival, direct);
    connect(e, &DownloadEngine::PartialInfoSaved, this, &Vortaq::PartialInfoSaved, direct);
    connect(e, &DownloadEngine::SlideDown, this, &Vortaq::SlideDown, direct);
    connect(e, &DownloadEngine::SlideUP, this, &Vortaq::SlideUP, direct);
    connect(e, &DownloadEngine::Timeout, this, &Vortaq::Timeout, direct);
    connect(e, &DownloadEngine::EncounteredError, this, &Vortaq::EncounteredError, direct);
    connect(e, &DownloadEngine::Resize, this, &Vortaq::Resize, direct);
    connect(e, &DownloadEngine::ChecksumNote, this, &Vortaq::ChecksumNote, direct);
    connect(e, &DownloadEngine::Notice, this, &Vortaq::Notice, direct);

    // Last, because it sets limits on the engine and lays out the children, and so needs both.
    InitProperties();
}

Vortaq::~Vortaq()
{
    // The engine goes first (its timer stops), while the children it reports to still exist,
    // and the host hears nothing from a panel on its way out.
    m_engine->disconnect(this);
    m_flushTimer.stop();
    // reset() makes m_engine null before the engine's destructor runs, so a report arriving from
    // that destructor meets the null checks in splitCount, storedPercent and the meter methods.
    m_engine.reset();
}

void Vortaq::createChildren()
{
    m_lblCAP = new QLabel(QStringLiteral("*"), this);
    m_lblCAP->setTextFormat(Qt::PlainText);
    m_lblCAP->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblCAP->setAutoFillBackground(true);
    m_lblCAP->setFont(m_captionFont);
    m_lblCAP->setToolTip(QStringLiteral("Currently Ideal"));
    // A label would not act on clicks itself; the filter lets the panel open its menu or slide
    // when the bar is clicked.
    m_lblCAP->installEventFilter(this);
    applyCaptionColours();

    // Made after the caption label, because later siblings lie on top: the icons and the arrow
    // buttons share the caption bar's area and would otherwise be hidden behind it.
    m_imgA[0] = pictureLabel(this, PanelPictures::idleIcon(), QString());
    m_imgA[1] = pictureLabel(this, PanelPictures::activityFrame(1), QString());
    m_imgA[2] = pictureLabel(this, PanelPictures::activityFrame(2), QString());
    m_imgA[1]->hide();
    m_imgA[2]->hide();
    for (QLabel *icon : m_imgA)
        icon->installEventFilter(this);
    m_imgUP =
        pictureLabel(this, PanelPictures::slideUpButton(), QStringLiteral("Slide UP [Close]"));
    m_imgDN =
        pictureLabel(this, PanelPictures::slideDownButton(), QStringLiteral("Slide Down [Open]"));
    // Exactly one arrow is unhidden at a time, and it tells which state the panel last took on:
    // ApplyVisualState compares it with m_visualState.
    m_imgDN->hide();
    m_imgUP->installEventFilter(this);
    m_imgDN->installEventFilter(this);

    // The four information lines are built alike. They get no event filter, as they report a press
    // through their own MouseDown signal.
    const auto line = [this](const QString &caption) {
        auto *label = new ActiveLabel(this);
        label->setFocusPolicy(Qt::NoFocus);
        label->setAutoRedraw(true);
        label->setForeColor(Colour::White);
        label->setCaption(caption);
        connect(label, &ActiveLabel::MouseDown, this,
                [this, label](qint16 button, qint16, float x, float y) {
                    // The position comes in twips relative to the label, so it is turned into
                    // pixels before it is mapped to the screen.
                    if (button == 2)
                        popupMenu(label->mapToGlobal(
                            QPoint(PanelLayout::pixel(x), PanelLayout::pixel(y))));
                });
        return label;
    };
    m_lblURL = line(UrlTag + QStringLiteral(" ??"));
    m_lblFile = line(FileTag + QStringLiteral(" ??"));
    m_lblLocal = line(LocalTag + QStringLiteral(" ??"));
    m_lblStat = line(QStringLiteral("Status: ??"));

    // Row 0 always exists and always has a label: addMeterRow copies new rows from it and
    // removeMeterRow refuses to remove it.
    MeterRow row;
    row.label = newMeterLabel();
    m_rows.append(row);
    applyRowColours(m_rows.first());

    m_mmb = new QMenu(this);
    m_actPause = m_mmb->addAction(QStringLiteral("&Pause"));
    connect(m_actPause, &QAction::triggered, this, &Vortaq::MenuPause);
    connect(m_mmb->addAction(QStringLiteral("&Disconnect")), &QAction::triggered, this,
            &Vortaq::StopDownload);
    // "&Reconnect" has no action.
    m_mmb->addAction(QStringLiteral("&Reconnect"));
    connect(m_mmb->addAction(QStringLiteral("&Clipboard Connect")), &QAction::triggered, this,
            [this] {
                const QClipboard *clipboard = QGuiApplication::clipboard();
                DownloadByURL(clipboard ? clipboard->text() : QString());
            });
    connect(m_mmb->addAction(QStringLiteral("&Save Configuration")), &QAction::triggered, this,
            &Vortaq::MenuSaveConfiguration);
    connect(m_mmb->addAction(QStringLiteral("Speed &limit...")), &QAction::triggered, this,
            &Vortaq::AskSpeedLimit);
    m_mmb->addSeparator();
    connect(m_mmb->addAction(QStringLiteral("&About")), &QAction::triggered, this, &Vortaq::About);
}

// A child made while the panel is already on screen stays invisible until it is shown.
// placeChildren does that once the row has its place, so a new row never flashes up at the top
// left corner.
QLabel *Vortaq::newMeterLabel()
{
    auto *label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    label->setFont(m_surface.font());
    label->installEventFilter(this);
    return label;
}

// The defaults of a new panel. The order matters at the end: ApplyFont and ApplyCaptionFont
// measure the line and caption heights that LayoutPanel then reads.
void Vortaq::InitProperties()
{
    m_surface.setFont(ambientFont(*this));
    m_engine->setMaxSplit(4);
    m_engine->setMaxConTry(5);
    m_engine->setSplitMinSize(10);
    m_engine->setDataDir(DataFolders::engineDefaultDataDir());
    // When the constructor calls this no object name can have been set yet, so the caption starts
    // as "Vortaq".
    m_captionTag = objectName().isEmpty() ? QStringLiteral("Vortaq") : objectName();
    m_lblCAP->setText(Blanks + m_captionTag);
    m_borderColor = 16711680;
    m_progressBorder = 16744576;
    m_progressFill = 16761087;
    m_progressBack = 16732240;
    m_visualState = 0;
    m_progBarID = 0;
    LoadProgressTexture();
    ApplyFont();
    ApplyCaptionFont();
    LayoutPanel();
}

void Vortaq::About()
{
    // Modal for the user, but the caller is not held in a nested event loop; titled with the
    // product's name, which the program's own name is not.
    frmAbt::open(nullptr, 0, Product::Name);
}

// ---- handing the appearance down ---------------------------------------------------------

void Vortaq::ApplyFont()
{
    const QFont &font = m_surface.font();
    for (ActiveLabel *label : {m_lblURL, m_lblFile, m_lblLocal, m_lblStat})
        label->setFont(font);
    for (const MeterRow &row : std::as_const(m_rows)) {
        if (row.label)
            row.label->setFont(font);
    }
    // Capitals together with a descender, in the font just handed out. The rows and lines take the
    // new height only at the next LayoutPanel.
    m_lineHeight = whole(m_surface.TextHeight(QStringLiteral("GRjh")));
}

// The colour is also stored in each row, because the label's palette holds only the resolved
// colour: changeEvent and addMeterRow work from the stored value.
void Vortaq::ApplyBackColor()
{
    const ColourValue back = BackColor();
    for (ActiveLabel *label : {m_lblURL, m_lblFile, m_lblLocal, m_lblStat})
        label->setBackColor(back);
    for (MeterRow &row : m_rows) {
        row.back = back;
        applyRowColours(row);
    }
}

void Vortaq::ApplyForeColor()
{
    const ColourValue fore = m_surface.ForeColor();
    for (ActiveLabel *label : {m_lblURL, m_lblFile, m_lblLocal, m_lblStat})
        label->setForeColor(fore);
    for (MeterRow &row : m_rows) {
        row.fore = fore;
        applyRowColours(row);
    }
}

void Vortaq::ApplyCaptionFont()
{
    m_lblCAP->setFont(m_captionFont);
    // At least as high as the 14-pixel icons and arrows that lie on the bar: a font measuring 180
    // twips still gives 210.
    m_captionHeight =
        qMax(whole(textHeight(m_captionFont, QStringLiteral("dds"))), PanelLayout::ButtonSize);
}

void Vortaq::applyCaptionColours()
{
    m_lblCAP->setPalette(colouredPalette(m_lblCAP->palette(), m_captionBack, m_captionFore));
}

void Vortaq::applyRowColours(const MeterRow &row)
{
    if (row.label)
        row.label->setPalette(colouredPalette(row.label->palette(), row.back, row.fore));
}

// For each line the first number is the length of its heading and the edit start is one more,
// which skips the blank behind it: "Status:" has 7 characters, so the text that varies starts at
// 8.
void Vortaq::ApplyLabelFormats()
{
    const ColourValue c = m_borderColor;
    m_lblStat->setFormatString(PanelTexts::headingFormat(7, c));
    m_lblStat->setEditStart(8);
    m_lblURL->setFormatString(PanelTexts::headingFormat(4, c));
    m_lblURL->setEditStart(5);
    m_lblFile->setFormatString(PanelTexts::headingFormat(10, c));
    m_lblFile->setEditStart(11);
    m_lblLocal->setFormatString(PanelTexts::headingFormat(11, c));
    m_lblLocal->setEditStart(12);
}

// The size line's label doubles as the store of the bar texture, which drawBar reads back from it.
// Style 3 loads resource 103; style 0 and numbers outside 1 to 10 clear the picture.
void Vortaq::LoadProgressTexture()
{
    if (m_progBarID >= ProgressTextures::FirstStyle && m_progBarID <= ProgressTextures::LastStyle)
        m_lblFile->setPicture(
            ProgressTextures::resource(m_progBarID + ProgressTextures::ResourceBase));
    else
        m_lblFile->setPicture(QImage());
}

// ---- layout and decoration ---------------------------------------------------------------

void Vortaq::LayoutPanel()
{
    // Resizing the panel below can deliver a resize event at once, and resizeEvent calls this
    // method: without the flag the pass would start again inside itself.
    if (m_inLayout)
        return;
    m_inLayout = true;
    PanelLayout::Input in;
    in.width = qMax(twipWidth(), PanelLayout::MinWidth);
    in.captionHeight = m_captionHeight;
    in.lineHeight = m_lineHeight;
    // Measured from a fixed sample and not from the current texts, so the rows keep their width
    // while their figures change.
    in.meterWidth = whole(m_surface.TextWidth(QString::fromUtf16(PanelLayout::MeterSample)));
    in.rows = int(m_rows.size());
    in.open = isOpen();
    m_geometry = PanelLayout::compute(in);

    // The width is the host's choice, above the minimum; the height is always dictated by the
    // layout. With a caption of 300 twips, lines of 210 and one row, the open panel is 1590 twips
    // or 106 pixels high, the collapsed one 360 twips or 24 pixels.
    const int widthPx = qMax(width(), minimumWidth());
    const int heightPx = PanelLayout::pixel(m_geometry.height);
    if (size() != QSize(widthPx, heightPx))
        resize(widthPx, heightPx); // its resize event comes back here and is let pass
    placeChildren();
    // Cleared before the drawing and the signal, so that a Resize handler that changes the panel
    // gets a layout pass of its own.
    m_inLayout = false;

    DrawFrame();
    if (!isOpen())
        redrawMeters(); // an open frame has redrawn them already
    // Sent after each completed pass, also when the size stayed the same.
    Q_EMIT Resize();
}

void Vortaq::placeChildren()
{
    using PanelLayout::pixelRect;
    m_lblCAP->setGeometry(pixelRect(m_geometry.caption));
    const std::array<ActiveLabel *, 4> lines{m_lblURL, m_lblFile, m_lblLocal, m_lblStat};
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines.at(i)->setGeometry(pixelRect(m_geometry.lines.at(i)));
    // The index is checked against both lists, and a slot emptied by removeMeterRow has no label:
    // it keeps its place in the layout but shows nothing.
    for (int i = 0; i < m_rows.size() && i < m_geometry.rows.size(); ++i) {
        if (QLabel *label = m_rows.at(i).label) {
            label->setGeometry(pixelRect(m_geometry.rows.at(i)));
            label->show();
        }
    }
    m_imgUP->setGeometry(pixelRect(m_geometry.button));
    m_imgDN->setGeometry(pixelRect(m_geometry.button));
    for (QLabel *icon : m_imgA)
        icon->setGeometry(pixelRect(m_geometry.icon));
}

void Vortaq::fillBox(double x1, double y1, double x2, double y2, ColourValue colour)
{
    // An empty or reversed box is dropped, so callers may pass edges that cross on a narrow or low
    // panel.
    if (x2 <= x1 || y2 <= y1)
        return;
    // With the far edges pulled in, boxes that share an edge meet without overlapping: from 60 to
    // 75 only pixel 4 is painted, as 74.999 still falls in it while 75 would reach pixel 5.
    m_surface.FillBox(x1, y1, x2 - FarEdge, y2 - FarEdge, colour);
}

void Vortaq::DrawFrame()
{
    // The surface must match the widget before anything is drawn, since paintEvent copies it pixel
    // for pixel.
    if (m_surface.sizePixels() != size())
        m_surface.resize(size());
    m_surface.Cls();
    const double w = twipWidth();
    const double h = twipHeight();
    const double capH = m_geometry.caption.height;
    const double capW = m_geometry.caption.width;

    // The band behind the caption bar and the left edge, 45 twips or 3 pixels wide, are drawn in
    // both states; the right edge and the bottom band belong to the open panel only.
    fillBox(0, 0, w, capH + 30, m_borderColor);
    fillBox(0, 0, 45, h, m_borderColor);
    if (isOpen()) {
        fillBox(w - 60, 0, w, h, m_borderColor);
        fillBox(0, m_geometry.bottomBand, w, h, m_borderColor);
    }
    fillBox(0, h - 15, w, h, m_captionFore);
    // One pixel beyond each end of the caption bar, one shorter at top and bottom: the bar's
    // ends look rounded.
    fillBox(60, 30, 75, capH, m_captionBack);
    fillBox(capW + 75, 30, capW + 90, capH, m_captionBack);
    surfaceChanged(rect());

    // Cls has wiped the indicators and bars along with the frame, so an open panel draws them all
    // again.
    if (isOpen()) {
        for (int i = 0; i < m_rows.size(); ++i)
            DrawSplitIndicator(i);
        redrawMeters();
    }
}

// The height follows from the state in the layout pass: an open panel takes the height its
// rows give now, also when rows were added while it was collapsed.
void Vortaq::CollapsePanel()
{
    m_visualState = 1;
    m_imgUP->hide();
    m_imgDN->show();
    LayoutPanel();
    // Sent after the layout, so a handler finds the panel at its collapsed height.
    Q_EMIT SlideUP();
}

void Vortaq::ExpandPanel()
{
    m_visualState = 0;
    m_imgUP->show();
    m_imgDN->hide();
    LayoutPanel();
    setCaption(m_captionTag);
    Q_EMIT SlideDown();
}

void Vortaq::ApplyVisualState()
{
    // The visible arrow tells whether the change has been made already, so calling this twice
    // slides and signals once. isHidden() is asked, not isVisible(), because it also holds while
    // the panel itself is not on screen.
    if (m_visualState != 0 && !m_imgUP->isHidden())
        CollapsePanel();
    else if (m_visualState == 0 && !m_imgDN->isHidden())
        ExpandPanel();
}

// ---- bars, indicators and meters ---------------------------------------------------------

int Vortaq::splitCount() const
{
    // One row per connection: a session re-split into more ranges still has MaxSplit rows.
    return m_engine ? m_engine->MeterRows() : 1;
}

float Vortaq::storedPercent(int index) const
{
    // Rows and splits are numbered separately: RowSplit names the range a row's connection works
    // on. A row without a valid range counts as 0 percent.
    const int split = m_engine ? m_engine->RowSplit(index) : -1;
    if (split < 0 || split >= m_engine->Splits().size())
        return 0.0f;
    return m_engine->Splits().at(split).Percent;
}

void Vortaq::redrawMeters()
{
    // Once nothing runs, a row that the engine said is complete stays so (a finished
    // download's row, which a meter would turn into "Not Connected.. (100.0%)"): only its bar
    // is drawn again.
    const bool running = m_engine && m_engine->Busy();
    // Built the way showStatus builds a row's text, brackets included, because the comparison
    // below is with the finished text.
    const QString complete = PanelTexts::meterStatus(QStringLiteral("Download Complete."));
    for (int i = 0; i < splitCount(); ++i) {
        if (!running && meterText(i) == complete)
            DrawProgress(qint16(i), true);
        else
            UpdateSplitMeter(i, true);
    }
}

void Vortaq::UpdateSplitMeter(int PartIndex, bool bFull)
{
    // The row shows the range its connection works on now.
    const int index = m_engine ? m_engine->RowSplit(PartIndex) : -1;
    if (index < 0 || index >= m_engine->Splits().size())
        return;
    const SplitRecord &split = m_engine->Splits().at(index);
    // Between ticks SecondBytes holds only part of a second: the last whole second's speed
    // is the one to show.
    updateSplitMeter(PartIndex, bFull, split, m_engine->SplitConnected(index), split.Rate);
}

EngineView::SplitMeter Vortaq::updateSplitMeter(int index, bool full, const SplitRecord &split,
                                                bool connected, float rate)
{
    EngineView::SplitMeter meter;
    // The stored percent goes in as the fallback, so a split with an empty range keeps the share
    // it showed.
    meter.Percent = PanelTexts::splitPercent(split, split.Percent);
    meter.Rate = rate;
    // The bar comes first and has its own checks; the text below needs only a label, so a row that
    // has no place in the layout yet still gets its text.
    drawBar(index, full, meter.Percent);
    if (index >= 0 && index < m_rows.size() && m_rows.at(index).label) {
        // A range with no end yet is a download whose size nobody knows: no share of it.
        if (connected && split.EndMarker <= split.Offset)
            setRowText(index, PanelTexts::soFarMeter(
                                  qMax<qint64>(split.CurPos - split.Offset - 1, 0), meter.Rate));
        else if (connected)
            setRowText(index,
                       PanelTexts::connectedMeter(meter.Percent, m_rows.at(index).tag, meter.Rate));
        else if (index < splitCount())
            showStatus(index, PanelTexts::notConnectedStatus(meter.Percent));
    }
    return meter;
}

void Vortaq::DrawProgress(qint16 PartIndex, bool bFull)
{
    // Draws from the stored share and leaves the row's text alone, unlike UpdateSplitMeter, which
    // works out both anew.
    drawBar(PartIndex, bFull, storedPercent(PartIndex));
}

void Vortaq::DrawAllProgress(bool bFull)
{
    for (int i = 0; i < m_rows.size(); ++i)
        DrawProgress(qint16(i), bFull);
}

void Vortaq::drawBar(int index, bool full, float percent)
{
    // A row added since the last layout pass is in m_rows but has no geometry yet; it gets its bar
    // when LayoutPanel has placed it.
    if (index < 0 || index >= splitCount() || index >= m_rows.size() || !m_rows.at(index).label ||
        index >= m_geometry.rows.size())
        return;
    const Rect &m = m_geometry.rows.at(index);
    // The bar takes seven tenths of the row's height. A row at top 1275, 210 high, gives h7 = 147
    // and t = 1305, so the frame runs from 1305 to 1437.
    const double h7 = whole(m.height * 0.7);
    const double t = whole(m.top + 30);
    const double r = whole(m.left - 30);

    // Only a full drawing erases what was there. Otherwise the fill is painted over the old one,
    // which suits a growing share; a share that fell would leave the old end standing.
    if (full) {
        fillBox(255, t - 30, m.left, m.top + m.height - 15, BackColor());
        if (r - FarEdge > 285 && h7 - 15 > 0) {
            fillBox(285, t, r, t + h7 - 15, m_progressBack);
            m_surface.Box(285, t, r - FarEdge, t + h7 - 15 - FarEdge, m_progressBorder);
        }
    }
    // Marked before the early returns below, since the erased background must reach the screen
    // even when no fill follows.
    surfaceChanged(PanelLayout::pixelRect({255, m.top, m.left - 255, m.height}));
    if (percent < 0.5f)
        return;

    // The fill may grow from 300 to r - 15, one pixel inside the frame at either end. With r =
    // 1970 and 50 percent, w is 827.5 and the fill ends at 1127.5.
    const double w = double(percent) * (r - 315) / 100.0;
    if (w <= 0)
        return;
    if (m_progBarID == 0) {
        fillBox(300, t + 30, 300 + w, t + h7 - 45, m_progressFill);
        return;
    }
    // The texture is stretched from (300, t + 30) down to the frame's bottom line, not over
    // it: at its full h7 - 15 it would cover that line and spill below the bar.
    // A texture that could not be made leaves the bar without its fill.
    const QImage texture = m_lblFile->Picture();
    // Counted in whole pixels, so the stretched texture ends exactly above the bottom line: t =
    // 1305 and h7 = 147 give pixel 95 less pixel 89, six rows or 90 twips.
    const int rows = PanelLayout::pixel(t + h7 - 15 - FarEdge) - PanelLayout::pixel(t + 30);
    if (!texture.isNull() && rows > 0)
        m_surface.PaintPicture(texture, 300, t + 30, w, rows * double(Twips::PerPixel));
}

void Vortaq::DrawSplitIndicator(int PartIndex)
{
    drawSplitIndicator(PartIndex,
                       m_engine && m_engine->SplitConnected(m_engine->RowSplit(PartIndex)));
}

void Vortaq::drawSplitIndicator(int index, bool connected)
{
    if (index < 0 || index >= m_rows.size() || index >= m_geometry.rows.size())
        return;
    // All rows share one height, so the first row's serves for each. A row at 1275 that is 210
    // high has its middle at 1380.
    const double y = whole(m_geometry.rows.at(index).top + m_geometry.rows.front().height / 2);
    DrawIndicator(150, y, 75, connected);
}

void Vortaq::DrawIndicator(double x, double y, double r, bool connected)
{
    // With x = 150 and r = 75 the cleared box below runs from 45 to 255: it starts where the left
    // edge of the frame ends and stops where drawBar begins to erase, so neither is damaged.
    const double cx = x;
    const double cy = y - 15;
    // The ball's smoothed edge does not cover all of the one drawn before it: clear a little
    // more than the ball first (not the left edge), so a dark ball never keeps a yellow ring.
    fillBox(qMax(45.0, cx - r - 30), cy - r - 30, cx + r + 30, cy + r + 30, BackColor());
    m_surface.FillCircle(cx, cy, r, connected ? ConnectedFill : IdleFill,
                         connected ? ConnectedRim : BackColor());
    // A small shine at the upper left.
    m_surface.Line(cx - 30, cy - 15, cx - 15 - FarEdge, cy - 15, Colour::White);
    m_surface.Line(cx - 15, cy - 30, cx + 15 - FarEdge, cy - 30, Colour::White);
    // One pixel more on each side than the cleared box, so the whole ball is brought to the
    // screen.
    surfaceChanged(PanelLayout::pixelRect({cx - r - 45, cy - r - 45, 2 * r + 90, 2 * r + 90}));
}

void Vortaq::ShowDoneText()
{
    if (m_engine)
        showDoneText(m_engine->Session().DoneSize, m_engine->Session().TotalSize);
}

void Vortaq::showDoneText(qint64 doneSize, qint64 totalSize)
{
    // A reply without a size (chunked, or read until the server closes) shows what came so far.
    if (totalSize > 0 || doneSize > 0)
        setLine(m_lblFile, PanelTexts::doneText(FileTag, doneSize, totalSize));
}

// ---- what the engine reports -------------------------------------------------------------

void Vortaq::showStatus(int index, const QString &text)
{
    // A negative index means the panel's status line, any other a meter row. An index without a
    // row is ignored.
    if (index < 0) {
        // A packet count still waiting is older than this text; left in place, the next flush
        // would write it over the new status.
        m_pendingPacket = -1;
        setLine(m_lblStat, QStringLiteral("Status: ") + text);
        // The status also becomes the caption bar's tool tip, where it can still be read while the
        // panel is collapsed.
        m_pendingToolTip = text;
        m_toolTipPending = true;
        scheduleUpdate();
    } else if (index < m_rows.size() && m_rows.at(index).label) {
        setRowText(index, PanelTexts::meterStatus(text));
    }
}

void Vortaq::showPacketStatus(qint64 count)
{
    // Made into text at the redraw: of the many that come between two, only the last is seen.
    m_pendingPacket = count;
    scheduleUpdate();
}

void Vortaq::setLine(ActiveLabel *label, const QString &caption)
{
    // A line that says what it said already is not drawn again.
    if (!label || label->Caption() == caption)
        return;
    // The caption changes at once, so later comparisons see the new text; only the drawing waits
    // for flushUpdates. A label is listed once however often it changes in between.
    label->ChangeCaption(caption);
    if (!m_dirtyLines.contains(label))
        m_dirtyLines.append(label);
    scheduleUpdate();
}

void Vortaq::setRowText(int index, const QString &text)
{
    // meterText gives the waiting text when there is one, so the comparison is with what the row
    // will show next. The index must be that of a row with a label, which both callers have
    // checked.
    if (text == meterText(index))
        return;
    m_rows[index].pendingText = text;
    m_rows[index].textPending = true;
    scheduleUpdate();
}

void Vortaq::addMeterRow(int index)
{
    if (index <= 0)
        return;
    // Missing rows below the index are made too, so that adding row 3 to a panel with row 0 gives
    // four rows. The new labels are placed and shown by the next LayoutPanel.
    while (m_rows.size() <= index)
        m_rows.append(MeterRow());
    // Taken only after the list has grown, since appending may move the rows and leave a reference
    // dangling.
    const MeterRow &first = m_rows.first();
    for (int i = 1; i <= index; ++i) {
        MeterRow &row = m_rows[i];
        if (row.label)
            continue;
        // A new row is a copy of row 0: its colours, font and text.
        row.label = newMeterLabel();
        row.label->setFont(first.label->font());
        row.label->setText(meterText(0));
        row.back = first.back;
        row.fore = first.fore;
        row.tag = QStringLiteral("?? MB");
        applyRowColours(row);
    }
}

void Vortaq::removeMeterRow(int index)
{
    if (index <= 0 || index >= m_rows.size() || !m_rows.at(index).label)
        return;
    QLabel *label = m_rows.at(index).label;
    // Hidden at once, because the deferred deletion leaves the label alive until control is back
    // in the event loop.
    label->hide();
    label->deleteLater(); // the engine may be inside an event that came through it
    // The slot is emptied but not taken out, so the rows behind it keep their numbers.
    m_rows[index] = MeterRow();
    // Empty slots are dropped only at the end: of rows 0 to 3, removing 2 leaves a gap, and
    // removing 3 then shortens the list to two rows. Row 0 stays in any case.
    while (m_rows.size() > 1 && !m_rows.last().label)
        m_rows.removeLast();
}

void Vortaq::setPlannedSize(int index, const QString &tag)
{
    if (index >= 0 && index < m_rows.size() && m_rows.at(index).label)
        m_rows[index].tag = tag;
}

void Vortaq::showIdleIcon(bool visible)
{
    // An entry without a value means no change, so the idle icon and the activity frames can be
    // reported separately without undoing each other.
    m_pendingIcons[0] = visible;
    scheduleUpdate();
}

void Vortaq::showActivityFrames(bool frame1, bool frame2)
{
    m_pendingIcons[1] = frame1;
    m_pendingIcons[2] = frame2;
    scheduleUpdate();
}

// ---- children ----------------------------------------------------------------------------

QLabel *Vortaq::ImgA(int index) const
{
    return index >= 0 && index < int(m_imgA.size()) ? m_imgA.at(std::size_t(index)) : nullptr;
}

QLabel *Vortaq::lblMeter(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).label : nullptr;
}

QString Vortaq::meterTag(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).tag : QString();
}

QString Vortaq::meterText(int index) const
{
    if (index < 0 || index >= m_rows.size() || !m_rows.at(index).label)
        return QString();
    const MeterRow &row = m_rows.at(index);
    // A waiting text counts as the row's text already, though the label still shows the old one.
    return row.textPending ? row.pendingText : row.label->text();
}

QString Vortaq::statusText() const
{
    // As for the rows, the answer is what the line is about to show: a waiting packet count comes
    // before the caption.
    return m_pendingPacket >= 0
               ? QStringLiteral("Status: ") + ViewReport::PacketText(m_pendingPacket)
               : m_lblStat->Caption();
}

// ---- screen updates ----------------------------------------------------------------------

void Vortaq::surfaceChanged(const QRect &pixels)
{
    // Areas add up to a region, so many small changes cost one repaint.
    m_dirty += pixels;
    scheduleUpdate();
}

void Vortaq::scheduleUpdate()
{
    // The flush already due will take this change along. Starting the timer again would push it
    // back with each report, and under steady traffic it might never run.
    if (m_flushTimer.isActive())
        return;
    qint64 wait = 0;
    // The first flush comes at the next turn of the event loop, later ones keep their distance:
    // were the gap 100 ms, a change 30 ms after the last flush would wait 70. A gap already over
    // gives 0.
    if (m_sinceFlush.isValid())
        wait = qMax<qint64>(0, RedrawGapMs - m_sinceFlush.elapsed());
    m_flushTimer.start(int(wait));
}

void Vortaq::flushUpdates()
{
    // The latest packet count becomes a status line before the lines are drawn, so it goes out in
    // this same flush.
    if (const qint64 packet = std::exchange(m_pendingPacket, -1); packet >= 0)
        showStatus(-1, ViewReport::PacketText(packet));
    // Stopped only here because showStatus above has scheduled another flush, whose work is done
    // below.
    m_flushTimer.stop();
    bool any = false;
    // The list is taken over and left empty first, so a line marked while these are drawn is kept
    // for the next flush.
    const QList<ActiveLabel *> lines = std::exchange(m_dirtyLines, {});
    for (ActiveLabel *label : lines) {
        label->RenderCaption(false);
        any = true;
    }
    if (std::exchange(m_toolTipPending, false)) {
        m_lblCAP->setToolTip(std::exchange(m_pendingToolTip, QString()));
        any = true;
    }
    for (MeterRow &row : m_rows) {
        // The mark is cleared even for a slot without a label, as the exchange is evaluated first.
        if (std::exchange(row.textPending, false) && row.label) {
            row.label->setText(std::exchange(row.pendingText, QString()));
            any = true;
        }
    }
    for (std::size_t i = 0; i < m_imgA.size(); ++i) {
        if (const std::optional<bool> visible = std::exchange(m_pendingIcons.at(i), std::nullopt)) {
            m_imgA.at(i)->setVisible(*visible);
            any = true;
        }
    }
    if (!m_dirty.isEmpty()) {
        update(std::exchange(m_dirty, QRegion()));
        any = true;
    }
    // Only a flush that showed something starts the waiting time, so an empty one does not delay
    // the next change.
    if (any) {
        ++m_redraws;
        m_sinceFlush.start();
    }
}

// ---- events ------------------------------------------------------------------------------

void Vortaq::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // Only the exposed part is copied, from the same place in the surface, as both have the same
    // size and origin.
    painter.drawImage(area.topLeft(), m_surface.image(), area);
    if (m_borderStyle == 1) {
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel pen draws the right and bottom sides at x + width and y + height, so the
        // rectangle is made one smaller to keep them inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void Vortaq::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutPanel(); // let pass while the layout itself resizes the panel
}

void Vortaq::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The surface holds colours already resolved against the old palette, so its pixels cannot
    // simply be shown again: the frame is drawn anew after the surface and the labels have the new
    // one.
    if (event->type() == QEvent::PaletteChange) {
        m_surface.setPalette(palette());
        applyCaptionColours();
        for (const MeterRow &row : std::as_const(m_rows))
            applyRowColours(row);
        DrawFrame();
    }
}

void Vortaq::mousePressEvent(QMouseEvent *event)
{
    // Besides the bare surface this serves right presses on the icons and arrows: eventFilter lets
    // those through, and a label that ignores a press passes it to its parent.
    if (event->button() == Qt::RightButton)
        popupMenu(event->globalPosition().toPoint());
    QWidget::mousePressEvent(event);
}

// m_pauseCaption is both the menu's text and the record of which action comes next, so its exact
// wording counts: anything other than "&Pause" resumes.
void Vortaq::MenuPause()
{
    // The caption changes whether or not there was anything to pause or resume.
    if (m_pauseCaption == QLatin1String("&Pause")) {
        PauseNow();
        m_pauseCaption = QStringLiteral("Resume");
    } else {
        ResumeNow();
        m_pauseCaption = QStringLiteral("&Pause");
    }
}

void Vortaq::MenuSaveConfiguration()
{
    const QString title = QStringLiteral("Vortaq..");
    const QString url = UrlAddress();
    if (url.isEmpty() || url == QLatin1String("??")) {
        m_prompt->notify(QStringLiteral("No Url specified.."), title,
                         UserPrompt::Icon::Information);
        return;
    }
    // A file that could not be written has been reported; it is never called saved.
    if (m_engine->SaveSession(false))
        m_prompt->notify(QStringLiteral("Session Configuration saved.."), title,
                         UserPrompt::Icon::Information);
}

void Vortaq::popupMenu(const QPoint &globalPos)
{
    // The text is brought up to date just before the menu opens. popup() returns at once, and the
    // chosen action runs later from the event loop.
    m_actPause->setText(m_pauseCaption);
    m_mmb->popup(globalPos);
}

bool Vortaq::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here; anything not handled goes on to the label it was meant
    // for.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    // Valid only after the type check above, which leaves nothing but mouse events.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Searched anew for each event because rows come and go; an emptied slot holds a null label
    // and matches nothing.
    const bool isRow = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                   [watched](const MeterRow &row) { return row.label == watched; });
    const bool isIcon = std::find(m_imgA.cbegin(), m_imgA.cend(), watched) != m_imgA.cend();
    const bool isButton = watched == m_imgUP || watched == m_imgDN;

    // A double click on the caption bar or a status icon switches between open and collapsed, as
    // the arrows do.
    if (type == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
        (watched == m_lblCAP || isIcon)) {
        setVisualState(m_visualState == 0 ? 1 : 0);
        return true;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton &&
        (watched == m_lblCAP || isRow)) {
        popupMenu(mouse->globalPosition().toPoint());
        return true;
    }
    // An arrow works like a push button: the press is remembered, and the panel slides only when
    // the release comes over the same arrow. The second press of a double click arrives as its own
    // event type and is not remembered, so a double click slides once.
    if (isButton && mouse->button() == Qt::LeftButton) {
        auto *button = static_cast<QLabel *>(watched);
        if (type == QEvent::MouseButtonPress) {
            m_pressed = button;
        } else if (type == QEvent::MouseButtonRelease) {
            // The pressed label receives the release even when the pointer has left it, so
            // dragging off the arrow cancels the click.
            const bool inside = button->rect().contains(mouse->position().toPoint());
            const bool clicked = m_pressed == button && inside;
            // Forgotten before the panel slides, because CollapsePanel and ExpandPanel emit
            // signals whose handlers may run further code.
            m_pressed = nullptr;
            if (clicked && button == m_imgUP)
                CollapsePanel();
            else if (clicked && button == m_imgDN)
                ExpandPanel();
        }
        // Left-button events on an arrow end here whether or not they slid the panel, so they do
        // not reach the panel beneath as clicks of its own.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
