/*
 * Drives a Logger control through simulated keys, mouse, wheel and host calls, then checks its
 * selection, scroll bars, menus, signals and painted pixels. Scroll position, selected line and
 * scroll range change as soon as a line is added, while the drawing pass for it waits for the
 * event loop, so additions are followed by processEvents() before pixels or draw statistics are
 * read. Geometry of the control is in twips, 15 to a pixel, and the checks convert where they meet
 * image coordinates. Lines are numbered from 1, scroll positions and display rows from 0, which
 * explains the many offsets of one.
 */
#include "controls/LoggerFixture.h"

#include <QAction>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QWheelEvent>

#include <algorithm>

// Qt Test finds the tests through the meta-object: a private slot runs as a test, and a slot of
// the same name ending in _data supplies the rows it is repeated for. Helpers therefore stay in
// the plain private section above the slots, or they would be run as tests too. The tests build
// their own control, so they share no state and can run singly.
class TestLoggerView : public QObject
{
    Q_OBJECT

private:
    // keyClick sends a press and a release, so one call stands for one KeyDown. The event goes to
    // Pad(), the child that takes the keyboard input, not to the Logger itself.
    static void press(Logger &logger, int key) { QTest::keyClick(logger.Pad(), Qt::Key(key)); }

    // Twips of the pixel x, for comparing with the drawing geometry.
    static bool inkAt(const Logger &logger, double xTwips, int yPixel)
    {
        // The point must lie within the image: outside it pixelColor() returns an invalid colour,
        // which differs from the background and would read as ink.
        const QImage image = logger.Pad()->surface().image();
        const QColor back = logger.Pad()->surface().resolve(logger.BackColor());
        // Rounding down gives the pixel that contains the twip: 269 twips fall in pixel 17, 270 in
        // pixel 18.
        return image.pixelColor(int(std::floor(xTwips / 15)), yPixel) != back;
    }

    // The last pixel column of display row `row` that is not background.
    static int inkedTo(const LoggerFixture &f, int row)
    {
        // Reads the surface without the highlight, which is only laid over it in composed();
        // otherwise the selected row would count as inked to its right edge.
        const QImage image = f.logger->Pad()->surface().image();
        const QColor back = f.logger->Pad()->surface().resolve(f.logger->BackColor());
        // Stays -1 for a row without ink, so a line that was not drawn cannot pass for one ending
        // at column 0.
        int inked = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, f.rowMiddle(row)) != back)
                inked = x;
        }
        return inked;
    }

    // Where the first line's text must end, in pixels: after the bullet, as wide as the
    // surface measures it in font.
    static double firstLineEnd(const LoggerFixture &f, const QString &text, const QFont &font)
    {
        // Measures on a surface of its own, so the expected width does not depend on what the
        // control has cached. The text starts LineHeight() + 30 twips from the left; LineHeight()
        // is read from the control, so call this only after the control has been given the same
        // font.
        DrawSurface measure;
        measure.setFont(font);
        return (f.logger->LineHeight() + 30 + measure.TextWidth(text)) / 15.0;
    }

private Q_SLOTS:
    void scrollRangeAfterAdditions_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::newRow("fewer lines than fit") << 9 << 0 << 0;
        QTest::newRow("exactly as many as fit") << 10 << 1 << 0;
        QTest::newRow("11 lines") << 11 << 2 << 1;
        QTest::newRow("25 lines") << 25 << 16 << 15;
    }

    void scrollRangeAfterAdditions()
    {
        QFETCH(int, lines);
        QFETCH(int, maximum);
        QFETCH(int, position);
        LoggerFixture f;
        f.fitLines(10);
        QCOMPARE(f.logger->getMaxVisLines(), 10);
        f.addLines(lines);
        QCOMPARE(f.logger->VS()->maximum(), maximum);
        QCOMPARE(f.logger->VS()->value(), position);
        QCOMPARE(f.logger->SelectedLine(), lines);

        // The scroll values above are already right without this; the draw statistics change only
        // when the queued pass has run.
        QCoreApplication::processEvents();
        // The newest line is the bottom visible row.
        QCOMPARE(f.logger->drawStats().firstLine, position + 1);
        // The highlight's top counts rows from the top of the view: for 25 lines at position 15 it
        // is 25 - 15 - 1 = 9 line heights, the tenth row.
        QCOMPARE(f.logger->track().top, (lines - position - 1) * f.logger->LineHeight());
    }

    void upAndDownAtBothEnds()
    {
        LoggerFixture f;
        f.fitLines(10);
        f.addLines(25);
        // KeyDown is counted for every press, including those that cannot move the selection; the
        // sum at the end relies on that.
        QSignalSpy keys(f.logger.get(), &Logger::KeyDown);

        press(*f.logger, Qt::Key_Down); // already on the last line
        QCOMPARE(keys.count(), 1);
        // The host receives Windows virtual-key codes, not Qt::Key values: 40 is the Down key.
        QCOMPARE(keys.at(0).at(0).toInt(), 40);
        QCOMPARE(f.logger->SelectedLine(), 25);
        QCOMPARE(f.logger->VS()->value(), 15);

        for (int i = 0; i < 9; ++i)
            press(*f.logger, Qt::Key_Up);
        QCOMPARE(f.logger->SelectedLine(), 16); // the top visible line
        QCOMPARE(f.logger->VS()->value(), 15);
        press(*f.logger, Qt::Key_Up); // from the top row the view follows
        QCOMPARE(f.logger->SelectedLine(), 15);
        QCOMPARE(f.logger->VS()->value(), 14);

        for (int i = 0; i < 30; ++i)
            press(*f.logger, Qt::Key_Up);
        QCOMPARE(f.logger->SelectedLine(), 1);
        QCOMPARE(f.logger->VS()->value(), 0);

        for (int i = 0; i < 9; ++i)
            press(*f.logger, Qt::Key_Down);
        QCOMPARE(f.logger->SelectedLine(), 10);
        QCOMPARE(f.logger->VS()->value(), 0);
        press(*f.logger, Qt::Key_Down); // from the bottom row the view follows
        QCOMPARE(f.logger->SelectedLine(), 11);
        QCOMPARE(f.logger->VS()->value(), 1);
        QCOMPARE(keys.count(), 1 + 9 + 1 + 30 + 9 + 1);
    }

    // The wheel scrolls three lines a notch and leaves the selection where it is; a
    // touchpad's small steps add up to a notch.
    void wheelScrollsThreeLinesANotch()
    {
        LoggerFixture f;
        f.fitLines(10);
        f.addLines(25);
        QCOMPARE(f.logger->VS()->value(), 15);
        // Qt gives wheel angles in eighths of a degree, and a usual notch is 15 degrees, or 120.
        // The event is sent directly, so its effect can be checked as soon as turn() returns.
        const auto turn = [&](int eighths) {
            const QPointF at(20, 20);
            QWheelEvent event(at, f.logger->Pad()->mapToGlobal(at), QPoint(), QPoint(0, eighths),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(f.logger->Pad(), &event);
        };
        turn(120); // away from the user: towards the first line
        QCOMPARE(f.logger->VS()->value(), 12);
        turn(2 * 120);
        QCOMPARE(f.logger->VS()->value(), 6);
        // Half a notch moves nothing but is remembered: the second 60 completes 120 and scrolls
        // from 6 to 3.
        turn(60);
        QCOMPARE(f.logger->VS()->value(), 6);
        turn(60);
        QCOMPARE(f.logger->VS()->value(), 3);
        turn(120 * 5); // not past the first line
        QCOMPARE(f.logger->VS()->value(), 0);
        turn(-120);
        QCOMPARE(f.logger->VS()->value(), 3);
        // Twenty notches ask for 60 lines; the position stops at the maximum, 16 for 25 lines in a
        // view of 10. There the first line drawn is 17, so the view ends one row past the last
        // line.
        turn(-120 * 20); // nor past the last
        QCOMPARE(f.logger->VS()->value(), f.logger->VS()->maximum());
        QCOMPARE(f.logger->SelectedLine(), 25);
        QCoreApplication::processEvents();
        QCOMPARE(f.logger->drawStats().firstLine, f.logger->VS()->value() + 1);
    }

    // Page Up and Page Down move the view and the selection by the lines in view.
    void pageKeys()
    {
        LoggerFixture f;
        f.fitLines(10);
        f.addLines(25);
        QSignalSpy keys(f.logger.get(), &Logger::KeyDown);
        press(*f.logger, Qt::Key_PageUp);
        QCOMPARE(f.logger->VS()->value(), 5);
        QCOMPARE(f.logger->SelectedLine(), 15);
        // The view can move only 5 more lines, but the selection still moves the full 10, from 15
        // to 5. The two are limited separately.
        press(*f.logger, Qt::Key_PageUp);
        QCOMPARE(f.logger->VS()->value(), 0);
        QCOMPARE(f.logger->SelectedLine(), 5);
        press(*f.logger, Qt::Key_PageUp); // at the top, the selection goes to the first line
        QCOMPARE(f.logger->VS()->value(), 0);
        QCOMPARE(f.logger->SelectedLine(), 1);
        press(*f.logger, Qt::Key_PageDown);
        QCOMPARE(f.logger->VS()->value(), 10);
        QCOMPARE(f.logger->SelectedLine(), 11);
        press(*f.logger, Qt::Key_PageDown);
        press(*f.logger, Qt::Key_PageDown);
        QCOMPARE(f.logger->VS()->value(), f.logger->VS()->maximum());
        QCOMPARE(f.logger->SelectedLine(), 25);
        QCOMPARE(keys.count(), 6);
        // Virtual-key codes again: 33 is Page Up, 34 is Page Down.
        QCOMPARE(keys.at(0).at(0).toInt(), 33);
        QCOMPARE(keys.at(3).at(0).toInt(), 34);
        // The highlight stays on the selected line, in view.
        QCOMPARE(f.logger->track().top,
                 (25 - f.logger->VS()->value() - 1) * f.logger->LineHeight());
    }

    void clicksSelectRows()
    {
        LoggerFixture f;
        f.addLines(3);
        const double h = std::round(f.logger->LineHeight());
        // Rounding up to a whole pixel adds less than 15 twips, so a point never lands above the
        // one asked for. It also keeps 2 * h + 15 below 2 * h + 30, where the hit area of the
        // third row starts.
        auto clickAt = [&](double yTwips) {
            QTest::mouseClick(f.logger->Pad(), Qt::LeftButton, {},
                              QPoint(40, int(std::ceil(yTwips / 15))));
        };
        // Rows are hit 30 twips lower than they are drawn, so 45 twips below a row's top is safely
        // inside it while 15 twips still belongs to the row above.
        clickAt(h + 45); // second row, below its top 30 twips
        QCOMPARE(f.logger->SelectedLine(), 2);
        clickAt(2 * h + 15); // top of the third row selects the row above
        QCOMPARE(f.logger->SelectedLine(), 2);
        clickAt(2 * h + 45);
        QCOMPARE(f.logger->SelectedLine(), 3);
        QCOMPARE(f.logger->CurrentLog(), QStringLiteral("line 3"));

        // Below the last line: the selection stays, only the highlight is placed again.
        clickAt(6 * h + 45);
        QCOMPARE(f.logger->SelectedLine(), 3);
        QVERIFY(f.logger->track().visible);
        QCOMPARE(f.logger->track().top, 2 * f.logger->LineHeight());
    }

    void mouseDownReachesTheHostBeforeTheSelectionMoves()
    {
        LoggerFixture f;
        f.addLines(3);
        QList<int> seen;
        QList<double> ys;
        // The lambda reads SelectedLine() while the signal is being emitted, which shows the state
        // the host sees at that moment. Reading it after the click would give only the final line.
        connect(f.logger.get(), &Logger::MouseDown, f.logger.get(),
                [&](int button, int, double, double y) {
                    seen << button << f.logger->SelectedLine();
                    ys << y;
                });
        QSignalSpy clicks(f.logger.get(), &Logger::Click);
        const int y = int(std::ceil((std::round(f.logger->LineHeight()) + 45) / 15));
        QTest::mouseClick(f.logger->Pad(), Qt::LeftButton, {}, QPoint(10, y));
        QCOMPARE(seen, (QList<int>{1, 3}));
        // The host gets the position in twips, so the pixel sent comes back times 15.
        QCOMPARE(ys.at(0), y * 15.0);
        QCOMPARE(f.logger->SelectedLine(), 1 + 1);
        QCOMPARE(clicks.count(), 1);
    }

    void eventsReachTheHostInOrder()
    {
        LoggerFixture f;
        f.addLines(2);
        QStringList seen;
        Logger *l = f.logger.get();
        connect(l, &Logger::Click, l, [&] { seen << QStringLiteral("Click"); });
        connect(l, &Logger::DblClick, l, [&] { seen << QStringLiteral("DblClick"); });
        connect(l, &Logger::MouseDown, l, [&] { seen << QStringLiteral("MouseDown"); });
        connect(l, &Logger::MouseUp, l, [&] { seen << QStringLiteral("MouseUp"); });
        connect(l, &Logger::KeyDown, l, [&](int code, int shift) {
            seen << QStringLiteral("KeyDown %1 %2 at %3")
                        .arg(code)
                        .arg(shift)
                        .arg(l->SelectedLine());
        });
        connect(l, &Logger::KeyPress, l,
                [&](int ascii) { seen << QStringLiteral("KeyPress %1").arg(ascii); });
        connect(l, &Logger::KeyUp, l,
                [&](int code, int) { seen << QStringLiteral("KeyUp %1").arg(code); });

        // A double click arrives as press, release, double click, release; the second row.
        const QPoint row2(20, int(std::ceil((std::round(l->LineHeight()) + 45) / 15)));
        QTest::mouseClick(l->Pad(), Qt::LeftButton, {}, row2);
        QTest::mouseDClick(l->Pad(), Qt::LeftButton, {}, row2);
        QTest::mouseRelease(l->Pad(), Qt::LeftButton, {}, row2);
        // With a modifier, keyClick presses and releases Shift around the key, hence the separate
        // KeyDown 16 and KeyUp 16 in the list.
        QTest::keyClick(l->Pad(), Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(l->Pad(), Qt::Key_A);
        // Click follows MouseUp on the first release, while the release after DblClick brings
        // MouseUp alone. Up has no character and gives no KeyPress; A gives key code 65 but
        // character 97, a lower-case a.
        QCOMPARE(seen, (QStringList{QStringLiteral("MouseDown"), QStringLiteral("MouseUp"),
                                    QStringLiteral("Click"), QStringLiteral("DblClick"),
                                    QStringLiteral("MouseUp"), QStringLiteral("KeyDown 16 1 at 2"),
                                    QStringLiteral("KeyDown 38 1 at 2"), QStringLiteral("KeyUp 38"),
                                    QStringLiteral("KeyUp 16"), QStringLiteral("KeyDown 65 0 at 1"),
                                    QStringLiteral("KeyPress 97"), QStringLiteral("KeyUp 65")}));
    }

    void homeAndEndMoveTheHorizontalBarOnly()
    {
        LoggerFixture f;
        f.addLines(3);
        // Makes the surface wider than the viewport, since without that the horizontal bar has no
        // range and the keys nothing to move.
        f.logger->fitPadWidth(f.logger->PadWidth() + 2000);
        const int maximum = f.logger->HS()->maximum();
        QVERIFY(maximum > 0);
        press(*f.logger, Qt::Key_End);
        QCOMPARE(f.logger->HS()->value(), maximum);
        // One step of the horizontal bar shifts the surface 10 pixels to the left.
        QCOMPARE(f.logger->Pad()->x(), -10 * maximum);
        press(*f.logger, Qt::Key_Right); // already at the end
        QCOMPARE(f.logger->HS()->value(), maximum);
        press(*f.logger, Qt::Key_Left);
        QCOMPARE(f.logger->HS()->value(), maximum - 1);
        press(*f.logger, Qt::Key_Home);
        QCOMPARE(f.logger->HS()->value(), 0);
        QCOMPARE(f.logger->Pad()->x(), 0);
        QCOMPARE(f.logger->SelectedLine(), 3);
    }

    void fitPadWidthWidensAndNeverNarrows()
    {
        LoggerFixture f;
        // A viewport of 134 pixels is 2010 twips, the nearest to 2000 in whole pixels.
        const int extra = f.logger->width() - f.logger->Frame1()->width();
        // The size set here is that of the whole control, so the part outside the viewport is
        // added to get exactly 134 pixels inside.
        f.logger->resize(134 + extra, 200);
        QCOMPARE(f.logger->Frame1()->width(), 134);
        QCOMPARE(f.logger->PadWidth(), 2010.0);
        f.logger->fitPadWidth(3000);
        // The width asked for gets a margin of 100 twips. The surface then exceeds the viewport by
        // 3100 - 2010 = 1090 twips, almost 73 pixels, which makes 7 full steps of 10 for the bar.
        QCOMPARE(f.logger->PadWidth(), 3100.0);
        QCOMPARE(f.logger->HS()->maximum(), 7);
        // 3100 / 15 is 206.67, rounded up so that the last partial pixel has room.
        QCOMPARE(f.logger->Pad()->width(), 207);
        // The highlight is 60 twips wider than the surface, so it covers the row to its right
        // edge.
        QCOMPARE(f.logger->track().width, 3160.0);
        f.logger->fitPadWidth(2500);
        QCOMPARE(f.logger->PadWidth(), 3100.0);
        // Clearing is what brings the width back to the viewport's; a smaller request, as above,
        // does not.
        f.logger->ClearLogs();
        QCOMPARE(f.logger->PadWidth(), 2010.0);
        QCOMPARE(f.logger->HS()->maximum(), 0);
    }

    void longLinesWidenTheSurfaceOnce_data()
    {
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("one long line") << QList<int>{200};
        // Each line wider than the one before: the widest decides, not the first.
        QTest::newRow("lines growing wider") << QList<int>{60, 90, 120, 150, 200};
        QTest::newRow("the widest in the middle") << QList<int>{120, 200, 60};
    }

    void longLinesWidenTheSurfaceOnce()
    {
        QFETCH(QList<int>, lengths);
        LoggerFixture f;
        // Room for all lines plus two keeps them in view together, so linesPrinted can be compared
        // with their number.
        f.fitLines(int(lengths.size()) + 2);
        // Lets drawing left over from the set-up finish first, otherwise it would be counted in
        // the single pass expected below.
        QCoreApplication::processEvents();
        for (const int length : lengths)
            f.logger->AddLog(QString(length, u'w'), 0);
        f.logger->resetDrawStats();
        QCoreApplication::processEvents();
        QVERIFY(f.logger->PadWidth() > f.logger->Frame1()->width() * 15.0);
        QVERIFY(f.logger->HS()->maximum() > 0);
        // The surface was widened before the pass drew on it: one pass, every line drawn.
        QCOMPARE(f.logger->drawStats().passes, 1);
        QCOMPARE(f.logger->drawStats().linesPrinted, int(lengths.size()));
        // The widest line is drawn to its end, on a surface that holds it.
        const int widest =
            int(std::max_element(lengths.cbegin(), lengths.cend()) - lengths.cbegin());
        const QImage image = f.logger->Pad()->surface().image();
        const QColor back = f.logger->Pad()->surface().resolve(f.logger->BackColor());
        // This local hides the helper of the same name, so the scan is written out here. It uses
        // the row of the widest line.
        int inkedTo = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, f.rowMiddle(widest)) != back)
                inkedTo = x;
        }
        // In pixels, as the surface measures it; background follows the text's end.
        const double textPixels =
            f.logger->Pad()->surface().TextWidth(QString(lengths.at(widest), u'w')) / 15.0;
        // The lower bound shows that the end of the text was drawn, the upper one that it was not
        // cut off at the edge of the surface: the last column must still be background.
        QVERIFY2(inkedTo > textPixels * 0.95 && inkedTo < image.width() - 1,
                 qPrintable(QStringLiteral("inked to %1 of %2, text %3")
                                .arg(inkedTo)
                                .arg(image.width())
                                .arg(textPixels)));
    }

    // A line is shaped once and drawn from that in the passes after, until its text or its
    // font is another: then it is drawn as wide as the new one is.
    void shapedLinesFollowTextAndFont()
    {
        LoggerFixture f;
        f.fitLines(6);
        QCoreApplication::processEvents();
        // Forty narrow letters first and forty wide ones later: same length, same place, very
        // different widths, so drawing from the old shape would show.
        f.logger->AddLog(QString(40, u'i'), 0);
        QCoreApplication::processEvents();
        // Resetting here leaves only the second pass in the counts: two lines printed, but just
        // the new one shaped.
        f.logger->resetDrawStats();
        f.logger->AddLog(QStringLiteral("second"), 0);
        QCoreApplication::processEvents();
        QCOMPARE(f.logger->drawStats().linesPrinted, 2);
        QCOMPARE(f.logger->drawStats().linesShaped, 1);

        // Another text in the same place.
        f.logger->ClearLogs();
        const QString wide(40, u'W');
        f.logger->AddLog(wide, 0);
        QCoreApplication::processEvents();
        double end = firstLineEnd(f, wide, f.logger->Font());
        QVERIFY2(
            std::abs(inkedTo(f, 0) - end) <= 3,
            qPrintable(QStringLiteral("inked to %1, text ends at %2").arg(inkedTo(f, 0)).arg(end)));

        // The same text in another font, drawn again when a line is added.
        QFont larger = f.logger->Font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        f.logger->setFont(larger);
        f.logger->AddLog(QStringLiteral("third"), 0);
        QCoreApplication::processEvents();
        // Measured after setFont(), because the line height, and with it the indent before the
        // text, grows with the font.
        end = firstLineEnd(f, wide, larger);
        QVERIFY2(
            std::abs(inkedTo(f, 0) - end) <= 3,
            qPrintable(QStringLiteral("inked to %1, text ends at %2").arg(inkedTo(f, 0)).arg(end)));
    }

    void resizeKeepsTheMinimumSize()
    {
        LoggerFixture f;
        f.logger->setBorderStyle(1);
        const int frame = 2 * f.logger->frameWidth();
        // The smallest size holds three vertical-bar widths across and two horizontal-bar heights
        // down, plus the frame on both sides.
        const QSize least(3 * f.logger->VS()->width() + frame,
                          2 * f.logger->HS()->height() + frame);
        f.logger->resize(5, 5);
        QCOMPARE(f.logger->size(), least);
        // The corner image sits right of the horizontal bar and below the vertical one; half of
        // frame is the border on one side.
        QCOMPARE(f.logger->Image1()->geometry().topLeft(),
                 QPoint(f.logger->HS()->width() + frame / 2, f.logger->VS()->height() + frame / 2));
        QCOMPARE(f.logger->Frame1()->size(),
                 QSize(f.logger->HS()->width(), f.logger->VS()->height()));
    }

    void resizeScrollsToTheNewestLine()
    {
        LoggerFixture f;
        f.fitLines(10);
        f.addLines(25);
        // With 5 rows the newest line needs position 25 - 5 = 20, and the maximum becomes 21.
        f.fitLines(5);
        QCOMPARE(f.logger->getMaxVisLines(), 5);
        QCOMPARE(f.logger->VS()->maximum(), 21);
        QCOMPARE(f.logger->VS()->value(), 20);
        QCOMPARE(f.logger->drawStats().firstLine, 21);
    }

    void drawingCoversOnlyVisibleLinesOfAFullBuffer()
    {
        LoggerFixture f;
        f.fitLines(10);
        // One short of full, so that the next AddLog is the last one accepted.
        f.addLines(LogBuffer::MaxDisplayLines - 1);
        QCoreApplication::processEvents();

        f.logger->resetDrawStats();
        QVERIFY(f.logger->AddLog(QStringLiteral("the last one"), 1));
        QCOMPARE(f.logger->drawStats().passes, 0); // nothing drawn inside AddLog
        QCoreApplication::processEvents();
        QCOMPARE(f.logger->drawStats().passes, 1);
        // A pass may print up to two lines beyond the visible ten, but must not grow with the size
        // of the buffer.
        QVERIFY(f.logger->drawStats().linesPrinted <= 10 + 2);
        QCOMPARE(f.logger->drawStats().firstLine, LogBuffer::MaxDisplayLines - 9);

        // The buffer is full now: the host is asked and the entry refused.
        int asked = 0;
        // The handler leaves its bool untouched, which means the buffer is not to be cleared, and
        // AddLog returns false.
        connect(f.logger.get(), &Logger::BufferFull, f.logger.get(), [&](bool &) { ++asked; });
        QVERIFY(!f.logger->AddLog(QStringLiteral("refused"), 1));
        QCOMPARE(asked, 1);

        // Scrolled to the top, a pass still stops after the visible lines.
        f.logger->resetDrawStats();
        // Unlike an addition, moving the bar draws at once, so the pass is counted without running
        // the event loop.
        f.logger->VS()->setValue(0);
        QCOMPARE(f.logger->drawStats().passes, 1);
        // From the top there are lines enough below the view to fill both extra rows, so the count
        // is exactly 12.
        QCOMPARE(f.logger->drawStats().linesPrinted, 10 + 2);
    }

    void aBurstOfAdditionsCostsOnePass()
    {
        LoggerFixture f;
        f.fitLines(10);
        QCoreApplication::processEvents();
        f.logger->resetDrawStats();
        f.addLines(500);
        QCoreApplication::processEvents();
        QCOMPARE(f.logger->drawStats().passes, 1);
        // The one pass shows the final state: with 500 lines and 10 rows, it starts at 500 - 10 +
        // 1 = 491.
        QCOMPARE(f.logger->drawStats().firstLine, 491);
    }

    void hostCanClearAFullBuffer()
    {
        LoggerFixture f;
        f.logger->setMaxLogs(2);
        f.addLines(2);
        // The host answers by writing to the reference, which works only because the slot runs
        // directly inside the emit, before AddLog goes on. The old entries are then dropped and
        // the new one becomes number 1.
        connect(f.logger.get(), &Logger::BufferFull, f.logger.get(),
                [](bool &clear) { clear = true; });
        QVERIFY(f.logger->AddLog(QStringLiteral("fresh"), 0));
        QCOMPARE(f.logger->GetCount(), 1);
        QCOMPARE(f.logger->getLog(1), QStringLiteral("fresh"));
        QCOMPARE(f.logger->VS()->value(), 0);
    }

    void connectorGeometry_data()
    {
        QTest::addColumn<bool>("bullets");
        QTest::newRow("bullets on") << true;
        QTest::newRow("bullets off") << false;
    }

    void connectorGeometry()
    {
        QFETCH(bool, bullets);
        LoggerFixture f;
        // A black background with white lines makes ink easy to tell apart in the pixel checks.
        f.logger->setBackColor(0);
        f.logger->setUseBullet(bullets);
        f.logger->setLogColors(1, Colour::White);
        // Dots lie on the baseline, so the text leaves no ink at mid-row height, where the
        // connector and the bullet are looked for.
        f.logger->AddLog(QString(300, u'.'), 1); // two display lines
        QCoreApplication::processEvents();
        const double h = f.logger->LineHeight();
        // With bullets and a line height of 240, for example, the vertical part is at 105 twips
        // (pixel 7), the horizontal part ends before 270 (pixel 18) and the gap is probed at 285
        // (pixel 19). Without bullets the positions are fixed and do not follow the line height.
        const double x0 = bullets ? h / 2 - 15 : 45;
        const double end = bullets ? h + 30 : 180;
        const int second = f.rowMiddle(1);
        // The horizontal part lies 15 twips above the middle of the second row, whose top is the
        // rounded line height: for 240 that is (240 + 120 - 15) / 15 = pixel row 23.
        const int connectorRow = int(std::floor((std::round(h) + h / 2 - 15) / 15));
        QVERIFY(inkAt(*f.logger, x0, connectorRow - 2));          // vertical part
        QVERIFY(inkAt(*f.logger, end - 1, connectorRow));         // horizontal part up to its end
        QVERIFY(!inkAt(*f.logger, end + 15, connectorRow));       // gap before the text
        QVERIFY(!inkAt(*f.logger, x0, second + int(h / 30) + 2)); // last line: no tail down
        // The first line's bullet sits in the first row at x 15.
        QCOMPARE(inkAt(*f.logger, h / 2, f.rowMiddle(0)), bullets);
    }

    void emptyBulletStillIndents()
    {
        LoggerFixture f;
        f.logger->setBackColor(0);
        f.logger->setLogColors(0, Colour::White);
        f.logger->setBulletImage(0, QImage());
        // Upright bars put ink close to where the text starts and over much of the row height, so
        // the first inked column marks the indent.
        f.logger->AddLog(QStringLiteral("|||||"), 0);
        QCoreApplication::processEvents();
        const double h = f.logger->LineHeight();
        const QImage image = f.logger->Pad()->surface().image();
        // Scans column by column within the first row and stops at the first ink. If nothing is
        // drawn it stays -1 and fails the lower bound.
        int firstInk = -1;
        for (int x = 0; x < image.width() && firstInk < 0; ++x) {
            for (int y = 0; y < int(h / 15); ++y) {
                if (image.pixelColor(x, y) != QColor(0, 0, 0)) {
                    firstInk = x;
                    break;
                }
            }
        }
        QVERIFY(firstInk >= int((h + 30) / 15));
        // The four pixels allow for the blank space a glyph has on its left side. For a line
        // height of 240 the text must begin between pixels 18 and 22.
        QVERIFY(firstInk <= int((h + 30) / 15) + 4);
    }

    void highlightFollowsTheFocus()
    {
        LoggerFixture f;
        f.logger->setBackColor(0);
        f.addLines(3);
        QCoreApplication::processEvents();
        f.logger->Pad()->clearFocus();
        QVERIFY(!f.logger->track().visible);
        f.logger->Pad()->setFocus();
        QVERIFY(f.logger->Pad()->hasFocus());
        QVERIFY(f.logger->track().visible);
        // composed() is what the user sees, with the highlight over it; surface().image() is the
        // drawing alone. Comparing them shows which rows the highlight touches.
        const QImage shown = f.logger->Pad()->composed();
        const QImage drawn = f.logger->Pad()->surface().image();
        const QColor highlight =
            f.logger->Pad()->surface().resolve(Colour::system(Colour::Highlight));
        // Exclusive-or with the highlight colour over black shows the highlight colour itself.
        QCOMPARE(shown.pixelColor(shown.width() - 2, f.rowMiddle(2)), highlight);
        // Near the right edge there is only background, so the row above the selected one must
        // look the same in both images.
        QCOMPARE(shown.pixelColor(shown.width() - 2, f.rowMiddle(1)),
                 drawn.pixelColor(drawn.width() - 2, f.rowMiddle(1)));

        f.logger->Pad()->clearFocus();
        QVERIFY(!f.logger->track().visible);
    }

    void tabMovesTheFocusOn_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab") << Qt::KeyboardModifiers() << true;
        QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    }

    // The log view sits among other controls of its window: Tab must leave it.
    void tabMovesTheFocusOn()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, forward);
        // Uses a plain window instead of the fixture, since the control needs neighbours for the
        // focus to go to. Qt's tab order follows the order in which the children are created, so
        // before, logger and after must be made in this order.
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *logger = new Logger(&window);
        auto *after = new QLineEdit(&window);
        before->setGeometry(0, 0, 200, 20);
        logger->setGeometry(0, 30, 300, 150);
        after->setGeometry(0, 190, 200, 20);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only while its window is active, so the test must wait
        // here before setting it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        logger->Pad()->setFocus();
        QVERIFY(logger->Pad()->hasFocus());
        QSignalSpy keys(logger, &Logger::KeyDown);

        QTest::keyClick(logger->Pad(), Qt::Key_Tab, modifiers);
        QVERIFY(forward ? after->hasFocus() : before->hasFocus());
        // Shift itself is a key of the log view; Tab is not.
        for (const QList<QVariant> &key : std::as_const(keys))
            QVERIFY(key.at(0).toInt() != 9);
    }

    void rasterOperations_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("expected");
        // pen 0xf0f000, screen 0xff00ff
        QTest::newRow("1 black") << 1 << 0xff000000u;
        QTest::newRow("6 invert") << 6 << 0xff00ff00u;
        QTest::newRow("7 xor") << 7 << 0xff0ff0ffu;
        QTest::newRow("9 mask") << 9 << 0xfff00000u;
        QTest::newRow("11 nop") << 11 << 0xffff00ffu;
        QTest::newRow("13 copy") << 13 << 0xfff0f000u;
        QTest::newRow("15 merge") << 15 << 0xfffff0ffu;
        QTest::newRow("16 white") << 16 << 0xffffffffu;
    }

    void rasterOperations()
    {
        QFETCH(int, mode);
        QFETCH(uint, expected);
        // The pen comes before the screen colour. The order matters for copy, which returns the
        // pen, and for nop and invert, which use only the screen.
        QCOMPARE(uint(LogPad::combine(mode, 0x00f0f000, 0x00ff00ff)), expected);
    }

    void scrollEventsComeFromThumbDrags()
    {
        LoggerFixture f;
        f.fitLines(10);
        f.addLines(40);
        QSignalSpy scroll(f.logger.get(), &Logger::Scroll);
        f.logger->resetDrawStats();
        // Holding the slider down while its position changes is how Qt sees a drag of the thumb;
        // the whole drag must give a single Scroll.
        f.logger->VS()->setSliderDown(true);
        f.logger->VS()->setSliderPosition(5);
        f.logger->VS()->setSliderDown(false);
        QCOMPARE(scroll.count(), 1);
        // The argument tells the bars apart: 0 for the vertical one, 1 for the horizontal one.
        QCOMPARE(scroll.at(0).at(0).toInt(), 0);
        QCOMPARE(f.logger->drawStats().firstLine, 6);

        // Adds at least 1500 twips, or 100 pixels, of overflow, so the horizontal bar has 10 steps
        // and position 3 is within range.
        f.logger->fitPadWidth(f.logger->PadWidth() + 1500);
        f.logger->HS()->setSliderDown(true);
        f.logger->HS()->setSliderPosition(3);
        f.logger->HS()->setSliderDown(false);
        QCOMPARE(scroll.count(), 2);
        QCOMPARE(scroll.at(1).at(0).toInt(), 1);
        QCOMPARE(f.logger->Pad()->x(), -30);
    }

    void surfaceMenuKeepsTheCornersStates()
    {
        LoggerFixture f;
        f.addLines(3);
        const int row2 = f.rowMiddle(1);
        QTest::mouseClick(f.logger->Pad(), Qt::LeftButton, {}, QPoint(40, row2));
        QCOMPARE(f.logger->SelectedLine(), 2);

        // Any button but the left one opens the menu, "&About" in bold, and selects nothing;
        // before the first corner click both items are enabled.
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseClick(f.logger->Pad(), button, {}, QPoint(40, f.rowMiddle(2)));
            QVERIFY(f.logger->mnuOP()->isVisible());
            QCOMPARE(f.logger->mnuOP()->defaultAction(), f.logger->mnuAbt());
            QVERIFY(f.logger->mnuSaveLog()->isEnabled());
            QVERIFY(f.logger->mnuClearLog()->isEnabled());
            QCOMPARE(f.logger->SelectedLine(), 2);
            // Closed in each round, so that the visibility check of the next one proves that its
            // button opened the menu.
            f.logger->mnuOP()->hide();
        }

        // The corner's click on an empty buffer disables both; the surface's menu keeps that,
        // entries or not.
        f.logger->ClearLogs();
        // Only a click on the corner sets the enabled states by content. The lines added
        // afterwards do not change them, and neither does opening the menu from the surface.
        QTest::mouseClick(f.logger->Image1(), Qt::LeftButton);
        f.logger->mnuOP()->hide();
        f.addLines(2);
        QTest::mouseClick(f.logger->Pad(), Qt::RightButton, {}, QPoint(40, row2));
        QVERIFY(f.logger->mnuOP()->isVisible());
        QVERIFY(!f.logger->mnuSaveLog()->isEnabled());
        QVERIFY(!f.logger->mnuClearLog()->isEnabled());
        f.logger->mnuOP()->hide();
    }

    void cornerMenuEnablesItemsByContent()
    {
        LoggerFixture f;
        QTest::mouseClick(f.logger->Image1(), Qt::LeftButton);
        QVERIFY(f.logger->mnuOP()->isVisible());
        QVERIFY(!f.logger->mnuSaveLog()->isEnabled());
        QVERIFY(!f.logger->mnuClearLog()->isEnabled());
        QCOMPARE(f.logger->mnuOP()->defaultAction(), f.logger->mnuAbt());
        f.logger->mnuOP()->hide();

        // Now that there is an entry, the next click on the corner must enable both items again.
        f.addLines(1);
        QTest::mouseClick(f.logger->Image1(), Qt::LeftButton);
        QVERIFY(f.logger->mnuSaveLog()->isEnabled());
        QVERIFY(f.logger->mnuClearLog()->isEnabled());
        f.logger->mnuOP()->hide();

        f.logger->mnuClearLog()->trigger();
        QCOMPARE(f.logger->GetCount(), 0);
    }
};

// Creates the application object that widgets need and runs the tests. As the class with Q_OBJECT
// is declared in a source file, the moc output has to be included after it, or its meta-object
// would be missing at link time.
QTEST_MAIN(TestLoggerView)
#include "tst_loggerview.moc"
