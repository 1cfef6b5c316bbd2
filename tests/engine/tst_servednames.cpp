#include "support/EngineHarness.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

// A download nobody named takes its name from the server's first reply: Content-Disposition,
// else the URL's last segment, always safe; the session file and the parts follow that name.
class TstServedNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void named_data();
    void named();
    void nameTakenGetsAFreeOne();
    void namedByTheHostNeverRenamed();
    void resumedUnderItsName();
};

void TstServedNames::named_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("disposition"); // empty: no such line
    QTest::addColumn<QString>("name");

    QTest::newRow("the server's name")
        << u"/download.php?id=7"_s << "attachment; filename=\"setup-1.2.exe\""_ba
        << u"setup-1.2.exe"_s;
    QTest::newRow("filename* first") << u"/get"_s
                                     << "attachment; filename=\"x.txt\"; "
                                        "filename*=UTF-8''%E2%82%AC%20rates.txt"_ba
                                     << u"\u20ac rates.txt"_s;
    QTest::newRow("the URL's, without its query")
        << u"/download.php?id=7"_s << QByteArray() << u"download.php"_s;
    QTest::newRow("the URL's, decoded") << u"/my%20file.bin"_s << QByteArray() << u"my file.bin"_s;
    QTest::newRow("hostile: up and out")
        << u"/get"_s << "attachment; filename=\"../../.bashrc\""_ba << u"bashrc"_s;
    QTest::newRow("hostile: a line feed")
        << u"/get"_s << "attachment; filename*=UTF-8''a%0ALOCAL_FILE=b"_ba << u"aLOCAL_FILE=b"_s;
    QTest::newRow("nothing to go by") << u"/dir/"_s << QByteArray() << u"download"_s;
}

void TstServedNames::named()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, name);
    auto server = TestHttpServer::serve(
        150000, disposition.isEmpty() ? Behaviour() : Behaviour::named(disposition));
    QVERIFY(server);
    EngineHarness h;
    h.engine->setUrlAddress(server->url(path));
    h.engine->setLocalFilePath(QString());
    h.engine->StartDownload();
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    const QString folder = h.dataDir.filePath(u"tmpDownloads"_s);
    const QString file = folder + u'/' + name;
    // The file under its name, and nothing under the name the URL gave it before the reply.
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.removeIf([&](const QString &f) { return f.startsWith(name + u"_PART_"_s); });
    QCOMPARE(files, QStringList{name});
    QVERIFY(readFile(file) == server->content());
    QCOMPARE(h.engine->LocalFilePath(), file);
    // The session is named after the file, and says so.
    const QString session = h.dataDir.filePath(u"DownloadConf/HTTP_"_s + name + u".conf"_s);
    QCOMPARE(h.savedSession, session);
    QVERIFY(readFile(session).contains("LOCAL_FILE=" + file.toUtf8() + "\r\n"));
    QVERIFY(!QFileInfo::exists(session + u".lock"_s));
}

// A file of the served name is never overwritten: the download takes the first free variant.
void TstServedNames::nameTakenGetsAFreeOne()
{
    auto server =
        TestHttpServer::serve(30000, Behaviour::named("attachment; filename=\"report.pdf\""));
    QVERIFY(server);
    EngineHarness h;
    const QString folder = h.dataDir.filePath(u"tmpDownloads"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + u"/report.pdf"_s, "mine"));
    h.engine->DownloadByURL(server->url(u"/x"_s));
    QVERIFY(h.waitForEnd());
    QCOMPARE(readFile(folder + u"/report.pdf"_s), "mine"_ba);
    QVERIFY(readFile(folder + u"/report(2).pdf"_s) == server->content());
    QVERIFY(!QFileInfo::exists(folder + u"/x"_s));
}

// A local file the host named is the file, whatever the server calls it.
void TstServedNames::namedByTheHostNeverRenamed()
{
    auto server =
        TestHttpServer::serve(30000, Behaviour::named("attachment; filename=\"other.bin\""));
    QVERIFY(server);
    EngineHarness h;
    const QString out = h.dataDir.filePath(u"mine.bin"_s);
    h.start(server->url(), out);
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out) == server->content());
    QVERIFY(!QFileInfo::exists(h.dataDir.filePath(u"tmpDownloads/other.bin"_s)));
}

// Stopped under its served name, the download resumes into that file from its session.
void TstServedNames::resumedUnderItsName()
{
    auto server = TestHttpServer::serve(200000, Behaviour::named("attachment; filename=r.iso"));
    QVERIFY(server);
    server->setDefaultBehaviour([] {
        Behaviour b = Behaviour::named("attachment; filename=r.iso");
        b.holdAfter = 10000;
        return b;
    }());
    EngineHarness h;
    h.engine->DownloadByURL(server->url(u"/get?id=1"_s));
    QVERIFY(h.waitForStored(4, 10000));
    h.prompt.answers = {true}; // "Disconnect current session..": Yes
    h.engine->StopDownload();
    const QString session = h.dataDir.filePath(u"DownloadConf/HTTP_r.iso.conf"_s);
    QVERIFY2(h.savedSession == session, qPrintable(h.events.join(u'|')));
    server->setDefaultBehaviour(Behaviour::named("attachment; filename=r.iso"));
    server->release();
    h.ended = false;
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(h.dataDir.filePath(u"tmpDownloads/r.iso"_s)) == server->content());
}

QTEST_GUILESS_MAIN(TstServedNames)
#include "tst_servednames.moc"
