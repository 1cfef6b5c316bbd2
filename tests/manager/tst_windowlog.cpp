/*
 * Runs a window's log on a temporary folder and compares what reaches its two outputs, the log
 * view and the log file. A fixture builds the menu, names the log file and fixes the clock, so the
 * expected text can be spelled out byte for byte. Events go in through the log's own methods;
 * results come back from the view's buffer, the file on disk and a prompt that records what was
 * asked. The menu flag and the file logging box are set before the event, because they decide
 * where its text goes.
 */
#include "manager/WindowLog.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"

#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A window's log on a folder of its own, its clock fixed.
struct Fixture
{
    QTemporaryDir dir;
    RecordingPrompt prompt;
    QWidget host;
    QMenu menu;
    // A child of host, which deletes it, so the raw pointer needs no delete here.
    FlatCheckBox *fileLogging = new FlatCheckBox(&host);
    // Members are built in the order they are declared and destroyed in reverse, so log stays
    // last: it is handed pointers to the four before it.
    WindowLog log{&host, &menu, fileLogging, &prompt, [] {
                      return u"24/12/2026 08:30:00"_s;
                  }};

    Fixture()
    {
        log.BuildLogMenu();
        log.openLogfile(dir.path());
    }

    // "text|category,style" for every line of the log view.
    QStringList viewLines() const
    {
        QStringList out;
        const LogBuffer &buffer = log.Logger1()->buffer();
        // Entries are counted from 1 up to and including GetCount().
        for (int i = 1; i <= buffer.GetCount(); ++i) {
            const LogEntry &e = buffer.entry(i);
            out << u"%1|%2,%3"_s.arg(e.text).arg(e.category).arg(e.style);
        }
        return out;
    }
};

} // namespace

// What the window writes about panel events into the log view and the log file.
class TestWindowLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before panelEvents and then runs that test once for each row.
    void panelEvents_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("sentCommand"); // the flag "&Sent Command"
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("view");
        const QByteArray date = "24/12/2026 08:30:00\r\n";
        // In the view the two line ends of the request become two blanks; the file keeps them and
        // adds one more. With the flag off the view stays empty, yet the file text is the same.
        QTest::newRow("request, flag on")
            << u"request"_s << true << date + "[2]-> Request Sent.GET / HTTP/1.1\r\n\r\n\r\n"
            << QStringList{u"[2]-> GET / HTTP/1.1  |5,3"_s};
        QTest::newRow("request, flag off")
            << u"request"_s << false << date + "[2]-> Request Sent.GET / HTTP/1.1\r\n\r\n\r\n"
            << QStringList{};
        // Each header line becomes a view line of its own, and the empty line that ends the
        // headers gives none.
        QTest::newRow("reply") << u"reply"_s << true
                               << date + "[Reply:http://h/f.bin]\r\nHTTP/1.1 200 OK\r\n"
                                         "Content-Length: 3\r\n\r\n\r\n"
                               << QStringList{u"[2]HTTP/1.1 200 OK|0,1"_s,
                                              u"[2]Content-Length: 3|0,1"_s};
        // A password in the URL's user information stays out of the file.
        QTest::newRow("reply, a password in the URL")
            << u"reply https://alice:s3cret@h/f.bin"_s << true
            << date + "[Reply:https://alice@h/f.bin]\r\nHTTP/1.1 200 OK\r\n"
                      "Content-Length: 3\r\n\r\n\r\n"
            << QStringList{u"[2]HTTP/1.1 200 OK|0,1"_s, u"[2]Content-Length: 3|0,1"_s};
        QTest::newRow("complete") << u"complete"_s << true
                                  << date + "[2]-> Completed Download :Part#-1\r\n\r\n"
                                  << QStringList{};
        QTest::newRow("resumed") << u"resumed"_s << true
                                 << date + "[2] Download Incomplete.. Configuration file: "
                                           "/d/HTTP_f.bin.conf\r\n"
                                 << QStringList{};
        QTest::newRow("error") << u"error"_s << true << date + "Connection refused\r\n"
                               << QStringList{};
        // Shown whatever the flags say: the user should read what was mended.
        QTest::newRow("notice") << u"notice"_s << false << date + "[2]Part 1 is fetched again..\r\n"
                                << QStringList{u"[2]Part 1 is fetched again..|3,2"_s};
    }

    void panelEvents()
    {
        QFETCH(QString, event);
        QFETCH(bool, sentCommand);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, view);
        // A fresh fixture for each pass gives the second one an empty folder and an empty view.
        for (const bool logging : {false, true}) {
            Fixture f;
            f.log.mnuLG(4)->setChecked(sentCommand);
            f.fileLogging->setValue(logging ? 1 : 0);
            if (event == u"request")
                f.log.RequestSent(2, u"GET / HTTP/1.1\r\n\r\n"_s);
            else if (event.startsWith(u"reply"))
                f.log.ReplyCame(2, event == u"reply" ? u"http://h/f.bin"_s : event.mid(6),
                                u"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n"_s);
            else if (event == u"complete")
                f.log.DownloadComplete(2);
            else if (event == u"resumed")
                f.log.ResumedIncomplete(2, u"/d/HTTP_f.bin.conf"_s);
            else if (event == u"notice")
                f.log.Notice(2, u"Part 1 is fetched again.."_s);
            else
                f.log.EncounteredError(u"Connection refused"_s);
            // The file only while "&File Logging" is checked; the view either way.
            QCOMPARE(readFile(f.log.LogFilePath()), logging ? file : QByteArray());
            QCOMPARE(f.viewLines(), view);
            QVERIFY(f.prompt.asked.isEmpty());
        }
    }

    void theMenuAndItsStoredForm()
    {
        Fixture f;
        QCOMPARE(f.menu.actions().size(), 6);
        QCOMPARE(f.log.mnuLG(0)->text(), u"&Reply Message"_s);
        QCOMPARE(f.log.mnuLG(5)->text(), u"&Download Complete"_s);
        QCOMPARE(f.log.StoredLogOptions(), u"1;1;1;1;1;1;"_s);
        // Five values for six entries, without the closing semicolon: the sixth entry still reads
        // 1 afterwards.
        f.log.ApplyLogOptions(u"1;1;0;1;0"_s);
        QCOMPARE(f.log.StoredLogOptions(), u"1;1;0;1;0;1;"_s);
        // Triggering a checkable action flips it, so the third value goes from 0 back to 1.
        f.log.mnuLG(2)->trigger();
        QCOMPARE(f.log.StoredLogOptions(), u"1;1;1;1;0;1;"_s);
    }

    // A log file that cannot be written is told once, when file logging begins; the lines
    // are lost, the window goes on.
    void aFileThatCannotBeWrittenIsToldOnce()
    {
        QTemporaryDir dir;
        // A folder that already bears the log file's name makes opening it for writing fail,
        // whatever rights the user has.
        QVERIFY(QDir().mkpath(dir.filePath(u"Vortaqlog0.log"_s)));
        RecordingPrompt prompt;
        QWidget host;
        QMenu menu;
        auto *box = new FlatCheckBox(&host);
        WindowLog log(&host, &menu, box, &prompt);
        log.BuildLogMenu();
        log.openLogfile(dir.path());
        QVERIFY(prompt.asked.isEmpty());
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->Value(), 1);
        log.WriteLogLine(u"lost"_s);
        log.ReplyCame(0, u"http://h/"_s, u"HTTP/1.1 200 OK\r\n"_s);
        // Two events were logged after the click, and still there is one message.
        QCOMPARE(prompt.asked.size(), 1);
        QVERIFY(prompt.asked.first().text.startsWith(u"The log file "_s + log.LogFilePath() +
                                                     u" cannot be written: "_s));
        // The single view line is the reply's status line; the line given to WriteLogLine does not
        // appear in the view.
        QCOMPARE(log.Logger1()->GetCount(), 1);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestWindowLog)
#include "tst_windowlog.moc"
