/*
 * Checks the two about boxes, frmAbt and frmAbt_M, mostly through their common base AboutDialog.
 * Tests that hold for both take a "kind" column and build the box with makeBox; tests of something
 * only one box has construct that class directly. Geometry, texts and palettes are read from boxes
 * that are never shown, while the tests that click show a window first and wait until it is
 * exposed. The display name set in initTestCase and the version set by the version test belong to
 * the whole process, so they outlast the test that sets them.
 */
#include "controls/frmAbt.h"
#include "about/frmAbt_M.h"
#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>

namespace {

// Any kind other than "frmAbt" gives an frmAbt_M, so a data row has to spell the first name
// exactly to reach that class. The result is owned by the caller and closes with the test.
std::unique_ptr<AboutDialog> makeBox(const QString &kind)
{
    if (kind == QLatin1String("frmAbt"))
        return std::make_unique<frmAbt>();
    return std::make_unique<frmAbt_M>();
}

// Shared by the _data functions whose expectations are equal for both boxes. The column name and
// type must match the QFETCH(QString, kind) in the test that uses it, because QFETCH aborts on a
// mismatch.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("frmAbt") << QStringLiteral("frmAbt");
    QTest::newRow("frmAbt_M") << QStringLiteral("frmAbt_M");
}

// The controls' about box that is open, if any.
frmAbt *openControlsBox()
{
    // A dialog is a top-level widget even when it has a parent, so a box owned by a control's
    // window is found here too. The list also holds hidden windows, hence the visibility test.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<frmAbt *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Reads the effective colour of the label, which may be its own or inherited from a parent.
QColor colourOf(const QLabel *label, QPalette::ColorRole role)
{
    return label->palette().color(role);
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. The name is what the frmAbt title is expected to show, so it has
    // to be set before the first box is built.
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Vortaq Test")); }

    void fixedSizeWithoutTitleButtons_data() { addKinds(); }
    void fixedSizeWithoutTitleButtons()
    {
        QFETCH(QString, kind);
        auto box = makeBox(kind);
        // At 15 twips to the pixel, 4860 / 15 = 324 and 2355 / 15 = 157. Equal minimum and maximum
        // sizes are what keep the user from resizing the box.
        QCOMPARE(box->minimumSize(), QSize(324, 157)); // 4860 x 2355 twips
        QCOMPARE(box->maximumSize(), QSize(324, 157));
        QVERIFY(!(box->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(box->windowFlags() & Qt::WindowSystemMenuHint));
    }

    void initialTitles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("frmAbt has the product name")
            << QStringLiteral("frmAbt") << QStringLiteral("Vortaq Test");
        // The blank at the end belongs to the expected title, as QCOMPARE matches the text
        // exactly.
        QTest::newRow("frmAbt_M has its own")
            << QStringLiteral("frmAbt_M") << QStringLiteral("Vortaq ");
    }

    void initialTitles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        auto box = makeBox(kind);
        QCOMPARE(box->titleLabel()->text(), title);
        QCOMPARE(box->titleShadowLabel()->text(), title);
    }

    void setTitleSetsBothLabels_data() { addKinds(); }
    // The shadow is a second label behind the same words, so a title set on only one of them would
    // leave two different texts on top of each other.
    void setTitleSetsBothLabels()
    {
        QFETCH(QString, kind);
        auto box = makeBox(kind);
        box->setTitle(QStringLiteral("Vortaq Controls"));
        QCOMPARE(box->titleLabel()->text(), QStringLiteral("Vortaq Controls"));
        QCOMPARE(box->titleShadowLabel()->text(), QStringLiteral("Vortaq Controls"));
    }

    void shadowPlacement_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QPoint>("offset");
        // The offset is the shadow's position minus the title's: 90 / 15 = 6 pixels to the left
        // gives x = -6, and 15 twips right and down give (1, 1).
        QTest::newRow("frmAbt: 90 twips left") << QStringLiteral("frmAbt") << QPoint(-6, 0);
        QTest::newRow("frmAbt_M: 15 twips right and down")
            << QStringLiteral("frmAbt_M") << QPoint(1, 1);
    }

    void shadowPlacement()
    {
        QFETCH(QString, kind);
        QFETCH(QPoint, offset);
        auto box = makeBox(kind);
        QCOMPARE(box->titleShadowLabel()->pos() - box->titleLabel()->pos(), offset);
        QCOMPARE(colourOf(box->titleShadowLabel(), QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(colourOf(box->titleLabel(), QPalette::WindowText), QColor(0, 0, 128));
    }

    void versionComesFromTheApplication_data()
    {
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("shown");
        QTest::newRow("three parts") << QStringLiteral("0.8.0") << QStringLiteral("Version 0.8.0");
        QTest::newRow("build number dropped")
            << QStringLiteral("2.5.7.9") << QStringLiteral("Version 2.5.7");
        QTest::newRow("missing parts are 0")
            << QStringLiteral("3") << QStringLiteral("Version 3.0.0");
    }

    void versionComesFromTheApplication()
    {
        QFETCH(QString, appVersion);
        QFETCH(QString, shown);
        // Set before the boxes are constructed, since their labels are read straight afterwards
        // with no further call to update them.
        QCoreApplication::setApplicationVersion(appVersion);
        frmAbt a;
        frmAbt_M m;
        QCOMPARE(a.versionLabel()->text(), shown);
        QCOMPARE(m.versionLabel()->text(), shown);
        // setVersion takes the complete text; the word "Version" is not put in front of it.
        m.setVersion(QStringLiteral("Version 9"));
        QCOMPARE(m.versionLabel()->text(), QStringLiteral("Version 9"));
    }

    // The texts are compared character by character, so the leading blank, the runs of blanks
    // inside and the spelling all count.
    void initialWarnings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("fore");
        QTest::newRow("frmAbt")
            << QStringLiteral("frmAbt")
            << QStringLiteral(" Warning: These controls has been released for testing    only and "
                              "should not be used for commercial projects.")
            << QColor(0xc0, 0xff, 0xff);
        QTest::newRow("frmAbt_M")
            << QStringLiteral("frmAbt_M")
            << QStringLiteral(" Warning: These controls have been released for beeta         "
                              "testing only and not intended for commercial use. ")
            << QColor(0xe0, 0xe0, 0xe0);
    }

    void initialWarnings()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QColor, fore);
        auto box = makeBox(kind);
        QCOMPARE(box->warningLabel()->text(), text);
        // The box has not been shown, so isVisible() would be false for any child. isVisibleTo()
        // asks whether the label would appear once the box does.
        QVERIFY(box->warningLabel()->isVisibleTo(box.get()));
        QCOMPARE(colourOf(box->warningLabel(), QPalette::Window), QColor(128, 128, 128));
        QCOMPARE(colourOf(box->warningLabel(), QPalette::WindowText), fore);
        // Across the bottom, tall enough for all of its wrapped text.
        QCOMPARE(box->warningLabel()->geometry().bottom(), box->height() - 1);
        // The strip is as wide as the box, which is why the box's width is the right one to ask
        // heightForWidth() about below.
        QCOMPARE(box->warningLabel()->width(), box->width());
        QVERIFY(box->warningLabel()->height() >= box->warningLabel()->heightForWidth(box->width()));
    }

    void setWarningShowsOrHides_data() { addKinds(); }
    void setWarningShowsOrHides()
    {
        QFETCH(QString, kind);
        auto box = makeBox(kind);
        // An empty text is the way to hide the strip; a later call with text has to bring it back.
        box->setWarning(QString(), 0, 0);
        QVERIFY(!box->warningLabel()->isVisibleTo(box.get()));

        // The background comes first, then the text colour. Red sits in the lowest byte of these
        // numbers, so 255 is pure red and 65280, which is 255 * 256, is pure green.
        box->setWarning(QStringLiteral("Beta build"), 255, 65280);
        QLabel *warning = box->warningLabel();
        QVERIFY(warning->isVisibleTo(box.get()));
        QCOMPARE(warning->text(), QStringLiteral("Beta build"));
        QCOMPARE(colourOf(warning, QPalette::Window), QColor(Qt::red));
        QCOMPARE(colourOf(warning, QPalette::WindowText), QColor(Qt::green));
        // The strip really paints in the background colour.
        const QImage shot = box->grab().toImage();
        // bottomRight() is the last pixel inside the strip, and the sample is taken one pixel
        // further in. The palette alone would not prove this, as a label can hold a background
        // colour without filling itself with it.
        const QPoint corner = warning->geometry().bottomRight() - QPoint(1, 1);
        QCOMPARE(shot.pixelColor(corner), QColor(Qt::red));
    }

    void setShapeMovesTheSquare_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expectedIcon");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        // An index outside 0 to 2 must leave the mark where it was. The test first calls
        // SetShape(1), so an ignored call is seen as the mark still being on icon 1 and not on the
        // initial icon 0.
        QTest::newRow("3 does nothing") << 3 << 1;
        QTest::newRow("-1 does nothing") << -1 << 1;
    }

    void setShapeMovesTheSquare()
    {
        QFETCH(int, index);
        QFETCH(int, expectedIcon);
        frmAbt box;
        QCOMPARE(box.shape()->pos(), box.icon(0)->pos()); // the initial mark
        box.SetShape(1);
        box.SetShape(index);
        QCOMPARE(box.shape()->pos(), box.icon(expectedIcon)->pos());

        // The square is drawn in light yellow over the icon's corner.
        const QImage shot = box.grab().toImage();
        // The square and the icon share their top left corner, so this pixel belongs to the
        // square's outline if the square is drawn above the icon.
        QCOMPARE(shot.pixelColor(box.icon(expectedIcon)->pos()), QColor(255, 255, 128));
    }

    void iconToolTips()
    {
        frmAbt box;
        QCOMPARE(box.icon(1)->toolTip(), QStringLiteral("Logger"));
        QCOMPARE(box.icon(2)->toolTip(), QStringLiteral("FlatCheckBox"));
        QVERIFY(!box.icon(0)->toolTip().isEmpty());
    }

    void authorCaptionAlignsWithTheContact()
    {
        frmAbt_M box;
        QCOMPARE(box.authorCaptionLabel()->y(), box.authorLabel()->y());
        QCOMPARE(box.authorCaptionLabel()->text(), QStringLiteral("Author:"));
        QCOMPARE(colourOf(box.authorCaptionLabel(), QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(box.authorLabel()->text().contains(QStringLiteral("vortaq-dev@example.org")));
    }

    // The pictures are compared as images because QPixmap has no comparison operator. A plain
    // magenta square cannot be mistaken for the picture the box starts with.
    void aboutPictureReplacesTheLargePicture()
    {
        frmAbt_M box;
        QPixmap picture(48, 48);
        picture.fill(Qt::magenta);
        box.setAboutPicture(picture);
        QCOMPARE(box.pictureLabel()->pixmap().toImage(), picture.toImage());
    }

    // Every control of the family opens its box through frmAbt::open: owned by the control's
    // window, its own icon marked, modal, and discarded when closed.
    void controlsOpenTheirBoxTheSameWay_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        // Both ways of opening the log view's box must give the same result, with the library's
        // name as title. The check box leaves the title at the application's display name.
        QTest::newRow("log view About") << QStringLiteral("logger") << 1 << frmAbt::LibraryName();
        QTest::newRow("log view menu item")
            << QStringLiteral("logger menu") << 1 << frmAbt::LibraryName();
        QTest::newRow("flat check box About")
            << QStringLiteral("check box") << 2 << QStringLiteral("Vortaq Test");
    }

    void controlsOpenTheirBoxTheSameWay()
    {
        QFETCH(QString, opener);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QWidget host;
        host.resize(400, 300);
        auto *logger = new Logger(&host);
        auto *box = new FlatCheckBox(&host);
        box->move(0, 200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        // About() and the menu action must return while the box is still open, or the checks that
        // follow would not be reached. The box therefore has to be modal without running its own
        // blocking loop.
        if (opener == QLatin1String("logger"))
            logger->About();
        else if (opener == QLatin1String("logger menu"))
            logger->mnuAbt()->trigger();
        else
            box->About();
        // The QPointer turns null when the box is destroyed, which is how the end of the test
        // tells a deleted box from one that is merely hidden.
        QPointer<frmAbt> about = openControlsBox();
        QVERIFY(about);
        QVERIFY(about->isModal());
        QCOMPARE(about->parentWidget(), &host);
        QCOMPARE(about->shape()->pos(), about->icon(icon)->pos());
        QCOMPARE(about->titleLabel()->text(), title);

        QVERIFY(QTest::qWaitForWindowExposed(about));
        QTest::mouseClick(about, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
        // Deferred deletions normally wait for the event loop that was running when they were
        // requested. Sending them by type, with a null receiver for all objects, carries them out
        // now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about.isNull());
    }

    void clickCloses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("closes");
        QTest::newRow("frmAbt window")
            << QStringLiteral("frmAbt") << QStringLiteral("window") << true;
        QTest::newRow("frmAbt title")
            << QStringLiteral("frmAbt") << QStringLiteral("title") << true;
        QTest::newRow("frmAbt warning")
            << QStringLiteral("frmAbt") << QStringLiteral("warning") << true;
        QTest::newRow("frmAbt version")
            << QStringLiteral("frmAbt") << QStringLiteral("version") << true;
        QTest::newRow("frmAbt icon 1")
            << QStringLiteral("frmAbt") << QStringLiteral("icon1") << true;
        QTest::newRow("frmAbt marked icon")
            << QStringLiteral("frmAbt") << QStringLiteral("icon0") << true;
        QTest::newRow("frmAbt_M window")
            << QStringLiteral("frmAbt_M") << QStringLiteral("window") << true;
        QTest::newRow("frmAbt_M author")
            << QStringLiteral("frmAbt_M") << QStringLiteral("author") << true;
        QTest::newRow("frmAbt_M bug line")
            << QStringLiteral("frmAbt_M") << QStringLiteral("bugs") << true;
        // Only the control icons of frmAbt close a box; the program's pictures do not.
        QTest::newRow("frmAbt_M picture")
            << QStringLiteral("frmAbt_M") << QStringLiteral("picture") << false;
        QTest::newRow("frmAbt_M icon")
            << QStringLiteral("frmAbt_M") << QStringLiteral("icon") << false;
    }

    void clickCloses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(bool, closes);
        auto box = makeBox(kind);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));

        QWidget *widget = box.get();
        // Near the right edge of the 324 pixel wide box, so that the click is aimed at the window
        // itself.
        QPoint at(320, 60);
        // One of the two pointers is null, depending on the kind. The targets icon0 and icon1 may
        // therefore appear only in frmAbt rows, and picture, icon and bugs only in frmAbt_M rows.
        auto *a = qobject_cast<frmAbt *>(box.get());
        auto *m = qobject_cast<frmAbt_M *>(box.get());
        if (target == QLatin1String("title"))
            widget = box->titleLabel();
        else if (target == QLatin1String("warning"))
            widget = box->warningLabel();
        else if (target == QLatin1String("version"))
            widget = box->versionLabel();
        else if (target == QLatin1String("author"))
            widget = box->authorLabel();
        else if (target == QLatin1String("icon0"))
            widget = a->icon(0);
        else if (target == QLatin1String("icon1"))
            widget = a->icon(1);
        else if (target == QLatin1String("picture"))
            widget = m->pictureLabel();
        else if (target == QLatin1String("icon"))
            widget = m->iconLabel();
        else if (target == QLatin1String("bugs"))
            widget = m->bugReportLabel();
        // The labels are smaller than the window, so they are clicked just inside their own top
        // left corner.
        if (widget != box.get())
            at = QPoint(2, 2);

        // Escape is not a way out.
        QTest::keyClick(box.get(), Qt::Key_Escape);
        QVERIFY(box->isVisible());

        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
        // Only a click may change the visibility: the box is known to be still open after Escape,
        // so a hidden box here was closed by the mouse.
        QCOMPARE(box->isVisible(), !closes);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
