/*
 * Checks the properties of Logger on their two ways in: ReadProperties, which takes values from a
 * PropertyBag, and the setters, which check ranges, show a warning where needed and emit
 * PropertyChanged. WriteProperties goes the other way and leaves out values equal to their
 * defaults, so the list of keys tells what differs. Other tests look at the effect of a property,
 * through pixels of the drawn surface or the count of drawing passes. Those counts depend on
 * order: pending events are processed and the count is reset before the step under test.
 */
#include "controls/LoggerFixture.h"

#include "platform/PropertyBag.h"

#include <QLabel>
#include <QSignalSpy>
#include <functional>

class TestLoggerProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new control starts with a BackColor and a TrackColor that differ from the defaults used
    // for writing, so exactly these two are stored. Changing either a starting value or a default
    // changes what is written for an untouched control.
    void newControlWritesOnlyItsNewControlValues()
    {
        Logger logger;
        PropertyBag bag;
        logger.WriteProperties(bag);
        QCOMPARE(bag.keys(),
                 (QStringList{QStringLiteral("BackColor"), QStringLiteral("TrackColor")}));
        QCOMPARE(bag.storedText(QStringLiteral("BackColor")), QStringLiteral("2147483653"));
        QCOMPARE(bag.storedText(QStringLiteral("TrackColor")), QStringLiteral("12582912"));
    }

    void allDefaultsWriteNoKeys()
    {
        Logger logger;
        // A missing key sets the property to its default. Reading an empty bag therefore replaces
        // the two special starting colours, and nothing is left to write.
        logger.ReadProperties(PropertyBag());
        QCOMPARE(logger.BackColor(), Colour::system(Colour::ButtonFace));
        PropertyBag bag;
        logger.WriteProperties(bag);
        QVERIFY2(bag.isEmpty(), qPrintable(bag.keys().join(u' ')));
    }

    void theManagersStoredLook()
    {
        PropertyBag stored;
        // The value comes first and its default second. Each value here differs from its default
        // and so gets a key.
        stored.writeColour(QStringLiteral("BackColor"), 0, 2147483663u);
        stored.writeInteger(QStringLiteral("BorderStyle"), 1, 0);
        stored.writeFont(QStringLiteral("Font"), QFont(QStringLiteral("Courier New"), 9),
                         QApplication::font());
        stored.writeColour(QStringLiteral("TrackColor"), 12582912u, 2147483661u);

        Logger logger;
        logger.ReadProperties(stored);
        QCOMPARE(logger.BackColor(), ColourValue(0));
        // The corner has no key in this bag; it takes the colour read for BackColor.
        QCOMPARE(logger.CornerBackColor(), ColourValue(0));
        QCOMPARE(logger.BorderStyle(), 1);
        QCOMPARE(logger.Font().family(), QStringLiteral("Courier New"));
        // TrackColor ends up as the border colour of the track, while the fill colour has its own
        // property and falls back to its default here.
        QCOMPARE(logger.track().borderColor, ColourValue(12582912));
        QCOMPARE(logger.TrackFillColor(), Colour::system(Colour::Highlight));
        QVERIFY(logger.LineHeight() > 0);

        PropertyBag written;
        logger.WriteProperties(written);
        // The same keys come out as went in, so reading changed no other property away from its
        // default.
        QCOMPARE(written.keys(), stored.keys());
    }

    // Each value set here differs from its default, since a default would not be written and its
    // way through the bag would go untested.
    void storedValuesRoundTrip()
    {
        Logger first;
        QImage picture(4, 3, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        first.setUseBullet(false);
        first.setAppearance(0);
        first.setScrollBarStyle(2);
        first.setLargeChange(5);
        first.setSmallChange(2);
        first.setInfoToolTip(QStringLiteral("menu"));
        first.setTraceBorderWidth(3);
        first.setMousePointer(2);
        first.setPicture(picture);
        first.setPictureStyle(4);
        first.setTrackDrawMode(13);
        first.setTrackFillStyle(1);
        first.setTrackFillColor(255);
        first.setTrackBorderStyle(1);
        first.setMaxLogs(100);
        first.setWordWrapLength(300);
        first.setEnabled(false);
        PropertyBag bag;
        first.WriteProperties(bag);

        Logger second;
        second.ReadProperties(bag);
        QCOMPARE(second.UseBullet(), false);
        QCOMPARE(second.Appearance(), 0);
        QCOMPARE(second.ScrollBarStyle(), 2);
        QCOMPARE(second.LargeChange(), 5);
        // The value must also reach the scroll bar itself, not just the property. The same goes
        // for the small step and for the tool tip of the image.
        QCOMPARE(second.VS()->pageStep(), 5);
        QCOMPARE(second.SmallChange(), 2);
        QCOMPARE(second.VS()->singleStep(), 2);
        QCOMPARE(second.Image1()->toolTip(), QStringLiteral("menu"));
        QCOMPARE(second.TraceBorderWidth(), 3);
        QCOMPARE(second.MousePointer(), 2);
        QCOMPARE(second.Picture().size(), QSize(4, 3));
        QCOMPARE(second.PictureStyle(), 4);
        QCOMPARE(second.TrackDrawMode(), 13);
        QCOMPARE(second.TrackFillStyle(), 1);
        QCOMPARE(second.TrackFillColor(), ColourValue(255));
        QCOMPARE(second.TrackBorderStyle(), 1);
        QCOMPARE(second.MaxLogs(), 100);
        QCOMPARE(second.WordWrapLength(), 300);
        QCOMPARE(second.Enabled(), false);
        PropertyBag again;
        second.WriteProperties(again);
        // A property that was lost in reading would be back at its default, and its key would be
        // missing from the second bag.
        QCOMPARE(again.keys(), bag.keys());
    }

    // 100, -5 and 40 all lie outside what the setters accept, yet they are taken from the bag
    // without a message. Code that uses these properties cannot rely on the setters' ranges.
    void storedValuesSkipTheRangeChecks()
    {
        PropertyBag bag;
        bag.writeInteger(QStringLiteral("WordWrapLength"), 100, 255);
        bag.writeInteger(QStringLiteral("MaxLogs"), -5, 32767);
        bag.writeInteger(QStringLiteral("TraceBorderWidth"), 40, 1);
        LoggerFixture f;
        f.logger->ReadProperties(bag);
        QCOMPARE(f.logger->WordWrapLength(), 100);
        QCOMPARE(f.logger->MaxLogs(), -5);
        QCOMPARE(f.logger->TraceBorderWidth(), 40);
        QVERIFY(f.prompt.asked.isEmpty());
        f.logger->setWordWrapLength(100); // assignment still checks
        QCOMPARE(f.logger->WordWrapLength(), 100);
        // 99 is the telling value: it lies below 150, is refused, and leaves the stored 100 in
        // place.
        f.logger->setWordWrapLength(99);
        QCOMPARE(f.logger->WordWrapLength(), 100);
    }

    // A key that is present but unusable leaves the property as it was, unlike a missing key,
    // which brings the default. BorderStyle stays 1 and the wrap length stays 400, although their
    // defaults are 0 and 255.
    void unreadableStoredValuesKeepTheCurrentOnes()
    {
        Logger logger;
        logger.setBorderStyle(1);
        logger.setWordWrapLength(400);
        PropertyBag bag;
        bag.setStoredText(QStringLiteral("BorderStyle"), QStringLiteral("thick"));
        bag.writeInteger(QStringLiteral("WordWrapLength"), 0, 255); // would divide by zero
        bag.writeInteger(QStringLiteral("MaxLogs"), 70000, 32767);  // not a 16-bit value
        logger.ReadProperties(bag);
        QCOMPARE(logger.BorderStyle(), 1);
        QCOMPARE(logger.WordWrapLength(), 400);
        QCOMPARE(logger.MaxLogs(), 32767);
        // An addition divides by the wrap length, so this would fail if the stored 0 had been
        // taken.
        QVERIFY(logger.AddLog(QStringLiteral("still adds"), 0));
    }

    void traceBorderWidth_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("20") << 20 << true;
        QTest::newRow("21") << 21 << false;
    }

    void traceBorderWidth()
    {
        QFETCH(int, value);
        QFETCH(bool, accepted);
        LoggerFixture f;
        // Starts from 5 and not from the default of 1, so that a refused value is seen to keep the
        // current width instead of resetting it. The spy is created afterwards and does not count
        // this assignment.
        f.logger->setTraceBorderWidth(5);
        QSignalSpy changed(f.logger.get(), &Logger::PropertyChanged);
        f.logger->setTraceBorderWidth(value);
        QCOMPARE(f.logger->TraceBorderWidth(), accepted ? value : 5);
        // The drawing surface takes over the new width at once, and a refused value does not reach
        // it.
        QCOMPARE(f.logger->Pad()->surface().DrawWidth(), accepted ? value : 5);
        QCOMPARE(changed.count(), accepted ? 1 : 0);
        if (accepted) {
            QVERIFY(f.prompt.asked.isEmpty());
        } else {
            QCOMPARE(f.prompt.texts(), QStringList{QStringLiteral("Invalid Value. Range[1 - 20]")});
            QCOMPARE(f.prompt.asked.at(0).icon, UserPrompt::Icon::Warning);
            // This warning has no title, unlike the messages about loading and saving.
            QCOMPARE(f.prompt.asked.at(0).title, QString());
        }
    }

    // Setting BackColor overwrites the corner's colour, so a corner colour of its own has to be
    // set afterwards. Setting the corner leaves BackColor and the text surface alone.
    void backColourReachesTheCornerButNotTheReverse()
    {
        LoggerFixture f;
        f.logger->setBackColor(Colour::rgb(10, 20, 30));
        QCOMPARE(f.logger->CornerBackColor(), Colour::rgb(10, 20, 30));
        QCOMPARE(f.logger->Frame1()->palette().color(QPalette::Window), QColor(10, 20, 30));
        f.logger->setCornerBackColor(Colour::Red);
        QCOMPARE(f.logger->CornerBackColor(), Colour::Red);
        QCOMPARE(f.logger->BackColor(), Colour::rgb(10, 20, 30));
        const QImage shown = f.logger->grab().toImage();
        const QPoint corner = f.logger->Image1()->geometry().topLeft(); // outside the picture
        QCOMPARE(shown.pixelColor(corner), QColor(255, 0, 0));
        QCOMPARE(f.logger->Pad()->surface().image().pixelColor(2, 2), QColor(10, 20, 30));
    }

    // The picture is 6 by 5 pixels, so with style 0 it covers the top left and leaves the far
    // corner in the back colour. Tiling repeats it up to that corner.
    void backgroundPictureStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("besideThePicture");
        QTest::newRow("0 at the top left") << 0 << false;
        QTest::newRow("2 tiled") << 2 << true;
        QTest::newRow("4 tiled") << 4 << true;
    }

    void backgroundPictureStyles()
    {
        QFETCH(int, style);
        QFETCH(bool, besideThePicture);
        LoggerFixture f;
        f.logger->setBackColor(0);
        QImage picture(6, 5, QImage::Format_ARGB32);
        picture.fill(QColor(0, 200, 0));
        f.logger->setPictureStyle(style);
        f.logger->setPicture(picture);
        // A width changed by one pixel is enough to cause a resize.
        f.logger->resize(f.logger->width() + 1, f.logger->height()); // resizes bake styles 3, 4
        f.logger->AddLog(QStringLiteral("text over the picture"), 0);
        QCoreApplication::processEvents();
        const QImage image = f.logger->Pad()->surface().image();
        QCOMPARE(image.pixelColor(1, 1), QColor(0, 200, 0));
        // Two pixels in from the bottom right, far outside a single copy of the picture.
        const QColor beside = image.pixelColor(image.width() - 2, image.height() - 2);
        QCOMPARE(beside == QColor(0, 200, 0), besideThePicture);
    }

    void stretchedPictureCoversTheSurface()
    {
        LoggerFixture f;
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(QColor(200, 0, 200));
        f.logger->setPicture(picture);
        f.logger->setPictureStyle(1);
        const QImage image = f.logger->Pad()->surface().image();
        // Both points lie on the far edges, where a 2 by 2 picture at the top left would not reach
        // without being stretched.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() - 1), QColor(200, 0, 200));
        QCOMPARE(image.pixelColor(image.width() - 1, 1), QColor(200, 0, 200));
    }

    void useBulletWaitsForTheNextRedraw()
    {
        LoggerFixture f;
        f.addLines(2);
        QCoreApplication::processEvents();
        f.logger->resetDrawStats();
        f.logger->setUseBullet(false);
        QCOMPARE(f.logger->drawStats().passes, 0);
        // Setting the wrap length redraws at once, with no events processed in between, and this
        // pass is the first to follow the bullet setting.
        f.logger->setWordWrapLength(200);
        QCOMPARE(f.logger->drawStats().passes, 1);
    }

    // The setter draws nothing; reading Font() does. The getter thus has a side effect, and the
    // order here matters: a call to Font() before the first count would already add the pass.
    void readingTheFontRedraws()
    {
        LoggerFixture f;
        f.addLines(2);
        QCoreApplication::processEvents();
        f.logger->resetDrawStats();
        const QFont font(QStringLiteral("Courier New"), 14);
        f.logger->setFont(font);
        QCOMPARE(f.logger->drawStats().passes, 0);
        // Taken after the font is set but before Font() is read. The larger font must not let more
        // lines fit.
        const double before = f.logger->getMaxVisLines();
        QCOMPARE(f.logger->Font().pointSize(), 14);
        QCOMPARE(f.logger->drawStats().passes, 1);
        QVERIFY(f.logger->getMaxVisLines() <= before);
    }

    void everyAssignmentNotifies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::function<void(Logger &)>>("assign");
        // The row's name is also the property name expected in the signal, so it has to match the
        // emitted text exactly.
        auto row = [](const char *name, std::function<void(Logger &)> assign) {
            QTest::newRow(name) << QString::fromLatin1(name) << assign;
        };
        row("BackColor", [](Logger &l) { l.setBackColor(0); });
        row("BorderStyle", [](Logger &l) { l.setBorderStyle(1); });
        row("Appearance", [](Logger &l) { l.setAppearance(0); });
        row("Enabled", [](Logger &l) { l.setEnabled(false); });
        row("Font", [](Logger &l) { l.setFont(QFont(QStringLiteral("Arial"), 10)); });
        row("ScrollBarStyle", [](Logger &l) { l.setScrollBarStyle(0); });
        row("LargeChange", [](Logger &l) { l.setLargeChange(4); });
        row("SmallChange", [](Logger &l) { l.setSmallChange(2); });
        row("InfoToolTip", [](Logger &l) { l.setInfoToolTip(QStringLiteral("x")); });
        // Values for checked properties must be in range, because a refused one sends no signal: 1
        // to 20 here, 150 to 500 for the wrap length below.
        row("TraceBorderWidth", [](Logger &l) { l.setTraceBorderWidth(2); });
        row("MouseIcon", [](Logger &l) { l.setMouseIcon(QImage(8, 8, QImage::Format_ARGB32)); });
        row("MousePointer", [](Logger &l) { l.setMousePointer(11); });
        row("Picture", [](Logger &l) { l.setPicture(QImage(8, 8, QImage::Format_ARGB32)); });
        row("PictureStyle", [](Logger &l) { l.setPictureStyle(2); });
        row("TrackDrawMode", [](Logger &l) { l.setTrackDrawMode(13); });
        row("TrackFillStyle", [](Logger &l) { l.setTrackFillStyle(1); });
        row("TrackFillColor", [](Logger &l) { l.setTrackFillColor(255); });
        row("TrackBorderStyle", [](Logger &l) { l.setTrackBorderStyle(1); });
        row("CornerBackColor", [](Logger &l) { l.setCornerBackColor(255); });
        row("UseBullet", [](Logger &l) { l.setUseBullet(false); });
        row("MaxLogs", [](Logger &l) { l.setMaxLogs(10); });
        row("WordWrapLength", [](Logger &l) { l.setWordWrapLength(160); });
    }

    void everyAssignmentNotifies()
    {
        QFETCH(QString, name);
        QFETCH(std::function<void(Logger &)>, assign);
        LoggerFixture f;
        QSignalSpy changed(f.logger.get(), &Logger::PropertyChanged);
        assign(*f.logger);
        // One assignment gives one signal, even for BackColor, which changes the corner's colour
        // as well.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), name);
    }

    // The tables have 8 places, 0 to 7, and throw outside them instead of ignoring the call. A new
    // control already has a bullet image for each category.
    void categoryTablesRefuseOutOfRange()
    {
        Logger logger;
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, logger.BulletImage(8));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, logger.setBulletImage(-1, QImage()));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, logger.setLogColors(8, 0));
        for (int i = 0; i < 8; ++i)
            QVERIFY(!logger.BulletImage(i).isNull());
    }
};

// Pixels, palettes and fonts are checked on real widgets, which need the full application object
// created here.
QTEST_MAIN(TestLoggerProperties)
#include "tst_loggerprops.moc"
