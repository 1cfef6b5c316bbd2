#pragma once

#include <QList>
#include <QWidget>

class Clock;
class QScrollBar;
class UserPrompt;
class Vortaq;

// The window's column of download panels ("Picture1"): it makes the panels as the window
// designs them and copies panel 0 into the others, stacks them under each other, scrolls
// them with its bar "VS" (and the wheel), colours them with a scheme and keeps which one is
// selected, highlighted by swapped caption colours. The panels' own events are the window's
// business; the column hears only when a panel is clicked and when one changes its height.
class PanelColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelColumn)

public:
    // prompt goes to every panel, and clock to their engines (neither owned; a null clock is
    // the system's).
    explicit PanelColumn(UserPrompt *prompt, QWidget *parent = nullptr, Clock *clock = nullptr);
    ~PanelColumn() override;

    // ---- making and copying -------------------------------------------------------------
    // Panel 0, as the window designs it; its settings are the window's to give.
    Vortaq *makeFirst();
    // Panels 1 to lastPanel: the look and download settings of panel 0, collapsed.
    void makeCopies(int lastPanel);
    const QList<Vortaq *> &Vortaq1() const { return m_panels; }
    int LastPanel() const { return int(m_panels.size()) - 1; }

    // ---- selection ------------------------------------------------------------------------
    int CurrentPanel() const { return m_current; }
    Vortaq *current() const;
    // Swaps the panel's caption colours: the highlight, undone by a second call.
    void Discolor(int index);
    // What a click on panel `index` does: the highlight moves there (a click on the current
    // panel leaves it highlighted), then panelSelected.
    void Select(int index);

    // ---- colours and layout ---------------------------------------------------------------
    void Color(int scheme);
    QScrollBar *VS() const { return m_vs; }
    // Places the bar and the panels for the column's size and the panels' heights.
    void Layout();
    // How many times Layout placed the panels, so that tests can see which steps of the
    // window cost a layout pass.
    int layoutPasses() const { return m_layoutPasses; }

Q_SIGNALS:
    void panelSelected(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Vortaq *makePanel(int index);
    void StackPanels();
    // A panel slid open or shut: the column is laid out again when some height changed.
    void panelSlid();
    QList<double> panelHeights() const; // in twips

    UserPrompt *m_prompt = nullptr;
    Clock *m_clock = nullptr;
    QScrollBar *m_vs = nullptr;
    QList<Vortaq *> m_panels;
    QList<int> m_laidOutHeights; // in pixels, as the last layout stacked them
    int m_current = -1;
    int m_layoutPasses = 0;
};
