#include "manager/ResumeList.h"
#include "manager/WindowFixture.h"

#include "engine/AddressProbe.h"
#include "engine/FileList.h"
#include "engine/SessionTypes.h"
#include "support/TestHttpServer.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// A resume list on a global file list in a folder of its own; what it logs is noted as
// "text|category,style".
struct Fixture
{
    QTemporaryDir dir;
    RecordingPrompt prompt;
    QStringList logged;
    ResumeList list{&prompt, [this](const QString &text, int category, int style) {
                        logged << u"%1|%2,%3"_s.arg(text).arg(category).arg(style);
                    }};

    Fixture() { list.setGlobalListPath(globalList()); }
    QString globalList() const { return dir.filePath(u"DownloadConf/Global.gcf"_s); }
    QString session(const QString &name) const { return dir.filePath(u"DownloadConf/"_s + name); }
    bool listed(const QString &session) const
    {
        return FileList::AddToFileList(globalList(), session, nullptr);
    }
    // As a click does: the row becomes current, then it is clicked.
    void clickRow(int row)
    {
        QTreeWidgetItem *item = list.view()->topLevelItem(row);
        list.view()->setCurrentItem(item);
        Q_EMIT list.view()->itemClicked(item, 0);
    }
};

SessionInfo sized(qint64 total, qint64 done)
{
    SessionInfo info;
    info.Url = u"http://h/big.iso"_s;
    info.TotalSize = total;
    info.DoneSize = done;
    info.Percent = total > 0 ? float(100.0 * double(done) / double(total)) : 0.0f;
    return info;
}

} // namespace

// The resume list on its own: what a refresh lists and tells, when "&Resume .." can be
// pressed, and the progress of a row.
class TestResumeList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRefreshListsWhatCanBeRead()
    {
        Fixture f;
        const QString missing = f.session(u"HTTP_gone.conf"_s);
        const QString damaged = f.session(u"HTTP_damaged.conf"_s);
        const QString good = f.session(u"HTTP_good.zip.conf"_s);
        QVERIFY(writeSession(good, u"http://h/good.zip"_s, f.dir.filePath(u"good.zip"_s), 800,
                             QByteArray(200, 'g')));
        QVERIFY(writeFile(damaged, "[Session]\r\nTOTAL_SIZE=abc\r\n"));
        for (const QString &session : {missing, damaged, good})
            QVERIFY(f.listed(session));

        f.list.RefreshResumeList();
        QCOMPARE(f.list.ConfPaths(), (QStringList{QString(), missing, damaged, good}));
        QCOMPARE(f.list.view()->topLevelItemCount(), 1);
        QCOMPARE(f.list.view()->topLevelItem(0)->text(0), u"http://h/good.zip"_s);
        QCOMPARE(f.list.selectedSession(), good);
        // Each file that cannot be read is told once by the reader, then in the log.
        QCOMPARE(f.prompt.asked.size(), 2);
        QCOMPARE(f.logged, (QStringList{u"Conf File: "_s + missing + u" could not be found..|3,1"_s,
                                        u"Error loading conf file: "_s + damaged + u"|3,1"_s}));
    }

    // Read as a resume reads it: ranges that leave a gap would be refused by the resume, so
    // they are not offered.
    void leavesOutWhatCannotResume()
    {
        Fixture f;
        const QString good = f.session(u"HTTP_good.bin.conf"_s);
        const QString gap = f.session(u"HTTP_gap.bin.conf"_s);
        for (const QString &session : {gap, good})
            QVERIFY(writeSession(session, u"http://h/"_s + QFileInfo(session).fileName(),
                                 f.dir.filePath(QFileInfo(session).fileName()), 100,
                                 QByteArray(10, 'g')));
        QByteArray text = readFile(gap);
        text.replace("TOTAL_SIZE=100", "TOTAL_SIZE=200");
        QVERIFY(writeFile(gap, text));
        for (const QString &session : {gap, good})
            QVERIFY(f.listed(session));

        f.list.RefreshResumeList();
        QCOMPARE(f.list.view()->topLevelItemCount(), 1);
        QCOMPARE(f.list.selectedSession(), good);
        QCOMPARE(f.logged, QStringList{u"Error loading conf file: "_s + gap + u"|3,1"_s});
        QVERIFY(f.prompt.asked.isEmpty());
    }

    void noListNoNews()
    {
        Fixture f;
        QCOMPARE(f.list.listPrompt(), nullptr);
        f.list.RefreshResumeList();
        QCOMPARE(f.list.view()->topLevelItemCount(), 0);
        QVERIFY(f.prompt.asked.isEmpty());
        QVERIFY(f.logged.isEmpty());
        QCOMPARE(f.list.selectedSession(), QString());

        QVERIFY(QDir().mkpath(QFileInfo(f.globalList()).path()));
        QVERIFY(f.listed(f.session(u"HTTP_x.conf"_s)));
        QCOMPARE(f.list.listPrompt(), &f.prompt);
    }

    // "&Resume .." and the menu item that follows it: a row clicked with a panel chosen.
    void resumeNeedsARowAndAPanel_data()
    {
        QTest::addColumn<bool>("panelChosen");
        QTest::newRow("no panel chosen") << false;
        QTest::newRow("a panel chosen") << true;
    }

    void resumeNeedsARowAndAPanel()
    {
        QFETCH(bool, panelChosen);
        Fixture f;
        QSignalSpy resumable(&f.list, &ResumeList::resumableChanged);
        f.list.AddResumeItem(sized(100, 10), u"one.conf"_s);
        f.list.AddResumeItem(sized(100, 20), u"two.conf"_s);
        QVERIFY(!f.list.CMD_RESUME()->isEnabled()); // filling the list clicks nothing
        QVERIFY(resumable.isEmpty());

        f.list.setPanelChosen(panelChosen);
        f.clickRow(1);
        QCOMPARE(f.list.CMD_RESUME()->isEnabled(), panelChosen);
        QVERIFY(!resumable.isEmpty());
        QCOMPARE(resumable.last().at(0).toBool(), panelChosen);
        QCOMPARE(f.list.selectedSession(), u"two.conf"_s);

        QSignalSpy clicked(&f.list, &ResumeList::resumeClicked);
        QTest::mouseClick(f.list.CMD_RESUME(), Qt::LeftButton);
        QCOMPARE(clicked.size(), panelChosen ? 1 : 0);

        f.list.RefreshResumeList(); // no list: the rows go, and with them the button
        QVERIFY(!f.list.CMD_RESUME()->isEnabled());
        QCOMPARE(resumable.last().at(0).toBool(), false);
    }

    // The bar shows the row's share of its file, also for files beyond what an int holds.
    void progressOfARow_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<double>("shown"); // value / maximum
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("small") << qint64(1000) << qint64(400) << 0.4;
        QTest::newRow("6 GiB, half") << 6 * gib << 3 * gib << 0.5;
        QTest::newRow("6 GiB, all") << 6 * gib << 6 * gib << 1.0;
        QTest::newRow("more done than the size") << qint64(1000) << qint64(5000) << 1.0;
        QTest::newRow("size unknown") << qint64(0) << qint64(0) << 0.0;
    }

    void progressOfARow()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(double, shown);
        Fixture f;
        f.list.AddResumeItem(sized(10, 5), u"first.conf"_s);
        f.list.AddResumeItem(sized(total, done), u"second.conf"_s);
        f.clickRow(1);
        const QProgressBar *bar = f.list.progress();
        QVERIFY(bar->maximum() >= 1);
        QVERIFY(qAbs(double(bar->value()) / bar->maximum() - shown) < 1e-6);
    }

    // A row leaves the list by Delete or its context menu, after a question; what the
    // download left on disk stays.
    void removal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Delete, Yes") << u"key"_s << true;
        QTest::newRow("Delete, No") << u"key"_s << false;
        QTest::newRow("context menu, Yes") << u"menu"_s << true;
    }

    void removal()
    {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        Fixture f;
        const QString first = f.session(u"HTTP_first.bin.conf"_s);
        const QString second = f.session(u"HTTP_second.bin.conf"_s);
        const QString local = f.dir.filePath(u"second.bin"_s);
        QVERIFY(writeSession(first, u"http://h/first.bin"_s, f.dir.filePath(u"first.bin"_s), 100,
                             QByteArray(10, 'f')));
        QVERIFY(writeSession(second, u"http://h/second.bin"_s, local, 100, QByteArray(20, 's')));
        QVERIFY(f.listed(first));
        QVERIFY(f.listed(second));
        f.list.RefreshResumeList();
        f.list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.list));
        f.clickRow(1);

        f.prompt.answers = {yes};
        if (how == QLatin1String("key")) {
            f.list.view()->setFocus();
            QTest::keyClick(f.list.view(), Qt::Key_Delete);
        } else {
            QVERIFY(f.list.rowMenu()->actions().contains(f.list.mnuRemove()));
            QCOMPARE(f.list.mnuRemove()->text(), u"&Remove from list"_s);
            f.list.mnuRemove()->trigger();
        }
        QCOMPARE(f.prompt.texts(), QStringList{u"Remove this download from the resume list?\r\n"
                                               "http://h/second.bin\r\n"
                                               "Its files stay where they are."_s});
        QCOMPARE(f.prompt.asked.first().title, u"Remove.."_s);
        QStringList names;
        FileList::ReadFileList(f.globalList(), names, nullptr);
        QCOMPARE(names, yes ? QStringList{first} : (QStringList{first, second}));
        QCOMPARE(f.list.view()->topLevelItemCount(), yes ? 1 : 2);
        // The session file and the download's bytes are the user's still.
        QVERIFY(QFileInfo::exists(second));
        QCOMPARE(readFile(local), QByteArray(20, 's'));
    }

    // A row whose session runs in a panel says so, and stays in the list.
    void runningRow()
    {
        Fixture f;
        QString running;
        f.list.setRunningIn(
            [&](const QString &session) { return session == running ? u"Vortaq2"_s : QString(); });
        f.list.AddResumeItem(sized(100, 10), u"one.conf"_s);
        f.list.AddResumeItem(sized(100, 100), u"two.conf"_s);
        f.list.showRunning();
        QCOMPARE(f.list.view()->topLevelItem(0)->text(1), u"Stopped.."_s);

        running = u"one.conf"_s;
        f.list.showRunning();
        QCOMPARE(f.list.view()->topLevelItem(0)->text(1), u"Running in Vortaq2"_s);
        QCOMPARE(f.list.view()->topLevelItem(1)->text(1), u"Completed.."_s);
        f.clickRow(0);
        QCOMPARE(f.list.selectedRunningIn(), u"Vortaq2"_s);
        f.list.removeSelected();
        QCOMPARE(f.prompt.texts(), QStringList{u"This download is running in Vortaq2 already."_s});
        QCOMPARE(f.list.view()->topLevelItemCount(), 2);

        // Nor does it get another address while it runs.
        f.list.changeAddress();
        QCOMPARE(f.prompt.texts().last(), u"This download is running in Vortaq2 already."_s);
        QCOMPARE(f.prompt.asked.last().title, u"Change address.."_s);
        QCOMPARE(f.prompt.defaultTexts, QStringList());

        running.clear(); // it ended: the row says what its session file says again
        f.list.showRunning();
        QCOMPARE(f.list.view()->topLevelItem(0)->text(1), u"Stopped.."_s);
    }

    // "Change address..." on a row: the input box offers the row's URL; a new one is checked
    // against the bytes on disk, and only a proven one reaches the session file.
    void changeAddress_data()
    {
        QTest::addColumn<QString>("answer"); // "server": the test server's URL
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<QString>("told"); // what the notice says; empty: none
        QTest::addColumn<int>("requests"); // what the new address was asked
        QTest::newRow("the same file") << u"server"_s << true << QString() << 1;
        QTest::newRow("other bytes")
            << u"server"_s << false
            << u"The new address serves other bytes: those before byte 201 differ from part 1 "
               "on disk\r\nNothing was changed: the download keeps its address."_s
            << 1;
        QTest::newRow("a URL that must not be sent")
            << u"ftp://127.0.0.1/x.bin"_s << true << u"Unsupported scheme \"ftp://\""_s << 0;
        QTest::newRow("cancelled") << QString() << true << QString() << 0;
    }

    void changeAddress()
    {
        QFETCH(QString, answer);
        QFETCH(bool, sameBytes);
        QFETCH(QString, told);
        QFETCH(int, requests);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.setGeneratedContent(800);
        Fixture f;
        const QString session = f.session(u"HTTP_x.bin.conf"_s);
        const QString oldUrl = u"http://127.0.0.1:1/x.bin"_s;
        QByteArray stored = server.content().left(200);
        if (!sameBytes)
            stored[199] = char(stored.at(199) ^ 1);
        QVERIFY(writeSession(session, oldUrl, f.dir.filePath(u"x.bin"_s), 800, stored));
        QVERIFY(f.listed(session));
        f.list.RefreshResumeList();
        const QByteArray before = readFile(session);
        QSignalSpy changed(&f.list, &ResumeList::addressChanged);
        const QString url = answer == u"server" ? server.url() : answer;

        f.clickRow(0);
        QVERIFY(f.list.rowMenu()->actions().contains(f.list.mnuChangeAddress()));
        f.prompt.textAnswers = {url};
        f.list.mnuChangeAddress()->trigger();
        QCOMPARE(f.prompt.defaultTexts, QStringList{oldUrl});
        QCOMPARE(f.prompt.asked.first().title, u"Change address.."_s);
        QTRY_VERIFY_WITH_TIMEOUT(!f.list.probe().running(), 30000);

        QCOMPARE(server.requestCount(), requests);
        if (answer == u"server" && sameBytes) {
            QCOMPARE(changed.size(), 1);
            QCOMPARE(changed.first().first().toString(), session);
            QVERIFY(readFile(session).contains("URL=" + url.toUtf8() + "\r\n"));
            QCOMPARE(f.list.view()->topLevelItem(0)->text(0), url);
            QCOMPARE(f.prompt.asked.size(), 1); // the input box, and no notice
            return;
        }
        QCOMPARE(changed.size(), 0);
        QCOMPARE(readFile(session), before);
        QCOMPARE(f.list.view()->topLevelItem(0)->text(0), oldUrl);
        QCOMPARE(f.list.view()->topLevelItem(0)->text(1), u"Stopped.."_s);
        if (told.isEmpty()) {
            QCOMPARE(f.prompt.asked.size(), 1);
            return;
        }
        QCOMPARE(f.prompt.asked.size(), 2);
        QVERIFY2(f.prompt.asked.last().text.startsWith(told),
                 qPrintable(f.prompt.asked.last().text));
        QCOMPARE(f.prompt.asked.last().icon, UserPrompt::Icon::Warning);
    }
};

QTEST_MAIN(TestResumeList)
#include "tst_resumelist.moc"
