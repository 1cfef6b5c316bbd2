#include "support/EngineHarness.h"

#include "engine/FileList.h"
#include "engine/EndReasons.h"
#include "engine/FinalReply.h"
#include "platform/DataFolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Behaviour = TestHttpServer::Behaviour;

// How a download ends and what it leaves behind: what no retry or resume can change ends
// without a session to resume, a failure that may pass is offered with its reason, and the
// panel is told the truth at each end (stopped, paused, complete).
class TstEndings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void words_data();
    void words();
    void foundTexts_data();
    void foundTexts();

    void finalReply_data();
    void finalReply();
    void unsupportedReplyLeavesNothing();
    void listedRecordWithoutBytesGoes();
    void finalReplyAfterBytesKeepsTheSession();
    void fileThatWasThereStays();
    void emptyFileOfAStallGoes();
    void listHoldsWhatIsLeft_data();
    void listHoldsWhatIsLeft();

    void stopShowsIdle();
    void dropAsksNothing();
    void pauseShowsNoSpeed();
    void nothingSaidWhileOthersRun();
    void finishedStaysShown();
    void idlePanelKeepsARecord_data();
    void idlePanelKeepsARecord();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString out() const { return path(u"out.bin"_s); }
    QString dataDir() const { return path(u"data/"_s); }
    QString listPath() const { return DataFolders::fileListPath(dataDir()); }
    // Session files and the file list in the test's data folder, as the window keeps them.
    void prepare(EngineHarness &h) const
    {
        changeSettings(*h.engine, [&](DownloadSettings &s) {
            s.DataDir = dataDir();
            s.GlobalListPath = listPath();
        });
    }
    // A download of 100000 bytes in four splits, each held by the server after 5000 bytes, all
    // of them stored; null when it did not get there.
    std::unique_ptr<TestHttpServer> startHeld(EngineHarness &h) const
    {
        auto server = TestHttpServer::serve(100000, Behaviour::heldAfter(5000));
        if (!server)
            return nullptr;
        prepare(h);
        h.start(server->url(), out());
        return h.waitForStored(4, 5000) ? std::move(server) : nullptr;
    }
    QStringList sessionFiles() const
    {
        return QDir(DataFolders::sessionFolder(dataDir())).entryList({u"*.conf"_s}, QDir::Files);
    }
    QStringList listed() const
    {
        QStringList names;
        if (QFileInfo::exists(listPath()))
            FileList::ReadFileList(listPath(), names, nullptr);
        return names;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstEndings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// ---- the words -----------------------------------------------------------------------------

void TstEndings::words_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("said");
    QTest::newRow("401") << 401 << u" Unauthorized"_s
                         << u"the server asks for a user name and password (401 Unauthorized)"_s;
    QTest::newRow("403") << 403 << u" Forbidden"_s
                         << u"the server refuses to give this file (403 Forbidden)"_s;
    QTest::newRow("404") << 404 << u" Not Found"_s
                         << u"the server has no file at this URL (404 Not Found)"_s;
    QTest::newRow("410") << 410 << u"Gone  "_s
                         << u"the file is gone from the server for good (410 Gone)"_s;
    QTest::newRow("no reason phrase")
        << 404 << QString() << u"the server has no file at this URL (404)"_s;
    QTest::newRow("500 may pass") << 500 << u" Internal Server Error"_s << QString();
    QTest::newRow("416 is the engine's own") << 416 << u" Range Not Satisfiable"_s << QString();
    QTest::newRow("200") << 200 << u" OK"_s << QString();
}

void TstEndings::words()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QString, said);
    QCOMPARE(FinalReply::Said(status, reason), said);
    QCOMPARE(FinalReply::Words(status).isEmpty(), said.isEmpty());
}

// ---- what no retry or resume can change ----------------------------------------------------

void TstEndings::foundTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("slow part") << EndReasons::SlowPartTakenOver(2, 1234)
                               << u"Part 3 came at 1234 bytes/s, far slower than the others: a new "
                                  "connection takes over its remainder.."_s;
    QTest::newRow("not the server's bytes")
        << EndReasons::NotTheServersBytes(0, u"/d/f.bin"_s)
        << u"Part 1 does not hold the server's bytes (/d/f.bin): its range is fetched again "
           "from its start.."_s;
    QTest::newRow("changed again")
        << EndReasons::ChangedAgain(130000)
        << u"File changed on the server again (now 130000 bytes): download stopped.."_s;
}

void TstEndings::foundTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, said);
    QCOMPARE(text, said);
}

void TstEndings::finalReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    for (const auto &[status, reason] :
         {std::pair{401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {410, "Gone"}})
        QTest::newRow(QByteArray::number(status).constData()) << status << QByteArray(reason);
}

void TstEndings::finalReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    Behaviour refusal;
    refusal.status = status;
    refusal.reason = reason;
    refusal.useBody = true;
    refusal.body = "<html>no</html>";
    const auto server = TestHttpServer::serve(0, refusal);
    QVERIFY(server);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());

    const QString said = FinalReply::Said(status, QString::fromLatin1(reason));
    QVERIFY(!said.isEmpty());
    // Said once, in the words both front ends use; nothing saved to be offered again.
    QCOMPARE(h.milestones(), (QStringList{u"RequestSent(1)"_s, u"ReplyCame(1)"_s,
                                          u"EncounteredError(1,%1,%2)"_s.arg(status).arg(said),
                                          u"DownloadInComplete"_s}));
    QCOMPARE(server->requestCount(), 1);
    QVERIFY(h.engine->EndedForGood());
    QCOMPARE(h.engine->EndReason(), said);
    QCOMPARE(h.engine->status(), u"Completely stopped.. "_s + said);
    QVERIFY(h.view.idleIcon);
    // No empty file, no session file, no entry in the list the resume list is built from.
    QVERIFY(!QFileInfo::exists(out()));
    QVERIFY2(sessionFiles().isEmpty(), qPrintable(sessionFiles().join(u' ')));
    QVERIFY(listed().isEmpty());
    QVERIFY(h.idle());
}

void TstEndings::unsupportedReplyLeavesNothing()
{
    // A reply the engine does not read comes the same way next time.
    const auto server = TestHttpServer::serve(
        0, Behaviour::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", "a\r\n"));
    QVERIFY(server);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());
    QVERIFY(h.engine->EndedForGood());
    QCOMPARE(h.engine->EndReason(), u"Unsupported reply: transfer coding gzip"_s);
    QVERIFY(!h.events.join(u' ').contains(u"PartialInfoSaved"_s));
    QVERIFY(sessionFiles().isEmpty());
    QVERIFY(listed().isEmpty());
    QVERIFY(!QFileInfo::exists(out()));
}

void TstEndings::listedRecordWithoutBytesGoes()
{
    // A session planned and listed by a run that stored nothing, resumed once the file is
    // gone from the server: the record holds nothing to keep, and the list would offer it
    // for ever.
    constexpr qint64 kSize = 100000;
    const auto server = TestHttpServer::serve(kSize, Behaviour::heldAfter(0));
    QVERIFY(server);
    QString session;
    {
        EngineHarness first;
        prepare(first);
        first.start(server->url(), out());
        QVERIFY(QTest::qWaitFor([&] { return server->heldCount() == 4; }, 20000));
        first.engine->DropDownload();
        session = first.savedSession;
    }
    QCOMPARE(listed(), QStringList{session});
    QVERIFY(readFile(session).contains("TOTAL_SIZE=100000"));

    Behaviour notFound;
    notFound.status = 404;
    server->setDefaultBehaviour(notFound);
    server->release();
    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.engine->EndedForGood());
    QVERIFY(!h.events.join(u' ').contains(u"PartialInfoSaved"_s));
    QVERIFY(!QFileInfo::exists(session));
    QVERIFY(listed().isEmpty());
}

void TstEndings::finalReplyAfterBytesKeepsTheSession()
{
    // Split 0 got its bytes before split 2 heard that the file is gone: what is on disk stays
    // listed, but nobody is asked to resume what the server no longer has.
    constexpr qint64 kSize = 100000;
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    Behaviour gone;
    gone.status = 410;
    gone.reason = "Gone";
    server->setBehaviourForRangeFrom(25000, gone);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());

    QVERIFY(h.engine->EndedForGood());
    QCOMPARE(h.engine->EndReason(), u"the file is gone from the server for good (410 Gone)"_s);
    QVERIFY(h.events.contains(u"PartialInfoSaved(0)"_s));
    QVERIFY(!h.events.contains(u"PartialInfoSaved(1)"_s));
    QCOMPARE(h.events.last(), u"DownloadInComplete"_s);
    QCOMPARE(sessionFiles(), QStringList{u"HTTP_out.bin.conf"_s});
    QCOMPARE(listed(), QStringList{h.savedSession});
    QVERIFY(readFile(out()).startsWith(server->content().left(25000)));
    // The panel shows the end as it is (no tick came: the clock stands still): no row
    // connected, the "File Size:" line at what was stored.
    QCOMPARE(h.view.indicators.size(), 4);
    for (const bool connected : std::as_const(h.view.indicators))
        QVERIFY(!connected);
    QVERIFY(!h.view.doneTexts.isEmpty());
    QCOMPARE(h.view.doneTexts.last(), qMakePair(h.engine->GetDoneSize(), kSize));
    QVERIFY(h.engine->GetDoneSize() >= 25000);
}

void TstEndings::fileThatWasThereStays()
{
    Behaviour notFound;
    notFound.status = 404;
    const auto server = TestHttpServer::serve(0, notFound);
    QVERIFY(server);
    QVERIFY(writeFile(out(), QByteArray())); // the user's own empty file
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());
    QVERIFY(h.engine->EndedForGood());
    QVERIFY(QFileInfo::exists(out()));
}

void TstEndings::emptyFileOfAStallGoes()
{
    // A server that takes the request and never answers: the attempts time out, the download
    // is offered for resuming, and the empty file its connection made does not stay.
    const auto server = TestHttpServer::serve(1000, Behaviour::stalled());
    QVERIFY(server);
    EngineHarness h;
    prepare(h);
    changeSettings(*h.engine, [](DownloadSettings &s) {
        s.ConnectTimeout = 1;
        s.MaxConTry = 2;
    });
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());
    QVERIFY(!h.engine->EndedForGood());
    QCOMPARE(h.engine->EndReason(), u"Timed out: nothing received for 1 s"_s);
    QVERIFY(h.events.contains(u"PartialInfoSaved(1)"_s));
    QVERIFY(h.view.statusesOf(0).contains(
        u"Timeout occured.... (Timed out: nothing received for 1 s)"_s));
    QVERIFY(!QFileInfo::exists(out()));
}

// Whichever host runs it, the engine keeps the list the resume list is built from: after each
// way a download ends it holds this session exactly when a resume can still fetch something.
void TstEndings::listHoldsWhatIsLeft_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("stays");
    QTest::newRow("complete") << u"complete"_s << false;
    QTest::newRow("stopped") << u"stopped"_s << true;
    QTest::newRow("incomplete") << u"incomplete"_s << true;
    QTest::newRow("final reply, nothing stored") << u"gone"_s << false;
    QTest::newRow("wrong sum") << u"wrong sum"_s << true;
}

void TstEndings::listHoldsWhatIsLeft()
{
    QFETCH(QString, end);
    QFETCH(bool, stays);
    Behaviour behaviour;
    if (end == u"stopped"_s)
        behaviour = Behaviour::heldAfter(5000);
    else if (end == u"gone"_s)
        behaviour.status = 410;
    const auto server = TestHttpServer::serve(100000, behaviour);
    QVERIFY(server);
    if (end == u"incomplete"_s) // the second range never comes, however often it is asked
        server->setBehaviourForRangeFrom(25000, Behaviour::stalled());
    EngineHarness h;
    prepare(h);
    changeSettings(*h.engine, [](DownloadSettings &s) {
        s.ConnectTimeout = 1;
        s.MaxConTry = 2;
    });
    const QString url =
        end == u"wrong sum"_s ? server->url() + u"#md5="_s + QString(32, u'0') : server->url();
    h.start(url, out());
    if (end == u"stopped"_s) {
        QVERIFY(h.waitForStored(4, 5000));
        h.engine->DropDownload();
    } else {
        QVERIFY(h.waitForEnd());
    }
    const QString session = DataFolders::sessionFolder(dataDir()) + u"HTTP_out.bin.conf"_s;
    QCOMPARE(h.events.contains(u"DownloadComplete(-1)"_s), end == u"complete"_s);
    QCOMPARE(listed(), stays ? QStringList{session} : QStringList());
}

// ---- what the panel is told ------------------------------------------------------------------

void TstEndings::stopShowsIdle()
{
    EngineHarness h;
    const auto server = startHeld(h);
    QVERIFY(server);
    QVERIFY(!h.view.idleIcon);
    h.prompt.answers = {true};
    h.engine->StopDownload();
    QCOMPARE(h.prompt.texts(), QStringList{u"Disconnect current session.."_s});
    QVERIFY(h.view.idleIcon);
    QCOMPARE(h.view.activityFrames, qMakePair(false, false));
    QCOMPARE(h.engine->status(), u"Completely stopped.."_s);
    QVERIFY(h.engine->RunningSession().isEmpty());
}

void TstEndings::dropAsksNothing()
{
    EngineHarness h;
    const auto server = startHeld(h);
    QVERIFY(server);
    const QString session = h.engine->RunningSession();
    QCOMPARE(session, DataFolders::sessionFolder(dataDir()) + u"HTTP_out.bin.conf"_s);
    h.engine->DropDownload();
    QVERIFY(h.prompt.asked.isEmpty());
    QVERIFY(!h.engine->IsActive());
    QVERIFY(h.events.contains(u"PartialInfoSaved(0)"_s));
    // Saved where each split stands, so that a resume goes on from there.
    const QByteArray saved = readFile(session);
    for (const qint64 offset : {0, 25000, 50000, 75000})
        QVERIFY2(saved.contains("CURPOS=" + QByteArray::number(offset + 5001) + "\r\n"),
                 saved.constData());
    QCOMPARE(listed(), QStringList{session});
}

void TstEndings::pauseShowsNoSpeed()
{
    EngineHarness h;
    const auto server = startHeld(h);
    QVERIFY(server);
    // The first second is not over yet: every split has bytes of it, which a tick would
    // show as its speed.
    for (const SplitRecord &split : h.engine->Splits())
        QCOMPARE(split.SecondBytes, qint64(5000));
    QCOMPARE(h.view.indicators,
             (QMap<int, bool>{{0, true}, {1, true}, {2, true}, {3, true}})); // all connected
    h.view.meters.clear();
    h.view.doneTexts.clear();
    h.engine->PauseNow();

    QCOMPARE(h.engine->status(), u"Paused.."_s);
    QVERIFY(h.view.idleIcon);
    QCOMPARE(h.view.activityFrames, qMakePair(false, false));
    // Every row is drawn again without the speed of a second that was cut short.
    QCOMPARE(h.view.meters.size(), 4);
    for (const RecordingView::Meter &m : std::as_const(h.view.meters))
        QCOMPARE(m.secondBytes, qint64(0));
    for (const SplitRecord &split : h.engine->Splits())
        QCOMPARE(split.Rate, 0.0f);
    // No row looks connected any more, and the "File Size:" line shows what is stored, not
    // what the last tick saw (no tick came: the clock stands still).
    QCOMPARE(h.view.indicators, (QMap<int, bool>{{0, false}, {1, false}, {2, false}, {3, false}}));
    QCOMPARE(h.view.doneTexts, (QList<QPair<qint64, qint64>>{{20000, 100000}}));
    QVERIFY(h.idle());
    QCOMPARE(h.engine->status(), u"Paused.."_s); // nothing came after it
}

void TstEndings::nothingSaidWhileOthersRun()
{
    // Split 0 ends early; the other three are held. The download is not stopped, and the
    // panel is not told it is.
    constexpr qint64 kSize = 100000;
    const auto server = TestHttpServer::serve(kSize, Behaviour::heldAfter(1000));
    QVERIFY(server);
    server->setBehaviourForRangeFrom(0, Behaviour());
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(QTest::qWaitFor([&] { return h.events.contains(u"DownloadComplete(1)"_s); }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return server->heldCount() == 3; }, 20000));
    QVERIFY(h.engine->IsActive());
    const QStringList said = h.view.statusesOf(-1);
    QVERIFY(!said.mid(said.indexOf(u"Starting session.."_s)).join(u'|').contains(u"stopped"_s));
    QVERIFY(!h.view.idleIcon);
    server->release();
    QVERIFY(h.waitForEnd());
}

void TstEndings::finishedStaysShown()
{
    constexpr qint64 kSize = 100000;
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));

    // Every split's bar was drawn full as its range completed.
    for (int row = 0; row < 4; ++row) {
        const bool full = std::any_of(
            h.view.meters.cbegin(), h.view.meters.cend(),
            [row](const RecordingView::Meter &m) { return m.index == row && m.percent >= 100.0f; });
        QVERIFY2(full, qPrintable(QString::number(row)));
    }
    // Back to idle, the panel shows what finished until the next start: its lines, the whole
    // file done, one full bar.
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->GetTotalSize(), qint64(0));
    QCOMPARE(h.view.urlLine, u"Url: "_s + server->url());
    QCOMPARE(h.view.localLine, u"Local File: "_s + out());
    QCOMPARE(h.view.doneTexts.last(), qMakePair(kSize, kSize));
    QCOMPARE(h.engine->MeterRows(), 1);
    QCOMPARE(h.engine->Splits().at(0).Percent, 100.0f);
    QCOMPARE(h.view.meters.last().index, 0);
    QVERIFY(h.view.meters.last().full);
    QCOMPARE(h.view.statusesOf(0).last(), u"Download Complete."_s);
    QCOMPARE(h.engine->status(), u"Download Complete."_s);
    QVERIFY(h.view.idleIcon);
    QVERIFY(h.engine->EndReason().isEmpty());

    // The next start begins from nothing.
    h.ended = false;
    h.start(server->url(), path(u"again.bin"_s));
    QCOMPARE(h.engine->Splits().at(0).Percent, 0.0f);
    QVERIFY(h.waitForEnd());
}

void TstEndings::idlePanelKeepsARecord_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("stop") << u"stop"_s;
    QTest::newRow("save") << u"save"_s;
    QTest::newRow("a start refused at once") << u"start"_s;
}

void TstEndings::idlePanelKeepsARecord()
{
    // The record of a finished download stays as it was when an idle panel is stopped or
    // saved, or when a start of the same file fails before the server told its size: an
    // empty record would lose its size and ranges.
    QFETCH(QString, command);
    const auto server = TestHttpServer::serve(50000);
    QVERIFY(server);
    EngineHarness h;
    prepare(h);
    h.start(server->url(), out());
    QVERIFY(h.waitForEnd());
    const QString session = h.savedSession;
    const QByteArray before = readFile(session);
    QVERIFY(before.contains("TOTAL_SIZE=50000"));
    h.events.clear();

    if (command == QLatin1String("stop")) {
        h.engine->StopDownload();
        QVERIFY(h.prompt.asked.isEmpty());
    } else if (command == QLatin1String("save")) {
        QVERIFY(h.engine->SaveSession(false));
    } else {
        h.ended = false;
        h.start(u"http://127.0.0.1:%1/file.bin"_s.arg(TestHttpServer::closedPort()), out());
        QVERIFY(h.waitForEnd());
        QCOMPARE(h.engine->EndReason(), u"Connection refused"_s);
    }
    QCOMPARE(readFile(session), before);

    // Without a record to keep, the idle panel's values are saved as before.
    QVERIFY(QFile::remove(session));
    h.engine->StopDownload();
    QVERIFY(readFile(session).contains("TOTAL_SIZE=0"));
}

QTEST_GUILESS_MAIN(TstEndings)
#include "tst_endings.moc"
