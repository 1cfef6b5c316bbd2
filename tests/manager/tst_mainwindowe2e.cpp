#include "manager/WindowFixture.h"
#include "support/NginxFixture.h"
#include "support/TestHttpServer.h"

#include "controls/Logger.h"
#include "engine/FileList.h"
#include "engine/TailCheck.h"
#include "controls/ActiveLabel.h"
#include "panel/Vortaq.h"
#include "platform/DisplayText.h"
#include "support/Idle.h"
#include "platform/TextNumber.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// The main window as a user drives it, offscreen: a download from a real nginx in four
// splits, and a download cut off midway that is listed for resuming and then resumed.
class TstMainWindowE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void downloadFromNginx();
    void interruptedThenResumed();
    void cutShortThenOffered();
    void stoppedThenListed();
    void basicFromTheBoxes_data();
    void basicFromTheBoxes();
    void checksumInTheLogView_data();
    void checksumInTheLogView();
    void missingFileSaidPlainly();
    void endStates();
    void runningRowExplains();
    void removedFromTheResumeList();
    void newAddressFromTheRow();

private:
    // The window on f, and a four-split download of `server`'s file into out, started in
    // panel 1, whose every range is cut part-way: it ends incomplete, listed for resuming. Null
    // when it did not end so.
    static Vortaq *cutDownload(WindowFixture &f, TestHttpServer &server, const QString &out);
    static void type(QWidget *field, const QString &text);
    // The user selects panel `index`, types the URL and the destination, and presses
    // "&Start (custom)".
    static Vortaq *startFromFields(WindowFixture &f, int index, const QString &url,
                                   const QString &out);
    // The user picks the row in the resume list's tab and presses Resume; false when the row
    // or the command cannot be reached.
    static bool resumeFromList(FrmHttpMulti &w, QTreeWidgetItem *row);
    static QStringList logTexts(const Logger *logger);
    // Whether row 0's bar is filled near its right end, as it is at 100 percent.
    static bool barFull(Vortaq *panel);
    // Which of the status icons show: idle, then the two activity frames.
    static QList<bool> icons(Vortaq *panel);
    // Whether each row's connection indicator is lit (orange), as for a connected split.
    static QList<bool> indicatorsLit(Vortaq *panel);
    NginxFixture m_nginx;
};

void TstMainWindowE2E::initTestCase()
{
    QString error;
    QVERIFY2(m_nginx.start(&error), qPrintable(error)); // never skips
}

void TstMainWindowE2E::basicFromTheBoxes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("sent");
    QTest::newRow("a user and password typed") << u"alice"_s << true;
    QTest::newRow("anonymous, as the box comes") << u"anonymous"_s << false;
}

// The "&User" and "&Password" boxes reach the panel: Basic authentication for the URL started,
// shown hidden in the log view; "anonymous" sends nothing.
void TstMainWindowE2E::basicFromTheBoxes()
{
    QFETCH(QString, user);
    QFETCH(bool, sent);
    TestHttpServer::Behaviour guarded;
    guarded.basicCredentials = "alice:s3cret";
    auto server = TestHttpServer::serve(70000, guarded);
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(0);
    const QString out = f.dir.filePath(u"guarded.bin"_s);
    type(w.txt_URL()->lineEdit(), server->url());
    type(w.txt_DEST(), out);
    type(w.txtUser(), user);
    type(w.txtPassword(), u"s3cret"_s);
    QStringList errors;
    connect(panel, &Vortaq::EncounteredError, this,
            [&](qint16, qint32, const QString &text) { errors << text; });
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive() && server->requestCount() > 0, 30000);
    const QStringList log = logTexts(w.Logger1());
    QVERIFY(!log.join(u'\n').contains(u"YWxpY2U6czNjcmV0"_s));
    QVERIFY(!log.join(u'\n').contains(u"s3cret"_s));
    if (!sent) {
        QVERIFY(!server->requests().first().contains("Authorization:"));
        QCOMPARE(errors,
                 QStringList{u"the server asks for a user name and password (401 Unauthorized)"_s});
        return;
    }
    QVERIFY(readFile(out) == server->content());
    for (const QByteArray &request : server->requests())
        QVERIFY(request.contains("\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n"));
    QVERIFY2(!log.filter(u"Authorization: Basic (held back)"_s).isEmpty(),
             qPrintable(log.join(u'\n')));
    QVERIFY(f.prompt.texts().contains(u"The user name and password go unencrypted over http://, "
                                      "where anybody on the way can read them.."_s));
}

bool TstMainWindowE2E::resumeFromList(FrmHttpMulti &w, QTreeWidgetItem *row)
{
    QTreeWidget *list = w.resumes()->view();
    w.TS()->setCurrentIndex(1);
    if (!QTest::qWaitFor([&] { return list->visualItemRect(row).isValid(); }, 5000))
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(20, list->visualItemRect(row).center().y()));
    if (!w.resumes()->CMD_RESUME()->isEnabled())
        return false;
    QTest::mouseClick(w.resumes()->CMD_RESUME(), Qt::LeftButton);
    return true;
}

void TstMainWindowE2E::type(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

Vortaq *TstMainWindowE2E::startFromFields(WindowFixture &f, int index, const QString &url,
                                          const QString &out)
{
    Vortaq *panel = f.click(index);
    if (!panel)
        return nullptr;
    type(f.window->txt_URL()->lineEdit(), url);
    type(f.window->txt_DEST(), out);
    QTest::mouseClick(f.window->CMD_START(), Qt::LeftButton);
    return panel;
}

QStringList TstMainWindowE2E::logTexts(const Logger *logger)
{
    QStringList texts;
    for (int i = 1; i <= logger->GetCount(); ++i)
        texts.append(logger->getLog(i));
    return texts;
}

bool TstMainWindowE2E::barFull(Vortaq *panel)
{
    panel->flushUpdates();
    const PanelLayout::Rect &row = panel->layoutTwips().rows.front();
    const double top = row.top + 30;
    const double right = row.left - 30;
    const double middle = top + row.height * 0.35;
    const QColor fill = panel->surface().resolve(panel->ProgressFill());
    // Inside the fill's rectangle, two pixels short of where a full bar ends.
    return panel->surface().image().pixelColor(PanelLayout::pixel(right - 45),
                                               PanelLayout::pixel(middle)) == fill;
}

QList<bool> TstMainWindowE2E::indicatorsLit(Vortaq *panel)
{
    panel->flushUpdates();
    const QList<PanelLayout::Rect> &rows = panel->layoutTwips().rows;
    const QColor orange = panel->surface().resolve(4359935);
    QList<bool> lit;
    for (int row = 0; row < panel->meterRowCount(); ++row) {
        // Inside the ball, below and right of its centre, clear of the shine.
        const double centre = std::nearbyint(rows.at(row).top + rows.front().height / 2) - 15;
        lit.append(panel->surface().image().pixelColor(PanelLayout::pixel(150 + 30),
                                                       PanelLayout::pixel(centre + 30)) == orange);
    }
    return lit;
}

QList<bool> TstMainWindowE2E::icons(Vortaq *panel)
{
    panel->flushUpdates();
    return {panel->ImgA(0)->isVisible(), panel->ImgA(1)->isVisible(), panel->ImgA(2)->isVisible()};
}

void TstMainWindowE2E::downloadFromNginx()
{
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(0);
    QCOMPARE(w.CurrentPanel(), 0);

    const QString out = f.dir.filePath(u"from-nginx.bin"_s);
    type(w.txt_URL()->lineEdit(), m_nginx.fileUrl());
    type(w.txt_DEST(), out);
    QCOMPARE(w.txt_URL()->currentText(), m_nginx.fileUrl());
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QVERIFY(w.cmdStop()->isEnabled()); // a running download can be stopped

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() == m_nginx.fileContent().size() &&
                                 !panel->engine().IsActive(),
                             60000);
    QVERIFY(readFile(out) == m_nginx.fileContent());
    const QStringList log = logTexts(w.Logger1());
    // Four splits, each asked for and answered; a connection that finishes early may take over
    // half of a slower one's remainder with a request of its own, so on a busy machine there
    // can be more, but every request has its reply.
    const qsizetype requests =
        log.filter(QRegularExpression(u"^\\[0\\]-> GET /big.bin HTTP/1.1"_s)).size();
    QVERIFY2(requests >= 4, qPrintable(QString::number(requests)));
    QCOMPARE(log.filter(u"[0]HTTP/1.1 206 Partial Content"_s).size(), requests);
    QCOMPARE(log.filter(QRegularExpression(u"^\\[0\\]Content-Range: bytes \\d+-\\d+/"_s)).size(),
             requests);
    QVERIFY(!log.filter(QRegularExpression(u"^\\[0\\]Server: nginx"_s)).isEmpty());
    // Idle again: a new download can be started, there is nothing to stop.
    QVERIFY(w.CMD_START()->isEnabled());
    QVERIFY(!w.cmdStop()->isEnabled());
    // The word on the finished file is the only message, and it names the file.
    QCOMPARE(f.prompt.texts(), QStringList{u"Download completed.. Check it ??\r\n"_s + out});
    // Entered in the list with its plan (a kill would leave it resumable), dropped when done.
    QStringList listed;
    QCOMPARE(FileList::ReadFileList(f.globalList(), listed, nullptr),
             FileList::FileListRead::Complete);
    QVERIFY(listed.isEmpty());
}

void TstMainWindowE2E::interruptedThenResumed()
{
    TestHttpServer server;
    WindowFixture f;
    const QString out = f.dir.filePath(u"cut.bin"_s);
    Vortaq *panel = cutDownload(f, server, out);
    QVERIFY(panel);
    FrmHttpMulti &w = *f.window;

    QCOMPARE(f.prompt.asked.size(), 1);
    QCOMPARE(f.prompt.asked.first().title, u"Download Incomplete.."_s);
    QStringList listedNow;
    FileList::ReadFileList(f.globalList(), listedNow, nullptr);
    QCOMPARE(listedNow.size(), 1);

    QTreeWidget *list = w.resumes()->view();
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem *row = list->topLevelItem(0);
    QCOMPARE(row->text(0), server.url(u"/cut.bin"_s));
    QCOMPARE(row->text(1), u"Stopped.."_s);
    const qint64 size = TextNumber::leadingInteger(row->text(2));
    const qint64 done = TextNumber::leadingInteger(row->text(3));
    QCOMPARE(size, server.content().size());
    QVERIFY2(done > 0 && done < size, qPrintable(row->text(3)));
    QCOMPARE(row->text(4), DisplayText::fixed(double(done) * 100.0 / double(size), 1) + u'%');
    QCOMPARE(row->text(6), out);

    // The server recovers; the user resumes the listed download from the second tab.
    server.setDefaultBehaviour(TestHttpServer::Behaviour());
    const int before = server.requestCount();
    QVERIFY(resumeFromList(w, row));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive() && readFile(out) == server.content(),
                             30000);
    // Only what was missing was asked for.
    for (int i = before; i < server.requestCount(); ++i)
        QVERIFY2(!server.requests().at(i).contains("bytes=0-"),
                 server.requests().at(i).constData());
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(w.resumes()->progress()->value(), 0);
    listedNow.clear();
    FileList::ReadFileList(f.globalList(), listedNow, nullptr);
    QVERIFY(listedNow.isEmpty());
    QCOMPARE(f.prompt.texts().mid(1), QStringList{u"Download completed.. Check it ??\r\n"_s + out});
}

Vortaq *TstMainWindowE2E::cutDownload(WindowFixture &f, TestHttpServer &server, const QString &out)
{
    f.set(u"ConTry"_s, u"3"_s);
    f.make();
    if (!server.listen() || !f.show())
        return nullptr;
    // A server that cuts each split's first connection part-way and then closes every new
    // one unanswered: each split uses up its tries, so the download ends incomplete.
    server.setGeneratedContent(1024 * 1024 + 777);
    TestHttpServer::Behaviour cut;
    cut.dropAfter = 40000;
    cut.chunkSize = 8192;
    for (int request = 1; request <= 4; ++request)
        server.setBehaviourFor(request, cut);
    TestHttpServer::Behaviour refuse;
    refuse.closeWithoutReply = true;
    server.setDefaultBehaviour(refuse);
    Vortaq *panel = f.click(1);
    type(f.window->txt_URL()->lineEdit(), server.url(u"/cut.bin"_s));
    type(f.window->txt_DEST(), out);
    f.prompt.answers = {false}; // not now
    QTest::mouseClick(f.window->CMD_START(), Qt::LeftButton);
    const bool ended = QTest::qWaitFor(
        [&] { return !f.prompt.asked.isEmpty() && !panel->engine().IsActive(); }, 30000);
    return ended ? panel : nullptr;
}

// The link of a stopped download has expired: "Change address..." on its row gives it a new
// one, which is checked against the bytes on disk and then continues the download in the
// current panel, asking the old address nothing more.
void TstMainWindowE2E::newAddressFromTheRow()
{
    TestHttpServer expired;
    WindowFixture f;
    const QString out = f.dir.filePath(u"cut.bin"_s);
    Vortaq *panel = cutDownload(f, expired, out);
    QVERIFY(panel);
    FrmHttpMulti &w = *f.window;
    const int expiredRequests = expired.requestCount();
    TestHttpServer mirror;
    QVERIFY(mirror.listen());
    mirror.setContent(expired.content());

    QTreeWidget *list = w.resumes()->view();
    QCOMPARE(list->topLevelItemCount(), 1);
    w.TS()->setCurrentIndex(1);
    QTRY_VERIFY(list->visualItemRect(list->topLevelItem(0)).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(20, list->visualItemRect(list->topLevelItem(0)).center().y()));
    f.prompt.textAnswers = {mirror.url(u"/cut.bin"_s)};
    w.resumes()->mnuChangeAddress()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive() && readFile(out) == expired.content(),
                             30000);
    QCOMPARE(expired.requestCount(), expiredRequests);
    QCOMPARE(panel->UrlAddress(), mirror.url(u"/cut.bin"_s));
    QVERIFY2(logTexts(w.Logger1())
                 .contains(u"The new address serves the same file: "_s + mirror.url(u"/cut.bin"_s)),
             qPrintable(logTexts(w.Logger1()).join(u'\n')));
    QCOMPARE(f.prompt.texts().last(), u"Download completed.. Check it ??\r\n"_s + out);
    QCOMPARE(list->topLevelItemCount(), 0);
}

// The program ends without a stop (a kill, a power cut) while a download runs: at the next start
// the download is in the resume list, and resuming it fetches only what was not on disk.
void TstMainWindowE2E::cutShortThenOffered()
{
    constexpr qint64 kHeld = 30000;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(400000); // four splits of 100000 bytes
    server.setDefaultBehaviour(TestHttpServer::Behaviour::heldAfter(kHeld));
    WindowFixture f;
    const QString out = f.dir.filePath(u"cut-short.bin"_s);
    {
        f.make();
        QVERIFY(f.show());
        Vortaq *panel = startFromFields(f, 0, server.url(u"/cut-short.bin"_s), out);
        QVERIFY(panel);
        QTRY_VERIFY_WITH_TIMEOUT(server.heldCount() == 4 && panel->GetDoneSize() == 4 * kHeld,
                                 30000);
        f.window.reset(); // gone without a word to its panels
    }
    QStringList listed;
    FileList::ReadFileList(f.globalList(), listed, nullptr);
    QCOMPARE(listed.size(), 1);

    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QTreeWidget *list = w.resumes()->view();
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem *row = list->topLevelItem(0);
    QCOMPARE(row->text(0), server.url(u"/cut-short.bin"_s));
    QCOMPARE(TextNumber::leadingInteger(row->text(3)), 4 * kHeld); // what the parts hold

    const int before = server.requestCount();
    server.setDefaultBehaviour(TestHttpServer::Behaviour());
    Vortaq *panel = f.click(0);
    QVERIFY(resumeFromList(w, row));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive() && readFile(out) == server.content(),
                             30000);
    QStringList ranges;
    for (int i = before; i < server.requestCount(); ++i) {
        const QByteArray &r = server.requests().at(i);
        const qsizetype at = r.indexOf("Range: bytes=");
        ranges << QString::fromLatin1(r.mid(at + 13, r.indexOf('\r', at) - at - 13));
    }
    // Each unfinished range is asked for once, from the last 4 KiB its part holds (asked
    // again to prove them the server's; up to a lower end
    // when another connection took over its second half before the request went out). A
    // connection that finished early may take over half of another's remainder: such a request
    // starts inside one of those ranges, at a place nothing else was asked from.
    const QList<QPair<qint64, qint64>> unfinished{
        {25904, 99999}, {125904, 199999}, {225904, 299999}, {325904, 399999}};
    QSet<qint64> starts;
    for (const QString &range : std::as_const(ranges)) {
        const qint64 start = range.section(u'-', 0, 0).toLongLong();
        const qint64 end = range.section(u'-', 1, 1).toLongLong();
        QVERIFY2(!starts.contains(start), qPrintable(ranges.join(u' ')));
        starts.insert(start);
        QVERIFY2(std::any_of(unfinished.begin(), unfinished.end(),
                             [start, end](const QPair<qint64, qint64> &u) {
                                 return start >= u.first && start <= end && end <= u.second;
                             }),
                 qPrintable(ranges.join(u' ')));
    }
    for (const auto &u : unfinished)
        QVERIFY2(starts.contains(u.first), qPrintable(ranges.join(u' ')));
}

// "S&top" on a running download: it is saved, listed, shown in the resume list at once, and
// resuming it from there completes it.
void TstMainWindowE2E::stoppedThenListed()
{
    constexpr qint64 kHeld = 20000;
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::heldAfter(kHeld));
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    const QString out = f.dir.filePath(u"stopped.bin"_s);
    Vortaq *panel = startFromFields(f, 0, server->url(u"/stopped.bin"_s), out);
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(server->heldCount() == 4 && panel->GetDoneSize() == 4 * kHeld, 30000);
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 0);

    f.prompt.answers = {true}; // "Disconnect current session.." Yes
    QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
    QVERIFY(!panel->engine().IsActive());
    QTreeWidget *list = w.resumes()->view();
    QCOMPARE(list->topLevelItemCount(), 1);
    QTreeWidgetItem *row = list->topLevelItem(0);
    QCOMPARE(row->text(1), u"Stopped.."_s);
    QCOMPARE(TextNumber::leadingInteger(row->text(3)), 4 * kHeld);

    server->setDefaultBehaviour(TestHttpServer::Behaviour());
    server->release();
    QVERIFY(resumeFromList(w, row));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive() && readFile(out) == server->content(),
                             30000);
    QCOMPARE(list->topLevelItemCount(), 0);
}

void TstMainWindowE2E::checksumInTheLogView_data()
{
    QTest::addColumn<QString>("fragment"); // %1: the file's sha256; %2 another's
    QTest::addColumn<QStringList>("log");  // the panel's checksum lines, %1 and %2 filled in
    QTest::addColumn<int>("category");     // of the verdict
    QTest::addColumn<QString>("refusal");  // what the start says, when it refuses
    QTest::newRow("right") << u"#sha256=%1"_s
                           << QStringList{u"[0]-> Checksum to check: sha256 %1"_s,
                                          u"[0]-> Checksum matches: sha256 %1"_s}
                           << 4 << QString();
    QTest::newRow("wrong") << u"#sha256=%2"_s
                           << QStringList{u"[0]-> Checksum to check: sha256 %2"_s,
                                          u"[0]-> Checksum mismatch: sha256 expected %2, found "
                                          "%1 (the file is kept, but it is not the one wanted)"_s}
                           << 1 << QString();
    QTest::newRow("malformed") << u"#sha256=12ab"_s << QStringList() << 0
                               << u"Invalid URL: Invalid sha256 sum \"12ab\": it must be 64 hex "
                                  "digits"_s;
}

// The sum at the end of a typed URL is checked once the file is whole, and the log view shows
// the sum checked and the verdict; a wrong file is kept, offered for a fresh start, and not
// called complete.
void TstMainWindowE2E::checksumInTheLogView()
{
    QFETCH(QString, fragment);
    QFETCH(QStringList, log);
    QFETCH(int, category);
    QFETCH(QString, refusal);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(300000);
    const QString right = QString::fromLatin1(
        QCryptographicHash::hash(server.content(), QCryptographicHash::Sha256).toHex());
    const QString other =
        QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex());
    const auto fill = [&](QString text) {
        return text.replace(u"%1"_s, right).replace(u"%2"_s, other);
    };
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    Vortaq *panel = f.click(0);
    const QString out = f.dir.filePath(u"summed.bin"_s);
    type(w.txt_URL()->lineEdit(), server.url(u"/summed.bin"_s) + fill(fragment));
    type(w.txt_DEST(), out);
    f.prompt.answers = {false}; // not resumed at once when it ends incomplete
    QTest::mouseClick(w.CMD_START(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive(), 30000);

    if (!refusal.isEmpty()) {
        QCOMPARE(f.prompt.texts(), QStringList{refusal});
        QCOMPARE(server.connectionCount(), 0);
        QVERIFY(logTexts(w.Logger1()).isEmpty());
        return;
    }
    QVERIFY(readFile(out) == server.content()); // kept, right or wrong
    QStringList expected;
    for (const QString &line : std::as_const(log))
        expected << fill(line);
    QCOMPARE(logTexts(w.Logger1()).filter(u"Checksum"_s), expected);
    const Logger *logger = w.Logger1();
    const qsizetype verdict = logTexts(logger).indexOf(expected.last());
    QCOMPARE(int(logger->buffer().entry(int(verdict) + 1).category), category);
    QStringList listed;
    FileList::ReadFileList(f.globalList(), listed, nullptr);
    if (category == 1) {
        // Offered to resume, listed, and nowhere called complete.
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.prompt.asked.first().title, u"Download Incomplete.."_s);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(w.resumes()->view()->topLevelItemCount(), 1);
    } else {
        QCOMPARE(f.prompt.texts(), QStringList{u"Download completed.. Check it ??\r\n"_s + out});
        QVERIFY(listed.isEmpty());
    }
}

// A file the server does not have: said in the panel and the log view in the words
// vortaq-get uses, no question, no file, no row to resume.
void TstMainWindowE2E::missingFileSaidPlainly()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestHttpServer::Behaviour notFound;
    notFound.status = 404;
    notFound.useBody = true;
    notFound.body = "<html>no such file</html>";
    server.setDefaultBehaviour(notFound);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    const QString out = f.dir.filePath(u"missing.bin"_s);
    Vortaq *panel = startFromFields(f, 0, server.url(u"/missing.bin"_s), out);
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive(), 20000);
    QVERIFY(Idle::settle());

    const QString said = u"the server has no file at this URL (404 Not Found)"_s;
    QVERIFY(f.prompt.asked.isEmpty());
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 0);
    QStringList listed;
    if (QFileInfo::exists(f.globalList()))
        FileList::ReadFileList(f.globalList(), listed, nullptr);
    QVERIFY(listed.isEmpty());
    panel->flushUpdates();
    QCOMPARE(panel->lblStat()->Caption(), u"Status: Completely stopped.. "_s + said);
    QCOMPARE(panel->meterText(0), u"[Not Connected.. (0.0%)]"_s); // no speed of a reply gone
    QCOMPARE(logTexts(w.Logger1()).filter(u"[0]-> "_s + said).size(), 1);
    QCOMPARE(icons(panel), (QList<bool>{true, false, false}));
    QVERIFY(w.CMD_START()->isEnabled());
}

// What the panel says and draws when a download is paused, stopped and complete.
void TstMainWindowE2E::endStates()
{
    constexpr qint64 kHeld = 20000;
    const auto server = TestHttpServer::serve(400000, TestHttpServer::Behaviour::heldAfter(kHeld));
    QVERIFY(server);
    WindowFixture f;
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    const QString out = f.dir.filePath(u"states.bin"_s);
    Vortaq *panel = startFromFields(f, 0, server->url(u"/states.bin"_s), out);
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(server->heldCount() == 4 && panel->GetDoneSize() == 4 * kHeld, 30000);
    QTRY_VERIFY(panel->meterText(0).contains(u"KB/Sec]"_s)); // a tick showed its speed
    QCOMPARE(icons(panel).at(0), false);
    QCOMPARE(indicatorsLit(panel), (QList<bool>{true, true, true, true}));

    // Paused from the panel's menu: it says so, and no row shows a speed.
    QAction *pause = panel->mmb()->actions().at(0);
    QCOMPARE(pause->text(), u"&Pause"_s);
    pause->trigger();
    QVERIFY(!panel->engine().IsActive());
    panel->flushUpdates();
    QCOMPARE(panel->lblStat()->Caption(), u"Status: Paused.."_s);
    for (int row = 0; row < 4; ++row)
        QVERIFY2(!panel->meterText(row).contains(u"KB/Sec"_s), qPrintable(panel->meterText(row)));
    QCOMPARE(icons(panel), (QList<bool>{true, false, false}));
    QCOMPARE(indicatorsLit(panel), (QList<bool>{false, false, false, false}));
    QCOMPARE(panel->lblFile()->Caption(), u"File Size: Done 0.08MB/0.38MB[ 20.0% Complete]"_s);

    // Going on from the pause (each split asks its last bytes again, to prove them), then
    // stopped with "S&top": idle again.
    server->setDefaultBehaviour(TestHttpServer::Behaviour::heldAfter(2 * kHeld));
    pause->trigger(); // now "Resume"
    const qint64 asksAgain = TailCheck::OverlapFor(kHeld);
    QTRY_VERIFY_WITH_TIMEOUT(panel->GetDoneSize() == 4 * (3 * kHeld - asksAgain), 30000);
    QCOMPARE(icons(panel).at(0), false);
    f.prompt.answers = {true}; // "Disconnect current session.."
    QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
    QVERIFY(!panel->engine().IsActive());
    panel->flushUpdates();
    QCOMPARE(panel->lblStat()->Caption(), u"Status: Completely stopped.."_s);
    QCOMPARE(icons(panel), (QList<bool>{true, false, false}));

    // Resumed from the list and let through to the end: the whole file done, one full bar.
    server->setDefaultBehaviour(TestHttpServer::Behaviour());
    server->release();
    QTreeWidgetItem *row = w.resumes()->view()->topLevelItem(0);
    QVERIFY(row);
    QVERIFY(resumeFromList(w, row));
    QTRY_VERIFY_WITH_TIMEOUT(!panel->engine().IsActive() && readFile(out) == server->content(),
                             30000);
    panel->flushUpdates();
    QCOMPARE(panel->lblFile()->Caption(), u"File Size: Done 0.38MB/0.38MB[ 100.0% Complete]"_s);
    QCOMPARE(panel->lblURL()->Caption(), u"Url: "_s + server->url(u"/states.bin"_s));
    QCOMPARE(panel->lblLocal()->Caption(), u"Local File: "_s + out);
    QCOMPARE(panel->lblStat()->Caption(), u"Status: Download Complete."_s);
    QCOMPARE(panel->meterRowCount(), 1);
    QCOMPARE(panel->meterText(0), u"[Download Complete.]"_s);
    QVERIFY(barFull(panel));
    QCOMPARE(icons(panel), (QList<bool>{true, false, false}));
    // Drawn again (narrower, as when the column gets a scroll bar), it says the same.
    panel->resize(panel->width() - 20, panel->height());
    QVERIFY(Idle::settle());
    panel->flushUpdates();
    QCOMPARE(panel->meterText(0), u"[Download Complete.]"_s);
    QVERIFY(barFull(panel));
    QCOMPARE(f.prompt.texts().last(), u"Download completed.. Check it ??\r\n"_s + out);
}

// A listed download that runs in a panel: its row says where, and "&Resume .." says so too
// instead of the panel's "Not ideal currently..".
void TstMainWindowE2E::runningRowExplains()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(400000);
    server.setDefaultBehaviour(TestHttpServer::Behaviour::heldAfter(5000));
    WindowFixture f;
    const QString out = f.dir.filePath(u"running.bin"_s);
    const QString session = f.data(u"DownloadConf/HTTP_running.bin.conf"_s);
    QVERIFY(writeSession(session, server.url(u"/running.bin"_s), out, 400000,
                         server.content().left(1000)));
    QVERIFY(FileList::AddToFileList(f.globalList(), session, nullptr));
    FrmHttpMulti &w = f.make();
    QVERIFY(f.show());
    QTreeWidgetItem *row = w.resumes()->view()->topLevelItem(0);
    QCOMPARE(row->text(1), u"Stopped.."_s);

    Vortaq *first = f.click(1);
    QVERIFY(resumeFromList(w, row));
    QVERIFY(first->engine().IsActive());
    QCOMPARE(row->text(1), u"Running in Vortaq2"_s);

    f.click(0);
    QVERIFY(resumeFromList(w, row));
    QCOMPARE(f.prompt.texts(), QStringList{u"This download is running in Vortaq2 already."_s});
    QVERIFY(!w.Vortaq1().at(0)->engine().IsActive());

    f.prompt.answers = {true};
    f.click(1);
    QTest::mouseClick(w.cmdStop(), Qt::LeftButton);
    QVERIFY(!first->engine().IsActive());
    QCOMPARE(w.resumes()->view()->topLevelItem(0)->text(1), u"Stopped.."_s);
}

// The user takes a download off the resume list through the window: the list and its file
// lose it, its files stay, and the next start does not offer it.
void TstMainWindowE2E::removedFromTheResumeList()
{
    WindowFixture f;
    const QString out = f.dir.filePath(u"unwanted.bin"_s);
    const QString session = f.data(u"DownloadConf/HTTP_unwanted.bin.conf"_s);
    QVERIFY(writeSession(session, u"http://127.0.0.1:1/unwanted.bin"_s, out, 1000,
                         QByteArray(300, 'u')));
    QVERIFY(FileList::AddToFileList(f.globalList(), session, nullptr));
    {
        FrmHttpMulti &w = f.make();
        QVERIFY(f.show());
        QTreeWidget *list = w.resumes()->view();
        w.TS()->setCurrentIndex(1);
        QTRY_VERIFY(list->visualItemRect(list->topLevelItem(0)).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(20, list->visualItemRect(list->topLevelItem(0)).center().y()));
        f.prompt.answers = {true};
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(f.prompt.asked.size(), 1);
        QCOMPARE(f.prompt.asked.first().title, u"Remove.."_s);
        QCOMPARE(list->topLevelItemCount(), 0);
        f.window.reset();
    }
    QVERIFY(QFileInfo::exists(session));
    QCOMPARE(readFile(out), QByteArray(300, 'u'));
    FrmHttpMulti &w = f.make();
    QCOMPARE(w.resumes()->view()->topLevelItemCount(), 0);
}

QTEST_MAIN(TstMainWindowE2E)
#include "tst_mainwindowe2e.moc"
