/*
 * Drives a directory chooser through clicks, keys and its menu action, and checks which folder it
 * ends on, what it asks or reports, and whether the choice counts as accepted. A small folder tree
 * is built on disk before a test runs, and expected paths are put together from its root. Prompts
 * go to a RecordingPrompt: scripted answers go in before the action, and the recorded questions
 * are read after it. List entries are found by name and clicked where they are drawn, so a test
 * that clicks shows the dialog and waits for it first.
 */
#include "manager/FrmDir.h"
#include "support/RecordingPrompt.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The expected text comes from the C library at run time, so the comparisons hold whatever wording
// or language the system uses for an error.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The entry of the directory list that shows `name`.
QTreeWidgetItem *entry(FrmDir &dialog, const QString &name)
{
    // The search goes through all levels of the tree. No match and several matches both give null,
    // so a name has to be unique among the entries listed at that moment.
    const QList<QTreeWidgetItem *> found =
        dialog.directoryList()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

void click(FrmDir &dialog, QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton)
{
    QTreeWidget *list = dialog.directoryList();
    // Scrolled into view first: visualItemRect is in viewport coordinates, and the centre of an
    // entry out of view would be a point the click cannot hit.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(item).center());
}

QStringList entries(const QString &folder)
{
    // Hidden entries count too, so a folder created under a dotted name would also show up as a
    // difference.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class TstFrmDir : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void designedDialog();
    void oneClickOpensAFolder();
    void newDirectory_data();
    void newDirectory();
    void popupMenuOffersNewDirectory();
    void drives();
    void okAndCancel_data();
    void okAndCancel();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_base;
};

void TstFrmDir::init()
{
    // Runs before every test function and every data row. Replacing the pointer deletes the
    // previous temporary folder, so what one row created cannot reach the next.
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // Cleaned because the tests compare it as text with the paths the dialog returns.
    m_base = QDir::cleanPath(m_tmp->path());
    QVERIFY(QDir().mkpath(m_base + u"/a/b"_s));
    QVERIFY(QDir().mkpath(m_base + u"/c"_s));
    QVERIFY(QDir().mkpath(m_base + u"/.hidden"_s));
}

void TstFrmDir::designedDialog()
{
    RecordingPrompt prompt;
    FrmDir dialog(prompt);
    QCOMPARE(dialog.windowTitle(), u"Directory Selector"_s);
    // At 15 twips to a pixel, 4215 / 15 = 281 and 4140 / 15 = 276. Equal minimum and maximum sizes
    // are what make the dialog fixed.
    QCOMPARE(dialog.minimumSize(), QSize(281, 276)); // 4215 x 4140 twips, fixed
    QCOMPARE(dialog.maximumSize(), QSize(281, 276));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(dialog.font().bold());
    QCOMPARE(dialog.okButton()->text(), u"&Ok"_s);
    QVERIFY(dialog.okButton()->isDefault());
    QCOMPARE(dialog.cancelButton()->text(), u"&Cancel"_s);
    QVERIFY(!dialog.SelFlag());
}

void TstFrmDir::oneClickOpensAFolder()
{
    RecordingPrompt prompt;
    FrmDir dialog(prompt);
    QVERIFY(dialog.setPath(m_base));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.selectedField()->text(), m_base);
    // The folder's subfolders, hidden ones last, below the path from the root.
    QTreeWidgetItem *shown = entry(dialog, QDir(m_base).dirName());
    QVERIFY(shown);
    // Three are a, c and .hidden; b lies inside a and is not a direct child.
    QCOMPARE(shown->childCount(), 3);
    QCOMPARE(shown->child(0)->text(0), u"a"_s);
    QCOMPARE(shown->child(1)->text(0), u"c"_s);
    QCOMPARE(shown->child(2)->text(0), u".hidden"_s);
    QCOMPARE(dialog.directoryList()->topLevelItem(0)->text(0), u"/"_s);

    click(dialog, entry(dialog, u"a"_s));
    QCOMPARE(dialog.path(), m_base + u"/a"_s);
    QCOMPARE(dialog.getDirectory(), m_base + u"/a"_s);
    QVERIFY(entry(dialog, u"b"_s));
    // Once a is open, its sibling c has left the list: only the levels of the current path and the
    // open folder's subfolders are expected there.
    QVERIFY(!entry(dialog, u"c"_s));

    // A click on a level above goes back up.
    click(dialog, entry(dialog, QDir(m_base).dirName()));
    QCOMPARE(dialog.getDirectory(), m_base);

    // A folder that vanished meanwhile is passed over.
    QTreeWidgetItem *c = entry(dialog, u"c"_s);
    // Removed after its entry was looked up, so that the click lands on an entry whose folder no
    // longer exists.
    QVERIFY(QDir(m_base + u"/c"_s).removeRecursively());
    click(dialog, c);
    QCOMPARE(dialog.getDirectory(), m_base);
    QVERIFY(prompt.asked.isEmpty());
    QVERIFY(dialog.isVisible());
}

void TstFrmDir::newDirectory_data()
{
    QTest::addColumn<QString>("where");    // below the temporary folder, or "/" for the root
    QTest::addColumn<QString>("answer");   // a null text cancels the input box
    QTest::addColumn<QString>("created");  // below the temporary folder; empty: nothing
    QTest::addColumn<QString>("reported"); // the system's description; empty: no message
    QTest::addColumn<QString>("named");    // the folder the message names, below the temporary one

    QTest::newRow("in a folder") << u"a"_s << u"New Directory"_s << u"a/New Directory"_s
                                 << QString() << QString();
    QTest::newRow("empty answer") << u"a"_s << u""_s << QString() << QString() << QString();
    QTest::newRow("cancelled") << u"a"_s << QString() << QString() << QString() << QString();
    QTest::newRow("name exists") << u""_s << u"c"_s << QString() << systemError(EEXIST) << u"c"_s;
    // The parent x does not exist, so a plain mkdir of x/y would fail with ENOENT; the row expects
    // the text of EINVAL instead.
    QTest::newRow("name with a separator")
        << u""_s << u"x/y"_s << QString() << systemError(EINVAL) << u"x/y"_s;
    QTest::newRow("name too long") << u""_s << QString(300, u'n') << QString()
                                   << systemError(ENAMETOOLONG) << QString(300, u'n');
    // At the root the new folder's path has one separator: "/" + name. A name that exists
    // there shows it without creating anything at the root of the test machine.
    QTest::newRow("at the root") << u"/"_s << u"tmp"_s << QString() << systemError(EEXIST)
                                 << u"/tmp"_s;
}

void TstFrmDir::newDirectory()
{
    QFETCH(QString, where);
    QFETCH(QString, answer);
    QFETCH(QString, created);
    QFETCH(QString, reported);
    QFETCH(QString, named);

    // An empty `where` gives the base plus a trailing slash, which cleanPath removes; otherwise
    // the comparison with dialog.path() at the end would fail.
    const QString folder = where == u"/"_s ? where : QDir::cleanPath(m_base + u'/' + where);
    RecordingPrompt prompt;
    prompt.textAnswers = {answer};
    FrmDir dialog(prompt);
    QVERIFY(dialog.setPath(folder));
    dialog.show();
    const QStringList before = entries(folder);

    dialog.popupMenu()->defaultAction()->trigger();

    // The input box is the first question; a failure adds one message. An empty or cancelled
    // answer therefore leaves the count at 1.
    QCOMPARE(prompt.asked.size(), reported.isEmpty() ? 1 : 2);
    QCOMPARE(prompt.asked.at(0).text, u"Enter the Directory Name"_s);
    QCOMPARE(prompt.asked.at(0).title, u"New Directory"_s);
    QCOMPARE(prompt.defaultTexts, QStringList{u"New Directory"_s});
    if (!reported.isEmpty()) {
        // An absolute name is taken as it stands, as "/tmp" in the root row; "c" becomes the base
        // folder plus "/c".
        const QString path = named.startsWith(u'/') ? named : m_base + u'/' + named;
        QCOMPARE(prompt.asked.at(1).text, path + u'\n' + reported);
        QCOMPARE(prompt.asked.at(1).title, u"New Directory"_s);
        QCOMPARE(entries(folder), before);
    }
    if (created.isEmpty()) {
        if (where != u"/"_s)
            QCOMPARE(entries(folder), before);
    } else {
        QVERIFY(QFileInfo(m_base + u'/' + created).isDir());
        QVERIFY2(entry(dialog, QFileInfo(created).fileName()), "the list shows the new folder");
    }
    // The dialog stays open where it was.
    QVERIFY(dialog.isVisible());
    // A created folder is listed but not entered: after "a/New Directory" the dialog is still on
    // a.
    QCOMPARE(dialog.path(), folder);
}

void TstFrmDir::popupMenuOffersNewDirectory()
{
    RecordingPrompt prompt;
    FrmDir dialog(prompt);
    QVERIFY(dialog.setPath(m_base));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget *viewport = dialog.directoryList()->viewport();
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(20, 20),
                            viewport->mapToGlobal(QPoint(20, 20)));
    // sendEvent returns only after the event was handled, so a menu that ran its own event loop
    // would hold the test here before the visibility check.
    QApplication::sendEvent(viewport, &press);
    QMenu *menu = dialog.popupMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->defaultAction()->text(), u"&New Directory"_s);
    menu->close();
}

// The drive list: another drive shows its root; one that cannot be read is reported and the
// list stays where it was.
void TstFrmDir::drives()
{
    const QString usb = m_base + u"/c"_s;
    // init does not create this folder, which is why choosing it reports ENOENT. It still counts
    // as an entry of the drive list.
    const QString gone = m_base + u"/gone"_s;
    RecordingPrompt prompt;
    FrmDir dialog(prompt, nullptr, {u"/"_s, usb, gone});
    QCOMPARE(dialog.driveList()->count(), 3);
    QVERIFY(dialog.setPath(m_base + u"/a"_s));
    QCOMPARE(dialog.drive(), u"/"_s);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Chosen by the user, with the keyboard on the closed list.
    dialog.driveList()->setFocus();
    // On a closed combo box the Down key picks the next entry at once: from "/" to usb here, and
    // from usb to gone with the second press.
    QTest::keyClick(dialog.driveList(), Qt::Key_Down);
    QCOMPARE(dialog.drive(), usb);
    QCOMPARE(dialog.getDirectory(), usb);

    QTest::keyClick(dialog.driveList(), Qt::Key_Down);
    QCOMPARE(prompt.asked.size(), 1);
    QCOMPARE(prompt.asked.at(0).text, systemError(ENOENT));
    QCOMPARE(prompt.asked.at(0).title, gone + u"/ Not Available.."_s);
    QCOMPARE(prompt.asked.at(0).icon, UserPrompt::Icon::Information);
    QCOMPARE(dialog.getDirectory(), usb);
    // The failed choice is undone in the drive list as well, so drive and folder still agree.
    QCOMPARE(dialog.drive(), usb);

    // Set by the caller: the drive already shown keeps the folder; another shows its root.
    QVERIFY(dialog.setPath(m_base + u"/a/b"_s));
    // The folder a/b lies below "/" but not below usb, so setPath must have moved the drive back
    // to "/" for this call to keep the folder.
    QVERIFY(dialog.setDrive(u"/"_s));
    QCOMPARE(dialog.getDirectory(), m_base + u"/a/b"_s);
    // The trailing slash does not matter: the name still matches the entry usb.
    QVERIFY(dialog.setDrive(usb + u'/'));
    QCOMPARE(dialog.getDirectory(), usb);
    QVERIFY(!dialog.setDrive(u"/not/a/drive"_s));
    QCOMPARE(dialog.getDirectory(), usb);
    // Still the one message from the keyboard choice: setDrive tells its caller about an unknown
    // drive by returning false, without a prompt.
    QCOMPARE(prompt.asked.size(), 1);

    // By default the mounted file systems, the root first.
    FrmDir mounted(prompt);
    QCOMPARE(mounted.driveList()->itemText(0), u"/"_s);
}

void TstFrmDir::okAndCancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("selected");
    QTest::newRow("Ok") << u"ok"_s << true;
    QTest::newRow("Enter") << u"enter"_s << true;
    QTest::newRow("Cancel") << u"cancel"_s << false;
    QTest::newRow("Escape") << u"escape"_s << false;
    QTest::newRow("close box") << u"close"_s << false;
}

void TstFrmDir::okAndCancel()
{
    QFETCH(QString, how);
    QFETCH(bool, selected);
    RecordingPrompt prompt;
    FrmDir dialog(prompt);
    QVERIFY(dialog.setPath(m_base));
    // The second round shows the same dialog again: after Ok or Enter the flag was true, and it
    // has to be false once more when the dialog reappears.
    for (int round = 0; round < 2; ++round) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.SelFlag());
        click(dialog, entry(dialog, u"a"_s));
        if (how == u"ok"_s)
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        else if (how == u"cancel"_s)
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        else if (how == u"enter"_s)
            QTest::keyClick(dialog.directoryList(), Qt::Key_Return);
        else if (how == u"escape"_s)
            QTest::keyClick(dialog.directoryList(), Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.SelFlag(), selected);
        // The clicked folder is returned after a cancel too, so a caller has to look at SelFlag to
        // know whether it was chosen.
        QCOMPARE(dialog.getDirectory(), m_base + u"/a"_s);
        // Back to the base, so that the click on a in the next round really changes the folder.
        QVERIFY(dialog.setPath(m_base));
    }
}

QTEST_MAIN(TstFrmDir)
#include "tst_frmdir.moc"
