#include "manager/WindowFixture.h"
#include "support/ManualClock.h"
#include "support/TestHttpServer.h"

#include "about/frmAbt_M.h"
#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"
#include "engine/FileList.h"
#include "engine/SessionStore.h"
#include "engine/RateGate.h"
#include "manager/FrmOpt.h"
#include "manager/SplitterBar.h"
#include "manager/WaitingList.h"
#include "manager/WindowLayout.h"
#include "panel/Vortaq.h"
#include "platform/TextNumber.h"
#include "platform/Twips.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

// The main window driven offscreen: start-up, closing, the Logging menu and its stored form,
// panel selection and the commands, the resume list, the events of the panels, URL intake,
// agents, the layout and the colour schemes.
class TstFrmHttpMulti : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupPanels_data();
    void startupPanels();
    void startupFolders_data();
    void startupFolders();
    void startupLooks();
    void unreadableListIsReported();

    void closeWithoutDownload_data();
    void closeWithoutDownload();
    void closeWithPanel2Connected_data();
    void closeWithPanel2Connected();
    void logOptionsRoundTrip_data();
    void logOptionsRoundTrip();

    void selection();
    void commandsNeedAPanel();
    void stopCommands_data();
    void stopCommands();
    void clipboardGet();
    void resumeList();
    void numberThatDoesNotFit_data();
    void numberThatDoesNotFit();
    void startPathIsStraight_data();
    void startPathIsStraight();
    void reconnectKeepsWhatIsOnDisk();

    void requestSent();
    void noticeShown();
    void replyCame();
    void downloadComplete_data();
    void downloadComplete();
    void completedWithoutList();
    void partialInfoSaved();
    void encounteredError();
    void logFileThatCannotBeOpened();

    void clipboardMonitor();
    void urlFiles();
    void destinationDialog();
    void commandLine();
    void agents();
    void speedLimitOfAllPanels();
    void configureAndAbout();

    void sizeFloor();
    void keptAcrossStarts();
    void statusBarOnceASecond();
    void splitterDrag_data();
    void splitterDrag();
    void columnScroll();
    void tabs();
    void colourScheme();

private:
    static void addCloseWays();
    static QStringList listed(const QComboBox *box);
    static QList<LogEntry> entries(const Logger *logger);
    static QStringList fileList(const QString &path);
};

QStringList TstFrmHttpMulti::listed(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QList<LogEntry> TstFrmHttpMulti::entries(const Logger *logger)
{
    QList<LogEntry> out;
    for (int i = 1; i <= logger->GetCount(); ++i)
        out.append(logger->buffer().entry(i));
    return out;
}

QStringList TstFrmHttpMulti::fileList(const QString &path)
{
    QStringList names;
    FileList::ReadFileList(path, names, nullptr);
    return names;
}

// ---- start-up ----------------------------------------------------------------------------

void TstFrmHttpMulti::startupPanels_data()
{
    QTest::addColumn<QString>("maxDownload"); // null: absent
    QTest::addColumn<int>("panels");
    QTest::newRow("absent") << QString() << 3;
    QTest::newRow("0") << u"0"_s << 1;
    QTest::newRow("-4") << u"-4"_s << 1;
    QTest::newRow("9") << u"9"_s << 6;
    QTest::newRow("2.5 rounds to 2") << u"2.5"_s << 2;
    QTest::newRow("3.5 rounds to 4") << u"3.5"_s << 4;
    QTest::newRow("abc") << u"abc"_s << 1;
    QTest::newRow("huge") << u"99999999999999999999"_s << 6;
}

void TstFrmHttpMulti::startupPanels()
{
    QFETCH(QString, maxDownload);
    QFETCH(int, panels);
    WindowFixture f;
    if (!maxDownload.isNull())
        f.set(u"MaxDownload"_s, maxDownload);
    f.set(u"MaxSplit"_s, u"3"_s);
    f.set(u"MinSplitSize"_s, u"20"_s);
    f.set(u"ConTry"_s, u"7"_s);
    f.set(u"Clean files"_s, u"1"_s);
    FrmHttpMulti &w = f.make();
    QCOMPARE(w.Vortaq1().size(), panels);
    QCOMPARE(w.LastPanel(), panels - 1);
    QCOMPARE(w.CurrentPanel(), -1);
    for (int i = 0; i < panels; ++i) {
        const Vortaq *panel = w.Vortaq1().at(i);
        QCOMPARE(panel->parentWidget(), w.Picture1());
        QCOMPARE(panel->DataDir(), f.dataDir);
        QCOMPARE(panel->MaxSplit(), 3);
        QCOMPARE(panel->SplitMinSize(), 20);
        QCOMPARE(panel->MaxConTry(), 7);
        QVERIFY(panel->Settings().CleanPartFiles);      // "&Clean dependency files"
        QCOMPARE(panel->VisualState(), i == 0 ? 0 : 1); // only panel 0 opens
        QCOMPARE(panel->Caption(), u"Vortaq%1"_s.arg(i + 1));
        QCOMPARE(panel->BorderStyle(), 0);
        QCOMPARE(panel->CaptionFont().family(), u"Arial"_s);
    }
    QVERIFY(f.prompt.asked.isEmpty());
}

void TstFrmHttpMulti::startupFolders_data()
{
    QTest::addColumn<QString>("suffix");    // added to the data folder's path in "Data Dir"
    QTest::addColumn<QString>("remaining"); // what stays of it in DataFolder
    QTest::newRow("one separator") << u"/"_s << QString();
    QTest::newRow("two separators lose one") << u"//"_s << u"/"_s;
}

void TstFrmHttpMulti::startupFolders()
{
    QFETCH(QString, suffix);
    QFETCH(QString, remaining);
    WindowFixture f;
    const QString base = f.dir.filePath(u"a/b/data"_s);
    f.set(u"Data Dir"_s, base + suffix);
    FrmHttpMulti &w = f.make();
    QCOMPARE(w.DataFolder(), base + remaining);
    QCOMPARE(w.GlobalListPath(), base + remaining + u"/DownloadConf/Global.gcf"_s);
    for (const char *folder : {"", "/tmpDownloads", "/DownloadConf"})
        QVERIFY2(QFileInfo(base + QLatin1String(folder)).isDir(), folder);
    // The log file is opened at start-up although file logging is off, and gets nothing.
    QCOMPARE(w.windowLog()->LogFilePath(), base + remaining + u"/Vortaqlog0.log"_s);
    QVERIFY(QFileInfo(w.windowLog()->LogFilePath()).isFile());
    QCOMPARE(w.chkLOG()->Value(), 0);
    w.windowLog()->WriteLogLine(u"not written"_s);
    QCOMPARE(QFileInfo(w.windowLog()->LogFilePath()).size(), 0);
    // A new installation has no file list: the resume list is empty and nothing is said.
    QVERIFY(!QFileInfo::exists(w.GlobalListPath()));
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 0);
    QVERIFY2(f.prompt.asked.isEmpty(), qPrintable(f.prompt.texts().join(u'|')));
}

void TstFrmHttpMulti::startupLooks()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QCOMPARE(w.windowTitle(), u"Vortaq: Demo"_s);
    QCOMPARE(w.size(), QSize(9390 / 15, 4740 / 15));
    QCOMPARE(w.minimumSize(), QSize(7600 / 15, 4500 / 15));

    QStringList control;
    for (QAction *item : w.menuControl()->actions())
        control.append(item->isSeparator() ? u"-"_s : item->text());
    QCOMPARE(control,
             (QStringList{u"&Disconnect"_s, u"&Reconnect"_s, u"Resume .."_s, u"S&top"_s,
                          u"&Start Download"_s, u"Clipboard Connect"_s, u"-"_s, u"&Exit"_s}));
    QVERIFY(!w.CMD_START()->isEnabled());
    QVERIFY(!w.mnuStart()->isEnabled());
    QVERIFY(!w.mnuResume()->isEnabled());
    QVERIFY(!w.resumes()->CMD_RESUME()->isEnabled());

    for (int k = 0; k < 6; ++k)
        QVERIFY(w.windowLog()->mnuLG(k)->isChecked());
    QCOMPARE(w.windowLog()->mnuLG(2)->text(), u"&Connect / Disconnect Message"_s);
    QVERIFY(w.mnuColor(0)->isChecked());
    QCOMPARE(w.ColourScheme(), 0);
    QCOMPARE(w.Vortaq1().at(1)->BackColor(), 16761087u); // "&Sky"
    QCOMPARE(w.Logger1()->BackColor(), 0u);
    QCOMPARE(w.Logger1()->LogColors(0), 16777215u);
    QCOMPARE(w.Logger1()->LogColors(6), 65535u);
    QVERIFY(!w.Logger1()->BulletImage(5).isNull());
    QCOMPARE(w.txt_URL()->currentText().endsWith(u".zip"_s), true);
    QCOMPARE(w.txtUser()->text(), u"anonymous"_s);
    QCOMPARE(w.txtPort()->text(), u"80"_s);
    QCOMPARE(w.Text4()->text(), u"60"_s);
    QCOMPARE(w.txtPassword()->echoMode(), QLineEdit::Password);
    QCOMPARE(w.chkCLIP()->Value(), 0);
    QVERIFY(!w.Timer1()->isActive());
    QCOMPARE(w.SHRatio(), 0.5f);
    QCOMPARE(w.SVRatio(), 0.7f);
    QCOMPARE(w.SH()->BackColor(), Colour::system(Colour::ButtonShadow));

    // As first shown, every label shows its whole text and every field ends inside its frame.
    QVERIFY(f.show());
    QWidget *frame = w.FrameP(0);
    const QList<QLabel *> labels = frame->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 6);
    for (const QLabel *label : labels) {
        const QString text = QString(label->text()).remove(u'&');
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), qPrintable(text));
    }
    for (const QWidget *field : frame->findChildren<QWidget *>()) {
        if (field->parentWidget() == frame && field->isVisible())
            QVERIFY2(field->geometry().right() < frame->width(), field->metaObject()->className());
    }
}

void TstFrmHttpMulti::unreadableListIsReported()
{
    WindowFixture f;
    // A list that exists but cannot be read is still told, once.
    QVERIFY(QDir().mkpath(f.globalList()));
    f.make();
    QCOMPARE(f.prompt.asked.size(), 1);
    QVERIFY(!f.prompt.asked.first().question);
}

// ---- closing -------------------------------------------------------------------------------

// The two ways to close the window: its close box, and "&Exit" in "&Control".
void TstFrmHttpMulti::addCloseWays()
{
    QTest::addColumn<bool>("exitItem");
    QTest::newRow("close box") << false;
    QTest::newRow("&Exit") << true;
}

void TstFrmHttpMulti::closeWithoutDownload_data()
{
    addCloseWays();
}

void TstFrmHttpMulti::closeWithoutDownload()
{
    QFETCH(bool, exitItem);
    WindowFixture f;
    f.set(u"Log Option"_s, u"1;1;0;1;1;1;"_s);
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    w.windowLog()->mnuLG(4)->trigger();
    if (exitItem)
        w.mnuExit()->trigger();
    else
        QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QVERIFY(f.prompt.asked.isEmpty());
    // Of the settings, only the log options are written at close (with the window's own
    // place and size).
    QCOMPARE(f.store.read(SettingsStore::ConfigSection, u"Log Option"_s, QString()),
             u"1;1;0;1;0;1;"_s);
}

void TstFrmHttpMulti::closeWithPanel2Connected_data()
{
    addCloseWays();
}

void TstFrmHttpMulti::closeWithPanel2Connected()
{
    // Panels 0 and 2 run, each held after some bytes of every split; panel 1 is idle.
    QFETCH(bool, exitItem);
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::heldAfter(3000));
    QVERIFY(server);

    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    const auto tryToClose = [&] {
        if (exitItem)
            w.mnuExit()->trigger();
        else
            w.close();
        return !w.isVisible();
    };
    for (const int i : {2, 0}) {
        Vortaq *panel = w.Vortaq1().at(i);
        panel->setUrlAddress(server->url(u"/file%1.bin"_s.arg(i)));
        panel->setLocalFilePath(f.dir.filePath(u"file%1.bin"_s.arg(i)));
        panel->StartDownload();
        QTRY_VERIFY_WITH_TIMEOUT(server->heldCount() == (i == 2 ? 4 : 8), 20000);
    }
    QList<std::shared_ptr<QSignalSpy>> saved;
    for (Vortaq *panel : w.Vortaq1())
        saved.append(std::make_shared<QSignalSpy>(panel, &Vortaq::PartialInfoSaved));

    // No: the window stays and nothing is stopped.
    f.prompt.answers = {false};
    QVERIFY(!tryToClose());
    QCOMPARE(
        f.prompt.texts(),
        QStringList{u"At least one activity is under process ! Do you wish to exit any way?"_s});
    QCOMPARE(f.prompt.asked.first().title, u"Close or not ?"_s);
    QVERIFY(w.Vortaq1().at(0)->engine().IsActive());
    QVERIFY(w.Vortaq1().at(2)->engine().IsActive());
    for (const auto &spy : saved)
        QCOMPARE(spy->count(), 0);

    // Yes answers for every panel: no panel asks "Drop Session..?" again, every download is
    // stopped and saved where it stands, ready to be resumed at the next start.
    f.prompt.asked.clear();
    f.prompt.answers = {true};
    f.prompt.fallbackAnswer = false;
    const QString idleSession = w.Vortaq1().at(1)->GetConfFileName();
    QVERIFY(tryToClose());
    QCOMPARE(
        f.prompt.texts(),
        QStringList{u"At least one activity is under process ! Do you wish to exit any way?"_s});
    for (const Vortaq *panel : w.Vortaq1())
        QVERIFY(!panel->engine().IsActive());
    QCOMPARE(saved.at(0)->count(), 1);
    QCOMPARE(saved.at(1)->count(), 0); // an idle panel had nothing to save
    QCOMPARE(saved.at(2)->count(), 1);
    QVERIFY(!QFileInfo::exists(idleSession));
    QStringList sessions;
    for (const int i : {2, 0}) {
        const QString session = f.data(u"DownloadConf/HTTP_file%1.bin.conf"_s.arg(i));
        sessions << session;
        const QByteArray text = readFile(session);
        QVERIFY2(text.contains("TOTAL_SIZE=400000") && text.contains("CURPOS=3001\r\n"),
                 text.constData());
    }
    QCOMPARE(fileList(f.globalList()), sessions);
}

void TstFrmHttpMulti::logOptionsRoundTrip_data()
{
    QTest::addColumn<QString>("stored"); // null: absent
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("clicked"); // the item clicked in the second run
    QTest::newRow("connect off") << u"1;1;0;1;1;1;"_s << u"110111"_s << u"1;1;0;1;1;1;"_s << 5;
    QTest::newRow("0") << u"0"_s << u"011111"_s << u"0;1;1;1;1;1;"_s << 0;
    QTest::newRow("empty") << u""_s << u"111111"_s << u"1;1;1;1;1;1;"_s << 2;
    QTest::newRow("absent") << QString() << u"111111"_s << u"1;1;1;1;1;1;"_s << 4;
}

void TstFrmHttpMulti::logOptionsRoundTrip()
{
    QFETCH(QString, stored);
    QFETCH(QString, checks);
    QFETCH(QString, saved);
    QFETCH(int, clicked);
    WindowFixture f;
    if (!stored.isNull())
        f.set(u"Log Option"_s, stored);
    auto checksOf = [](const FrmHttpMulti &w) {
        QString out;
        for (int k = 0; k < 6; ++k)
            out += w.windowLog()->mnuLG(k)->isChecked() ? u'1' : u'0';
        return out;
    };
    {
        FrmHttpMulti &w = f.make();
        QCOMPARE(checksOf(w), checks);
        QVERIFY(w.close());
    }
    QCOMPARE(f.store.read(SettingsStore::ConfigSection, u"Log Option"_s, QString()), saved);
    // Clicking an item toggles it alone; the next start shows the same six checks.
    FrmHttpMulti &again = f.make();
    QCOMPARE(checksOf(again), checks);
    again.windowLog()->mnuLG(clicked)->trigger();
    QString toggled = checks;
    toggled[clicked] = checks.at(clicked) == u'1' ? u'0' : u'1';
    QCOMPARE(checksOf(again), toggled);
    QVERIFY(again.close());
    QCOMPARE(checksOf(f.make()), toggled);
}

// ---- selection and commands ------------------------------------------------------------

void TstFrmHttpMulti::selection()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *one = w.Vortaq1().at(1);
    Vortaq *two = w.Vortaq1().at(2);
    const ColourValue fore = one->CaptionForeColor();
    const ColourValue back = one->CaptionBackColor();
    QVERIFY(fore != back);

    f.click(1);
    QCOMPARE(w.CurrentPanel(), 1);
    QCOMPARE(one->CaptionForeColor(), back);
    QCOMPARE(one->CaptionBackColor(), fore);
    // An idle panel: it can be started, there is nothing to stop.
    QVERIFY(w.CMD_START()->isEnabled());
    QVERIFY(w.mnuStart()->isEnabled());
    QVERIFY(w.mnuClipboardConnect()->isEnabled());
    QVERIFY(!w.cmdStop()->isEnabled());
    QVERIFY(!w.mnuStop()->isEnabled());
    QVERIFY(!w.mnuReconnect()->isEnabled());
    QVERIFY(!w.mnuDisconnect()->isEnabled());

    f.click(2);
    QCOMPARE(w.CurrentPanel(), 2);
    QCOMPARE(one->CaptionForeColor(), fore); // only the current one is highlighted
    QCOMPARE(two->CaptionForeColor(), back);

    // Back to the panel after the focus went elsewhere: still highlighted once.
    w.txt_URL()->setFocus();
    f.click(2);
    QCOMPARE(two->CaptionForeColor(), back);
    QCOMPARE(two->CaptionBackColor(), fore);

    w.Picture1()->Discolor(2);
    w.Picture1()->Discolor(2);
    QCOMPARE(two->CaptionForeColor(), back); // twice is no change
}

void TstFrmHttpMulti::commandsNeedAPanel()
{
    const auto server = TestHttpServer::serve(1000, TestHttpServer::Behaviour::stalled());
    QVERIFY(server);
    WindowFixture f;
    QVERIFY(writeSession(f.data(u"DownloadConf/HTTP_a.bin.conf"_s), server->url(u"/a.bin"_s),
                         f.dir.filePath(u"a.bin"_s), 1000, QByteArray(100, 'a')));
    QVERIFY(FileList::AddToFileList(f.globalList(), f.data(u"DownloadConf/HTTP_a.bin.conf"_s),
                                    nullptr));
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 1);
    // A download runs on panel 0, started without selecting it: a command that took it for
    // the current panel would stop it, drop it with a question, or start another.
    Vortaq *running = w.Vortaq1().at(0);
    running->setUrlAddress(server->url());
    running->setLocalFilePath(f.dir.filePath(u"running.bin"_s));
    running->StartDownload();
    QTRY_COMPARE(server->requestCount(), 1);
    QCOMPARE(w.CurrentPanel(), -1);
    QGuiApplication::clipboard()->setText(server->url(u"/clip.bin"_s));

    w.txt_URL()->setEditText(server->url());
    QVERIFY(w.CMD_START()->isEnabled()); // typing enables it
    w.txt_URL()->setEditText(QString());
    QVERIFY(!w.CMD_START()->isEnabled());
    w.txt_URL()->setEditText(server->url());
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QTest::mouseClick(w.cmdClipboardGet(), Qt::LeftButton);
    QVERIFY(w.cmdStop()->isEnabled());
    QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
    // The items a user can reach without a panel, and the two that start disabled, enabled
    // here so that their handlers run.
    w.mnuStart()->setEnabled(true);
    w.mnuResume()->setEnabled(true);
    for (QAction *item : {w.mnuDisconnect(), w.mnuReconnect(), w.mnuResume(), w.mnuStop(),
                          w.mnuStart(), w.mnuClipboardConnect()}) {
        QVERIFY2(item->isEnabled(), qPrintable(item->text()));
        item->trigger();
    }
    QVERIFY(f.prompt.asked.isEmpty());
    QCOMPARE(running->State(), 7);
    QCOMPARE(running->UrlAddress(), server->url());
    for (const Vortaq *panel : w.Vortaq1().mid(1))
        QVERIFY(!panel->engine().IsActive());

    // A resume-list row leaves "&Resume .." disabled while no panel is current.
    w.resumes()->view()->setCurrentItem(nullptr);
    w.TS()->setCurrentIndex(1);
    QTRY_VERIFY(
        w.resumes()->view()->visualItemRect(w.resumes()->view()->topLevelItem(0)).isValid());
    const QRect row = w.resumes()->view()->visualItemRect(w.resumes()->view()->topLevelItem(0));
    QTest::mouseClick(w.resumes()->view()->viewport(), Qt::LeftButton, {},
                      QPoint(20, row.center().y()));
    QCOMPARE(w.resumes()->view()->currentItem(), w.resumes()->view()->topLevelItem(0));
    QVERIFY(!w.resumes()->CMD_RESUME()->isEnabled()); // no panel to resume in
}

void TstFrmHttpMulti::stopCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("button S&top") << u"button"_s;
    QTest::newRow("menu S&top") << u"S&top"_s;
    QTest::newRow("menu &Disconnect") << u"&Disconnect"_s;
}

void TstFrmHttpMulti::stopCommands()
{
    QFETCH(QString, command);
    const auto server = TestHttpServer::serve(100000, TestHttpServer::Behaviour::stalled());
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(1);
    w.txt_URL()->setEditText(server->url());
    w.txt_DEST()->setText(f.dir.filePath(u"stop.bin"_s));
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QTRY_COMPARE(panel->State(), 7);
    const auto run = [&] {
        if (command == u"button"_s)
            QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
        else
            (command == u"S&top"_s ? w.mnuStop() : w.mnuDisconnect())->trigger();
    };

    // The panel asks before it drops its download; No leaves it running.
    f.prompt.answers = {false};
    run();
    QCOMPARE(f.prompt.texts(), QStringList{u"Disconnect current session.."_s});
    QCOMPARE(f.prompt.asked.first().title, u"Drop Session..?"_s);
    QCOMPARE(panel->State(), 7);
    QVERIFY(w.cmdStop()->isEnabled());

    f.prompt.answers = {true};
    run();
    QVERIFY(!panel->engine().IsActive());
    QVERIFY(w.CMD_START()->isEnabled());
    QVERIFY(!w.cmdStop()->isEnabled());
    QVERIFY(!w.mnuDisconnect()->isEnabled());
    for (const Vortaq *other : {w.Vortaq1().at(0), w.Vortaq1().at(2)})
        QVERIFY(!other->engine().IsActive());
}

void TstFrmHttpMulti::clipboardGet()
{
    const auto server = TestHttpServer::serve(1000, TestHttpServer::Behaviour::stalled());
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(1);
    panel->setLocalFilePath(f.dir.filePath(u"typed-before.bin"_s));
    QGuiApplication::clipboard()->setText(u"  "_s + server->url(u"/from/clip.bin"_s));

    // An idle panel downloads the clipboard's link into the download folder.
    QTest::mouseClick(w.cmdClipboardGet(), Qt::LeftButton);
    QCOMPARE(panel->UrlAddress(), server->url(u"/from/clip.bin"_s));
    QCOMPARE(panel->LocalFilePath(), f.data(u"tmpDownloads/clip.bin"_s));
    QTRY_COMPARE(server->requestCount(), 1);
    QVERIFY(server->requests().first().contains("GET /from/clip.bin HTTP/1.1"));
    QCOMPARE(panel->State(), 7);
    QVERIFY(w.cmdStop()->isEnabled());

    // A connected one is left alone: no question, no second request.
    QGuiApplication::clipboard()->setText(server->url(u"/other.bin"_s));
    QTest::mouseClick(w.cmdClipboardGet(), Qt::LeftButton);
    QCOMPARE(panel->UrlAddress(), server->url(u"/from/clip.bin"_s));
    QVERIFY(f.prompt.asked.isEmpty());
    QCOMPARE(panel->State(), 7);
}

void TstFrmHttpMulti::resumeList()
{
    const auto server = TestHttpServer::serve(1000, TestHttpServer::Behaviour::stalled());
    QVERIFY(server);

    WindowFixture f;
    const QString missing = f.data(u"DownloadConf/HTTP_gone.bin.conf"_s);
    const QString second = f.data(u"DownloadConf/HTTP_second.zip.conf"_s);
    const QString third = f.data(u"DownloadConf/HTTP_third.Exe.conf"_s);
    QVERIFY(writeSession(second, server->url(u"/second.zip"_s), f.dir.filePath(u"second.zip"_s),
                         8000, QByteArray(3400, 's')));
    QVERIFY(writeSession(third, server->url(u"/third.Exe"_s), f.dir.filePath(u"third.Exe"_s), 500,
                         QByteArray(500, 't')));
    for (const QString &session : {missing, second, third})
        QVERIFY(FileList::AddToFileList(f.globalList(), session, nullptr));

    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QTreeWidget *list = w.resumes()->view();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(w.resumes()->ConfPaths(), (QStringList{QString(), missing, second, third}));
    QTreeWidgetItem *row1 = list->topLevelItem(0);
    QStringList texts;
    for (int c = 0; c < 7; ++c)
        texts.append(row1->text(c));
    const QString point = QLocale::system().decimalPoint();
    QCOMPARE(texts,
             (QStringList{server->url(u"/second.zip"_s), u"Stopped.."_s, u"8000"_s, u"3400"_s,
                          u"42"_s + point + u"5%"_s, u"Yes"_s, f.dir.filePath(u"second.zip"_s)}));
    QCOMPARE(list->topLevelItem(1)->text(1), u"Completed.."_s);
    QCOMPARE(row1->data(0, Qt::UserRole + 1).toString(), u"ITEM_1"_s);
    QCOMPARE(list->topLevelItem(1)->data(0, Qt::UserRole + 1).toString(), u"ITEM_2"_s);
    QCOMPARE(list->currentItem(), row1);
    QCOMPARE(w.resumes()->progress()->maximum(), 8000);
    QCOMPARE(w.resumes()->progress()->value(), 3400);

    // The missing session file: the reader's box, then a line in category 3, bold.
    QCOMPARE(f.prompt.asked.size(), 1);
    const QList<LogEntry> log = entries(w.Logger1());
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().text, u"Conf File: "_s + missing + u" could not be found.."_s);
    QCOMPARE(log.first().category, 3);
    QCOMPARE(log.first().style, 1);

    // Row 1 resumes the file it was built from, the second listed one.
    f.click(0);
    QVERIFY(!w.resumes()->CMD_RESUME()->isEnabled());
    w.TS()->setCurrentIndex(1);
    QTRY_VERIFY(list->visualItemRect(list->topLevelItem(1)).isValid());
    const QRect rect2 = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, rect2.center().y()));
    QCOMPARE(w.resumes()->progress()->maximum(), 500);
    QCOMPARE(w.resumes()->progress()->value(), 500);
    QVERIFY(w.resumes()->CMD_RESUME()->isEnabled());
    QVERIFY(w.mnuResume()->isEnabled());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(20, list->visualItemRect(row1).center().y()));
    QTest::mouseClick(w.resumes()->CMD_RESUME(), Qt::LeftButton);
    QCOMPARE(w.Vortaq1().at(0)->UrlAddress(), server->url(u"/second.zip"_s));
    QTRY_COMPARE(server->requestCount(), 1);
    // From byte 0: the 3400 bytes on disk are asked again, to prove them the server's.
    QVERIFY(server->requests().first().contains("bytes=0-7999"));
    QVERIFY(w.cmdStop()->isEnabled());
}

void TstFrmHttpMulti::numberThatDoesNotFit_data()
{
    QTest::addColumn<QString>("box"); // "port" or "time-out"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("notice");
    QTest::newRow("port beyond 32 bits")
        << u"port"_s << u"99999999999"_s << u"Invalid port number: 99999999999"_s;
    QTest::newRow("time-out beyond 16 bits")
        << u"time-out"_s << u"40000"_s << u"Invalid time-out: 40000"_s;
}

void TstFrmHttpMulti::numberThatDoesNotFit()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, notice);
    const auto server = TestHttpServer::serve(20000);
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(0);
    w.txt_URL()->setEditText(server->url());
    w.txt_DEST()->setText(f.dir.filePath(u"port.bin"_s));
    QLineEdit *field = box == u"port"_s ? w.txtPort() : w.Text4();
    field->setText(text);
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QCOMPARE(f.prompt.texts(), QStringList{notice});
    QVERIFY(!panel->engine().IsActive());
    QCOMPARE(server->requestCount(), 0);

    // Still usable: numbers that fit start the download, the time-out going to the panel.
    w.txtPort()->setText(QString::number(server->port()));
    w.Text4()->setText(u"45"_s);
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QCOMPARE(panel->ConnectTimeout(), 45);
    QTRY_VERIFY(QFileInfo(f.dir.filePath(u"port.bin"_s)).size() == 20000);
    QTRY_COMPARE(f.prompt.asked.size(), 2);
    QCOMPARE(f.prompt.texts().last(),
             u"Download completed.. Check it ??\r\n"_s + f.dir.filePath(u"port.bin"_s));
}

void TstFrmHttpMulti::startPathIsStraight_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("a URL the engine refuses") << true;
    QTest::newRow("a download") << false;
}

// A click on "&Start (custom)": the URL is refused once, by the engine; the column is laid out
// only when the download adds rows; the commands follow the start as soon as it returns.
void TstFrmHttpMulti::startPathIsStraight()
{
    QFETCH(bool, refused);
    // Every reply holds after its header: the splits are planned, nothing completes.
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::heldAfter(0));
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    f.click(0);
    w.txt_URL()->setEditText(refused ? u"ftp://127.0.0.1/x.bin"_s : server->url());
    w.txt_DEST()->setText(f.dir.filePath(u"start.bin"_s));
    w.txtPort()->setText(QString::number(server->port()));
    // Panel 0 keeps its designed height until it first lays out its rows: let it, so that
    // what follows counts the start alone.
    w.Vortaq1().at(0)->engine().RedimBack();
    const int passes = w.Picture1()->layoutPasses();
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QCOMPARE(w.Picture1()->layoutPasses(), passes);
    QCOMPARE(server->requestCount(), 0); // nothing went out yet, and the commands know
    QCOMPARE(w.cmdStop()->isEnabled(), !refused);
    QCOMPARE(w.CMD_START()->isEnabled(), refused);
    if (refused) {
        QCOMPARE(f.prompt.texts().size(), 1);
        QVERIFY2(f.prompt.texts().first().startsWith(u"Unsupported scheme"_s),
                 qPrintable(f.prompt.texts().first()));
        return;
    }
    QVERIFY(f.prompt.asked.isEmpty());
    // The first reply plans the splits: panel 0 grows its rows, the column follows.
    QTRY_VERIFY(w.Vortaq1().at(0)->engine().Session().SplitCount > 1);
    QTRY_VERIFY(w.Picture1()->layoutPasses() > passes);
    QCOMPARE(w.Vortaq1().at(1)->y(), w.Vortaq1().at(0)->y() + w.Vortaq1().at(0)->height());
}

void TstFrmHttpMulti::reconnectKeepsWhatIsOnDisk()
{
    // Every reply stops after 50000 bytes until released, so the reconnection lands there.
    const auto server = TestHttpServer::serve(300000, TestHttpServer::Behaviour::heldAfter(50000));
    QVERIFY(server);
    WindowFixture f;
    f.set(u"MaxSplit"_s, u"1"_s);
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(0);
    w.txt_URL()->setEditText(server->url());
    const QString out = f.dir.filePath(u"re.bin"_s);
    w.txt_DEST()->setText(out);
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QTRY_COMPARE(panel->GetDoneSize(), 50000);
    QVERIFY(w.mnuReconnect()->isEnabled());

    f.prompt.answers = {true}; // "Drop Session..?"
    w.mnuReconnect()->trigger();
    QCOMPARE(f.prompt.asked.size(), 1);
    QVERIFY(panel->engine().IsActive());
    QTRY_COMPARE(server->requestCount(), 2);
    // The second request goes on from what the first stored, its last 4 KiB asked again.
    const QByteArray again = server->requests().at(1);
    QVERIFY2(again.contains("Range: bytes=45904-"), again.constData());
    server->release();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive(), 30000);
    QCOMPARE(readFile(out), server->content());
}

// ---- events ---------------------------------------------------------------------------------

void TstFrmHttpMulti::requestSent()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton);
    QCOMPARE(w.chkLOG()->Value(), 1);
    const QString request = u"GET /a HTTP/1.1\r\nHost: h\r\n\r\n"_s;
    Q_EMIT w.Vortaq1().at(1)->RequestSent(1, request);
    QList<LogEntry> log = entries(w.Logger1());
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().text, u"[1]-> GET /a HTTP/1.1 Host: h  "_s);
    QCOMPARE(log.first().category, 5);
    QCOMPARE(log.first().style, 3);
    const QByteArray file = readFile(w.windowLog()->LogFilePath());
    QVERIFY(file.endsWith("\r\n[1]-> Request Sent.GET /a HTTP/1.1\r\nHost: h\r\n\r\n\r\n"));

    w.windowLog()->mnuLG(4)->trigger(); // "&Sent Command" off: the file only
    Q_EMIT w.Vortaq1().at(1)->RequestSent(1, request);
    QCOMPARE(w.Logger1()->GetCount(), 1);
    QCOMPARE(readFile(w.windowLog()->LogFilePath()).count("Request Sent."), 2);
}

// What the engine found and mended reaches the log view through the panel, flags or not.
void TstFrmHttpMulti::noticeShown()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    const QString text = u"Part 2 does not hold the server's bytes"_s;
    Q_EMIT w.Vortaq1().at(2)->engine().Notice(2, text);
    const QList<LogEntry> log = entries(w.Logger1());
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().text, u"[2]"_s + text);
    QCOMPARE(log.first().category, 3);
    QCOMPARE(log.first().style, 2);
}

void TstFrmHttpMulti::replyCame()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton);
    Vortaq *panel2 = w.Vortaq1().at(2);
    panel2->setUrlAddress(u"http://h/f.bin"_s);
    const QString header = u"HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n"_s;
    Q_EMIT panel2->ReplyCame(1, header);
    const QList<LogEntry> log = entries(w.Logger1());
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).text, u"[2]HTTP/1.1 206 Partial Content"_s);
    QCOMPARE(log.at(1).text, u"[2]Content-Length: 10"_s);
    for (const LogEntry &entry : log) {
        QCOMPARE(entry.category, 0);
        QCOMPARE(entry.style, 1);
    }
    // A full log view is cleared for what comes next.
    w.Logger1()->setMaxLogs(3);
    Q_EMIT panel2->ReplyCame(2, u"HTTP/1.1 200 OK\r\nA: 1\r\n"_s);
    QCOMPARE(w.Logger1()->GetCount(), 1);
    QCOMPARE(w.Logger1()->getLog(1), u"[2]A: 1"_s);

    const QByteArray file = readFile(w.windowLog()->LogFilePath());
    const QList<QByteArray> lines = file.split('\n');
    QVERIFY(lines.size() >= 2);
    QVERIFY(!lines.first().trimmed().isEmpty()); // the date and time
    QVERIFY(file.mid(file.indexOf('\n') + 1)
                .startsWith("[Reply:http://h/f.bin]\r\nHTTP/1.1 206 Partial Content\r\n"
                            "Content-Length: 10\r\n\r\n\r\n"));
}

void TstFrmHttpMulti::downloadComplete_data()
{
    QTest::addColumn<int>("part");
    QTest::newRow("-1: the whole file") << -1;
    QTest::newRow("0: a part") << 0;
    QTest::newRow("2: a split") << 2;
}

void TstFrmHttpMulti::downloadComplete()
{
    QFETCH(int, part);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton);
    Vortaq *panel = w.Vortaq1().at(1);
    panel->setUrlAddress(u"http://h/done.bin"_s);
    panel->setLocalFilePath(f.dir.filePath(u"done.bin"_s));
    const QString mine = panel->GetConfFileName();
    const QString other = f.data(u"DownloadConf/HTTP_other.bin.conf"_s);
    QVERIFY(writeSession(mine, u"http://h/done.bin"_s, f.dir.filePath(u"done.bin"_s), 10,
                         QByteArray(4, 'd')));
    QVERIFY(writeSession(other, u"http://h/other.bin"_s, f.dir.filePath(u"other.bin"_s), 10,
                         QByteArray(5, 'o')));
    QVERIFY(FileList::AddToFileList(f.globalList(), mine, nullptr));
    QVERIFY(FileList::AddToFileList(f.globalList(), other, nullptr));
    w.resumes()->RefreshResumeList();
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 2);
    const qint64 logSize = QFileInfo(w.windowLog()->LogFilePath()).size();

    // The engine takes a completed session off the list before it tells; the window only reads.
    QVERIFY(SessionStore::Unlist(f.globalList(), mine, nullptr));
    Q_EMIT panel->DownloadComplete(qint16(part));
    QCOMPARE(fileList(f.globalList()), QStringList{other});
    if (part == -1) {
        QCOMPARE(w.resumes()->view()->topLevelItemCount(), 1); // it leaves the resume list too
        QVERIFY(readFile(w.windowLog()->LogFilePath())
                    .endsWith("\r\n[1]-> Completed Download :Part#-1\r\n\r\n"));
    } else {
        QCOMPARE(w.resumes()->view()->topLevelItemCount(), 2);
        QCOMPARE(QFileInfo(w.windowLog()->LogFilePath()).size(), logSize);
    }
    // Only the whole file is told of, naming it.
    QCOMPARE(f.prompt.texts(), part == -1 ? QStringList{u"Download completed.. Check it ??\r\n"_s +
                                                        f.dir.filePath(u"done.bin"_s)}
                                          : QStringList());
}

void TstFrmHttpMulti::completedWithoutList()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    Vortaq *panel = w.Vortaq1().at(0);
    panel->setLocalFilePath(f.dir.filePath(u"x.bin"_s));
    Q_EMIT panel->DownloadComplete(-1);
    // The normal state of a new installation: nothing to say of the list, and none is made.
    QCOMPARE(f.prompt.texts(),
             QStringList{u"Download completed.. Check it ??\r\n"_s + f.dir.filePath(u"x.bin"_s)});
    QVERIFY(!QFileInfo::exists(f.globalList()));
    QVERIFY(w.CMD_START()->isEnabled());
}

void TstFrmHttpMulti::partialInfoSaved()
{
    const auto server = TestHttpServer::serve(1000, TestHttpServer::Behaviour::stalled());
    QVERIFY(server);

    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton);
    Vortaq *panel = w.Vortaq1().at(1);
    const QString session = f.data(u"DownloadConf/HTTP_p.bin.conf"_s);
    QVERIFY(writeSession(session, server->url(u"/p.bin"_s), f.dir.filePath(u"p.bin"_s), 1000,
                         QByteArray(250, 'p')));
    panel->setUrlAddress(server->url(u"/p.bin"_s));

    Q_EMIT panel->PartialInfoSaved(session, false); // a plain save: nothing
    QVERIFY(f.prompt.asked.isEmpty());
    QVERIFY(!QFileInfo::exists(f.globalList()));

    // Listed by the engine before it tells; the window shows it.
    QVERIFY(FileList::AddToFileList(f.globalList(), session, nullptr));
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 0);
    f.prompt.answers = {false};
    Q_EMIT panel->PartialInfoSaved(session, true);
    QCOMPARE(fileList(f.globalList()), QStringList{session});
    QCOMPARE(f.prompt.asked.size(), 1);
    QCOMPARE(f.prompt.asked.first().title, u"Download Incomplete.."_s);
    QCOMPARE(f.prompt.asked.first().text,
             u"The following file was interrupted before the download completed.\r\nFile : "_s +
                 server->url(u"/p.bin"_s) + u"\r\nPress YES to resume download.."_s);
    QVERIFY(f.prompt.asked.first().question);
    QVERIFY(!panel->engine().IsActive());
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 1);
    QVERIFY(w.isEnabled());

    f.prompt.answers = {true};
    Q_EMIT panel->PartialInfoSaved(session, true);
    QCOMPARE(fileList(f.globalList()), QStringList{session}); // listed once
    QVERIFY(panel->engine().IsActive());
    QVERIFY(readFile(w.windowLog()->LogFilePath())
                .endsWith(
                    (u"\r\n[1] Download Incomplete.. Configuration file: "_s + session + u"\r\n"_s)
                        .toUtf8()));
    QTRY_COMPARE(server->requestCount(), 1);
    QVERIFY(server->requests().first().contains("bytes=0-999")); // the 250 stored asked again
}

void TstFrmHttpMulti::encounteredError()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton);
    Q_EMIT w.Vortaq1().at(2)->EncounteredError(1, 404, u" Not Found"_s);
    // The error's text alone, under its date line, in the log file; nothing in the view.
    const QList<QByteArray> lines = readFile(w.windowLog()->LogFilePath()).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(!lines.at(0).trimmed().isEmpty());
    QCOMPARE(lines.at(1), QByteArray(" Not Found\r"));
    QCOMPARE(w.Logger1()->GetCount(), 0);
    QVERIFY(f.prompt.asked.isEmpty());
}

void TstFrmHttpMulti::logFileThatCannotBeOpened()
{
    WindowFixture f;
    QVERIFY(QDir().mkpath(f.data(u"Vortaqlog0.log"_s))); // a folder stands in its place
    FrmHttpMulti &w = f.make();
    QVERIFY(f.prompt.asked.isEmpty()); // file logging is off: no reason to say it yet
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton);
    QCOMPARE(f.prompt.asked.size(), 1);
    QVERIFY(f.prompt.asked.first().text.contains(w.windowLog()->LogFilePath()));
    for (int i = 0; i < 3; ++i)
        w.windowLog()->WriteLogLine(u"lost"_s);
    Q_EMIT w.Vortaq1().at(0)->ReplyCame(1, u"HTTP/1.1 200 OK\r\n\r\n"_s);
    QCOMPARE(f.prompt.asked.size(), 1);   // said once
    QCOMPARE(w.Logger1()->GetCount(), 1); // the window goes on working
}

// ---- URL intake and agents -------------------------------------------------------------

void TstFrmHttpMulti::clipboardMonitor()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString boxText = w.txt_URL()->currentText();

    // Unchecked, nothing looks at the clipboard, however it changes.
    clipboard->setText(u"http://off/while-unchecked.zip"_s);
    QCoreApplication::processEvents();
    QVERIFY(!w.Timer1()->isActive());
    QCOMPARE(w.ClipText(), QString());
    QCOMPARE(w.txt_URL()->count(), 0);

    QTest::mouseClick(w.chkCLIP(), Qt::LeftButton);
    QCOMPARE(w.chkCLIP()->Value(), 1);
    QVERIFY(w.Timer1()->isActive());
    QCOMPARE(w.Timer1()->interval(), 100);
    QTRY_COMPARE(listed(w.txt_URL()), QStringList{u"http://off/while-unchecked.zip"_s});

    // Each copy is waited for until a tick has seen it (ClipText), then the list is read.
    const QString first = u"http://off/while-unchecked.zip"_s;
    const QString upper = u"HTTP://Host/A.zip"_s;
    const QList<QPair<QString, QStringList>> copies{
        {u"  HTTP://Host/A.zip  "_s, {first, upper}}, // added without the blanks
        {u"ftp://host/a.zip"_s, {first, upper}},
        {u"see http://host/a.zip"_s, {first, upper}},
        {upper, {first, upper}}, // the same text again adds nothing
        {u"http://host/a.zip"_s, {first, upper, u"http://host/a.zip"_s}}, // case counts
    };
    for (const auto &[text, list] : copies) {
        clipboard->setText(text);
        QTRY_COMPARE(w.ClipText(), text.trimmed());
        QCOMPARE(listed(w.txt_URL()), list);
    }
    QCOMPARE(w.txt_URL()->currentText(), boxText); // the box keeps what the user typed

    QTest::mouseClick(w.chkCLIP(), Qt::LeftButton);
    QVERIFY(!w.Timer1()->isActive());
    clipboard->setText(u"http://off/again.zip"_s);
    QCoreApplication::processEvents();
    QCOMPARE(w.ClipText(), u"http://host/a.zip"_s);
    QCOMPARE(w.txt_URL()->count(), 3);
}

void TstFrmHttpMulti::urlFiles()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    const QString file = f.dir.filePath(u"urls.txt"_s);
    QVERIFY(
        writeFile(file, "http://a/1.zip\r\nftp://b/2\r\n  https://c/3.iso \r\nhttp://a/1.zip\r\n"));
    const QString boxText = w.txt_URL()->currentText();

    f.dialogs.openAnswers = {QString()}; // cancelled
    QTest::mouseClick(w.cmdUrlFile(), Qt::LeftButton);
    QCOMPARE(w.txt_URL()->count(), 0);
    f.dialogs.openAnswers = {file};
    QTest::mouseClick(w.cmdUrlFile(), Qt::LeftButton);
    QCOMPARE(listed(w.txt_URL()),
             (QStringList{u"http://a/1.zip"_s, u"https://c/3.iso"_s, u"http://a/1.zip"_s}));
    QCOMPARE(w.txt_URL()->currentText(), boxText);
    QCOMPARE(f.dialogs.asked.size(), 2);
    QCOMPARE(f.dialogs.asked.first().first, u"Load urls from file.."_s);
    QCOMPARE(f.dialogs.asked.first().second, u"Text files (*.txt)|*.txt|All Files (*.*)|*.*"_s);

    w.LoadUrls(f.dir.filePath(u"missing.txt"_s)); // silently nothing
    QCOMPARE(w.txt_URL()->count(), 3);
    QVERIFY(f.prompt.asked.isEmpty());
}

void TstFrmHttpMulti::destinationDialog()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    f.dialogs.saveAnswers = {f.dir.filePath(u"chosen.zip"_s), QString()};
    QTest::mouseClick(w.cmdDestFile(), Qt::LeftButton);
    QCOMPARE(w.txt_DEST()->text(), f.dir.filePath(u"chosen.zip"_s));
    QTest::mouseClick(w.cmdDestFile(), Qt::LeftButton); // cancelled: unchanged
    QCOMPARE(w.txt_DEST()->text(), f.dir.filePath(u"chosen.zip"_s));
    QCOMPARE(f.dialogs.asked.first().first, u"Save download file as.."_s);
}

void TstFrmHttpMulti::commandLine()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    w.AddUrls({u"http://one/a.zip"_s, u"https://two/b.iso"_s});
    QCOMPARE(listed(w.txt_URL()), (QStringList{u"http://one/a.zip"_s, u"https://two/b.iso"_s}));
    QCOMPARE(w.txt_URL()->currentText(), u"http://one/a.zip"_s);
    for (const Vortaq *panel : w.Vortaq1())
        QVERIFY(!panel->engine().IsActive()); // nothing starts by itself
}

void TstFrmHttpMulti::agents()
{
    WindowFixture f;
    QVERIFY(QDir().mkpath(f.dataDir));
    QVERIFY(writeFile(f.data(u"param.dat"_s),
                      "#$USER_AGENT=A\r\n$user_agent=B\r\n$USER_AGENT = C\r\n$USER_AGENT=D=E\r\n"));
    FrmHttpMulti &w = f.make();
    const QList<QAction *> items = w.mnuAGENT();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(0)->data().toString(), w.Vortaq1().at(0)->defAgent());
    QCOMPARE(w.DefaultAgent(), w.Vortaq1().at(0)->defAgent());
    QCOMPARE(items.at(1)->data().toString(), u"B"_s);
    QCOMPARE(items.at(2)->data().toString(), u"D=E"_s);
    QVERIFY(items.at(0)->isChecked());
    QVERIFY(!items.at(1)->isChecked());

    items.at(2)->trigger();
    QVERIFY(items.at(2)->isChecked());
    QVERIFY(!items.at(0)->isChecked());
    for (const Vortaq *panel : w.Vortaq1())
        QCOMPARE(panel->AgentID(), u"D=E"_s);
}

// "Option" -> "Speed &Limit...": one limit that every panel's download reads through, kept in
// the settings for the next start; a text that is no rate is told and changes nothing.
void TstFrmHttpMulti::speedLimitOfAllPanels()
{
    WindowFixture f;
    f.set(u"MaxDownload"_s, u"3"_s);
    FrmHttpMulti &w = f.make();
    QAction *item = nullptr;
    for (QAction *menu : w.menuBar()->actions())
        if (menu->text() == u"Option"_s)
            for (QAction *a : menu->menu()->actions())
                if (a->text() == u"Speed &Limit..."_s)
                    item = a;
    QVERIFY(item);
    QCOMPARE(w.SpeedLimitRate(), 0);
    const std::shared_ptr<RateGate> shared = w.Vortaq1().at(0)->Settings().SharedLimit;
    QVERIFY(shared);
    QCOMPARE(w.Vortaq1().size(), 3);
    for (const Vortaq *panel : w.Vortaq1())
        QCOMPARE(panel->Settings().SharedLimit, shared);

    f.prompt.textAnswers = {u"1.5M"_s, u"2G"_s};
    item->trigger();
    QCOMPARE(w.SpeedLimitRate(), 1572864);
    QCOMPARE(shared->rate(), 1572864);
    QCOMPARE(f.store.read(SettingsStore::ConfigSection, u"Speed Limit"_s, QString()), u"1536k"_s);
    QCOMPARE(w.findChild<QStatusBar *>()->currentMessage(),
             u"Speed limit of all downloads: 1.5 MB/Sec"_s);
    item->trigger();
    QCOMPARE(f.prompt.asked.last().text,
             u"Invalid speed limit \"2G\": give bytes a second, with k for 1024 or M for "
             "1048576 (200k, 1.5M), or none"_s);
    QCOMPARE(w.SpeedLimitRate(), 1572864);
    QCOMPARE(f.prompt.defaultTexts, (QStringList{QString(), u"1536k"_s}));

    // The next start takes it up again.
    f.stopAll();
    f.window.reset();
    FrmHttpMulti &again = f.make();
    QCOMPARE(again.SpeedLimitRate(), 1572864);
    QCOMPARE(again.Vortaq1().at(2)->Settings().SharedLimit->rate(), 1572864);
    QCOMPARE(again.Vortaq1().at(2)->SpeedLimitRate(), 0); // a download's own limit is its own
}

void TstFrmHttpMulti::configureAndAbout()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    // Each opens modal; what opened is looked at and closed from the event loop.
    QString dataFolder;
    QTimer::singleShot(0, &w, [&] {
        if (auto *options = qobject_cast<FrmOpt *>(QApplication::activeModalWidget())) {
            dataFolder = options->Text1()->text();
            options->reject();
        }
    });
    w.mnuConfigure()->trigger();
    QCOMPARE(dataFolder, w.DataFolder());

    QString title;
    QTimer::singleShot(0, &w, [&] {
        if (auto *about = qobject_cast<frmAbt_M *>(QApplication::activeModalWidget())) {
            title = about->titleLabel()->text();
            about->reject();
        }
    });
    w.mnuAbout()->trigger();
    QCOMPARE(title, u"Vortaq Host"_s);
    w.mnuHelpTopics()->trigger(); // nothing
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// ---- layout and colours ------------------------------------------------------------------

void TstFrmHttpMulti::sizeFloor()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    w.resize(300, 200);
    QCOMPARE(w.size(), QSize(7600 / 15, 4500 / 15));
    w.resize(700, 400);
    QCOMPARE(w.size(), QSize(700, 400));
    // The regions follow the window.
    const double width = w.innerWidth();
    const double height = w.innerHeight();
    QCOMPARE(w.SH()->x(), int(width * 0.5 / 15));
    QCOMPARE(w.SV()->y(), int(height * 0.7 / 15));
    QCOMPARE(w.Picture1()->geometry(), QRect(2, 0, w.SH()->x() - 2, w.SV()->y()));
    QCOMPARE(w.Frame1()->x(), w.SH()->x() + 4);
    QCOMPARE(w.Logger1()->y(), w.SV()->y() + 4);
    QCOMPARE(w.client()->height() - w.Logger1()->geometry().bottom() - 1, w.SB()->height() + 2);
}

// The size, place and splitters the user gives the window are the next start's; the first
// start has the designed size, and the tabs grow into a taller window.
void TstFrmHttpMulti::keptAcrossStarts()
{
    using WindowLayout::StopButton;
    WindowFixture f;
    int designedListHeight = 0;
    float shRatio = 0;
    {
        FrmHttpMulti &w = f.make();
        QVERIFY(f.show());
        QCOMPARE(w.size(), QSize(9390 / 15, 4740 / 15));
        QCOMPARE(w.SHRatio(), 0.5f);
        QCOMPARE(w.SVRatio(), 0.7f);
        designedListHeight = w.resumes()->view()->height();
        // At the designed size the controls below the tabs keep their designed places.
        QCOMPARE(w.cmdStop()->y(), Twips::toPixels(StopButton.top));
        QCOMPARE(w.TS()->height(), Twips::toPixels(StopButton.top - 30));

        w.resize(900, 560);
        w.move(30, 20);
        SplitterBar *bar = w.SH();
        const int start = bar->x();
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 10), bar->mapToGlobal(QPointF(100, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(1, 10));
        QCOMPARE(bar->x(), start + 99);
        shRatio = w.SHRatio();
        QVERIFY(shRatio > 0.55f);
        QVERIFY(w.close());
    }
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QCOMPARE(w.size(), QSize(900, 560));
    QCOMPARE(w.pos(), QPoint(30, 20));
    QVERIFY(qAbs(w.SHRatio() - shRatio) < 1e-5f);
    QCOMPARE(w.SH()->x(), int(w.innerWidth() * w.SHRatio() / 15));
    QCOMPARE(w.SVRatio(), 0.7f);
    // Taller than designed: the tabs, and the resume list in them, took the height, and the
    // buttons below them moved down as far.
    const int grown = w.TS()->height() - Twips::toPixels(StopButton.top - 30);
    QVERIFY2(grown > 100, qPrintable(QString::number(grown)));
    QVERIFY(qAbs(w.resumes()->view()->height() - designedListHeight - grown) <= 1);
    QVERIFY(qAbs(w.cmdStop()->y() - Twips::toPixels(StopButton.top) - grown) <= 1);
}

// The status bar sums up the panels once a second, on the window's clock: how many run and
// wait, their speed over the last second, and the time left at it.
void TstFrmHttpMulti::statusBarOnceASecond()
{
    constexpr qint64 kHeld = 10000;
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::heldAfter(kHeld));
    QVERIFY(server);
    ManualClock clock;
    WindowFixture f;
    f.clock = &clock;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QLabel *summary = w.SB()->findChild<QLabel *>();
    QVERIFY(summary);
    QCOMPARE(summary->text(), u"No download running"_s);

    Vortaq *panel = w.Vortaq1().at(1);
    panel->setUrlAddress(server->url());
    panel->setLocalFilePath(f.dir.filePath(u"summed.bin"_s));
    panel->StartDownload();
    QTRY_VERIFY_WITH_TIMEOUT(server->heldCount() == 4 && panel->GetDoneSize() == 4 * kHeld, 20000);
    QCOMPARE(summary->text(), u"No download running"_s); // not a second yet

    // The window's second ends before the engine's first has measured a speed.
    clock.advance(1000);
    QCOMPARE(summary->text(), u"1 running | 0 B/s | time left unknown"_s);
    // 4 x 10000 bytes in the engine's first second; 360000 to go at that speed.
    clock.advance(1000);
    QCOMPARE(summary->text(), u"1 running | 39.1 KB/s | 9 s left"_s);
    // A link waiting for a free panel is counted at once; nothing came in the engine's
    // second second, which has ended too.
    w.WaitingLinks()->append(LinkOffers::FromUrls({server->url(u"/next.bin"_s)}).first());
    QCOMPARE(summary->text(), u"1 running, 1 waiting | 0 B/s | time left unknown"_s);

    w.WaitingLinks()->removeAt(0);
    // Paused, it is no download running, but one that is still there to go on.
    panel->MenuPause();
    clock.advance(1000);
    QCOMPARE(summary->text(), u"1 paused"_s);
    panel->MenuPause(); // resumed
    QTRY_VERIFY_WITH_TIMEOUT(panel->engine().Busy(), 20000);
    clock.advance(1000);
    QVERIFY2(summary->text().startsWith(u"1 running | "_s), qPrintable(summary->text()));

    f.prompt.fallbackAnswer = true;
    panel->StopDownload();
    clock.advance(1000);
    QCOMPARE(summary->text(), u"No download running"_s);
}

void TstFrmHttpMulti::splitterDrag_data()
{
    QTest::addColumn<int>("toPixel"); // where the pointer takes the bar's left edge
    QTest::addColumn<bool>("moved");
    // An inner width of 9000 twips (600 pixels): the limits are 3000 and 6000, both refused.
    QTest::newRow("3000 refused") << 200 << false;
    QTest::newRow("3015 taken") << 201 << true;
    QTest::newRow("5985 taken") << 399 << true;
    QTest::newRow("6000 refused") << 400 << false;
}

void TstFrmHttpMulti::splitterDrag()
{
    QFETCH(int, toPixel);
    QFETCH(bool, moved);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    w.resize(600, 400);
    QCOMPARE(w.innerWidth(), 9000.0);
    SplitterBar *bar = w.SH();
    const int start = bar->x();
    QCOMPARE(start, 300);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(1, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(toPixel - start, 10),
                     bar->mapToGlobal(QPointF(toPixel - start, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QCOMPARE(bar->x(), moved ? toPixel : start);
    // The bar starts in the button shadow; a refused step turns it to the button face, and
    // pushing on flickers between that and yellow.
    QCOMPARE(bar->BackColor(), WindowLayout::ButtonFace);
    if (!moved) {
        QCoreApplication::sendEvent(bar, &move);
        QCOMPARE(bar->BackColor(), WindowLayout::Yellow);
        QCoreApplication::sendEvent(bar, &move);
        QCOMPARE(bar->BackColor(), WindowLayout::ButtonFace);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(toPixel - bar->x(), 10));
    QCOMPARE(bar->BackColor(), WindowLayout::ButtonFace);
    QCOMPARE(w.SHRatio(), moved ? float(toPixel * 15.0 / 9000) : 0.5f);
    // The release lays the window out again around the bar.
    QCOMPARE(w.Picture1()->width(), bar->x() - 2);
    QCOMPARE(w.Frame1()->x(), bar->x() + 4);
}

void TstFrmHttpMulti::columnScroll()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    for (Vortaq *panel : w.Vortaq1())
        panel->setVisualState(0);
    // Opened, each keeps its own caption.
    for (int i = 0; i < w.Vortaq1().size(); ++i)
        QCOMPARE(w.Vortaq1().at(i)->Caption(), u"Vortaq%1"_s.arg(i + 1));
    QList<double> heights;
    double total = 0;
    for (const Vortaq *panel : w.Vortaq1()) {
        heights.append(panel->height() * 15.0);
        total += panel->height() * 15.0;
    }
    const double inner = w.Picture1()->height() * 15.0;
    QVERIFY2(total > inner, "three open panels overflow the column");
    const int maximum = int(TextNumber::roundHalfEven((total - inner) / 150));
    QVERIFY(w.Picture1()->VS()->isVisible());
    QCOMPARE(w.Picture1()->VS()->maximum(), maximum);
    QCOMPARE(w.Picture1()->VS()->x() + w.Picture1()->VS()->width(), w.Picture1()->width());
    QCOMPARE(w.Vortaq1().at(0)->width(), w.Picture1()->VS()->x());

    w.Picture1()->VS()->setValue(maximum);
    const QList<Vortaq *> &panels = w.Vortaq1();
    QCOMPARE(panels.at(0)->y(), -10 * maximum);
    for (int i = 1; i < panels.size(); ++i)
        QCOMPARE(panels.at(i)->y(), panels.at(i - 1)->y() + panels.at(i - 1)->height());

    // Collapsing every panel again: everything fits, the bar goes.
    for (Vortaq *panel : w.Vortaq1())
        panel->setVisualState(1);
    QVERIFY(!w.Picture1()->VS()->isVisible());
    QCOMPARE(w.Picture1()->VS()->maximum(), 0);
    QCOMPARE(panels.at(0)->y(), 0);
    QCOMPARE(panels.at(0)->width(), w.Picture1()->width());
}

void TstFrmHttpMulti::tabs()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QVERIFY(w.FrameP(0)->isVisible());
    QVERIFY(!w.FrameP(1)->isVisible());
    QCOMPARE(w.TS()->tabText(0), u"Custom Configuration"_s);
    QCOMPARE(w.TS()->tabText(1), u"Resume Configuration"_s);
    w.TS()->setCurrentIndex(1);
    QVERIFY(!w.FrameP(0)->isVisible());
    QVERIFY(w.FrameP(1)->isVisible());
    QVERIFY(w.resumes()->view()->isVisible());
}

void TstFrmHttpMulti::colourScheme()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    f.click(1);
    w.mnuColor(2)->trigger(); // "&Red"
    QCOMPARE(w.ColourScheme(), 2);
    QVERIFY(w.mnuColor(2)->isChecked());
    QVERIFY(!w.mnuColor(0)->isChecked());
    const Vortaq *one = w.Vortaq1().at(1);
    QCOMPARE(one->CaptionForeColor(), 128u); // the highlight survives
    QCOMPARE(one->CaptionBackColor(), 12648447u);
    const Vortaq *zero = w.Vortaq1().at(0);
    QCOMPARE(zero->CaptionForeColor(), 12648447u);
    QCOMPARE(zero->CaptionBackColor(), 128u);
    QCOMPARE(zero->BackColor(), 8421631u);
    QCOMPARE(zero->BorderColor(), 192u);
    QCOMPARE(zero->ForeColor(), 16777215u);
    QCOMPARE(zero->ProgressBack(), 8421631u);
    QCOMPARE(zero->ProgressBorder(), 255u);
    QCOMPARE(zero->ProgressFill(), 16576u);

    w.mnuColor(2)->trigger(); // the checked one: nothing changes
    QVERIFY(w.mnuColor(2)->isChecked());
    QCOMPARE(one->CaptionForeColor(), 128u);
}

QTEST_MAIN(TstFrmHttpMulti)
#include "tst_frmhttpmulti.moc"
