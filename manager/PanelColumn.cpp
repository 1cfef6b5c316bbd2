/*
 * Keeps a list of panels whose order is both their index and their place on screen. Panel 0 is
 * made first and serves as the model for the copies. Layout sets the scroll bar and the panel
 * widths from the column's size, then StackPanels sets the vertical positions; scrolling runs
 * StackPanels alone. Focus events caught by the filter drive the selection, and slide signals from
 * the panels lead back to Layout when a height has changed. WindowLayout calculates in twips,
 * while the widgets and the remembered heights are in pixels.
 */
#include "manager/PanelColumn.h"

#include "manager/ColourSchemes.h"
#include "manager/Placement.h"
#include "manager/WindowLayout.h"
#include "panel/Vortaq.h"
#include "platform/PropertyBag.h"
#include "platform/Twips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace {

QFont arial(double points, bool boldItalic)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(boldItalic);
    font.setItalic(boldItalic);
    return font;
}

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

int px(double twips)
{
    return Twips::toPixels(twips);
}

double tw(int pixels)
{
    return Twips::fromPixels(pixels);
}

} // namespace

PanelColumn::PanelColumn(UserPrompt *prompt, QWidget *parent, Clock *clock)
    : QWidget(parent), m_prompt(prompt), m_clock(clock)
{
    // A plain child widget does not paint its palette's Window colour unless this is set.
    setAutoFillBackground(true);
    QPalette column = palette();
    column.setColor(QPalette::Window, Colour::toQColor(8421376));
    setPalette(column);
    m_vs = new QScrollBar(Qt::Vertical, this);
    m_vs->setFixedWidth(px(255));
    m_vs->setRange(0, 0);
    m_vs->hide();
    connect(m_vs, &QScrollBar::valueChanged, this, &PanelColumn::StackPanels);
}

PanelColumn::~PanelColumn()
{
    // Out of the list first: a panel torn down must not be selected or stacked any more.
    const QList<Vortaq *> panels = std::exchange(m_panels, {});
    // The filter and the connections go before the deletion, so that a focus or slide event from a
    // dying panel no longer reaches the column.
    for (Vortaq *panel : panels) {
        panel->removeEventFilter(this);
        panel->disconnect(this);
    }
    qDeleteAll(panels);
}

// ---- making and copying ------------------------------------------------------------------

Vortaq *PanelColumn::makePanel(int index)
{
    auto *panel = new Vortaq(m_prompt, this, m_clock);
    panel->setObjectName(QStringLiteral("Vortaq1_%1").arg(index));
    panel->ReadProperties(designedPanel(index));
    // The filter is how the column learns of a selection: eventFilter sees the panel's focus
    // events before the panel does.
    panel->installEventFilter(this);
    connect(panel, &Vortaq::SlideDown, this, &PanelColumn::panelSlid);
    connect(panel, &Vortaq::SlideUP, this, &PanelColumn::panelSlid);
    m_panels.append(panel);
    return panel;
}

Vortaq *PanelColumn::makeFirst()
{
    Vortaq *panel = makePanel(0);
    panel->setGeometry(px(120), px(120), px(4575), px(1470));
    return panel;
}

// Needs makeFirst to have run: panel 0 is the source of the look and settings, and its place in
// the list makes panel i land at index i.
void PanelColumn::makeCopies(int lastPanel)
{
    Vortaq *first = m_panels.first();
    for (int i = 1; i <= lastPanel; ++i) {
        Vortaq *panel = makePanel(i);
        panel->CloneLook(*first);
        panel->ApplySettings(first->Settings());
        panel->setVisible(true);
    }
    // Collapsed in a second loop, when every copy is in m_panels, so that a layout set off by a
    // slide covers them all.
    for (int i = 1; i <= lastPanel; ++i)
        m_panels.at(i)->setVisualState(1);
}

// ---- selection ---------------------------------------------------------------------------

Vortaq *PanelColumn::current() const
{
    return m_current < 0 ? nullptr : m_panels.at(m_current);
}

void PanelColumn::Discolor(int index)
{
    if (index < 0 || index >= m_panels.size())
        return;
    Vortaq *panel = m_panels.at(index);
    const ColourValue fore = panel->CaptionForeColor();
    // The old foreground is held in `fore` because this line overwrites it; the next line needs it
    // to complete the swap.
    panel->setCaptionForeColor(panel->CaptionBackColor());
    panel->setCaptionBackColor(fore);
}

void PanelColumn::Select(int index)
{
    // The old highlight is undone before the new one is set. When index is the current panel, its
    // colours are swapped twice and end up highlighted as before. The index is stored unchecked,
    // so it must name an existing panel, or current() would read outside the list.
    if (m_current != -1)
        Discolor(m_current);
    m_current = index;
    Discolor(index);
    Q_EMIT panelSelected(index);
}

bool PanelColumn::eventFilter(QObject *watched, QEvent *event)
{
    // A click selects a panel through the focus it brings, and so does reaching it with the
    // keyboard. The event is passed on afterwards, so the panel still handles it.
    if (event->type() == QEvent::FocusIn) {
        const qsizetype index = m_panels.indexOf(static_cast<Vortaq *>(watched));
        if (index >= 0)
            Select(int(index));
    }
    return QWidget::eventFilter(watched, event);
}

// ---- colours -----------------------------------------------------------------------------

void PanelColumn::Color(int scheme)
{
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
    // The scheme has just overwritten the swapped caption colours of the selected panel, so the
    // highlight has to be applied again. Without this, changing the scheme would leave the
    // selection invisible.
    if (m_current != -1)
        Discolor(m_current);
}

// ---- layout ------------------------------------------------------------------------------

QList<double> PanelColumn::panelHeights() const
{
    QList<double> heights;
    for (const Vortaq *panel : std::as_const(m_panels))
        heights.append(tw(panel->height()));
    return heights;
}

void PanelColumn::Layout()
{
    ++m_layoutPasses;
    const WindowLayout::Column c = WindowLayout::PanelColumn(
        tw(width()), tw(height()), tw(m_vs->width()), panelHeights(), m_vs->value());
    {
        // Changing the range or value would emit valueChanged and stack the panels in the middle
        // of the pass, before their new widths are set. StackPanels runs once at the end instead.
        const QSignalBlocker block(m_vs);
        Placement::place(m_vs, c.scrollBar);
        // The range comes before the value, because the bar clamps a value to the range it has at
        // that moment.
        m_vs->setRange(0, c.maximum);
        // At least 1, so that paging still moves when the column is lower than one ScrollStep.
        m_vs->setPageStep(qMax(1, int(tw(height()) / WindowLayout::ScrollStep)));
        m_vs->setValue(c.value);
        m_vs->setVisible(c.scrollBarShown);
    }
    m_laidOutHeights.clear();
    for (Vortaq *panel : std::as_const(m_panels)) {
        // Only the left edge and the width change here. The height belongs to the panel, and
        // StackPanels sets the top.
        panel->setGeometry(0, panel->y(), px(c.panelWidth), panel->height());
        m_laidOutHeights.append(panel->height());
    }
    StackPanels();
}

void PanelColumn::StackPanels()
{
    const QList<double> tops = WindowLayout::StackTops(m_vs->value(), panelHeights());
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels.at(i)->move(m_panels.at(i)->x(), px(tops.at(i)));
}

void PanelColumn::panelSlid()
{
    // A panel reports a slide whenever it lays its rows out, also when nothing moved (a
    // download that starts drops rows it does not have): only a new height costs a pass.
    QList<int> heights;
    for (const Vortaq *panel : std::as_const(m_panels))
        heights.append(panel->height());
    // Compares with the heights the last Layout recorded. Layout records them anew, so a further
    // report with the same heights stops here.
    if (heights != m_laidOutHeights)
        Layout();
}

void PanelColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void PanelColumn::wheelEvent(QWheelEvent *event)
{
    // The wheel over the column (or a panel in it) scrolls the column.
    if (!m_vs->isVisible()) {
        // An ignored wheel event goes on to the parent widget, so something around the column can
        // still scroll.
        event->ignore();
        return;
    }
    QCoreApplication::sendEvent(m_vs, event);
}
