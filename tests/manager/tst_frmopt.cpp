/*
 * Opens the options dialog on a settings file in a temporary folder, works its controls as a user
 * would, and compares the controls, the dialog's result and the file on disk with what is
 * expected. Except for the test of an unwritable store, each test gets these parts from a Fixture,
 * whose prompt records messages instead of showing them. A change goes from a control to a mark,
 * from the mark to the enabled Update button, and reaches the file only when that button is
 * pressed. The base folder takes the same path, but its derived folders have to be created before
 * anything is stored.
 */
#include "controls/ActiveLabel.h"
#include "controls/FlatCheckBox.h"
#include "manager/FrmDir.h"
#include "manager/FrmOpt.h"
#include "platform/SettingsStore.h"
#include "support/ProgressStrips.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr ColourValue ProgressFill = 16761087; // the panels' default fill
const QString Section = u"Config"_s;
using Values = QMap<QString, QString>;

const QStringList AllKeys{
    u"MinSplitSize"_s, u"MaxSplit"_s,      u"MaxDownload"_s, u"ConTry"_s,  u"ProgBar"_s,
    u"Data Dir"_s,     u"Auto Download"_s, u"Logging"_s,     u"RealLog"_s, u"Remove Completed"_s,
    u"Clean files"_s,  u"Custom0"_s,       u"Custom1"_s};

// Everything the settings file holds under Config, read back from disk.
QMap<QString, QString> stored(const QString &file)
{
    // childKeys() lists only the keys directly under Config. A file that does not exist gives an
    // empty map, which the tests use as proof that nothing was written.
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(Section);
    QMap<QString, QString> values;
    for (const QString &key : settings.childKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

// A store in a temporary folder with the given values, and the dialog opened from it as the
// main window opens it (created, given the data folder), shown without a modal loop.
struct Fixture
{
    // The settings have to be on disk before the dialog is built, because the values passed in
    // reach it only through the file. An empty map seeds nothing, so the dialog then starts from
    // its defaults.
    explicit Fixture(const QMap<QString, QString> &values = {})
    {
        file = tmp.filePath(u"Vortaq Host.ini"_s);
        dataFolder = tmp.filePath(u"data"_s);
        {
            // The seeding store lives in its own block, so it is destroyed before the dialog's
            // store opens the same file.
            SettingsStore seed(file);
            for (auto it = values.begin(); it != values.end(); ++it)
                seed.save(Section, it.key(), it.value());
        }
        settings = std::make_unique<SettingsStore>(file);
        dialog = std::make_unique<FrmOpt>(*settings, prompt, ProgressFill);
        // The data folder comes from the caller and not from the file. Update writes it as "Data
        // Dir" even when the user changed something else, so the expected maps below include it.
        dialog->setDataFolder(dataFolder);
        dialog->show();
    }

    QMap<QString, QString> written() const { return stored(file); }

    // Members are destroyed in reverse order: the dialog goes first, then the store and the prompt
    // it was given, and the temporary folder last. Moving the dialog up would let it outlive what
    // it refers to.
    QTemporaryDir tmp;
    QString file;
    QString dataFolder;
    RecordingPrompt prompt;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<FrmOpt> dialog;
};

// The seven option boxes as they stand on their tab, from top to bottom.
QList<FlatCheckBox *> boxesFromTop(const FrmOpt &dialog)
{
    // findChildren() follows the object tree and not the screen, so the boxes are sorted by y. A
    // row is therefore not a Check1 index: "Remove Completed" belongs to row 0 here but to
    // Check1(3).
    QList<FlatCheckBox *> boxes = dialog.Frame1(2)->findChildren<FlatCheckBox *>();
    std::sort(boxes.begin(), boxes.end(),
              [](const FlatCheckBox *a, const FlatCheckBox *b) { return a->y() < b->y(); });
    return boxes;
}

void clickBox(FlatCheckBox *box)
{
    // Without a position mouseClick() would aim at the centre of the widget; this point lies near
    // its top left corner.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 8));
}

QColor previewPixel(FrmOpt &dialog, int x, int y)
{
    // Reads the label's pixmap and not the screen, so the result does not depend on the dialog
    // having been painted.
    return dialog.Img_Prog()->pixmap().toImage().pixelColor(x, y);
}

// Answers the modal directory selector that `trigger` opens with `answer`, from inside its
// own event loop; the selector is closed in any case so that no test can hang on it.
void withSelector(const std::function<void()> &trigger, const std::function<void(FrmDir &)> &answer)
{
    // The timer has to be queued before trigger() runs, because trigger() returns only after the
    // modal selector has closed. The selector's own event loop then fires the timer.
    QTimer::singleShot(0, [answer] {
        auto *selector = qobject_cast<FrmDir *>(QApplication::activeModalWidget());
        if (!selector) {
            // Some other modal window is closed without calling `answer`, so trigger() can return
            // and the caller's later checks see that nothing was answered.
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        answer(*selector);
        // An answer that pressed OK or Cancel has already hidden the selector. One that only
        // looked at it leaves it open, and it is then rejected, which counts as Cancel.
        if (selector->isVisible())
            selector->reject();
    });
    trigger();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is no
// test of its own: it fills the table for the slot of the same name, which then runs once for each
// row.
class TstFrmOpt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void designedDialog();
    void startUpReadsTheSettings_data();
    void startUpReadsTheSettings();
    void updateWritesWhatChanged_data();
    void updateWritesWhatChanged();
    void updateIsDisabledUntilAChange();
    void typedBaseFolderGivesTheDerivedFolders();
    void folderThatCannotBeCreatedKeepsTheDialogOpen();
    void storeThatCannotBeWrittenIsReported();
    void cancelWritesNothing();
    void styleSliderShowsThePreview();
    void tabsShowTheirFrames();
    void browseTakesTheSelectorsFolderOnlyOnOk();
};

void TstFrmOpt::designedDialog()
{
    Fixture f;
    FrmOpt &d = *f.dialog;
    QCOMPARE(d.windowTitle(), u"Options"_s);
    // At 15 twips to the pixel, 5610 / 15 = 374 and 4155 / 15 = 277. Equal minimum and maximum
    // sizes are what fixes the dialog's size.
    QCOMPARE(d.minimumSize(), QSize(374, 277)); // 5610 x 4155 twips, fixed
    QCOMPARE(d.maximumSize(), QSize(374, 277));
    QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
    const QStringList tabs{u"Performance"_s, u"Paths"_s, u"Miscallenous"_s};
    QCOMPARE(d.TabStrip1()->count(), int(tabs.size()));
    for (int k = 0; k < int(tabs.size()); ++k)
        QCOMPARE(d.TabStrip1()->tabText(k), tabs.at(k));

    QCOMPARE(d.ActiveLabel1()->Caption(), u"Changes will be applied on next run.."_s);
    QCOMPARE(d.ActiveLabel1()->FormatString(),
             u"l=7,bc=240,fc=65535,font=bi;l=1;l=15,fc=16777215,bc=0;l=1;l=20,fc=16777215,font=b,"
             u"bc=16711680"_s);
    // Each heading up to its ":" on grey-blue, one plain character, the value on red.
    const QStringList sliderFormats{
        u"l=31,bc=7364656;l=1;l=10,bc=255"_s, u"l=30,bc=7364656;l=1;l=10,bc=255"_s,
        u"l=38,bc=7364656;l=1;l=10,bc=255"_s, u"l=36,bc=7364656;l=1;l=10,bc=255"_s};
    // The first length in each format counts the heading with its colon: "Minimum Split Size (10
    // -500)KB:" has 31 characters and "Maximum Number of splits(1-6):" has 30. Rewording a heading
    // means changing its format as well, or the colours shift against the text.
    for (int i = 0; i < FrmOpt::SliderCount; ++i) {
        QCOMPARE(d.aLbl1(i)->FormatString(), sliderFormats.at(i));
        QCOMPARE(d.aLbl1(i)->ForeColor(), ColourValue(Colour::White));
    }
}

void TstFrmOpt::startUpReadsTheSettings_data()
{
    QTest::addColumn<QMap<QString, QString>>("values");
    QTest::addColumn<QList<int>>("sliders"); // sliders 0 to 3
    QTest::addColumn<QList<int>>("boxes");   // boxes 0 to 6
    QTest::addColumn<QString>("triesLabel");

    QTest::newRow("nothing stored: the defaults, tries 6")
        << QMap<QString, QString>{} << QList<int>{10, 4, 3, 6} << QList<int>{0, 0, 0, 0, 0, 0, 0}
        << u"Maximum Tries for connection (1-30): 6"_s;
    // Halves go to the even neighbour: 2.5 becomes 2 and 29.5 becomes 30. " 6 panels" counts as 6,
    // so leading blanks and trailing text are ignored. Boxes keep the stored number itself, 3 and
    // 2 here, and are not reduced to 0 or 1.
    QTest::newRow("stored values, rounded halves to even")
        << QMap<QString, QString>{{u"MinSplitSize"_s, u"250"_s},
                                  {u"MaxSplit"_s, u"2.5"_s},
                                  {u"MaxDownload"_s, u" 6 panels"_s},
                                  {u"ConTry"_s, u"29.5"_s},
                                  {u"Auto Download"_s, u"1"_s},
                                  {u"Clean files"_s, u"3"_s},
                                  {u"Custom1"_s, u"2"_s}}
        << QList<int>{250, 2, 6, 30} << QList<int>{1, 0, 0, 0, 3, 0, 2}
        << u"Maximum Tries for connection (1-30): 30"_s;
    // A value the control refuses leaves it as designed.
    QTest::newRow("values out of range")
        << QMap<QString, QString>{{u"MinSplitSize"_s, u"5"_s}, {u"MaxSplit"_s, u"abc"_s},
                                  {u"MaxDownload"_s, u"9"_s},  {u"ConTry"_s, u"-1"_s},
                                  {u"Logging"_s, u"7"_s},      {u"RealLog"_s, u"-1"_s}}
        << QList<int>{10, 4, 3, 6} << QList<int>{0, 0, 0, 0, 0, 0, 0}
        << u"Maximum Tries for connection (1-30): 6"_s;
}

void TstFrmOpt::startUpReadsTheSettings()
{
    // QFETCH is a macro, and the comma in QMap<QString, QString> would split its argument in two;
    // the alias Values avoids that. It has to name the same type as the column.
    QFETCH(Values, values);
    QFETCH(QList<int>, sliders);
    QFETCH(QList<int>, boxes);
    QFETCH(QString, triesLabel);

    Fixture f(values);
    FrmOpt &d = *f.dialog;
    // Filling a control from the file must not count as a change. A mark left over from loading
    // would enable Update on a dialog nobody has touched.
    for (int i = 0; i < FrmOpt::SliderCount; ++i) {
        QCOMPARE(d.Slider1(i)->value(), sliders.at(i));
        QVERIFY(!d.sliderMarked(i));
    }
    for (int i = 0; i < FrmOpt::BoxCount; ++i) {
        QCOMPARE(d.Check1(i)->Value(), boxes.at(i));
        QVERIFY(!d.boxMarked(i));
    }
    // The label has to hold the number even in the rows where the slider stays at its designed
    // value of 6.
    QCOMPARE(d.aLbl1(3)->Caption(), triesLabel);
    QCOMPARE(d.aLbl1(1)->Caption(), u"Maximum Number of splits(1-6): %1"_s.arg(sliders.at(1)));
    // The style slider starts at 0 whatever is stored under ProgBar; the preview test shows this
    // with a stored 7.
    QCOMPARE(d.Sl_PROG()->value(), 0);
    QVERIFY(!d.styleMarked());
    QCOMPARE(d.Text1()->text(), f.dataFolder);
    QVERIFY(!d.CmdSAVE()->isEnabled());
}

// Each row changes a single control. The meaning of `place`, `text` and `value` depends on
// `control`, and a row leaves a neutral value in the columns its kind does not use.
void TstFrmOpt::updateWritesWhatChanged_data()
{
    QTest::addColumn<QMap<QString, QString>>("values"); // stored before the dialog opens
    QTest::addColumn<QString>("control");               // "slider", "box" or "style"
    QTest::addColumn<int>("place");    // the slider's number; the box's row from the top
    QTest::addColumn<QString>("text"); // the slider's label after the change; the box's caption
    QTest::addColumn<int>("value");    // where the slider goes
    QTest::addColumn<QMap<QString, QString>>("written"); // besides "Data Dir"

    const QMap<QString, QString> none;
    QTest::newRow("slider 0 to 120")
        << none << u"slider"_s << 0 << u"Minimum Split Size (10 -500)KB: 120KB"_s << 120
        << QMap<QString, QString>{{u"MinSplitSize"_s, u"120"_s}};
    QTest::newRow("slider 1 to 6")
        << none << u"slider"_s << 1 << u"Maximum Number of splits(1-6): 6"_s << 6
        << QMap<QString, QString>{{u"MaxSplit"_s, u"6"_s}};
    QTest::newRow("slider 2 to 1")
        << none << u"slider"_s << 2 << u"Maximum Simultaneous downloads (1 -6): 1"_s << 1
        << QMap<QString, QString>{{u"MaxDownload"_s, u"1"_s}};
    QTest::newRow("slider 3 to 30")
        << none << u"slider"_s << 3 << u"Maximum Tries for connection (1-30): 30"_s << 30
        << QMap<QString, QString>{{u"ConTry"_s, u"30"_s}};
    // The boxes from top to bottom, each under the key it is paired with; stored files rely
    // on these pairs, odd as some of them read.
    const QList<QPair<QString, QString>> boxes{{u"&Autostart downloads"_s, u"Remove Completed"_s},
                                               {u"Maintain logs"_s, u"Auto Download"_s},
                                               {u"Log real &HTTP message"_s, u"Logging"_s},
                                               {u"&Remove completed jobs"_s, u"RealLog"_s},
                                               {u"&Clean dependency files"_s, u"Clean files"_s},
                                               {u"CheckBox1"_s, u"Custom0"_s},
                                               {u"CheckBox1"_s, u"Custom1"_s}};
    // The value column stays 0 because a click toggles the box. The row number in the name keeps
    // the last two rows apart, since both boxes are captioned "CheckBox1".
    for (int row = 0; row < int(boxes.size()); ++row)
        QTest::addRow("row %d: %s", row, qPrintable(boxes.at(row).first))
            << none << u"box"_s << row << boxes.at(row).first << 0
            << QMap<QString, QString>{{boxes.at(row).second, u"1"_s}};
    // Clearing a box stores "0" under its key; the key is not removed from the file.
    QTest::newRow("checked box cleared")
        << QMap<QString, QString>{{u"Logging"_s, u"1"_s}} << u"box"_s << 2
        << u"Log real &HTTP message"_s << 0 << QMap<QString, QString>{{u"Logging"_s, u"0"_s}};
    // The slider starts at 0 although 7 is stored, so moving it to 3 is a change and replaces the
    // 7.
    QTest::newRow("ProgBar 7 stored, style 3 chosen")
        << QMap<QString, QString>{{u"ProgBar"_s, u"7"_s}} << u"style"_s << 0 << QString() << 3
        << QMap<QString, QString>{{u"ProgBar"_s, u"3"_s}};
}

void TstFrmOpt::updateWritesWhatChanged()
{
    QFETCH(Values, values);
    QFETCH(QString, control);
    QFETCH(int, place);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(Values, written);

    Fixture f(values);
    FrmOpt &d = *f.dialog;
    // setValue() emits the same signal as dragging the slider, so the label has to follow before
    // anything is saved.
    if (control == u"slider"_s) {
        d.Slider1(place)->setValue(value);
        QCOMPARE(d.aLbl1(place)->Caption(), text);
    } else if (control == u"box"_s) {
        // The caption is compared before the click, so a box that has moved to another row fails
        // here by name and not later as a wrong key in the file.
        FlatCheckBox *box = boxesFromTop(d).at(place);
        QCOMPARE(box->Caption(), text);
        clickBox(box);
    } else {
        QCOMPARE(d.Sl_PROG()->value(), 0);
        d.Sl_PROG()->setValue(value);
    }
    QVERIFY(d.CmdSAVE()->isEnabled());
    QTest::mouseClick(d.CmdSAVE(), Qt::LeftButton);

    QVERIFY(f.prompt.asked.isEmpty());
    QVERIFY(d.isHidden());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // What was stored, overwritten by the change, plus the data folder. For "checked box cleared",
    // {Logging: 1} becomes {Logging: 0} and gains "Data Dir". Since the whole map is compared, a
    // key written without a change fails the test too.
    QMap<QString, QString> expected = values;
    expected.insert(written);
    expected.insert(u"Data Dir"_s, f.dataFolder);
    QCOMPARE(f.written(), expected);
}

void TstFrmOpt::updateIsDisabledUntilAChange()
{
    Fixture f;
    FrmOpt &d = *f.dialog;
    // The key presses below go to the window, so the test waits until it is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QVERIFY(!d.CmdSAVE()->isEnabled());
    // Neither a click nor Return may get past the disabled button. Return matters separately,
    // because a dialog passes it on to its default button.
    QTest::mouseClick(d.CmdSAVE(), Qt::LeftButton);
    QTest::keyClick(&d, Qt::Key_Return);
    QVERIFY(d.isVisible());
    QVERIFY(f.written().isEmpty());

    d.Slider1(0)->setValue(120);
    QCOMPARE(d.aLbl1(0)->Caption(), u"Minimum Split Size (10 -500)KB: 120KB"_s);
    QVERIFY(d.sliderMarked(0));
    QVERIFY(d.CmdSAVE()->isEnabled());
    QTest::keyClick(&d, Qt::Key_Return); // the default button
    QVERIFY(d.isHidden());
    const QMap<QString, QString> expected{{u"MinSplitSize"_s, u"120"_s},
                                          {u"Data Dir"_s, f.dataFolder}};
    QCOMPARE(f.written(), expected);
}

void TstFrmOpt::typedBaseFolderGivesTheDerivedFolders()
{
    Fixture f;
    FrmOpt &d = *f.dialog;
    const QString base = f.tmp.filePath(u"x"_s);
    // Typing changes the text one character at a time, so the derived fields have to follow each
    // edit and not only a finished path.
    d.Text1()->clear();
    QTest::keyClicks(d.Text1(), base);
    QCOMPARE(d.Text2(0)->text(), base + u"/DownloadConf"_s);
    QCOMPARE(d.Text2(1)->text(), base + u"/tmpDownloads"_s);
    QCOMPARE(d.Text2(2)->text(), base + u"/DownloadConf/Global.gcf"_s);
    QVERIFY(d.Text2(0)->isReadOnly() && d.Text2(1)->isReadOnly() && d.Text2(2)->isReadOnly());
    QVERIFY(d.baseFolderChanged());

    // One separator also after a base that ends with one.
    d.Text1()->setText(base + u'/');
    QCOMPARE(d.Text2(2)->text(), base + u"/DownloadConf/Global.gcf"_s);
    // Back to the form without the trailing separator, since the file is expected to hold exactly
    // `base`.
    d.Text1()->setText(base);

    QTest::mouseClick(d.CmdSAVE(), Qt::LeftButton);
    QVERIFY(d.isHidden());
    // Update creates the two folders. The third derived path names a file, which is only shown and
    // must not be created.
    QVERIFY(QFileInfo(base + u"/DownloadConf"_s).isDir());
    QVERIFY(QFileInfo(base + u"/tmpDownloads"_s).isDir());
    QVERIFY(!QFileInfo::exists(base + u"/DownloadConf/Global.gcf"_s));
    // The extra parentheses keep the macro from splitting the map at its commas.
    QCOMPARE(f.written(), (QMap<QString, QString>{{u"Data Dir"_s, base}}));
}

void TstFrmOpt::folderThatCannotBeCreatedKeepsTheDialogOpen()
{
    Fixture f;
    FrmOpt &d = *f.dialog;
    // No folder can be created below a plain file, whatever rights the test runs with, so the
    // failure is certain.
    const QString blocker = f.tmp.filePath(u"plain-file"_s);
    QVERIFY(writeFile(blocker, "not a folder"));
    d.Text1()->setText(blocker + u"/data"_s);
    // A second change, unrelated to the folder, shows below that the failed attempt does not lose
    // what else was pending.
    clickBox(d.Check1(3));
    QTest::mouseClick(d.CmdSAVE(), Qt::LeftButton);

    // Both derived folders are impossible here, but one message is expected: the attempt ends at
    // the first, DownloadConf. The message gives the path and, on the next line, the system's text
    // for EEXIST.
    QCOMPARE(f.prompt.asked.size(), 1);
    QCOMPARE(f.prompt.asked.at(0).text,
             blocker + u"/data/DownloadConf\n"_s + QString::fromLocal8Bit(std::strerror(EEXIST)));
    QCOMPARE(f.prompt.asked.at(0).title, u"Options"_s);
    QVERIFY(d.isVisible());
    QVERIFY(d.CmdSAVE()->isEnabled());
    // An empty file shows the order inside Update: folders first, settings after. The reverse
    // order would leave a "Data Dir" pointing at a folder that could not be made.
    QVERIFY(f.written().isEmpty());

    // Corrected, the same dialog writes everything the user changed.
    d.Text1()->setText(f.tmp.filePath(u"good"_s));
    QTest::mouseClick(d.CmdSAVE(), Qt::LeftButton);
    QVERIFY(d.isHidden());
    QCOMPARE(f.written(), (QMap<QString, QString>{{u"Data Dir"_s, f.tmp.filePath(u"good"_s)},
                                                  {u"Remove Completed"_s, u"1"_s}}));
}

void TstFrmOpt::storeThatCannotBeWrittenIsReported()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(writeFile(tmp.filePath(u"file"_s), "x"));
    // The store's folder would have to be made where a file stands.
    SettingsStore settings(tmp.filePath(u"file/Vortaq Host.ini"_s));
    RecordingPrompt prompt;
    FrmOpt d(settings, prompt, ProgressFill);
    // This folder can be created, so the store is the only thing left to fail.
    d.setDataFolder(tmp.filePath(u"data"_s));
    d.show();
    d.Slider1(1)->setValue(5);
    QTest::mouseClick(d.CmdSAVE(), Qt::LeftButton);
    QCOMPARE(prompt.texts(),
             QStringList{u"The settings could not be written to %1"_s.arg(settings.fileName())});
    // The dialog stays open after the message, so the user's changes are not thrown away.
    QVERIFY(d.isVisible());
}

void TstFrmOpt::cancelWritesNothing()
{
    Fixture f({{u"MaxSplit"_s, u"3"_s}});
    FrmOpt &d = *f.dialog;
    // Each kind of control is changed once or more before Cancel: sliders, a box, the style and
    // the base folder.
    d.Slider1(1)->setValue(6);
    d.Slider1(3)->setValue(12);
    clickBox(d.Check1(0));
    d.Sl_PROG()->setValue(4);
    d.Text1()->setText(f.tmp.filePath(u"elsewhere"_s));
    QTest::mouseClick(d.CmdCancel(), Qt::LeftButton);
    QVERIFY(d.isHidden());
    QCOMPARE(d.result(), int(QDialog::Rejected));
    // MaxSplit keeps its stored 3, and "Data Dir" is missing because only Update writes it.
    QCOMPARE(f.written(), (QMap<QString, QString>{{u"MaxSplit"_s, u"3"_s}}));
    QVERIFY(!QFileInfo::exists(f.tmp.filePath(u"elsewhere"_s)));
}

void TstFrmOpt::styleSliderShowsThePreview()
{
    Fixture f({{u"ProgBar"_s, u"7"_s}});
    FrmOpt &d = *f.dialog;
    QCOMPARE(d.Img_Prog()->size(), QSize(153, 13)); // 2295 x 195 twips
    const QColor fill = Colour::toQColor(ProgressFill);
    // Style 0 is a plain area in the fill colour, checked at two opposite corners. The stored 7
    // does not show here.
    QCOMPARE(previewPixel(d, 0, 0), fill);
    QCOMPARE(previewPixel(d, 152, 12), fill);

    // Runs of one colour, top to bottom, with neighbours of the same colour taken together.
    const auto runs = [](const auto &colourOf, int rows) {
        // Reduces rows to their changes of colour: A A B B A becomes A B A. The preview has 13
        // rows for a strip of 12, so stretching has to repeat a row somewhere; comparing runs
        // makes it irrelevant which one.
        QList<QRgb> out;
        for (int y = 0; y < rows; ++y) {
            const QRgb c = colourOf(y);
            if (out.isEmpty() || out.last() != c)
                out.append(c);
        }
        return out;
    };
    for (int style = 1; style <= 10; ++style) {
        d.Sl_PROG()->setValue(style);
        // The style's strip stretched over the whole preview: every column shows the strip's
        // twelve colours in order.
        const QList<QRgb> strip =
            runs([style](int y) { return ProgressStrips::colour(style, y); }, 12);
        // The first, the middle and the last of the 153 columns.
        for (int x : {0, 76, 152})
            QCOMPARE(runs([&](int y) { return previewPixel(d, x, y).rgba(); }, 13), strip);
    }
    // Back at 0 the preview is plain again, but the mark stays: it records that the slider was
    // moved, not that its value differs from the start.
    d.Sl_PROG()->setValue(0);
    QCOMPARE(previewPixel(d, 76, 6), fill);
    QVERIFY(d.styleMarked());
}

void TstFrmOpt::tabsShowTheirFrames()
{
    Fixture f;
    FrmOpt &d = *f.dialog;
    QCOMPARE(d.TabStrip1()->count(), 3);
    QCOMPARE(d.TabStrip1()->tabText(2), u"Miscallenous"_s);
    // Starts with the tab already showing, then jumps, steps back and returns, so each frame has
    // to appear alone and disappear again.
    for (int k : {0, 2, 1, 0}) {
        QTest::mouseClick(d.TabStrip1(), Qt::LeftButton, {}, d.TabStrip1()->tabRect(k).center());
        for (int frame = 0; frame < 3; ++frame)
            QCOMPARE(d.Frame1(frame)->isVisible(), frame == k);
    }
    // Switching tabs is no change.
    QVERIFY(!d.CmdSAVE()->isEnabled());
}

void TstFrmOpt::browseTakesTheSelectorsFolderOnlyOnOk()
{
    Fixture f;
    FrmOpt &d = *f.dialog;
    const QString start = f.tmp.filePath(u"start"_s);
    const QString picked = f.tmp.filePath(u"picked"_s);
    // Both folders have to exist, because a missing one makes the selector open further up, as the
    // last part of this test shows.
    QVERIFY(QDir().mkpath(start) && QDir().mkpath(picked));
    d.Text1()->setText(start);

    QString opened;
    withSelector([&d] { QTest::mouseClick(d.BrowseButton(), Qt::LeftButton); },
                 [&](FrmDir &selector) {
                     // Kept in a variable and compared after the selector has closed, where a
                     // failed check ends the test itself.
                     opened = selector.getDirectory();
                     // A failing QVERIFY in this lambda leaves only the lambda. withSelector()
                     // then still closes the selector.
                     QVERIFY(selector.setPath(picked));
                     QTest::mouseClick(selector.cancelButton(), Qt::LeftButton);
                 });
    QCOMPARE(opened, start);
    QCOMPARE(d.Text1()->text(), start);

    withSelector([&d] { QTest::mouseClick(d.BrowseButton(), Qt::LeftButton); },
                 [&](FrmDir &selector) {
                     QVERIFY(selector.setPath(picked));
                     QTest::mouseClick(selector.okButton(), Qt::LeftButton);
                 });
    QCOMPARE(d.Text1()->text(), picked);
    QCOMPARE(d.Text2(0)->text(), picked + u"/DownloadConf"_s);

    // A base folder that does not exist yet: the selector opens in the nearest one above it.
    d.Text1()->setText(picked + u"/not/yet"_s);
    // This answer only reads the folder, so withSelector() rejects the selector and the typed path
    // has to survive.
    withSelector([&d] { QTest::mouseClick(d.BrowseButton(), Qt::LeftButton); },
                 [&](FrmDir &selector) { opened = selector.getDirectory(); });
    // Neither "yet" nor "not" exists below `picked`, so the search upwards ends there.
    QCOMPARE(opened, picked);
    QCOMPARE(d.Text1()->text(), picked + u"/not/yet"_s);
    QVERIFY(f.prompt.asked.isEmpty());
}

// Creates the QApplication that widgets need and runs the slots. The .moc include below is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TstFrmOpt)
#include "tst_frmopt.moc"
