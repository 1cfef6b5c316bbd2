/*
 * Hands links to the window directly, by clipboard, by URL file and over a local socket, and
 * follows each one to a panel, the waiting list, the URL box or the log. A local HTTP server
 * supplies the downloads, so both the saved files and the requests can be checked. Where a test
 * needs busy panels, the server holds its replies until release(); the test first waits until the
 * expected number is held, then releases them and lets the queue move on. Downloads run in the
 * event loop, so their results are polled with a timeout and not read at once.
 */
#include "manager/WindowFixture.h"
#include "support/Idle.h"
#include "support/TestHttpServer.h"

#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"
#include "handover/Frames.h"
#include "handover/HandoverServer.h"
#include "manager/LinkIntake.h"
#include "manager/WaitingList.h"
#include "manager/WindowLog.h"
#include "panel/Vortaq.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// Links coming into the window: with "&Autostart downloads" they start at once on idle
// panels, opened, or wait in order in the waiting list and start as panels free up; without
// it they go into the URL box's list. Links that are none are refused and logged.
class TstLinkIntake : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void autostartOpensAnIdlePanel();
    void commandsFollowAStartedPanel();
    void moreLinksThanPanelsStartInOrder();
    void removedLinkNeverStarts();
    void failedDownloadFreesItsPanel();
    void browserHeadersGoWithTheDownloadNotToTheLog();
    void withoutAutostartLinksAreListed();
    void refusedLinksAreLogged();
    void clipboardAndUrlFileGoThroughTheIntake();
    void refusedClipboardTextLoggedOnce();
    void socketMessagesReachTheWindow();
};

namespace {

QStringList listed(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QStringList logTexts(const Logger *logger)
{
    QStringList texts;
    // The logger counts its entries from 1, so the last one is at GetCount() itself.
    for (int i = 1; i <= logger->GetCount(); ++i)
        texts.append(logger->getLog(i));
    return texts;
}

QStringList waitingUrls(const FrmHttpMulti &w)
{
    QStringList urls;
    for (const LinkOffer &link : w.WaitingLinks()->links())
        urls.append(link.url);
    return urls;
}

// A window whose links start at once, on `panels` panels of one split each.
FrmHttpMulti &autostarting(WindowFixture &f, int panels)
{
    // "Remove Completed" is the key the "&Autostart downloads" box is stored under, odd as it
    // reads. All three settings have to be in place before make() builds the window.
    f.set(u"Remove Completed"_s, u"1"_s);
    f.set(u"MaxDownload"_s, QString::number(panels));
    // With one split a download uses one connection, so held replies and requests can be counted
    // as downloads.
    f.set(u"MaxSplit"_s, u"1"_s);
    return f.make();
}

QString downloaded(const WindowFixture &f, const QString &name)
{
    return f.data(u"tmpDownloads/"_s + name);
}

} // namespace

void TstLinkIntake::autostartOpensAnIdlePanel()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 3);
    QVERIFY(w.Intake().Autostart());
    auto server = TestHttpServer::serve(300000);
    QVERIFY(server);
    QCOMPARE(w.Vortaq1().at(1)->VisualState(), 1); // collapsed, as every panel but the first

    // Panel 0 is busy: the link goes to the first idle one, which opens.
    w.Vortaq1().at(0)->DownloadByURL(server->url(u"/first.bin"_s));
    // Take() answers at once and does not wait for the download. The checks that follow run before
    // the test next waits on events, so they see both downloads still busy.
    const HandoverMessage::Answer answer = w.Intake().Take(
        LinkOffers::FromUrls({server->url(u"/second.bin"_s)}), LinkIntake::Source::HandedOver);
    QVERIFY(answer.ok);
    QCOMPARE(w.Vortaq1().at(1)->UrlAddress(), server->url(u"/second.bin"_s));
    QCOMPARE(w.Vortaq1().at(1)->VisualState(), 0);
    QVERIFY(w.PanelBusy(1));
    QVERIFY(!w.PanelBusy(2));
    // Panel 2 is still idle, but nothing may wait either: the link has a panel already.
    QCOMPARE(w.WaitingLinks()->count(), 0);
    // Into the data folder's tmpDownloads, named after the URL, as for an empty destination.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"second.bin"_s)), server->content(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"first.bin"_s)), server->content(), 30000);
    // The box keeps what the user typed; the list shows what came.
    QCOMPARE(listed(w.txt_URL()), QStringList{server->url(u"/second.bin"_s)});
    QCOMPARE(w.txt_URL()->currentText(), u"http://127.0.0.1/downloads/sample.zip"_s);
}

void TstLinkIntake::commandsFollowAStartedPanel()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 1);
    QVERIFY(f.show());
    // The reply stops after 100 bytes, so the download is sure to be running while the buttons are
    // checked.
    auto server = TestHttpServer::serve(20000, TestHttpServer::Behaviour::heldAfter(100));
    QVERIFY(server);
    f.click(0);
    QVERIFY(!w.cmdStop()->isEnabled());
    // A link starts on the selected panel: Stop works on it at once, Start is for idle ones.
    QVERIFY(w.Intake()
                .Take(LinkOffers::FromUrls({server->url(u"/selected.bin"_s)}),
                      LinkIntake::Source::HandedOver)
                .ok);
    QVERIFY(w.PanelBusy(0));
    // No click comes between the start and this check. The buttons have to follow the panel's
    // state and not only a new selection.
    QVERIFY(w.cmdStop()->isEnabled());
    QVERIFY(w.mnuStop()->isEnabled());
    QVERIFY(!w.mnuStart()->isEnabled());
    // Lets the held reply go on before the server and the window are destroyed.
    server->release();
}

void TstLinkIntake::moreLinksThanPanelsStartInOrder()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 2);
    // Every reply stops after 1000 bytes until released: the panels stay busy meanwhile.
    auto server = TestHttpServer::serve(50000, TestHttpServer::Behaviour::heldAfter(1000));
    QVERIFY(server);
    QStringList urls;
    for (const char *name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"})
        urls.append(server->url(u"/"_s + QLatin1String(name)));

    // Five links for two panels: a and b start at once, while c, d and e wait in that order.
    QVERIFY(w.Intake().Take(LinkOffers::FromUrls(urls), LinkIntake::Source::HandedOver).ok);
    QCOMPARE(w.Vortaq1().at(0)->UrlAddress(), urls.at(0));
    QCOMPARE(w.Vortaq1().at(1)->UrlAddress(), urls.at(1));
    QCOMPARE(waitingUrls(w), urls.mid(2));
    // As the user sees it: a row per link in order, and the count on the tab.
    QTreeWidget *rows = w.WaitingLinks()->rows();
    QCOMPARE(rows->topLevelItemCount(), 3);
    // Row i shows link i + 2, because the first two links never entered the list.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(rows->topLevelItem(i)->text(0), urls.at(i + 2));
    QCOMPARE(w.TS()->tabText(2), u"Waiting List (3)"_s);

    // Both replies have to be held before release(), so that one call lets a and b finish
    // together.
    QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 2, 30000);
    server->release(); // a and b finish; c and d take their panels
    // mid(4) leaves e alone. Each panel that frees up takes the first waiting link, without any
    // call from the test.
    QTRY_COMPARE_WITH_TIMEOUT(waitingUrls(w), urls.mid(4), 30000);
    const QStringList running = {w.Vortaq1().at(0)->UrlAddress(), w.Vortaq1().at(1)->UrlAddress()};
    // Either panel may finish first, so c and d are looked for on both and not in a fixed order.
    QVERIFY2(running.contains(urls.at(2)) && running.contains(urls.at(3)),
             qPrintable(running.join(u' ')));
    QCOMPARE(w.TS()->tabText(2), u"Waiting List (1)"_s);

    QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 2, 30000);
    server->release();
    QTRY_VERIFY_WITH_TIMEOUT(w.WaitingLinks()->isEmpty(), 30000);
    // An empty list drops the number from the tab; it does not read "(0)".
    QCOMPARE(w.TS()->tabText(2), u"Waiting List"_s);
    // Only e is left now, so one held reply is expected where the earlier rounds waited for two.
    QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 1, 30000);
    server->release();
    for (const char *name : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"})
        QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, QLatin1String(name))), server->content(),
                                  30000);
}

void TstLinkIntake::removedLinkNeverStarts()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 1);
    QVERIFY(f.show());
    auto server = TestHttpServer::serve(20000, TestHttpServer::Behaviour::heldAfter(100));
    QVERIFY(server);
    // kept1 takes the only panel, so the link to be removed is the first of two in the waiting
    // list and would be the next to start.
    const QStringList urls = {server->url(u"/kept1.bin"_s), server->url(u"/removed.bin"_s),
                              server->url(u"/kept2.bin"_s)};
    QVERIFY(w.Intake().Take(LinkOffers::FromUrls(urls), LinkIntake::Source::HandedOver).ok);
    QCOMPARE(waitingUrls(w), urls.mid(1));

    // The user opens the tab, picks the row and presses Remove.
    w.TS()->setCurrentIndex(2);
    QVERIFY(w.WaitingLinks()->isVisible());
    QTreeWidget *rows = w.WaitingLinks()->rows();
    QVERIFY(!w.WaitingLinks()->removeButton()->isEnabled());
    // A row has no valid rectangle until the list has been laid out, and clicking too early would
    // miss it.
    QTRY_VERIFY(rows->visualItemRect(rows->topLevelItem(0)).isValid());
    // An item view takes mouse events on its viewport, and visualItemRect() is given in the
    // viewport's coordinates.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                      rows->visualItemRect(rows->topLevelItem(0)).center());
    QVERIFY(w.WaitingLinks()->removeButton()->isEnabled());
    QTest::mouseClick(w.WaitingLinks()->removeButton(), Qt::LeftButton);
    QCOMPARE(waitingUrls(w), QStringList{urls.at(2)});
    QCOMPARE(rows->topLevelItemCount(), 1);

    // Two rounds, for kept1 and then kept2. Had the removed link stayed in the queue, it would
    // have taken the second.
    for (int i = 0; i < 2; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 1, 30000);
        server->release();
    }
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"kept2.bin"_s)), server->content(), 30000);
    // A missing file alone would not prove that the link never started, so the server's requests
    // are searched as well.
    for (const QByteArray &request : server->requests())
        QVERIFY(!request.contains("removed.bin"));
    QVERIFY(!QFile::exists(downloaded(f, u"removed.bin"_s)));
}

void TstLinkIntake::failedDownloadFreesItsPanel()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 1);
    // The status and the body belong to the whole server, so the failing link and the good one
    // need a server each.
    TestHttpServer::Behaviour gone;
    gone.status = 404;
    gone.useBody = true;
    gone.body = "not here";
    auto missing = TestHttpServer::serve(100, gone);
    auto server = TestHttpServer::serve(40000);
    QVERIFY(missing && server);
    QVERIFY(
        w.Intake()
            .Take(LinkOffers::FromUrls({missing->url(u"/gone.bin"_s), server->url(u"/next.bin"_s)}),
                  LinkIntake::Source::HandedOver)
            .ok);
    QCOMPARE(waitingUrls(w), QStringList{server->url(u"/next.bin"_s)});
    // There is a single panel, so next.bin can arrive only if the failed download has given it up.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"next.bin"_s)), server->content(), 30000);
    QVERIFY(w.WaitingLinks()->isEmpty());
}

void TstLinkIntake::browserHeadersGoWithTheDownloadNotToTheLog()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 1);
    QTest::mouseClick(w.chkLOG(), Qt::LeftButton); // file logging on, requests in the log view
    auto server = TestHttpServer::serve(40000);
    QVERIFY(server);
    // The link as a browser hands it over, with the headers its own request would have carried.
    LinkOffer link;
    link.url = server->url(u"/download?id=7"_s);
    link.referrer = u"https://shop.example/orders"_s;
    link.cookies = u"session=t0ps3cret"_s;
    link.userAgent = u"Browser/2.0"_s;
    // The name given with the link decides the saved file's name; the URL itself ends in
    // "download?id=7".
    link.fileName = u"invoice-7.pdf"_s;
    QVERIFY(w.Intake().Take({link}, LinkIntake::Source::HandedOver).ok);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"invoice-7.pdf"_s)), server->content(),
                              30000);
    const QString request = QString::fromLatin1(server->requests().first());
    // The line breaks on both sides make sure that each header is a complete line of its own with
    // nothing added.
    QVERIFY(request.contains(u"\r\nCookie: session=t0ps3cret\r\n"_s));
    QVERIFY(request.contains(u"\r\nReferer: https://shop.example/orders\r\n"_s));
    QVERIFY(request.contains(u"\r\nUser-Agent: Browser/2.0\r\n"_s));
    // The log view and the log file show the request, the cookie held back.
    const QString shown = logTexts(w.Logger1()).join(u'\n');
    QVERIFY(shown.contains(u"Cookie: (held back)"_s));
    QVERIFY(!shown.contains(u"t0ps3cret"_s));
    // The file is checked as well as the view, because the cookie has to be held back in both.
    const QByteArray logged = readFile(w.windowLog()->LogFilePath());
    QVERIFY(logged.contains("Cookie: (held back)"));
    QVERIFY(!logged.contains("t0ps3cret"));
    // Nor is it anywhere else the window keeps things.
    for (const QString &path : {f.store.fileName(), f.globalList()})
        QVERIFY(!readFile(path).contains("t0ps3cret"));
    QVERIFY(w.WaitingLinks()->isEmpty());
}

void TstLinkIntake::withoutAutostartLinksAreListed()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    // Nothing is set before make(), so this also shows that autostart is off by default. The host
    // "h" is never contacted, since no link starts.
    QVERIFY(!w.Intake().Autostart());
    const QString typed = w.txt_URL()->currentText();
    QVERIFY(w.Intake()
                .Take(LinkOffers::FromUrls({u"http://h/1.zip"_s, u"https://h/2.zip"_s}),
                      LinkIntake::Source::HandedOver)
                .ok);
    // Both links are appended in order, and since they were handed over, the first of them also
    // goes into the box.
    QCOMPARE(listed(w.txt_URL()), (QStringList{u"http://h/1.zip"_s, u"https://h/2.zip"_s}));
    QCOMPARE(w.txt_URL()->currentText(), u"http://h/1.zip"_s);
    QVERIFY(w.Intake()
                .Take(LinkOffers::FromUrls({u"http://h/3.zip"_s}), LinkIntake::Source::Collected)
                .ok);
    QCOMPARE(listed(w.txt_URL()).last(), u"http://h/3.zip"_s);
    QCOMPARE(w.txt_URL()->currentText(), u"http://h/1.zip"_s); // collected: the box stays
    QVERIFY(w.WaitingLinks()->isEmpty());
    for (int i = 0; i < w.Vortaq1().size(); ++i)
        QVERIFY(!w.PanelBusy(i));
    Q_UNUSED(typed);
}

void TstLinkIntake::refusedLinksAreLogged()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 1);
    auto server = TestHttpServer::serve(1000);
    QVERIFY(server);
    // The log may already hold entries, so only those after this count are examined.
    const int logged = w.Logger1()->GetCount();
    LinkOffer injected;
    injected.url = server->url(u"/c.bin"_s);
    // The line break in the cookie would start a header line of its own in the request, so the
    // link has to be refused.
    injected.cookies = u"a=1\r\nX-Injected: yes"_s;
    const HandoverMessage::Answer answer =
        w.Intake().Take({LinkOffers::FromUrls({u"ftp://h/a.zip"_s}).first(), injected,
                         LinkOffers::FromUrls({server->url(u"/ok.bin"_s)}).first()},
                        LinkIntake::Source::HandedOver);
    QVERIFY(!answer.ok);
    // The answer counts all refusals but quotes only the first reason. ok is false as soon as one
    // link is refused, even though the third is taken.
    QCOMPARE(answer.error,
             u"2 of 3 links refused; the first: Only http:// and https:// links are taken: "
             "ftp://h/a.zip"_s);
    const QStringList texts = logTexts(w.Logger1()).mid(logged);
    // The log, unlike the answer, gets an entry for each refused link.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0),
             u"Link refused: Only http:// and https:// links are taken: ftp://h/a.zip"_s);
    // The entry names the cookies as the cause but must not quote them.
    QVERIFY(texts.at(1).startsWith(u"Link refused: The cookies of "_s));
    QVERIFY(!texts.at(1).contains(u"X-Injected"_s)); // a secret is not repeated
    // Only the good one is listed and started.
    QCOMPARE(listed(w.txt_URL()), QStringList{server->url(u"/ok.bin"_s)});
    // One bad link does not hold up the others in the same call.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"ok.bin"_s)), server->content(), 30000);
    QVERIFY(!QFile::exists(downloaded(f, u"c.bin"_s)));
}

void TstLinkIntake::clipboardAndUrlFileGoThroughTheIntake()
{
    WindowFixture f;
    FrmHttpMulti &w = autostarting(f, 1);
    // Holding the reply keeps the only panel busy with the copied link, so the links from the file
    // have to wait.
    auto server = TestHttpServer::serve(30000, TestHttpServer::Behaviour::heldAfter(10));
    QVERIFY(server);
    QGuiApplication::clipboard()->setText(server->url(u"/copied.bin"_s));
    QTest::mouseClick(w.chkCLIP(), Qt::LeftButton);
    // The clipboard is looked at on a timer, so the start comes some time after the box is ticked.
    QTRY_COMPARE_WITH_TIMEOUT(w.Vortaq1().at(0)->UrlAddress(), server->url(u"/copied.bin"_s),
                              10000);
    // The same text seen again is not started again.
    const QString file = f.dir.filePath(u"links.txt"_s);
    QVERIFY(writeFile(file, (server->url(u"/f1.bin"_s) + u"\r\nftp://h/x\r\n"_s +
                             server->url(u"/f2.bin"_s) + u"\r\n"_s)
                                .toUtf8()));
    // Of the three lines the ftp one is dropped and the other two keep their order. The CR before
    // each line end must not become part of a URL.
    w.LoadUrls(file);
    QCOMPARE(waitingUrls(w), (QStringList{server->url(u"/f1.bin"_s), server->url(u"/f2.bin"_s)}));
    QTest::mouseClick(w.chkCLIP(), Qt::LeftButton); // off

    // One round each for copied.bin, f1.bin and f2.bin, as the single panel takes them in turn.
    for (int i = 0; i < 3; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(server->heldCount(), 1, 30000);
        server->release();
    }
    QTRY_COMPARE_WITH_TIMEOUT(readFile(downloaded(f, u"f2.bin"_s)), server->content(), 30000);
    QCOMPARE(readFile(downloaded(f, u"copied.bin"_s)), server->content());
    QVERIFY(!QFile::exists(downloaded(f, u"copied(2).bin"_s)));
    // Three requests for three links: the clipboard text was seen again while the box stayed
    // ticked, and a second start would have made a fourth.
    QCOMPARE(server->requestCount(), 3);
}

void TstLinkIntake::refusedClipboardTextLoggedOnce()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    const int logged = w.Logger1()->GetCount();
    QGuiApplication::clipboard()->setText(u"http://user:secret@h/a.zip"_s);
    int ticks = 0;
    // Counts the timer's ticks, so the test knows how often the unchanged text could have been
    // looked at.
    connect(w.Timer1(), &QTimer::timeout, this, [&] { ++ticks; });
    QTest::mouseClick(w.chkCLIP(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 10000);
    QTest::mouseClick(w.chkCLIP(), Qt::LeftButton);
    const QStringList texts = logTexts(w.Logger1()).mid(logged);
    // After three ticks or more there is still one entry. Without a memory of the last text, each
    // tick would add another.
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts.first().startsWith(u"Link refused: Refused: the URL holds a user name"_s));
    // The reason names the problem, but the password in the URL must not reach the log.
    QVERIFY(!texts.first().contains(u"secret"_s));
    QCOMPARE(w.txt_URL()->count(), 0);
}

void TstLinkIntake::socketMessagesReachTheWindow()
{
    // Declared before the server, so the folder is removed only after the server listening in it
    // is gone.
    QTemporaryDir runtime;
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    HandoverServer server;
    QString error;
    QVERIFY(server.listen(runtime.filePath(u"vortaq.socket"_s), &error));
    // Connects the server to the window's intake; this has to come before the first exchange.
    w.Intake().Listen(server);
    const int logged = w.Logger1()->GetCount();

    // Sends one message over a new connection and returns the decoded answer. A failed connection
    // also gives an answer that is not ok, with a text that tells it apart.
    auto exchange = [&](const QByteArray &bytes) {
        QLocalSocket socket;
        socket.connectToServer(server.path());
        if (!socket.waitForConnected(5000))
            return HandoverMessage::Answer{false, u"<not connected>"_s};
        socket.write(bytes);
        Frames::Reader reader(65536);
        // Server, window and client share this thread, so the wait has to run the event loop. A
        // blocking read would keep the server from ever answering.
        QByteArray json;
        (void)QTest::qWaitFor(
            [&] {
                // The answer may arrive in pieces; the reader collects them until a frame is
                // complete.
                reader.append(socket.readAll());
                return reader.next(json) == Frames::Reader::State::Complete;
            },
            10000);
        return HandoverMessage::DecodeAnswer(json);
    };
    QVERIFY(exchange(Frames::Frame(HandoverMessage::Encode(
                         {LinkOffers::FromUrls({u"https://h/from-the-browser.iso"_s}), false})))
                .ok);
    QCOMPARE(listed(w.txt_URL()), QStringList{u"https://h/from-the-browser.iso"_s});
    // The frame itself is correct, so this is refused for its content, as a message that is not
    // JSON.
    QVERIFY(!exchange(Frames::Frame("garbage")).ok);
    // Here the message is valid and only its link is refused, so the log names the link and not
    // the hand-over.
    QVERIFY(!exchange(Frames::Frame(HandoverMessage::Encode(
                          {LinkOffers::FromUrls({u"file:///etc/shadow"_s}), true})))
                 .ok);
    const QStringList texts = logTexts(w.Logger1()).mid(logged);
    // One entry for each of the two refusals; the accepted link adds none.
    QCOMPARE(texts.size(), 2);
    QVERIFY(texts.at(0).startsWith(u"Hand-over refused: A message was refused: Not JSON"_s));
    QCOMPARE(texts.at(1),
             u"Link refused: Only http:// and https:// links are taken: file:///etc/shadow"_s);
    // The list is as it was after the first message, so neither refusal left a trace in it.
    QCOMPARE(listed(w.txt_URL()), QStringList{u"https://h/from-the-browser.iso"_s});
}

QTEST_MAIN(TstLinkIntake)
#include "tst_linkintake.moc"
