/*
 * Checks ActiveLabel, which draws a caption in runs described by a format string, by reading
 * pixels back from its drawing surface. prepare() gives a label known colours, font and size; a
 * test then sets the caption and runs and works out in twips, from the surface's own text metrics,
 * where boxes and lines must lie. px() turns those positions into pixels, so the expectations
 * follow whatever font the machine supplies. Further tests cover property notifications, the
 * PropertyBag store, mouse and key signals, the selection box opened by a double-click, and a
 * drawing pass that fails.
 */
#include "controls/ActiveLabel.h"
#include "platform/PropertyBag.h"
#include "support/RecordingPrompt.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr ColourValue Grey = Colour::rgb(200, 200, 200);
// The same colour as Grey, in the type that pixels are read back in. The two have to be changed
// together, and must differ from the run colours or a box could not be told from the background.
const QColor GreyPixel(200, 200, 200);
const QColor RedPixel(255, 0, 0);
const QColor BluePixel(0, 0, 255);

// The size is fixed, but no test relies on particular glyph widths; they are measured when needed.
QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    return font;
}

// Goes through the shared conversion and not a division of its own, so that the rounding is the
// same everywhere.
int px(double twips)
{
    return Twips::toPixels(twips);
}

// Box sizes are expected in whole twips. In the default rounding mode a half goes to the even
// neighbour, so 22.5 becomes 22 and 23.5 becomes 24.
double whole(double twips)
{
    return std::nearbyint(twips);
}

// A label with plain colours and a known font, sized in pixels and drawn.
void prepare(ActiveLabel &label, int width = 300, int height = 40)
{
    label.setFont(testFont());
    label.setBackColor(Grey);
    label.setForeColor(Colour::Black);
    label.resize(width, height);
    label.redraw();
}

// Reads the drawing surface and not the screen, so the label need not be shown. The point must lie
// inside the surface.
QColor pixel(const ActiveLabel &label, int x, int y)
{
    return label.surface().image().pixelColor(x, y);
}

// Counts exact matches only, so the blended edge pixels of smoothed text are left out.
int countPixels(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Both rows are inclusive and are clipped to the image; a range that lies wholly outside it gives
// 0.
int countPixelsInRows(const QImage &image, int top, int bottom, const QColor &colour)
{
    int n = 0;
    for (int y = qMax(0, top); y <= bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// First column holding anything but the back colour.
int firstInkColumn(const QImage &image, const QColor &back)
{
    // Columns are the outer loop, so the first hit is the leftmost ink whatever its row.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != back)
                return x;
    // No ink at all. Callers that compare columns have to rule out this value first.
    return -1;
}

// The first row of every band of rows holding anything but the back colour, top to bottom:
// the tops of the text lines.
QList<int> inkBandTops(const QImage &image, const QColor &back)
{
    // Ink in rows 3 to 9 and 18 to 24, for example, gives 3 and 18. Lines whose ink touches, with
    // no empty row between them, would count as one band.
    QList<int> tops;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixelColor(x, y) != back;
        if (ink && !inBand)
            tops.append(y);
        inBand = ink;
    }
    return tops;
}

// A double-click as the window system delivers it: press, release, press, release, of
// which the second press arrives as a double-click.
void doubleClick(ActiveLabel *label, QPoint pos)
{
    QWidget *window = label->window();
    // The events go to the native window and are routed to the label from there, so the position
    // is mapped to window coordinates. The window must have been shown before, as it has no handle
    // until then.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       label->mapTo(window, pos));
}

// An event filter that counts paint events and lets them through, so the label still paints. It
// keeps a reference to the caller's counter, which must live as long as the filter is installed.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(int &count) : m_count(count) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_count += event->type() == QEvent::Paint;
        return false;
    }

private:
    int &m_count;
};

// Sets properties while the pass that failed is still under way.
class ReentrantPrompt final : public UserPrompt
{
public:
    explicit ReentrantPrompt(ActiveLabel &label) : m_label(label) {}

    void notify(const QString &text, const QString &, Icon) override
    {
        texts.append(text);
        // Records whether the label still counts itself as drawing at the moment it reports the
        // failure. The assignments below are then made inside that same pass.
        drawingDuringNotice = m_label.drawing();
        m_label.setForeColor(Colour::Red);
        QFont bold = m_label.Font();
        bold.setBold(true);
        m_label.setFont(bold);
        m_label.setCaption(QStringLiteral("set meanwhile"));
    }
    bool askYesNo(const QString &, const QString &, Icon) override { return false; }

    QStringList texts;
    bool drawingDuringNotice = false;

private:
    ActiveLabel &m_label;
};

} // namespace

// Labels without a parent are never shown, and their tests read the surface or send events
// directly to the label. Tests that need focus, real repaints or a routed double-click place the
// label in a shown window.
class TestActiveLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runBoxesInTheirColours()
    {
        ActiveLabel label;
        prepare(label);
        // Blanks draw no ink, so every pixel of a box shows its colour.
        label.setCaption(QStringLiteral("    "
                                        " "
                                        "    "
                                        "xx"));
        // Runs are separated by semicolons; l is the number of characters and bc the box colour.
        // Red is the lowest byte, so 255 is red and 16711680, which is 255 * 65536, is blue. The
        // three runs cover 4 + 1 + 4 = 9 characters, leaving the two letters without a run.
        label.setFormatString(QStringLiteral("l=4,bc=255;l=1;l=4,bc=16711680"));
        const DrawSurface &s = label.surface();
        const double h = whole(s.TextHeight(QStringLiteral("G")));
        const double w4 = whole(s.TextWidth(QStringLiteral("    ")));
        const double blank = s.TextWidth(QStringLiteral(" "));
        // Halfway down the line, well away from the rounded corners.
        const int mid = px(h) / 2;

        QCOMPARE(pixel(label, 0, mid), RedPixel);           // left line in run 0's colour
        QCOMPARE(pixel(label, 1, mid), RedPixel);           // box 1 starts one pixel in
        QCOMPARE(pixel(label, px(15 + w4), mid), RedPixel); // box 1 ends at its width
        // The second box starts after five blanks measured as one string and rounded once, with 15
        // twips of indent. Adding two rounded widths could end up a twip away.
        const double x2 = whole(15 + s.TextWidth(QStringLiteral("     ")));
        QCOMPARE(pixel(label, px(15 + w4 + blank / 2), mid), GreyPixel); // the plain blank
        QCOMPARE(pixel(label, px(x2) + 1, mid), BluePixel);
        QCOMPARE(pixel(label, px(x2 + w4), mid), BluePixel);
        QCOMPARE(pixel(label, px(x2 + w4) + 1, mid), GreyPixel); // the rest has no box
        QCOMPARE(pixel(label, 1, px(h) + 1), GreyPixel);         // boxes are one text high
    }

    void cornerPixels_data()
    {
        QTest::addColumn<bool>("rounded");
        QTest::newRow("RoundedFill on") << true;
        QTest::newRow("RoundedFill off") << false;
    }

    void cornerPixels()
    {
        QFETCH(bool, rounded);
        ActiveLabel label;
        prepare(label);
        label.setRoundedFill(rounded);
        label.setCaption(QStringLiteral("    "));
        label.setFormatString(QStringLiteral("l=4,bc=255"));
        const DrawSurface &s = label.surface();
        const int bottom = px(whole(s.TextHeight(QStringLiteral("G"))));
        const int right = px(15 + whole(s.TextWidth(QStringLiteral("    "))));
        // Rounding is done by leaving the corner pixels in the back colour, so a corner shows
        // either grey or the box's red.
        const QColor corner = rounded ? GreyPixel : RedPixel;

        QCOMPARE(pixel(label, 1, 0), corner);
        QCOMPARE(pixel(label, right, 0), corner);
        QCOMPARE(pixel(label, 1, bottom), corner);
        QCOMPARE(pixel(label, right, bottom), corner);
        QCOMPARE(pixel(label, 0, 0), corner); // the left line's ends
        QCOMPARE(pixel(label, 0, bottom), corner);
        QCOMPARE(pixel(label, 2, 0), RedPixel);
        QCOMPARE(pixel(label, 1, 1), RedPixel);
        QCOMPARE(pixel(label, right - 1, bottom), RedPixel);
        // Exactly those six points and nothing else change.
        const int full = (right + 1) * (bottom + 1);
        // The red area covers columns 0 to right and rows 0 to bottom, both ends included. With
        // right = 16 and bottom = 14 that is 17 * 15 = 255 pixels, and 249 when rounded: four
        // corners of the box and two ends of the left line are taken out.
        QCOMPARE(countPixels(s.image(), RedPixel), rounded ? full - 6 : full);
    }

    void captionOneCharacterTooWideWraps()
    {
        ActiveLabel label;
        prepare(label, 50, 60);
        const DrawSurface &s = label.surface();
        const double cw = s.TextWidth(QStringLiteral("W"));
        // Three characters fit after the one-pixel indent, the fourth does not.
        const int width = int(std::ceil((15 + 3 * cw) / 15));
        // Makes sure that the width found really forces a wrap. With a W of 135 twips it is (15 +
        // 405) / 15 = 28 pixels, or 420 twips, while four characters would need 555.
        QVERIFY(width * 15 < 15 + 4 * cw);
        label.resize(width, 60);
        label.setCaption(QStringLiteral("WWWW"));
        // White text, 16777215 being 255 in all three colour bytes, so the letters can be found
        // inside the red box.
        label.setFormatString(QStringLiteral("l=4,bc=255,fc=16777215"));
        const double a = whole(s.TextHeight(QStringLiteral("F")));
        // Wrapped lines are one text height plus 30 twips apart. For a height of 210 twips the
        // first box ends in row 14, row 15 is the gap, and the second line runs from row 240 / 15
        // = 16 to row 450 / 15 = 30.
        const int secondTop = px(a + 30);
        const int secondBottom = px(a + 30 + a);

        QCOMPARE(pixel(label, 0, px(a) / 2), RedPixel);
        QCOMPARE(pixel(label, 0, px(a) + 1), GreyPixel); // the 30-twip gap
        QCOMPARE(pixel(label, 0, secondTop - 1), GreyPixel);
        QCOMPARE(pixel(label, 0, secondTop), GreyPixel);       // rounded corner of the new line
        QCOMPARE(pixel(label, 0, secondTop + 1), RedPixel);    // left line in the run's colour
        QCOMPARE(pixel(label, 1, secondBottom - 1), RedPixel); // the box continues
        QCOMPARE(pixel(label, px(15 + whole(cw)) + 2, secondTop + 1), GreyPixel); // one W wide
        // The wrapped character is drawn in the run's text colour on the second line only.
        QVERIFY(countPixelsInRows(s.image(), secondTop, secondBottom, Qt::white) > 0);
        // No red below the second line shows that a single character wrapped and that no third
        // line was started.
        QVERIFY(countPixelsInRows(s.image(), secondBottom + 1, s.image().height() - 1, RedPixel) ==
                0);
    }

    void styleAndColourRestoredAfterPass_data()
    {
        QTest::addColumn<bool>("labelBold");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("format");
        // The runs cover four of the six characters, so the pass also has to return to the label's
        // own style in the middle of the caption.
        QTest::newRow("runs set every style")
            << false << u"abcdef"_s << u"l=2,fc=255,font=bius;l=2,font=i"_s;
        // The run asks for five characters and the caption has two, so the pass ends while the
        // run's style is still in force.
        QTest::newRow("last run reaches the end") << false << u"ab"_s << u"l=5,fc=255,font=bius"_s;
        // An empty font list means no styles at all, which switches off the label's bold for that
        // run. The label has to get it back.
        QTest::newRow("runs switch the label's bold off")
            << true << u"abcdef"_s << u"l=3,fc=255,font="_s;
        QTest::newRow("wrapping pass") << false << QString(80, u'M') << u"l=40,fc=255,font=us"_s;
    }

    void styleAndColourRestoredAfterPass()
    {
        QFETCH(bool, labelBold);
        QFETCH(QString, caption);
        QFETCH(QString, format);
        ActiveLabel label;
        prepare(label);
        QFont font = testFont();
        font.setBold(labelBold);
        label.setFont(font);
        label.setForeColor(Colour::Green);
        label.setCaption(caption);
        label.setFormatString(format);
        // Drawing switches font and colour from run to run, and none of that may show in the
        // label's properties afterwards. The single styles are compared first so that a failure
        // names the one that leaked; the whole font then covers family and size.
        QCOMPARE(label.ForeColor(), Colour::Green);
        QCOMPARE(label.Font().bold(), labelBold);
        QCOMPARE(label.Font().italic(), false);
        QCOMPARE(label.Font().underline(), false);
        QCOMPARE(label.Font().strikeOut(), false);
        QCOMPARE(label.Font(), font);
    }

    void withoutRunsTextStartsAtTheLeftEdge()
    {
        ActiveLabel plain;
        prepare(plain);
        plain.setCaption(QStringLiteral("I"));
        ActiveLabel formatted;
        prepare(formatted);
        formatted.setCaption(QStringLiteral("I"));
        // One run in the label's own colours: no box, but the text moves one pixel in.
        formatted.setFormatString(QStringLiteral("l=1"));
        const int bare = firstInkColumn(plain.surface().image(), GreyPixel);
        // Without ink both searches would not mean anything, as the -1 for an empty image would
        // make the expected column 0.
        QVERIFY(bare >= 0);
        QCOMPARE(firstInkColumn(formatted.surface().image(), GreyPixel), bare + 1);

        // Strings made only of separators give no runs, so the text is not indented either.
        for (const QString &none : {QStringLiteral(";"), QStringLiteral(";;")}) {
            ActiveLabel label;
            prepare(label);
            label.setCaption(QStringLiteral("I"));
            label.setFormatString(none);
            QVERIFY(label.runs().isEmpty());
            QCOMPARE(firstInkColumn(label.surface().image(), GreyPixel), bare);
        }
    }

    void runsLongerOrShorterThanTheCaption()
    {
        ActiveLabel label;
        prepare(label);
        label.setCaption(QStringLiteral("  "));
        // The first run takes what is left; the second is never drawn.
        label.setFormatString(QStringLiteral("l=5,bc=255;l=5,bc=16711680"));
        // The first run asks for five characters of a caption with two, and uses them up.
        QCOMPARE(countPixels(label.surface().image(), BluePixel), 0);
        QVERIFY(countPixels(label.surface().image(), RedPixel) > 0);

        // A run without a length draws nothing and moves nothing.
        label.setFormatString(QStringLiteral("bc=16711680;l=2,bc=255"));
        // The left line takes the first run's colour even if that run has no length, so it is the
        // only blue. It spans rows 0 to px(h), which is px(h) + 1 pixels, and loses its two
        // rounded ends: for 14 that is 15 - 2 = 13, or px(h) - 1.
        QCOMPARE(countPixels(label.surface().image(), BluePixel),
                 px(whole(label.surface().TextHeight(u"G"_s))) - 1);
        // The red box still begins one pixel in, so the empty run has not pushed it to the right.
        QCOMPARE(pixel(label, 1, 3), RedPixel);
    }

    void plainDrawingIgnoresRuns()
    {
        ActiveLabel label;
        prepare(label, 40, 200);
        label.setCaption(QString(12, u'M'));
        label.setFormatString(QStringLiteral("l=12,bc=255"));
        // Shows that this format string does draw red while formatting is on, so that the zero
        // below means something.
        QVERIFY(countPixels(label.surface().image(), RedPixel) > 0);
        label.setFormatting(false);
        const QImage image = label.surface().image();
        QCOMPARE(countPixels(image, RedPixel), 0);
        QVERIFY(firstInkColumn(image, GreyPixel) >= 1);
        // Line j starts j text heights below the first: by the height alone, without the
        // 30 twips that wrapping formatted text adds per line.
        const double lineHeight = label.surface().TextHeight(QStringLiteral("G"));
        const QList<int> tops = inkBandTops(image, GreyPixel);
        // Three lines are needed for the spacing test: with fewer, an error that grows with the
        // line number could go unseen. The narrow label and twelve wide letters are there to force
        // the wrapping.
        QVERIFY2(tops.size() >= 3, qPrintable(QString::number(tops.size())));
        for (int j = 1; j < tops.size(); ++j)
            QCOMPARE(tops.at(j) - tops.at(0), px(j * lineHeight));
    }

    void repaintWithoutAutoRedrawAsksForNoFurtherRepaint_data()
    {
        QTest::addColumn<bool>("formatting");
        QTest::newRow("formatted") << true;
        QTest::newRow("plain") << false;
    }

    // Without AutoRedraw the label draws its caption as part of painting. If that drawing asked
    // for another update, each paint would cause the next and the label would never come to rest.
    void repaintWithoutAutoRedrawAsksForNoFurtherRepaint()
    {
        QFETCH(bool, formatting);
        QWidget window;
        ActiveLabel *label = new ActiveLabel(&window);
        prepare(*label);
        label->setCaption(QStringLiteral("Status: ??"));
        label->setFormatting(formatting);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int paints = 0;
        PaintCounter counter(paints);
        // Installed only after the window is exposed, so the paints of the first appearance are
        // not counted.
        label->installEventFilter(&counter);
        label->repaint();
        // Gives a repaint that was queued by the paint itself ample chance to arrive and be
        // counted.
        for (int round = 0; round < 10; ++round)
            QCoreApplication::processEvents();
        QCOMPARE(paints, 1);
    }

    // For each property, the name expected in PropertyChanged and whether assigning it draws at
    // once. Text is a second name for the caption and therefore reports Caption.
    void assignments_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("redraws");
        QTest::newRow("BackColor") << u"BackColor"_s << u"BackColor"_s << true;
        QTest::newRow("ForeColor") << u"ForeColor"_s << u"ForeColor"_s << true;
        QTest::newRow("Enabled") << u"Enabled"_s << u"Enabled"_s << false;
        QTest::newRow("Font") << u"Font"_s << u"Font"_s << true;
        QTest::newRow("BackStyle") << u"BackStyle"_s << u"BackStyle"_s << true;
        QTest::newRow("BorderStyle") << u"BorderStyle"_s << u"BorderStyle"_s << true;
        QTest::newRow("Appearance") << u"Appearance"_s << u"Appearance"_s << false;
        QTest::newRow("AutoRedraw") << u"AutoRedraw"_s << u"AutoRedraw"_s << false;
        QTest::newRow("Picture") << u"Picture"_s << u"Picture"_s << true;
        QTest::newRow("Caption") << u"Caption"_s << u"Caption"_s << true;
        QTest::newRow("FormatString") << u"FormatString"_s << u"FormatString"_s << true;
        QTest::newRow("Alignment") << u"Alignment"_s << u"Alignment"_s << false;
        QTest::newRow("Text") << u"Text"_s << u"Caption"_s << true;
        QTest::newRow("EditStart") << u"EditStart"_s << u"EditStart"_s << false;
        QTest::newRow("RoundedFill") << u"RoundedFill"_s << u"RoundedFill"_s << true;
        QTest::newRow("Formatting") << u"Formatting"_s << u"Formatting"_s << true;
    }

    void assignments()
    {
        QFETCH(QString, property);
        QFETCH(QString, marked);
        QFETCH(bool, redraws);
        ActiveLabel label;
        prepare(label);
        label.setCaption(QStringLiteral("old"));
        label.setFormatString(QStringLiteral("l=1"));
        // A deep copy, so the old pixels stay available even if the next pass paints into the same
        // image.
        const QImage before = label.surface().image().copy();
        // Shown only by a redraw, whatever the property does.
        label.ChangeCaption(QStringLiteral("a much longer new caption"));
        QSignalSpy spy(&label, &ActiveLabel::PropertyChanged);

        QFont bold = label.Font();
        bold.setBold(true);
        // Many branches assign the value the label already has, such as the same colour or
        // caption. The notification and the redraw are expected for the assignment itself, not
        // only for a change.
        if (property == u"BackColor")
            label.setBackColor(Grey);
        else if (property == u"ForeColor")
            label.setForeColor(Colour::Black);
        else if (property == u"Enabled")
            label.setEnabled(false);
        else if (property == u"Font")
            label.setFont(bold);
        else if (property == u"BackStyle")
            label.setBackStyle(1);
        else if (property == u"BorderStyle")
            label.setBorderStyle(0);
        else if (property == u"Appearance")
            label.setAppearance(0);
        else if (property == u"AutoRedraw")
            label.setAutoRedraw(true);
        else if (property == u"Picture")
            label.setPicture(QImage());
        else if (property == u"Caption")
            label.setCaption(label.Caption());
        else if (property == u"FormatString")
            label.setFormatString(QStringLiteral("l=1,bc=255"));
        else if (property == u"Alignment")
            label.setAlignment(2);
        else if (property == u"Text")
            label.setText(label.Text());
        else if (property == u"EditStart")
            label.setEditStart(5);
        else if (property == u"RoundedFill")
            label.setRoundedFill(true);
        else if (property == u"Formatting")
            label.setFormatting(true);

        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), marked);
        // The longer caption set through ChangeCaption is still undrawn, so the surface differs
        // from the copy exactly when the assignment caused a pass.
        QCOMPARE(label.surface().image() != before, redraws);
    }

    // A run without its own bc, fc or font takes the label's value when the string is parsed.
    // Assigning a colour or the font must parse it again, or the first run would keep the old
    // default; the red that the second run names itself stays.
    void reparsingAssignmentsTakeNewDefaults()
    {
        ActiveLabel label;
        prepare(label);
        label.setFormatString(QStringLiteral("l=1;l=2,bc=255"));
        label.setBackColor(Colour::Blue);
        QCOMPARE(label.runs().at(0).backColour, Colour::Blue);
        QCOMPARE(label.runs().at(1).backColour, Colour::Red);
        label.setForeColor(Colour::Green);
        QCOMPARE(label.runs().at(0).textColour, Colour::Green);
        QFont bold = label.Font();
        bold.setBold(true);
        label.setFont(bold);
        QVERIFY(label.runs().at(1).bold);
    }

    // ChangeCaption alters the value alone: it draws nothing and reports nothing, so the old
    // picture stays until something else redraws.
    void changeCaptionShowsAtTheNextRedraw()
    {
        ActiveLabel label;
        prepare(label);
        label.setCaption(QStringLiteral("first"));
        const QImage first = label.surface().image().copy();
        QSignalSpy spy(&label, &ActiveLabel::PropertyChanged);
        label.ChangeCaption(QStringLiteral("second"));
        QCOMPARE(label.Caption(), QStringLiteral("second"));
        QCOMPARE(label.Text(), QStringLiteral("second"));
        QCOMPARE(label.surface().image(), first);
        QCOMPARE(spy.count(), 0);

        // With AutoRedraw on, the surface is a kept drawing that Refresh only shows again. With it
        // off, Refresh runs a new pass and the changed caption appears.
        label.setAutoRedraw(true);
        label.Refresh(); // keeps its drawing
        QCOMPARE(label.surface().image(), first);
        label.setAutoRedraw(false);
        label.Refresh();
        QVERIFY(label.surface().image() != first);
    }

    void alignmentIsKeptButNotDrawn()
    {
        ActiveLabel label;
        prepare(label);
        label.setCaption(QStringLiteral("Status: idle"));
        const QImage left = label.surface().image().copy();
        label.setAlignment(2);
        // Draws again explicitly, since assigning the alignment does not; otherwise equal images
        // would prove nothing.
        label.RenderCaption(true);
        QCOMPARE(label.surface().image(), left);
        PropertyBag bag;
        label.WriteProperties(bag);
        ActiveLabel loaded;
        loaded.ReadProperties(bag);
        QCOMPARE(loaded.Alignment(), qint16(2));
    }

    void defaultsWriteNothing()
    {
        QWidget host;
        // The default font is that of the parent, so the label's font counts as unchanged and is
        // not stored.
        host.setFont(testFont());
        ActiveLabel label(&host);
        PropertyBag bag;
        label.WriteProperties(bag);
        // On failure the message names the keys that were written.
        QVERIFY2(bag.isEmpty(), qPrintable(bag.keys().join(u',')));
        QCOMPARE(label.Font(), host.font());
        QCOMPARE(label.BackColor(), Colour::system(Colour::ButtonFace));
        QCOMPARE(label.ForeColor(), Colour::system(Colour::ButtonText));
        QCOMPARE(label.EditStart(), qint16(-1));
        QVERIFY(label.RoundedFill());
        QVERIFY(label.Formatting());

        // Properties set back to their defaults are dropped again.
        label.setCaption(QStringLiteral("x"));
        label.setEditStart(3);
        label.setCaption(QString());
        label.setEditStart(-1);
        label.WriteProperties(bag);
        QVERIFY2(bag.isEmpty(), qPrintable(bag.keys().join(u',')));
    }

    // Moves the properties away from their defaults first, so the checks after InitProperties
    // cannot pass merely because nothing had been touched.
    void newlyPlacedLabel()
    {
        QWidget host;
        host.setFont(testFont());
        ActiveLabel label(&host);
        label.setObjectName(QStringLiteral("ActiveLabel1"));
        label.setBackColor(Grey);
        label.resize(200, 30);
        QFont other(QStringLiteral("DejaVu Serif"));
        other.setPointSizeF(14);
        label.setFont(other);
        label.setFormatString(QStringLiteral("l=3,bc=255"));
        label.setAlignment(2);
        label.setEditStart(5);
        label.setRoundedFill(false);
        label.setFormatting(false);
        label.setAutoRedraw(false);
        label.setCaption(QString());
        label.redraw();
        // The surface is empty at this point, so the ink found at the end can only come from
        // InitProperties.
        QCOMPARE(firstInkColumn(label.surface().image(), GreyPixel), -1);

        label.InitProperties();
        QCOMPARE(label.Font(), host.font());
        QCOMPARE(label.FormatString(), QString());
        QCOMPARE(label.Alignment(), qint16(0));
        QCOMPARE(label.EditStart(), qint16(-1));
        QVERIFY(label.RoundedFill());
        QVERIFY(label.Formatting());
        QVERIFY(label.AutoRedraw());
        // The name goes in through the property, so it is drawn at once.
        QCOMPARE(label.Caption(), QStringLiteral("ActiveLabel1"));
        QVERIFY(firstInkColumn(label.surface().image(), GreyPixel) >= 0);
    }

    // The properties are set to values other than their defaults, because a default is not written
    // and its key would be absent from the bag.
    void storeRoundTrip()
    {
        QWidget host;
        host.setFont(testFont());
        ActiveLabel label(&host);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSizeF(11);
        font.setItalic(true);
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        label.setBackColor(Colour::Blue);
        label.setForeColor(Colour::White);
        label.setEnabled(false);
        label.setFont(font);
        label.setBackStyle(0);
        label.setBorderStyle(1);
        label.setAppearance(0);
        label.setAutoRedraw(true);
        label.setPicture(picture);
        label.setCaption(QStringLiteral("Url: http://127.0.0.1/a"));
        label.setFormatString(QStringLiteral("l=4,bc=255;"));
        label.setAlignment(1);
        label.setEditStart(5);
        label.setRoundedFill(false);
        label.setFormatting(false);
        PropertyBag bag;
        label.WriteProperties(bag);
        // Every key, in the order the label writes them.
        QCOMPARE(bag.keys(),
                 (QStringList{u"BackColor"_s, u"ForeColor"_s, u"Enabled"_s, u"Font"_s,
                              u"BackStyle"_s, u"BorderStyle"_s, u"Appearance"_s, u"AutoRedraw"_s,
                              u"Picture"_s, u"Caption"_s, u"FormatString"_s, u"Alignment"_s,
                              u"EditStart"_s, u"RoundedFill"_s, u"Formatting"_s}));
        QCOMPARE(bag.storedText(QStringLiteral("FormatString")),
                 QStringLiteral("l=4,bc=255")); // the trimmed value is what is stored

        // The second host has the same font, so both labels measure their font against the same
        // default.
        QWidget otherHost;
        otherHost.setFont(testFont());
        ActiveLabel loaded(&otherHost);
        loaded.ReadProperties(bag);
        QCOMPARE(loaded.BackColor(), Colour::Blue);
        QCOMPARE(loaded.ForeColor(), Colour::White);
        QCOMPARE(loaded.Enabled(), false);
        QCOMPARE(loaded.Font(), font);
        QCOMPARE(loaded.BackStyle(), qint16(0));
        QCOMPARE(loaded.BorderStyle(), qint16(1));
        QCOMPARE(loaded.Appearance(), qint16(0));
        QCOMPARE(loaded.AutoRedraw(), true);
        // The store may give the picture back in another pixel format, and images of different
        // formats do not compare equal, so it is converted first.
        QCOMPARE(loaded.Picture().convertToFormat(QImage::Format_RGB32), picture);
        QCOMPARE(loaded.Caption(), QStringLiteral("Url: http://127.0.0.1/a"));
        QCOMPARE(loaded.Alignment(), qint16(1));
        QCOMPARE(loaded.EditStart(), qint16(5));
        QCOMPARE(loaded.RoundedFill(), false);
        QCOMPARE(loaded.Formatting(), false);
        QCOMPARE(loaded.runs().size(), 1); // parsed on loading
        QCOMPARE(loaded.runs().at(0).backColour, Colour::Red);
        // Writing the loaded label again must give the same keys and texts, which also catches a
        // value that reads back correctly but is stored differently.
        PropertyBag again;
        loaded.WriteProperties(again);
        for (const QString &key : bag.keys())
            QCOMPARE(again.storedText(key), bag.storedText(key));
        QCOMPARE(again.keys(), bag.keys());
    }

    void loadingTrimsAndParses()
    {
        PropertyBag bag;
        bag.setStoredText(QStringLiteral("FormatString"), QStringLiteral(";l=3,bc=255;;"));
        bag.setStoredText(QStringLiteral("Caption"), QStringLiteral("   "));
        ActiveLabel label;
        label.ReadProperties(bag);
        // One separator is trimmed at each end, not all of them. The semicolon that remains is
        // followed by an empty part, which counts as a second run without a length.
        QCOMPARE(label.FormatString(), QStringLiteral("l=3,bc=255;"));
        QCOMPARE(label.runs().size(), 2);
        label.setBackColor(Grey);
        label.resize(100, 30);
        label.redraw();
        // The caption of three blanks must survive loading untrimmed, since without those
        // characters there would be no red box here.
        QCOMPARE(pixel(label, 2, 2), RedPixel);
    }

    void mouseAndKeyEventsInOrder()
    {
        ActiveLabel label;
        prepare(label);
        QStringList seen;
        connect(&label, &ActiveLabel::Click, this, [&] { seen << QStringLiteral("Click"); });
        connect(&label, &ActiveLabel::DblClick, this, [&] { seen << QStringLiteral("DblClick"); });
        // The numbers are button, shift state and position. The position is in twips, so a click
        // at pixel (10, 4) is reported as 150 and 60.
        connect(&label, &ActiveLabel::MouseDown, this, [&](qint16 b, qint16 s, float x, float y) {
            seen << QStringLiteral("MouseDown %1 %2 %3 %4").arg(b).arg(s).arg(x).arg(y);
        });
        connect(&label, &ActiveLabel::MouseUp, this, [&](qint16 b, qint16 s, float, float) {
            seen << QStringLiteral("MouseUp %1 %2").arg(b).arg(s);
        });
        connect(&label, &ActiveLabel::KeyDown, this,
                [&](qint16 k, qint16 s) { seen << QStringLiteral("KeyDown %1 %2").arg(k).arg(s); });
        connect(&label, &ActiveLabel::KeyPress, this,
                [&](qint16 k) { seen << QStringLiteral("KeyPress %1").arg(k); });
        connect(&label, &ActiveLabel::KeyUp, this,
                [&](qint16 k, qint16 s) { seen << QStringLiteral("KeyUp %1 %2").arg(k).arg(s); });

        QTest::mouseClick(&label, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 4));
        QCOMPARE(seen, (QStringList{u"MouseDown 1 1 150 60"_s, u"MouseUp 1 1"_s, u"Click"_s}));
        seen.clear();
        QTest::mouseClick(&label, Qt::RightButton, Qt::ControlModifier, QPoint(2, 3));
        // The right button is 2 and Ctrl is 2. Only the left button gives a Click, and that comes
        // after its MouseUp.
        QCOMPARE(seen, (QStringList{u"MouseDown 2 2 30 45"_s, u"MouseUp 2 2"_s}));
        seen.clear();
        QTest::keyClick(&label, Qt::Key_A);
        // KeyDown and KeyUp carry the key's code, 65 for A, while KeyPress in between carries the
        // character, 97 for a lower-case a.
        QCOMPARE(seen, (QStringList{u"KeyDown 65 0"_s, u"KeyPress 97"_s, u"KeyUp 65 0"_s}));
        seen.clear();
        QTest::keyClick(&label, Qt::Key_Return);
        QCOMPARE(seen, (QStringList{u"KeyDown 13 0"_s, u"KeyPress 13"_s, u"KeyUp 13 0"_s}));
    }

    void selectionBoxOnTheAddressLine()
    {
        QWidget window;
        window.resize(420, 120);
        ActiveLabel *label = new ActiveLabel(&window);
        QLineEdit *elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(10, 80, 100, 20);
        label->setGeometry(10, 10, 380, 22);
        prepare(*label, 380, 22);
        label->setCaption(QStringLiteral("Url: http://127.0.0.1/file.zip"));
        label->setFormatString(QStringLiteral("l=4,bc=16711680,fc=16777215,font=b"));
        // The position counts from 1: "Url:" takes characters 1 to 4, so the selectable text
        // starts with the blank at 5. That is why the box's text below begins with a blank.
        label->setEditStart(5);
        window.show();
        window.activateWindow();
        // The box reacts to focus, and a widget only gets focus in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy dbl(label, &ActiveLabel::DblClick);

        doubleClick(label, QPoint(5, 5));
        QCOMPARE(dbl.count(), 1);
        QList<QLineEdit *> boxes = label->findChildren<QLineEdit *>(QStringLiteral("Text1"));
        QCOMPARE(boxes.size(), 1);
        QLineEdit *box = boxes.first();
        QVERIFY(box->isVisible());
        QVERIFY(box->isReadOnly());
        QVERIFY(!box->hasFrame());
        QCOMPARE(box->text(), QStringLiteral(" http://127.0.0.1/file.zip"));
        // The box starts after the four characters in front of EditStart plus 30 twips, which is
        // two pixels, and takes the rest of the label's width of 380 * 15 twips.
        const double left = label->surface().TextWidth(QStringLiteral("Url:")) + 30;
        QCOMPARE(box->geometry(), QRect(Twips::toPixels(left), -1, Twips::toPixels(380 * 15 - left),
                                        Twips::toPixels(22 * 15)));
        QCOMPARE(box->palette().color(QPalette::Base), GreyPixel);
        QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::black));
        QCOMPARE(box->font().family(), label->Font().family());

        // Typing changes nothing: the box is for selecting and copying.
        QTest::keyClicks(box, QStringLiteral("zz"));
        QCOMPARE(label->Caption(), QStringLiteral("Url: http://127.0.0.1/file.zip"));

        // A second double-click on the heading gives one box with the current caption.
        label->ChangeCaption(QStringLiteral("Url: http://127.0.0.1/other.zip"));
        // Left of the box, so the click reaches the label and not the open box. The old box must
        // be replaced, and the new one must take the caption that has not been drawn yet.
        doubleClick(label, QPoint(3, 5));
        boxes = label->findChildren<QLineEdit *>(QStringLiteral("Text1"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QStringLiteral(" http://127.0.0.1/other.zip"));
        QCOMPARE(dbl.count(), 2);

        // Clicking elsewhere takes the box away.
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        // The focus change is waited for, because the box goes away when another widget of the
        // program takes the focus.
        QTRY_VERIFY(elsewhere->hasFocus());
        QVERIFY(label->findChildren<QLineEdit *>(QStringLiteral("Text1")).isEmpty());
        QCOMPARE(label->selectionBox(), nullptr);
    }

    void boxStaysWhileAnotherApplicationIsActive()
    {
        QWidget window;
        ActiveLabel *label = new ActiveLabel(&window);
        prepare(*label);
        label->setCaption(QStringLiteral("Url: http://127.0.0.1/"));
        label->setEditStart(5);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        doubleClick(label, QPoint(5, 5));
        QVERIFY(label->selectionBox());
        // The box must really have the focus first; otherwise taking it away would test nothing.
        QTRY_VERIFY(label->selectionBox()->hasFocus());
        // The program loses the focus as a whole: the user may come back to copy more.
        QApplication::setActiveWindow(nullptr);
        // Confirms that the focus was lost with no other widget receiving it, which is what
        // separates this case from a click elsewhere.
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QVERIFY(label->selectionBox());
    }

    void doubleClickWithoutEditStart()
    {
        QWidget window;
        ActiveLabel *label = new ActiveLabel(&window);
        prepare(*label);
        label->setCaption(QStringLiteral("Status: ??"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList seen;
        connect(label, &ActiveLabel::DblClick, this, [&] { seen << QStringLiteral("DblClick"); });
        connect(label, &ActiveLabel::Click, this, [&] { seen << QStringLiteral("Click"); });
        connect(label, &ActiveLabel::MouseDown, this, [&] { seen << QStringLiteral("MouseDown"); });
        connect(label, &ActiveLabel::MouseUp, this, [&] { seen << QStringLiteral("MouseUp"); });
        doubleClick(label, QPoint(5, 5));
        // The second press arrives as DblClick in place of a MouseDown, and the release after it
        // gives a MouseUp but no second Click. With EditStart at its default of -1 no selection
        // box is created.
        QCOMPARE(seen, (QStringList{u"MouseDown"_s, u"MouseUp"_s, u"Click"_s, u"DblClick"_s,
                                    u"MouseUp"_s}));
        QVERIFY(label->findChildren<QLineEdit *>().isEmpty());
    }

    void failedPassIsReportedAndGuarded()
    {
        ActiveLabel label;
        prepare(label);
        label.setCaption(QStringLiteral("x"));
        label.setFormatString(QStringLiteral("l=1,bc=255"));
        ReentrantPrompt prompt(label);
        label.setPrompt(&prompt);
        QSignalSpy spy(&label, &ActiveLabel::PropertyChanged);
        // No image can be made this large, so the pass cannot clear its surface.
        label.resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The largest widget size is 16777215 pixels each way, so even one byte per pixel would
        // take about 2.8 * 10^14 bytes. The pass fails when it asks for that image and calls the
        // prompt, which sets properties before the pass has ended.
        label.Refresh();
        // A single notice: setting the caption from inside it must not start a nested pass, which
        // would fail and report again.
        QCOMPARE(prompt.texts, QStringList{QStringLiteral("Out of memory")});
        QVERIFY(prompt.drawingDuringNotice);
        // The drawing flag has to be cleared on the failing path too, or later assignments would
        // go on being treated as made during a pass.
        QVERIFY(!label.drawing());
        QCOMPARE(label.ForeColor(), Colour::Black); // ignored during the pass
        QVERIFY(label.Font().bold());               // taken, nothing else
        QCOMPARE(label.Caption(), QStringLiteral("set meanwhile"));
        QStringList marked;
        for (const QList<QVariant> &args : spy)
            marked << args.at(0).toString();
        // Of the three assignments only the caption is reported. The colour was dropped, and the
        // font was taken without a notification.
        QCOMPARE(marked, QStringList{QStringLiteral("Caption")});

        label.resize(100, 30);
        label.Refresh();
        QCOMPARE(prompt.texts.size(), 1);
        // At a normal size the label draws again with its run, so the failure has left nothing
        // behind that blocks later passes.
        QCOMPARE(pixel(label, 2, 2), RedPixel);
    }
};

QTEST_MAIN(TestActiveLabel)
#include "tst_activelabel.moc"
