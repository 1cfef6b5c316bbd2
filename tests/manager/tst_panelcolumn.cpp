/*
 * Drives a PanelColumn of Vortaq panels directly and checks what it does to them. Most tests build
 * a Column, which makes panel 0, copies it and lays the column out. They then send focus or wheel
 * events, emit slide signals or change a panel's state, and read back colours, positions, signals
 * and layout counts. Highlighting is judged against a second, untouched column, so no colour value
 * is fixed in the test.
 */
#include "manager/PanelColumn.h"
#include "support/RecordingPrompt.h"

#include "manager/ColourSchemes.h"
#include "panel/Vortaq.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// A column of three panels as the window makes them, in a shown window of its own.
struct Column
{
    // The order of these members matters: column's initializer passes the addresses of prompt and
    // window, so both have to be constructed before it.
    RecordingPrompt prompt;
    QTemporaryDir dir;
    QWidget window;
    PanelColumn *column = new PanelColumn(&prompt, &window);

    // lastPanel is an index, not a count: the default 2 gives panels 0, 1 and 2.
    explicit Column(int lastPanel = 2)
    {
        window.resize(320, 240);
        column->setGeometry(0, 0, 300, 200);
        // Set on panel 0 before makeCopies(), since the copies take their data folder from it as
        // it is at that moment.
        column->makeFirst()->setDataDir(dir.path());
        column->makeCopies(lastPanel);
        column->Layout();
    }

    Vortaq *at(int i) const { return column->Vortaq1().at(i); }
};

// The panels whose caption colours are swapped against how panel `i` of a fresh column
// shows them: the highlighted ones.
QList<int> highlighted(const Column &c, const Column &fresh)
{
    // Goes by index, so fresh needs at least as many panels as c. A panel counts only when both
    // colours are exchanged; a change of one alone does not.
    QList<int> out;
    for (int i = 0; i < c.column->Vortaq1().size(); ++i) {
        if (c.at(i)->CaptionForeColor() == fresh.at(i)->CaptionBackColor() &&
            c.at(i)->CaptionBackColor() == fresh.at(i)->CaptionForeColor())
            out.append(i);
    }
    return out;
}

} // namespace

// The window's column of download panels on its own: making and copying, selecting,
// colouring, stacking and scrolling.
class TestPanelColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesTakePanel0sLookAndSettings()
    {
        RecordingPrompt prompt;
        QTemporaryDir dir;
        PanelColumn column(&prompt);
        Vortaq *first = column.makeFirst();
        // Each value is set before makeCopies(), so that finding it on a copy shows that it came
        // from panel 0.
        first->setMaxSplit(2);
        first->setSplitMinSize(20);
        first->setMaxConTry(3);
        first->setProgBar_ID(7);
        first->setBackColor(255);
        DownloadSettings settings = first->Settings();
        settings.CleanPartFiles = true;
        settings.GlobalListPath = dir.filePath(u"Global.gcf"_s);
        QVERIFY(first->ApplySettings(settings));
        first->setDataDir(dir.path());
        column.makeCopies(2);

        QCOMPARE(column.LastPanel(), 2);
        QCOMPARE(first->VisualState(), 0);
        for (int i = 1; i <= 2; ++i) {
            const Vortaq *copy = column.Vortaq1().at(i);
            QCOMPARE(copy->objectName(), u"Vortaq1_%1"_s.arg(i));
            QCOMPARE(copy->parentWidget(), &column);
            QCOMPARE(copy->MaxSplit(), 2);
            QCOMPARE(copy->SplitMinSize(), 20);
            QCOMPARE(copy->MaxConTry(), 3);
            QCOMPARE(copy->ProgBar_ID(), 7);
            QCOMPARE(copy->BackColor(), 255u);
            QVERIFY(copy->Settings().CleanPartFiles);
            QCOMPARE(copy->Settings().GlobalListPath, dir.filePath(u"Global.gcf"_s));
            QCOMPARE(copy->DataDir(), dir.path());
            QCOMPARE(copy->VisualState(), 1);                    // collapsed under panel 0
            QCOMPARE(copy->Caption(), u"Vortaq%1"_s.arg(i + 1)); // its own number
        }
        QVERIFY(prompt.asked.isEmpty());
    }

    void clicksMoveTheHighlight_data()
    {
        // A row gives the panels clicked in order and those highlighted at the end. For {0, 1, 0}
        // only panel 0 may stay highlighted, yet three signals are expected.
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("highlighted");
        QTest::newRow("none") << QList<int>{} << QList<int>{};
        QTest::newRow("one") << QList<int>{1} << QList<int>{1};
        QTest::newRow("then another") << QList<int>{1, 2} << QList<int>{2};
        QTest::newRow("the current one again") << QList<int>{2, 2} << QList<int>{2};
        QTest::newRow("back and forth") << QList<int>{0, 1, 0} << QList<int>{0};
    }

    void clicksMoveTheHighlight()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, highlighted);
        Column c;
        const Column fresh;
        QSignalSpy selected(c.column, &PanelColumn::panelSelected);
        for (const int i : clicks) {
            // What a click on a panel gives it, and what the column watches for.
            QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
            // sendEvent() delivers before it returns, so the checks below need no waiting.
            QCoreApplication::sendEvent(c.at(i), &focus);
        }
        // The leading :: is needed: QFETCH has declared a local list of the same name, which hides
        // the function.
        QCOMPARE(::highlighted(c, fresh), highlighted);
        QCOMPARE(c.column->CurrentPanel(), clicks.isEmpty() ? -1 : clicks.last());
        QCOMPARE(c.column->current(), clicks.isEmpty() ? nullptr : c.at(clicks.last()));
        // A click on the panel that is already current is signalled too: {2, 2} has to give two
        // signals.
        QCOMPARE(selected.size(), clicks.size());
        if (!clicks.isEmpty())
            QCOMPARE(selected.last().at(0).toInt(), clicks.last());
    }

    void aSchemeKeepsTheHighlight()
    {
        Column c;
        // Selected before the scheme is applied, so the recolouring has to carry the swapped
        // caption of panel 1 over into the new colours.
        c.column->Select(1);
        c.column->Color(2);
        const ColourSchemes::Scheme &red = ColourSchemes::At(2);
        for (int i = 0; i < 3; ++i) {
            const bool current = i == 1;
            QCOMPARE(c.at(i)->CaptionForeColor(),
                     current ? red.CaptionBackColor : red.CaptionForeColor);
            QCOMPARE(c.at(i)->CaptionBackColor(),
                     current ? red.CaptionForeColor : red.CaptionBackColor);
            QCOMPARE(c.at(i)->BackColor(), red.BackColor);
            QCOMPARE(c.at(i)->ProgressFill(), red.ProgressFill);
        }
    }

    // A panel reports a slide each time it lays its rows out; only a new height moves the
    // panels under it.
    void aSlideCostsALayoutOnlyWhenAHeightChanged()
    {
        Column c;
        // Building the column may already have laid it out, so passes are counted from here.
        const int passes = c.column->layoutPasses();
        Q_EMIT c.at(0)->SlideUP();
        Q_EMIT c.at(1)->SlideDown();
        QCOMPARE(c.column->layoutPasses(), passes);

        c.at(1)->setVisualState(0); // opens: taller, and says so
        QCOMPARE(c.column->layoutPasses(), passes + 1);
        QCOMPARE(c.at(1)->y(), c.at(0)->height());
        QCOMPARE(c.at(2)->y(), c.at(0)->height() + c.at(1)->height());
        c.at(1)->setVisualState(1);
        QCOMPARE(c.column->layoutPasses(), passes + 2);
        QCOMPARE(c.at(2)->y(), c.at(0)->height() + c.at(1)->height());
    }

    void theWheelScrollsTheColumnWhenItOverflows()
    {
        Column c;
        // Without a shown window isVisible() would be false for the bar in any case, and the check
        // below would prove nothing.
        c.window.show();
        QScrollBar *bar = c.column->VS();
        QVERIFY(!bar->isVisible());
        auto wheel = [&c] {
            QWheelEvent event(QPointF(20, 20), c.column->mapToGlobal(QPointF(20, 20)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QCoreApplication::sendEvent(c.column, &event);
            return event.isAccepted();
        };
        QVERIFY(!wheel()); // nothing to scroll: the wheel goes on to the window

        // Opened, the three panels together are taller than the column's 200 pixels, which brings
        // up the bar.
        for (Vortaq *panel : c.column->Vortaq1())
            panel->setVisualState(0);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        wheel();
        QVERIFY(bar->value() > 0);
        // At 96 dpi a pixel is 15 twips, so a step is 10 pixels: at value 3 panel 0 would sit at y
        // = -30.
        QCOMPARE(c.at(0)->y(), -10 * bar->value()); // 150 twips a step
    }
};

QTEST_MAIN(TestPanelColumn)
#include "tst_panelcolumn.moc"
