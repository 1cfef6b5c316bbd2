/*
 * Drives the Vortaq panel as a real widget and checks its layout, painting, texts, properties and
 * storage. Tests put a panel into a known state, through PanelFixture or by constructing it
 * directly, then read back label geometry, signals or single pixels of the drawing surface.
 * Expected positions are worked out in twips by the helpers at the top and converted to pixels
 * with the panel's own function. Tests that need a running download use a local test server which
 * holds back its data, so the state under test cannot finish by itself. Those tests end by
 * stopping the download.
 */
#include "panel/PanelFixture.h"

#include "controls/frmAbt.h"
#include "controls/ActiveLabel.h"
#include "engine/ProxyRules.h"
#include "engine/SplitPlan.h"
#include "panel/PanelTexts.h"
#include "panel/ProgressTextures.h"
#include "platform/PropertyBag.h"
#include "support/ProgressStrips.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Heights as the panel measures them: one line of text on the 96-dpi drawing surface.
double lineHeight(const QFont &font)
{
    // Rounded to whole twips because the expected heights below are sums of this value; an
    // unrounded one would drift from the layout as rows are added.
    DrawSurface measure;
    measure.setFont(font);
    return std::nearbyint(measure.TextHeight(u"GRjh"_s));
}

// The caption bar never gets lower than 210 twips, which is 14 pixels, so a small font does not
// shrink it below its buttons.
double captionHeight(const QFont &font)
{
    DrawSurface measure;
    measure.setFont(font);
    return qMax(std::nearbyint(measure.TextHeight(u"dds"_s)), 210.0);
}

QFont boldFont(double points)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// The open height for `rows` meter rows: rows stack under the four lines, and the panel
// ends half a row below the last one.
double openHeight(double capH, double h, int rows)
{
    // With capH 240 and h 225, row0 is 240 + 75 + 4 * 240 = 1275. One row then gives 1275 + 337.5
    // = 1612.5 twips, four rows 2287.5.
    const double row0 = capH + 75 + 4 * (h + 15);
    return row0 + (rows - 1) * h + 1.5 * h;
}

// Layout values are twips, 15 to a pixel at 96 dpi. Going through the panel's own conversion makes
// expected and actual values round alike.
int px(double twips)
{
    return PanelLayout::pixel(twips);
}

// Offset, stored bytes and end of four splits of 25000 bytes each. As the position is one past the
// stored count, 24999 makes the first split complete and 9999 makes the second 40 percent done.
const QList<PanelFixture::Split> FourSplits{
    {0, 24999, 25000}, {25000, 9999, 50000}, {50000, 0, 75000}, {75000, 12000, 100000}};

// QRect's bottom() and right() are the last row and column inside the rectangle, hence the <= in
// both loops. The area must lie within the image.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// A loose range rather than one exact colour, so that blended pixels of the rim count as well.
bool yellowish(const QColor &c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 120;
}

} // namespace

// The slots fall into groups: layout and opening, painting, texts, look and interaction, then
// storage. Each builds its own panel, so they do not depend on one another's order.
class TstPanelView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newPanel();
    void geometry_data();
    void geometry();
    void widthFloor();
    void rowsAddedWhileCollapsed();
    void opensWhenADownloadStarts_data();
    void opensWhenADownloadStarts();
    void visualStateTwo();
    void captionFont_data();
    void captionFont();
    void doubleClickAndButtons();

    void fillThreshold_data();
    void fillThreshold();
    void textureStyle_data();
    void textureStyle();
    void indicators();
    void bottomBand_data();
    void bottomBand();
    void drawsWhatItCan();

    void meterTexts();
    void beyondTwoGiB();
    void doneTextNeedsASize();
    void labelFormats();

    void progBarRange();
    void cloneLook();
    void caption();
    void menuAndAbout();
    void clickSelectsPanel();
    void proxiesFromEnvironment();

    void storeNothingAtDefaults();
    void storeAndLoad();
    void loadIsDirect();
    void loadRefusesWhatTheEngineWould();
};

// Pins down what a panel shows before any download: one meter row, placeholders for unknown
// values, and the open state with only the close button visible.
void TstPanelView::newPanel()
{
    Vortaq panel;
    QCOMPARE(panel.lblCAP()->toolTip(), u"Currently Ideal"_s);
    QCOMPARE(panel.ImgUP()->toolTip(), u"Slide UP [Close]"_s);
    QCOMPARE(panel.ImgDN()->toolTip(), u"Slide Down [Open]"_s);
    QVERIFY(!panel.ImgUP()->isHidden());
    QVERIFY(panel.ImgDN()->isHidden());
    QVERIFY(!panel.ImgA(0)->isHidden());
    QVERIFY(panel.ImgA(1)->isHidden() && panel.ImgA(2)->isHidden());
    QCOMPARE(panel.meterRowCount(), 1);
    // The tag holds the row's planned size text, apart from the visible meter text; until a plan
    // exists it is a placeholder.
    QCOMPARE(panel.meterTag(0), u"?? MB"_s);
    QCOMPARE(panel.lblURL()->Caption(), u"URL: ??"_s);
    QCOMPARE(panel.lblFile()->Caption(), u"File Size: ??"_s);
    QCOMPARE(panel.lblLocal()->Caption(), u"Local File: ??"_s);
    QCOMPARE(panel.lblStat()->Caption(), u"Status: Completely stopped.."_s);
    QCOMPARE(panel.meterText(0), u"[Not Connected.. (0.0%)]"_s);
    QCOMPARE(panel.ForeColor(), Colour::White);
    QCOMPARE(panel.MinimumWidth(), qint16(4230));
    QCOMPARE(panel.VisualState(), 0);
    QCOMPARE(panel.MaxSplit(), quint8(4));
    QCOMPARE(panel.Caption(), u"Vortaq"_s);
}

void TstPanelView::geometry_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("open, one row") << 1 << false;
    QTest::newRow("open, four rows") << 4 << false;
    QTest::newRow("collapsed, four rows") << 4 << true;
}

void TstPanelView::geometry()
{
    QFETCH(int, rows);
    QFETCH(bool, collapsed);
    PanelFixture f;
    // A new panel already has one row, so only the larger case needs a session with four splits.
    if (rows > 1)
        f.resumeOffline(FourSplits);
    // Collapsing comes after the rows exist; the reverse order is covered by
    // rowsAddedWhileCollapsed().
    if (collapsed)
        f.panel.setVisualState(1);

    const double h = lineHeight(PanelFixture::testFont());
    const double capH = captionHeight(f.panel.CaptionFont());
    // Collapsed, the height depends on the caption alone, whatever the number of rows.
    const double expected = collapsed ? capH + 60 : openHeight(capH, h, rows);
    const PanelLayout::Geometry &g = f.panel.layoutTwips();
    QCOMPARE(g.height, expected);
    QCOMPARE(f.panel.height(), px(expected));
    QCOMPARE(g.rows.size(), rows);

    // The parts where the layout pass puts them, in pixels.
    const double w = f.panel.width() * 15.0;
    // The bar runs from 75 to w - 75 across and from 15 to 15 + capH down. Subtracting the pixel
    // origin from the converted far edge gives the size.
    QCOMPARE(f.panel.lblCAP()->geometry(), QRect(5, 1, px(w - 75) - 5, px(15 + capH) - 1));
    QCOMPARE(f.panel.lblURL()->y(), px(capH + 75));
    QCOMPARE(f.panel.lblStat()->y(), px(capH + 75 + 3 * (h + 15)));
    // The meter column is as wide as the longest text it is meant to hold, measured with the
    // surface's current font, and ends 120 twips from the right edge.
    const double meterWidth =
        std::nearbyint(f.panel.surface().TextWidth(u"[ 100.00% of 000.0 MB][ 1000.0KB/Sec] "_s));
    for (int i = 0; i < rows; ++i) {
        const double top = capH + 75 + 4 * (h + 15) + i * h;
        // Width and height are differences of two converted edges. Converting a width directly
        // could round differently and be one pixel off. The rows are checked when collapsed too,
        // since the layout keeps their places.
        QCOMPARE(f.panel.lblMeter(i)->geometry(),
                 QRect(px(w - 120 - meterWidth), px(top), px(w - 120) - px(w - 120 - meterWidth),
                       px(top + h) - px(top)));
    }
    QCOMPARE(f.panel.ImgUP()->pos(), QPoint(px(w - 150 - 210 + 45), 1));
    QCOMPARE(f.panel.ImgA(0)->pos(), QPoint(px(90), 1));
    QCOMPARE(f.panel.ImgUP()->isHidden(), collapsed);
    QCOMPARE(f.panel.ImgDN()->isHidden(), !collapsed);
}

// Asks for 200 pixels, 3000 twips. The floor is 3500 twips, and 233 pixels are only 3495, so the
// panel ends up at 234 pixels or 3510 twips. MinimumWidth is a separate property and does not
// move.
void TstPanelView::widthFloor()
{
    PanelFixture f;
    f.panel.resize(3000 / 15, f.panel.height());
    QVERIFY(f.panel.width() * 15 >= 3500);
    QCOMPARE(f.panel.width(), 234);
    QCOMPARE(f.panel.layoutTwips().width, 3510.0);
    QCOMPARE(f.panel.MinimumWidth(), qint16(4230));
}

void TstPanelView::rowsAddedWhileCollapsed()
{
    // The user collapses the panel once its download started; the plan's rows come with the
    // first reply, after that.
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::heldAfter(1000));
    // The server is declared before the fixture, so it is destroyed after the panel that is
    // connected to it.
    QVERIFY(server);
    PanelFixture f;
    QSignalSpy up(&f.panel, &Vortaq::SlideUP);
    QSignalSpy down(&f.panel, &Vortaq::SlideDown);
    f.start(server->url());
    // Drops whatever the start itself may have emitted, so the count below belongs to
    // CollapsePanel() alone.
    up.clear();
    f.panel.CollapsePanel();
    QCOMPARE(up.count(), 1);
    const int collapsedHeight = f.panel.height();

    // The rows arrive through the event loop, so this polls instead of comparing once.
    QTRY_COMPARE(f.panel.meterRowCount(), 4);
    QCOMPARE(f.panel.height(), collapsedHeight); // still collapsed

    down.clear();
    f.panel.ExpandPanel();
    QCOMPARE(down.count(), 1);
    const double h = lineHeight(PanelFixture::testFont());
    // The rows added meanwhile must count in the opened height: it is that of four rows, not of
    // the single row present when the panel was collapsed.
    QCOMPARE(f.panel.height(), px(openHeight(captionHeight(f.panel.CaptionFont()), h, 4)));
    QVERIFY(!f.panel.lblMeter(3)->isHidden());
    // Set before stopping, so that a question asked on the way gets a yes instead of holding up
    // the test.
    f.prompt.fallbackAnswer = true;
    f.panel.StopDownload();
}

// Three ways to begin a download, and one start that is turned down and so must leave the panel
// collapsed.
void TstPanelView::opensWhenADownloadStarts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("opens");
    QTest::newRow("start") << u"start"_s << true;
    QTest::newRow("resume a session") << u"resume"_s << true;
    QTest::newRow("clipboard URL") << u"url"_s << true;
    QTest::newRow("a start that is refused") << u"refused"_s << false;
}

void TstPanelView::opensWhenADownloadStarts()
{
    QFETCH(QString, how);
    QFETCH(bool, opens);
    // A stalled server keeps the download active for as long as the checks need; a finished one
    // would make IsActive() false.
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::stalled());
    QVERIFY(server);
    PanelFixture f;
    f.panel.setVisualState(1);
    const int collapsedHeight = f.panel.height();
    QSignalSpy down(&f.panel, &Vortaq::SlideDown);
    if (how == QLatin1String("start"))
        f.start(server->url());
    else if (how == QLatin1String("resume"))
        f.resume(FourSplits, server->url());
    else if (how == QLatin1String("url"))
        f.panel.DownloadByURL(server->url());
    else
        f.start(u"ftp://127.0.0.1/file.bin"_s);
    // From here one flag decides every expectation: the engine, stored state, button, height and
    // signal must agree.
    QCOMPARE(f.panel.engine().IsActive(), opens);
    QCOMPARE(f.panel.VisualState(), opens ? 0 : 1);
    QCOMPARE(f.panel.ImgUP()->isHidden(), !opens);
    QCOMPARE(f.panel.height() > collapsedHeight, opens);
    QCOMPARE(down.isEmpty(), !opens);
    f.prompt.fallbackAnswer = true;
    f.panel.StopDownload();
}

// The value 2 is accepted as a way to collapse, and what is stored then depends on whether the
// panel was open.
void TstPanelView::visualStateTwo()
{
    PanelFixture f;
    const int open = f.panel.height();
    QSignalSpy up(&f.panel, &Vortaq::SlideUP);
    f.panel.setVisualState(2);
    QCOMPARE(f.panel.VisualState(), 1); // collapsing stores 1
    QCOMPARE(up.count(), 1);
    const int collapsed = f.panel.height();
    QVERIFY(collapsed < open);

    f.panel.setVisualState(2);
    QCOMPARE(f.panel.VisualState(), 2); // already collapsed: only stored
    QCOMPARE(up.count(), 1);
    QCOMPARE(f.panel.height(), collapsed);

    f.panel.setVisualState(0);
    QCOMPARE(f.panel.height(), open);
    QVERIFY(f.panel.ImgDN()->isHidden());
}

// One font on either side of the 210-twip minimum: 16 points pushes the bar beyond it, 5 points
// falls back to it.
void TstPanelView::captionFont_data()
{
    QTest::addColumn<double>("points");
    QTest::newRow("larger than the buttons") << 16.0;
    QTest::newRow("smaller than the buttons") << 5.0;
}

void TstPanelView::captionFont()
{
    QFETCH(double, points);
    PanelFixture f;
    // Taken before the font changes, to show that a taller caption pushes the rows down.
    const int rowTop = f.panel.lblMeter(0)->y();
    const double before = f.panel.layoutTwips().caption.height;
    f.panel.setCaptionFont(boldFont(points));

    const double capH = f.panel.layoutTwips().caption.height;
    QCOMPARE(capH, captionHeight(boldFont(points)));
    // The first line starts 75 twips under the caption, so it has to follow the new height in
    // either case.
    QCOMPARE(f.panel.lblURL()->y(), px(capH + 75));
    if (points > 10) {
        QVERIFY(capH > 210);
        QVERIFY(f.panel.lblMeter(0)->y() > rowTop);
    } else {
        QCOMPARE(capH, 210.0);
        QVERIFY(capH <= before);
    }
}

// A double click toggles the state from the caption bar as well as from the icon, while the two
// buttons go one way each.
void TstPanelView::doubleClickAndButtons()
{
    PanelFixture f;
    QTest::mouseDClick(f.panel.lblCAP(), Qt::LeftButton);
    QCOMPARE(f.panel.VisualState(), 1);
    QVERIFY(!f.panel.ImgDN()->isHidden());
    QTest::mouseDClick(f.panel.ImgA(0), Qt::LeftButton);
    QCOMPARE(f.panel.VisualState(), 0);

    // Created only now, so the two double clicks above are not counted.
    QSignalSpy up(&f.panel, &Vortaq::SlideUP);
    QTest::mouseClick(f.panel.ImgUP(), Qt::LeftButton);
    QCOMPARE(up.count(), 1);
    QCOMPARE(f.panel.VisualState(), 1);
    QSignalSpy down(&f.panel, &Vortaq::SlideDown);
    QTest::mouseClick(f.panel.ImgDN(), Qt::LeftButton);
    QCOMPARE(down.count(), 1);
    QCOMPARE(f.panel.VisualState(), 0);
}

// The two rows sit just under and exactly on the limit: 400 / 100000 is 0.4 percent and draws no
// fill, 500 / 100000 is 0.5 percent and does.
void TstPanelView::fillThreshold_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<bool>("filled");
    // One split of 100000 bytes: (CurPos - Offset) / size is (stored + 1) / 100000.
    QTest::newRow("0.4 percent") << qint64(399) << false;
    QTest::newRow("0.5 percent") << qint64(499) << true;
}

void TstPanelView::fillThreshold()
{
    QFETCH(qint64, stored);
    QFETCH(bool, filled);
    PanelFixture f;
    // Red stands apart from the bar's background and frame, so the one filled pixel can be told
    // from both.
    f.panel.setProgressFill(Colour::Red);
    f.resumeOffline({{0, stored, 100000}});

    const PanelFixture::Bar b = f.bar(0);
    // 300 twips is pixel column 20, the first one inside the frame, whose left line is column 19
    // at 285.
    const QColor inside = f.surfacePixel(300, b.top + 30);
    QCOMPARE(inside, f.colour(filled ? Colour::Red : f.panel.ProgressBack()));
    // A sliver: one pixel, and the frame around it.
    QCOMPARE(f.surfacePixel(315, b.top + 30), f.colour(f.panel.ProgressBack()));
    QCOMPARE(f.surfacePixel(285, b.top + 30), f.colour(f.panel.ProgressBorder()));
    QCOMPARE(f.surfacePixel(300, b.top), f.colour(f.panel.ProgressBorder()));
}

// Styles 1 to 10 use a texture. Style 0 is the solid fill, which the end of the test returns to.
void TstPanelView::textureStyle_data()
{
    QTest::addColumn<int>("style");
    for (int style = 1; style <= 10; ++style)
        QTest::addRow("style %d", style) << style;
}

void TstPanelView::textureStyle()
{
    QFETCH(int, style);
    // Rows tall enough for the bar's fill to be over twice the strip's twelve pixels, so that
    // its top and bottom rows show the strip's end colours unblended.
    PanelFixture f(nullptr, 1400);
    f.panel.setFont(boldFont(30));
    f.resumeOffline({{0, 59999, 100000}}); // 60 percent
    const PanelFixture::Bar b = f.bar(0);
    // The frame's bottom line is the last pixel row above t + h7 - 15.
    const int outline = px(b.top + b.height - 15 - 0.001);
    // The fill starts at 300 and covers its share of b.right - 315. If b.right were 6315, 60
    // percent would be 3600 twips, ending at 3900, which is 240 pixels wide.
    const QRect fill(px(300), px(b.top + 30), px(300 + 0.6 * (b.right - 315)) - px(300),
                     outline - px(b.top + 30));
    // Guards the sampling below: columns left + 1 and right - 1 must be different ones inside the
    // fill, and 24 rows are twice the strip's twelve.
    QVERIFY2(fill.width() > 4 && fill.height() >= 24,
             qPrintable(u"%1 x %2"_s.arg(fill.width()).arg(fill.height())));

    // Set after the session is resumed, so this also shows that a change of style redraws a bar
    // already on the surface.
    f.panel.setProgBar_ID(quint8(style));
    // The texture kept for the bars is the style's strip, colour for colour.
    const QImage strip = f.panel.lblFile()->Picture();
    QCOMPARE(strip.size(), QSize(1, 12));
    for (int y = 0; y < 12; ++y)
        QCOMPARE(strip.pixel(0, y), ProgressStrips::colour(style, y));

    // Stretched over the fill, top to bottom, the same in every column.
    const QImage textured = f.panel.surface().image();
    // The strip is one pixel wide, so one column is enough to check its first and last colours;
    // the loop then compares that column with one near the right end.
    QCOMPARE(textured.pixel(fill.left() + 1, fill.top()), ProgressStrips::colour(style, 0));
    QCOMPARE(textured.pixel(fill.left() + 1, fill.bottom()), ProgressStrips::colour(style, 11));
    for (int y = fill.top(); y <= fill.bottom(); ++y)
        QCOMPARE(textured.pixel(fill.right() - 1, y), textured.pixel(fill.left() + 1, y));
    // The fill ends where 60 percent of the bar ends; nothing of the texture on or below the
    // frame's bottom line.
    QCOMPARE(textured.pixelColor(fill.right() + 2, fill.top()), f.colour(f.panel.ProgressBack()));
    QCOMPARE(textured.pixelColor(fill.left() + 1, outline), f.colour(f.panel.ProgressBorder()));
    QCOMPARE(textured.pixelColor(fill.left() + 1, outline + 1), f.colour(f.panel.BackColor()));

    // Back to the solid fill: every bar is drawn again in full, no stripe is left.
    f.panel.setProgBar_ID(0);
    // Without a texture the picture kept in the file label is null.
    QVERIFY(f.panel.lblFile()->Picture().isNull());
    const QImage solid = f.panel.surface().image();
    for (int y = fill.top(); y < px(b.top + b.height - 45); ++y)
        QCOMPARE(solid.pixelColor(fill.left() + 1, y), f.colour(f.panel.ProgressFill()));
}

void TstPanelView::indicators()
{
    PanelFixture f;
    // The ball is centred 15 twips above the y passed in. The box reaches 90 twips from the
    // centre, the radius of 75 and one pixel more, giving 12 by 12 pixels from (60, 795) in twips.
    const QRect ball(px(150 - 90), px(900 - 15 - 90), px(180), px(180));
    // Takes a new image at each call, so it can be used once for the lit ball and again after the
    // redraw.
    const auto pixels = [&] {
        QList<QColor> out;
        const QImage image = f.panel.surface().image();
        for (int y = ball.top(); y <= ball.bottom(); ++y)
            for (int x = ball.left(); x <= ball.right(); ++x)
                out.append(image.pixelColor(x, y));
        return out;
    };

    f.panel.DrawIndicator(150, 900, 75, true);
    const QColor orange = f.colour(4359935);
    // Sampled right of and below the centre, away from the white highlight at its upper left.
    QCOMPARE(f.surfacePixel(150 + 30, 900 - 15 + 30), orange);
    const QList<QColor> lit = pixels();
    QVERIFY2(std::any_of(lit.cbegin(), lit.cend(), yellowish), "a yellow rim");
    QCOMPARE(f.surfacePixel(150 - 30, 900 - 15 - 15), QColor(Qt::white));

    // Drawn over the lit ball on the same spot, so what remains of the yellow rim would show up
    // here.
    f.panel.DrawIndicator(150, 900, 75, false);
    QCOMPARE(f.surfacePixel(150 + 30, 900 - 15 + 30), f.colour(132));
    const QList<QColor> dark = pixels();
    QVERIFY2(std::none_of(dark.cbegin(), dark.cend(), yellowish), "no rim in sight");
    // The topmost row of the box, outside the ball: it must be plain panel background again.
    QCOMPARE(f.surfacePixel(150, 900 - 15 - 75 - 15), f.colour(PanelFixture::Back));
    // The highlight is white in both states; only the body colour and the rim tell them apart.
    QCOMPARE(f.surfacePixel(150 - 30, 900 - 15 - 15), QColor(Qt::white));

    // Each meter row's indicator sits at the panel's left, centred on its row.
    f.resumeOffline(FourSplits);
    const PanelLayout::Rect &row2 = f.panel.layoutTwips().rows.at(2);
    // Half a row below the row's top, rounded as the panel does. The indicator's centre is one
    // pixel higher, so the sample below lies one pixel right of and below that centre.
    const double y = std::nearbyint(row2.top + f.panel.layoutTwips().rows.at(0).height / 2);
    QCOMPARE(f.surfacePixel(150 + 15, y - 15 + 15), f.colour(132));
}

void TstPanelView::bottomBand_data()
{
    QTest::addColumn<bool>("four");
    QTest::newRow("one row") << false;
    QTest::newRow("four rows") << true;
}

// Checks the border in pixels, at the row's foot and at both sides, with one row and with four,
// because the band has to move down with the last row.
void TstPanelView::bottomBand()
{
    QFETCH(bool, four);
    PanelFixture f;
    // Green differs from the background and the caption's text colour, so each edge can be found
    // to the exact pixel.
    f.panel.setBorderColor(Colour::Green);
    if (four)
        f.resumeOffline(FourSplits);
    const PanelLayout::Rect &last = f.panel.layoutTwips().rows.last();
    // The band begins one pixel, 15 twips, below the last row; the pixel above it must still be
    // background.
    const double band = last.bottom() + 15;
    const QImage image = f.panel.surface().image();
    const int x = px(270); // between the indicator and the bar
    QCOMPARE(image.pixelColor(x, px(band)), f.colour(Colour::Green));
    QCOMPARE(image.pixelColor(x, px(band) - 1), f.colour(PanelFixture::Back));
    // One pixel of the caption's text colour along the bottom, under the band.
    QCOMPARE(image.pixelColor(x, image.height() - 1), f.colour(f.panel.CaptionForeColor()));
    QCOMPARE(image.pixelColor(x, image.height() - 2), f.colour(Colour::Green));
    // Left edge three pixels, right edge four.
    const int y = px(last.top);
    // Columns 0 to 2 are border and column 3 is not; on the right the border takes the last four
    // columns.
    QCOMPARE(image.pixelColor(2, y), f.colour(Colour::Green));
    QCOMPARE(image.pixelColor(3, y), f.colour(PanelFixture::Back));
    QCOMPARE(image.pixelColor(image.width() - 4, y), f.colour(Colour::Green));
    QCOMPARE(image.pixelColor(image.width() - 5, y), f.colour(PanelFixture::Back));
}

void TstPanelView::drawsWhatItCan()
{
    PanelFixture f;
    f.resumeOffline({{0, 49999, 100000}});
    // Kept to show that the calls below leave the surface untouched, pixel for pixel.
    const QImage before = f.panel.surface().image();

    // Indexes outside the table and the rows draw nothing and fail nothing.
    f.panel.DrawProgress(1, true);
    f.panel.DrawProgress(-1, true);
    f.panel.DrawProgress(32767, false);
    f.panel.UpdateSplitMeter(5, true);
    f.panel.DrawSplitIndicator(9);
    QCOMPARE(f.panel.surface().image(), before);
    QCOMPARE(f.panel.meterRowCount(), 1);

    // A texture that could not be made: the frame is drawn, the fill is left out.
    f.panel.setProgBar_ID(4);
    // Order matters: setting the style loads a texture into the label, and only then can it be
    // taken away.
    f.panel.lblFile()->setPicture(QImage());
    f.panel.DrawProgress(0, true);
    const PanelFixture::Bar b = f.bar(0);
    QCOMPARE(f.surfacePixel(300, b.top + 45), f.colour(f.panel.ProgressBack()));
    QCOMPARE(f.surfacePixel(285, b.top + 45), f.colour(f.panel.ProgressBorder()));

    // A panel too narrow for the whole meter text keeps room for a bar rather than push the
    // row off the panel: the bar's frame is drawn, ending 30 twips left of the row.
    Vortaq narrow;
    narrow.show();
    narrow.setFont(boldFont(14));
    // Far below the floor, so the panel settles on its smallest width; the check that follows
    // confirms it is less than one pixel above MinWidth.
    narrow.resize(10, 10);
    QVERIFY(narrow.layoutTwips().width < PanelLayout::MinWidth + 15);
    narrow.DrawAllProgress(true);
    const double right = std::nearbyint(narrow.layoutTwips().rows.at(0).left - 30);
    // The frame's left line is at 285, so a right end beyond that means some room is left for the
    // bar.
    QVERIFY(right > 285);
    const QImage image = narrow.surface().image();
    const QColor frame = narrow.surface().resolve(narrow.ProgressBorder());
    const QRect row(0, 0, image.width(), image.height());
    // Adding px(...) - row.right() to the right edge moves it exactly to the frame's last column.
    // Frame pixels must exist up to there, and the next check finds none after it.
    QVERIFY(countColour(image, row.adjusted(0, 0, px(right - 0.001) - row.right(), 0), frame) > 0);
    QCOMPARE(countColour(image, row.adjusted(px(right - 0.001) + 1, 0, 0, 0), frame), 0);
    QCOMPARE(narrow.meterText(0), u"[Not Connected.. (0.0%)]"_s);
}

// The text kept for a row changes at once, while the label on screen follows with the next redraw,
// so both are looked at separately.
void TstPanelView::meterTexts()
{
    PanelFixture f;
    // 45.2 percent of split 1: (CurPos - Offset) = 45200 of 100000.
    f.resumeOffline({{0, 99999, 100000}, {100000, 45199, 200000}});
    QCOMPARE(f.panel.meterText(1), u"[Not Connected.. (45.2%)]"_s);
    // Split 0 is already being connected again.
    QVERIFY2(f.panel.meterText(0).startsWith(u"[Connect->127.0.0.1:"_s),
             qPrintable(f.panel.meterText(0)));
    QCOMPARE(f.panel.meterTag(1), SplitPlan::PlannedSizeText(100000));
    // The row reaches the screen with the next coalesced redraw.
    QVERIFY(f.panel.updatePending());
    // Runs the waiting redraw now instead of waiting for the event loop, after which nothing may
    // be pending.
    f.panel.flushUpdates();
    QCOMPARE(f.panel.lblMeter(1)->text(), u"[Not Connected.. (45.2%)]"_s);
    QVERIFY(!f.panel.updatePending());
}

void TstPanelView::beyondTwoGiB()
{
    PanelFixture f;
    // 6,000,000,000 bytes in four splits of 1.5e9, stored as sparse part files.
    const qint64 q = 1500000000;
    f.resumeOffline(
        {{0, q / 2 - 1, q}, {q, q - 1, 2 * q}, {2 * q, 0, 3 * q}, {3 * q, q / 4 - 1, 4 * q}});
    QCOMPARE(f.panel.GetTotalSize(), qint64(6000000000));
    QCOMPARE(f.panel.meterText(1), u"[Not Connected.. (100.0%)]"_s);
    QCOMPARE(f.panel.meterText(2), u"[Not Connected.. (0.0%)]"_s);
    QCOMPARE(f.panel.meterText(3), u"[Not Connected.. (25.0%)]"_s);
    QCOMPARE(f.panel.meterTag(3), SplitPlan::PlannedSizeText(q));
    QCOMPARE(f.panel.lblFile()->Caption(), u"File Size: 6000000000 Bytes"_s);
    // The caption shows the plain size after a resume; only this call replaces it with the done
    // line.
    f.panel.ShowDoneText();
    QCOMPARE(f.panel.lblFile()->Caption(),
             PanelTexts::doneText(u"File Size:"_s, q / 2 + q + q / 4 - 3, 6000000000));

    // The bars: split 1 full to the frame's end, split 2 empty.
    const PanelFixture::Bar full = f.bar(1);
    // 45 twips left of the bar's right end is still filled, which shows that a complete split
    // leaves no gap at the end.
    QCOMPARE(f.surfacePixel(full.right - 45, full.top + 30), f.colour(f.panel.ProgressFill()));
    const PanelFixture::Bar empty = f.bar(2);
    QCOMPARE(f.surfacePixel(300, empty.top + 30), f.colour(f.panel.ProgressBack()));
}

// Without a known size there is nothing to count against, so the call must leave the placeholder
// as it is.
void TstPanelView::doneTextNeedsASize()
{
    Vortaq panel;
    panel.ShowDoneText();
    QCOMPARE(panel.lblFile()->Caption(), u"File Size: ??"_s);
}

// Setting the border colour writes the format of the four lines. The first number is the heading's
// length, such as 7 for "Status:" or 10 for "File Size:", and the editable text starts one
// character later.
void TstPanelView::labelFormats()
{
    Vortaq panel;
    panel.setBorderColor(255);
    QCOMPARE(panel.lblStat()->FormatString(), u"l=7,bc=255,fc=16777215,font=b"_s);
    QCOMPARE(panel.lblStat()->EditStart(), qint16(8));
    QCOMPARE(panel.lblURL()->FormatString(), u"l=4,bc=255,fc=16777215,font=b"_s);
    QCOMPARE(panel.lblURL()->EditStart(), qint16(5));
    QCOMPARE(panel.lblFile()->FormatString(), u"l=10,bc=255,fc=16777215,font=b"_s);
    QCOMPARE(panel.lblFile()->EditStart(), qint16(11));
    QCOMPARE(panel.lblLocal()->FormatString(), u"l=11,bc=255,fc=16777215,font=b"_s);
    QCOMPARE(panel.lblLocal()->EditStart(), qint16(12));
}

// Values outside 0 to 10 are ignored without a trace: the style, its texture, the drawn surface
// and the signal count stay as they were. 10 is the highest value accepted.
void TstPanelView::progBarRange()
{
    PanelFixture f;
    f.resumeOffline({{0, 59999, 100000}});
    f.panel.setProgBar_ID(3);
    const QImage before = f.panel.surface().image();
    QSignalSpy changed(&f.panel, &Vortaq::PropertyChanged);
    f.panel.setProgBar_ID(11);
    f.panel.setProgBar_ID(-1);
    QCOMPARE(f.panel.ProgBar_ID(), quint8(3));
    // The texture for a style is resource 100 plus its number, so style 3 uses 103.
    QCOMPARE(f.panel.lblFile()->Picture(), ProgressTextures::resource(103));
    QCOMPARE(f.panel.surface().image(), before);
    QCOMPARE(changed.count(), 0);
    f.panel.setProgBar_ID(10);
    QCOMPARE(f.panel.ProgBar_ID(), quint8(10));
}

// CloneLook() takes over ten properties: the seven colours, the bar style and two fonts. Border,
// caption, state and the other settings stay with the target.
void TstPanelView::cloneLook()
{
    PanelFixture source;
    // No two of the seven colours are alike, so a value copied into the wrong property shows up.
    source.panel.setForeColor(Colour::rgb(1, 2, 3));
    source.panel.setBackColor(Colour::rgb(4, 5, 6));
    source.panel.setCaptionForeColor(Colour::rgb(7, 8, 9));
    source.panel.setCaptionBackColor(Colour::rgb(10, 11, 12));
    source.panel.setProgressBack(Colour::rgb(13, 14, 15));
    source.panel.setProgressFill(Colour::rgb(16, 17, 18));
    source.panel.setProgressBorder(Colour::rgb(19, 20, 21));
    source.panel.setProgBar_ID(6);
    QFont big = PanelFixture::testFont();
    big.setPointSizeF(11);
    source.panel.setFont(big);
    source.panel.setCaptionFont(boldFont(14));
    // From here on the source gets values that must not be copied; they differ from the target's,
    // or the checks at the end would prove nothing.
    source.panel.setBorderColor(Colour::Red);
    source.panel.setCaption(u"Source"_s);
    source.panel.setAppearance(0);
    source.panel.setBackStyle(0);
    source.panel.setBorderStyle(1);
    source.panel.setEnabled(false);
    source.panel.setVisualState(1);

    PanelFixture target;
    target.resumeOffline({{0, 0, 100000}}); // a bar frame to redraw
    target.panel.setCaption(u"Target"_s);
    const double captionBefore = target.panel.layoutTwips().caption.height;
    // Created after the target has been prepared, so it counts only what CloneLook() reports: one
    // signal for each property copied.
    QSignalSpy changed(&target.panel, &Vortaq::PropertyChanged);
    target.panel.CloneLook(source.panel);

    QCOMPARE(changed.count(), 10);
    QCOMPARE(changed.first().first().toString(), u"ForeColor"_s);
    QCOMPARE(changed.last().first().toString(), u"CaptionFont"_s);
    Vortaq &t = target.panel;
    QCOMPARE(t.ForeColor(), source.panel.ForeColor());
    QCOMPARE(t.BackColor(), source.panel.BackColor());
    QCOMPARE(t.CaptionForeColor(), source.panel.CaptionForeColor());
    QCOMPARE(t.CaptionBackColor(), source.panel.CaptionBackColor());
    QCOMPARE(t.ProgressBack(), source.panel.ProgressBack());
    QCOMPARE(t.ProgressFill(), source.panel.ProgressFill());
    QCOMPARE(t.ProgressBorder(), source.panel.ProgressBorder());
    QCOMPARE(t.ProgBar_ID(), quint8(6));
    QCOMPARE(t.Font(), big);
    QCOMPARE(t.CaptionFont(), boldFont(14));
    // Its labels took the fonts and the layout was done again.
    QCOMPARE(t.lblURL()->Font(), big);
    QCOMPARE(t.lblMeter(0)->font(), big);
    QCOMPARE(t.lblCAP()->font(), boldFont(14));
    QCOMPARE(t.layoutTwips().caption.height, captionHeight(boldFont(14)));
    QVERIFY(t.layoutTwips().caption.height > captionBefore);

    QCOMPARE(t.BorderColor(), ColourValue(16711680));
    QCOMPARE(t.Caption(), u"Target"_s);
    QCOMPARE(t.VisualState(), 0);
    QVERIFY(t.ImgDN()->isHidden());
    QCOMPARE(t.Appearance(), qint16(1));
    QCOMPARE(t.BackStyle(), qint16(1));
    QCOMPARE(t.BorderStyle(), qint16(0));
    QVERIFY(t.Enabled());

    // The target's bars are redrawn in the source's colours.
    const PanelFixture::Bar b = target.bar(0);
    // The split holds next to nothing, far under the half percent that draws a fill, so inside the
    // frame the background colour shows.
    QCOMPARE(target.surfacePixel(300, b.top), QColor(19, 20, 21));
    QCOMPARE(target.surfacePixel(300, b.top + 30), QColor(13, 14, 15));
}

// The label's text starts with six blanks, which leave space for the icon; Caption() returns the
// text without them.
void TstPanelView::caption()
{
    Vortaq panel;
    QSignalSpy changed(&panel, &Vortaq::PropertyChanged);
    panel.setCaption(u"Downloads"_s);
    QCOMPARE(panel.Caption(), u"Downloads"_s);
    QCOMPARE(panel.lblCAP()->text(), u"      Downloads"_s);
    QCOMPARE(changed.count(), 1);
    // Opening the panel shows the caption kept in the bar's tag, which setting leaves alone.
    QCOMPARE(panel.captionTag(), u"Vortaq"_s);
    // Collapsing and opening again is enough to lose the caption just set, because the tag still
    // holds the first one.
    panel.setVisualState(1);
    panel.setVisualState(0);
    QCOMPARE(panel.Caption(), u"Vortaq"_s);
}

void TstPanelView::menuAndAbout()
{
    PanelFixture f;
    f.panel.show();
    // The menu and the mouse events need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    QStringList items;
    const QList<QAction *> actions = f.panel.mmb()->actions();
    for (const QAction *action : actions)
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items,
             (QStringList{u"&Pause"_s, u"&Disconnect"_s, u"&Reconnect"_s, u"&Clipboard Connect"_s,
                          u"&Save Configuration"_s, u"Speed &limit..."_s, u"-"_s, u"&About"_s}));

    // A right press opens the menu on the background, the caption bar, a line or a row.
    const QList<QPair<QWidget *, QPoint>> places{{&f.panel, QPoint(1, 40)},
                                                 {f.panel.lblCAP(), QPoint(40, 3)},
                                                 {f.panel.lblStat(), QPoint(40, 3)},
                                                 {f.panel.lblMeter(0), QPoint(40, 3)}};
    for (const auto &[place, point] : places) {
        // Makes sure the menu seen after the press was opened by it and not left over from the
        // place before.
        QVERIFY(!f.panel.mmb()->isVisible());
        QTest::mousePress(place, Qt::RightButton, {}, point);
        QTRY_VERIFY2(f.panel.mmb()->isVisible(), place->metaObject()->className());
        // The menu is closed before the button is released, so the release cannot land in it and
        // choose an entry.
        f.panel.mmb()->hide();
        QTest::mouseRelease(place, Qt::RightButton, {}, point);
    }

    // "&About": the controls' about box, modal, owned by no window.
    actions.last()->trigger();
    frmAbt *box = nullptr;
    // The box has no parent, so it cannot be found among the panel's children and is looked up
    // among the application's top-level windows.
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (auto *b = qobject_cast<frmAbt *>(w); b && b->isVisible())
            box = b;
    QVERIFY(box);
    QVERIFY(!box->parentWidget());
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(box->titleLabel()->text(), u"Vortaq Host"_s);
    QCOMPARE(box->titleShadowLabel()->text(), u"Vortaq Host"_s);
    QCOMPARE(box->shape()->pos(), box->icon(0)->pos());
    // The application-modal box would block input to the other windows if it were left open.
    box->close();
}

// Clicking a label, a meter row, the caption bar or the icon must give focus to the panel itself,
// not to the part that was hit.
void TstPanelView::clickSelectsPanel()
{
    QWidget host;
    auto *other = new QWidget(&host);
    other->setFocusPolicy(Qt::StrongFocus);
    // The host is the parent and deletes both widgets, so neither needs freeing here.
    auto *panel = new Vortaq(nullptr, &host);
    panel->move(0, 30);
    host.resize(420, 200);
    host.show();
    // Qt gives focus only within the active window, so hasFocus() would fail before this wait
    // ends.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    const QList<QWidget *> parts{panel->lblURL(), panel->lblMeter(0), panel->lblCAP(),
                                 panel->ImgA(0)};
    for (QWidget *part : parts) {
        // Moves the focus away before each click; otherwise the first success would carry over to
        // the remaining parts.
        other->setFocus();
        QVERIFY(other->hasFocus());
        QTest::mouseClick(part, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY2(panel->hasFocus(), part->metaObject()->className());
    }
}

void TstPanelView::proxiesFromEnvironment()
{
    // The panel's downloads go where the desktop session's proxy variables say.
    qputenv("https_proxy", "socks5h://127.0.0.1:1081");
    qputenv("no_proxy", "intranet.example");
    Vortaq panel;
    // The panel has read the variables during construction, so they can go before the first check.
    // A failing check returns at once and would leave them set for later tests.
    qunsetenv("https_proxy");
    qunsetenv("no_proxy");
    const ProxyRules::Settings settings = panel.Settings().Proxies;
    QCOMPARE(settings.HttpsProxy, u"socks5h://127.0.0.1:1081"_s);
    QCOMPARE(settings.NoProxy, u"intranet.example"_s);
    // The host is not covered by the no_proxy entry, so the https proxy applies to it.
    const ProxyRules::Proxy chosen =
        ProxyRules::ChooseFor(settings, u"https"_s, u"files.example"_s).Value;
    QCOMPARE(chosen.Type, ProxyRules::Kind::Socks5h);
}

// Reading an empty bag gives the stored defaults, which differ from a new panel's values:
// ForeColor becomes the button text colour instead of white. Writing leaves out what equals those
// defaults, so the bag stays empty.
void TstPanelView::storeNothingAtDefaults()
{
    Vortaq panel;
    panel.ReadProperties(PropertyBag());
    QCOMPARE(panel.lblCAP()->text(), u"Label1"_s); // the stored caption is the bar's raw text
    QCOMPARE(panel.ForeColor(), Colour::system(Colour::ButtonText));
    QCOMPARE(panel.CaptionBackColor(), Colour::system(Colour::ButtonFace));
    QCOMPARE(panel.CaptionFont(), QApplication::font());
    PropertyBag bag;
    panel.WriteProperties(bag);
    QVERIFY2(bag.isEmpty(), qPrintable(bag.keys().join(u", ")));
}

void TstPanelView::storeAndLoad()
{
    // Declared before the panel that holds a pointer to it, so it is destroyed later.
    RecordingPrompt prompt;
    Vortaq source(&prompt);
    // Each value differs from its stored default; one that did not would be left out of the bag
    // and fail the comparison of keys.
    source.setProgBar_ID(7);
    source.setMaxConTry(9);
    source.setSplitMinSize(64);
    source.setMaxSplit(6);
    source.setBorderColor(Colour::Red);
    source.setAppearance(0);
    source.setBackColor(Colour::rgb(10, 20, 30));
    source.setBackStyle(0);
    // 0 is what a new panel has, yet it gets written: the default used for storing is a different
    // one.
    source.setBorderStyle(0);
    source.setFont(PanelFixture::testFont());
    source.setForeColor(Colour::rgb(40, 50, 60));
    source.setProgressBorder(Colour::rgb(1, 1, 1));
    source.setProgressFill(Colour::rgb(2, 2, 2));
    source.setProgressBack(Colour::rgb(3, 3, 3));
    source.setCaption(u"Stored"_s);
    source.setCaptionForeColor(Colour::rgb(4, 4, 4));
    source.setCaptionBackColor(Colour::system(Colour::Highlight));
    source.setCaptionFont(boldFont(12));
    source.setEnabled(false);
    source.setVisualState(1);
    PropertyBag bag;
    source.WriteProperties(bag);
    // Every key, in the order the panel writes them.
    const QStringList keys{
        u"ProgBar_ID"_s,       u"MaxConTry"_s,        u"SplitMinSize"_s, u"MaxSplit"_s,
        u"VisualState"_s,      u"BorderColor"_s,      u"Appearance"_s,   u"BackColor"_s,
        u"BackStyle"_s,        u"BorderStyle"_s,      u"Font"_s,         u"ForeColor"_s,
        u"ProgressBorder"_s,   u"ProgressFill"_s,     u"ProgressBack"_s, u"Caption"_s,
        u"CaptionForeColor"_s, u"CaptionBackColor"_s, u"CaptionFont"_s,  u"Enabled"_s};
    QCOMPARE(bag.keys(), keys);
    // The bag holds the bar's raw text, with its six leading blanks.
    QCOMPARE(bag.storedText(u"Caption"_s), u"      Stored"_s);
    QCOMPARE(bag.storedText(u"Enabled"_s), u"0"_s);

    Vortaq loaded;
    loaded.ReadProperties(bag);
    QCOMPARE(loaded.ProgBar_ID(), quint8(7));
    QCOMPARE(loaded.MaxConTry(), quint8(9));
    QCOMPARE(loaded.SplitMinSize(), 64);
    QCOMPARE(loaded.MaxSplit(), quint8(6));
    QCOMPARE(loaded.VisualState(), 1);
    QCOMPARE(loaded.BorderColor(), ColourValue(Colour::Red));
    QCOMPARE(loaded.Appearance(), qint16(0));
    QCOMPARE(loaded.BackColor(), Colour::rgb(10, 20, 30));
    QCOMPARE(loaded.BackStyle(), qint16(0));
    QCOMPARE(loaded.BorderStyle(), qint16(0));
    QCOMPARE(loaded.Font(), PanelFixture::testFont());
    QCOMPARE(loaded.ForeColor(), Colour::rgb(40, 50, 60));
    QCOMPARE(loaded.ProgressBorder(), Colour::rgb(1, 1, 1));
    QCOMPARE(loaded.ProgressFill(), Colour::rgb(2, 2, 2));
    QCOMPARE(loaded.ProgressBack(), Colour::rgb(3, 3, 3));
    QCOMPARE(loaded.Caption(), u"Stored"_s);
    // Loading fills the tag as well, unlike setCaption(), so opening the panel later keeps the
    // loaded caption.
    QCOMPARE(loaded.captionTag(), u"Stored"_s);
    QCOMPARE(loaded.CaptionForeColor(), Colour::rgb(4, 4, 4));
    QCOMPARE(loaded.CaptionBackColor(), Colour::system(Colour::Highlight));
    QCOMPARE(loaded.CaptionFont(), boldFont(12));
    QVERIFY(!loaded.Enabled());

    // What was loaded is handed down: the texture, the fonts and the colours of the parts.
    QCOMPARE(loaded.lblFile()->Picture(), ProgressTextures::resource(107));
    QCOMPARE(loaded.lblStat()->Font(), PanelFixture::testFont());
    QCOMPARE(loaded.lblStat()->ForeColor(), Colour::rgb(40, 50, 60));
    QCOMPARE(loaded.lblMeter(0)->font(), PanelFixture::testFont());
    QCOMPARE(loaded.lblLocal()->BackColor(), Colour::rgb(10, 20, 30));
    // The caption font has gone through the layout too, not just into the property.
    QCOMPARE(loaded.layoutTwips().caption.height, captionHeight(boldFont(12)));

    PropertyBag again;
    // A second round trip must produce the same text for each key, which catches a value that
    // changes slightly when read and written again.
    loaded.WriteProperties(again);
    for (const QString &key : bag.keys())
        QCOMPARE(again.storedText(key), bag.storedText(key));
    QVERIFY(prompt.asked.isEmpty());
}

// Loading puts the values in place without going through the setters, so the host sees no
// PropertyChanged and no slide, and some parts stay as they were until a setter is called.
void TstPanelView::loadIsDirect()
{
    Vortaq source;
    source.setVisualState(1);
    source.setBorderColor(Colour::Green);
    PropertyBag bag;
    source.WriteProperties(bag);

    Vortaq loaded;
    QSignalSpy changed(&loaded, &Vortaq::PropertyChanged);
    QSignalSpy up(&loaded, &Vortaq::SlideUP);
    loaded.ReadProperties(bag);
    QCOMPARE(changed.count(), 0);
    // The height of the stored state, with the buttons of an open panel.
    QCOMPARE(loaded.height(), PanelLayout::pixel(loaded.layoutTwips().caption.height + 60));
    QVERIFY(!loaded.ImgUP()->isHidden());
    QCOMPARE(up.count(), 0);
    // The heading formats wait for the host to set BorderColor.
    QCOMPARE(loaded.lblStat()->FormatString(), QString());
    // The stored state is already 1, yet this call still performs the collapse: the button changes
    // and SlideUP comes once.
    loaded.setVisualState(1);
    QVERIFY(loaded.ImgUP()->isHidden());
    QCOMPARE(up.count(), 1);
}

// Values out of range or unreadable are replaced by the defaults, silently, since a question
// during loading would stop the host.
void TstPanelView::loadRefusesWhatTheEngineWould()
{
    RecordingPrompt prompt;
    Vortaq panel(&prompt);
    PropertyBag bag;
    bag.setStoredText(u"MaxSplit"_s, u"9"_s);
    bag.setStoredText(u"SplitMinSize"_s, u"5"_s);
    bag.setStoredText(u"ProgBar_ID"_s, u"11"_s);
    // 300 does not fit the 8-bit property. Cut down to eight bits it would pass as 44, so the
    // range has to be checked before the conversion.
    bag.setStoredText(u"MaxConTry"_s, u"300"_s);
    // Colours are stored as numbers, so a name cannot be read and the default blue is used.
    bag.setStoredText(u"BorderColor"_s, u"blue"_s);
    panel.ReadProperties(bag);
    QCOMPARE(panel.MaxSplit(), quint8(4));
    QCOMPARE(panel.SplitMinSize(), 10);
    QCOMPARE(panel.ProgBar_ID(), quint8(0));
    QCOMPARE(panel.MaxConTry(), quint8(5));
    QCOMPARE(panel.BorderColor(), ColourValue(16711680));
    QVERIFY(prompt.asked.isEmpty()); // no "Invalid value..?" while loading
}

// Creates a full QApplication, which the widgets, fonts and event loop used here require.
QTEST_MAIN(TstPanelView)
#include "tst_panelview.moc"
