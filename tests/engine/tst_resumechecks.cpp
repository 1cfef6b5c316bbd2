#include "support/EngineHarness.h"
#include "support/FullDisk.h"
#include "support/TestHttpServer.h"

#include "engine/PartFiles.h"
#include "engine/SessionFile.h"
#include "platform/FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;
using Range = QPair<qint64, qint64>;

namespace {

constexpr qint64 kSize = 100000; // four splits of 25000 bytes with the default settings
constexpr qint64 kQuarter = 25000;
constexpr qint64 kStored = 5000; // what each part holds before the resume
constexpr qint64 kOverlap = 4096;

// The ranges asked for from the request numbered `from` (0-based) on, sorted.
QList<Range> askedRanges(const TestHttpServer &server, int from = 0)
{
    QList<Range> out;
    const QList<QByteArray> requests = server.requests();
    for (int i = from; i < requests.size(); ++i) {
        qint64 first = -1;
        qint64 last = -1;
        if (!TestHttpServer::requestedRange(requests.at(i), first, last))
            first = -1;
        out << Range{first, last};
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The same bytes with one changed.
QByteArray flipped(QByteArray bytes, qint64 at)
{
    bytes[at] = char(bytes.at(at) ^ 0x5a);
    return bytes;
}

} // namespace

// What a resume checks before it trusts the bytes on disk: the tail of every part it continues
// against the server's bytes, the kind of reply it gets, the room on the disk, whether anything
// is left to fetch, and that no other run writes the same file.
class TstResumeChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void bytesOnDisk_data();
    void bytesOnDisk();
    void wholeFileToAResume_data();
    void wholeFileToAResume();
    void completeSessionFetchesNothing_data();
    void completeSessionFetchesNothing();
    void joinStoppedByAFullDiskFinishesLater();
    void oneOwnerPerOutputFile_data();
    void oneOwnerPerOutputFile();
    void packetCountSaturates();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QString out() const { return path(u"out.bin"_s); }
    QString part(int split) const { return PartFiles::PartFileName(out(), split); }
    void prepare(EngineHarness &h) const { h.engine->setDataDir(path(u"data"_s) + u'/'); }
    // A session of four quarters of the server's file as a run cut short leaves it: each part
    // holds what `parts` gives (the server's own first kStored bytes of its range where empty),
    // and the markers say so.
    QString cutShortSession(const TestHttpServer &server, const QList<QByteArray> &parts,
                            const QByteArray &extraLines = QByteArray()) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstResumeChecks::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TstResumeChecks::cutShortSession(const TestHttpServer &server,
                                         const QList<QByteArray> &parts,
                                         const QByteArray &extraLines) const
{
    QByteArray text = "URL=" + server.url().toUtf8() + "\r\nLOCAL_FILE=" + out().toUtf8() +
                      "\r\nTOTAL_SIZE=" + QByteArray::number(kSize) +
                      "\r\nSPLIT_COUNT=4\r\nREMOTE_PORT=" + QByteArray::number(server.port()) +
                      "\r\n" + extraLines;
    for (int i = 0; i < 4; ++i) {
        const QByteArray bytes =
            parts.value(i).isNull() ? server.content().mid(i * kQuarter, kStored) : parts.at(i);
        if (!writeFile(part(i), bytes))
            return QString();
        text += "<SPLIT>\r\nID=" + QByteArray::number(i + 1) +
                "\r\nOFFSET=" + QByteArray::number(i * kQuarter) +
                "\r\nCURPOS=" + QByteArray::number(i * kQuarter + bytes.size() + 1) +
                "\r\nENDMARKER=" + QByteArray::number((i + 1) * kQuarter) + "\r\n</SPLIT>\r\n";
    }
    const QString conf = path(u"HTTP_out.bin.conf"_s);
    return writeFile(conf, text) ? conf : QString();
}

// ---- the tail of every part is checked against the server's bytes --------------------------

void TstResumeChecks::bytesOnDisk_data()
{
    QTest::addColumn<int>("foreign"); // the split whose part holds other bytes; -1: none
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray content = TestHttpServer::pattern(0, kSize);
    QTest::newRow("the server's own bytes") << -1 << QByteArray();
    QTest::newRow("a foreign file at the local path") << 0 << QByteArray(1700, 'x');
    QTest::newRow("a part of another download") << 1 << TestHttpServer::pattern(777777, kStored);
    QTest::newRow("a part damaged in its tail")
        << 2 << flipped(content.mid(2 * kQuarter, kStored), kStored - 10);
    QTest::newRow("a part damaged at the first byte it checks")
        << 3 << flipped(content.mid(3 * kQuarter, kStored), kStored - kOverlap);
}

void TstResumeChecks::bytesOnDisk()
{
    QFETCH(int, foreign);
    QFETCH(QByteArray, bytes);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    QList<QByteArray> parts(4);
    if (foreign >= 0)
        parts[foreign] = bytes;
    const QString conf = cutShortSession(*server, parts);
    QVERIFY(!conf.isEmpty());

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(conf);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.events.join(u'|')));
    QVERIFY(readFile(out()) == server->content());

    // Each split asks from up to 4 KiB before its next byte; one whose tail is not the
    // server's asks again for its whole range.
    QList<Range> expected;
    for (int i = 0; i < 4; ++i) {
        const qint64 stored = i == foreign ? bytes.size() : kStored;
        const qint64 end = (i + 1) * kQuarter - 1;
        expected << Range{i * kQuarter + stored - qMin(stored, kOverlap), end};
        if (i == foreign)
            expected << Range{i * kQuarter, end};
    }
    std::sort(expected.begin(), expected.end());
    QCOMPARE(askedRanges(*server), expected);
    // Said where the user reads it.
    QCOMPARE(h.events.filter(u"Notice("_s),
             foreign < 0
                 ? QStringList()
                 : QStringList{u"Notice(%1,Part %1 does not hold the server's bytes (%2): "
                               "its range is fetched again from its start..)"_s.arg(foreign + 1)
                                   .arg(part(foreign))});
}

// ---- a 200 to a resumed request ------------------------------------------------------------

void TstResumeChecks::wholeFileToAResume_data()
{
    QTest::addColumn<QByteArray>("sessionTag"); // the ETag the session kept
    QTest::addColumn<QByteArray>("serverTag");  // the ETag the server sends
    QTest::addColumn<bool>("startsOver");
    // The part's first bytes are another version's, its last 4 KiB happen to agree: only the
    // reply can tell, and a 200 without validators proves nothing.
    QTest::newRow("no validators at all") << QByteArray() << QByteArray() << true;
    QTest::newRow("validators only in the reply") << QByteArray() << QByteArray("\"v1\"") << true;
    // The same version, by its ETag: the server merely ignores ranges, and the bytes after the
    // stored ones are the rest of the file.
    QTest::newRow("the same version by its ETag")
        << QByteArray("\"v1\"") << QByteArray("\"v1\"") << false;
}

void TstResumeChecks::wholeFileToAResume()
{
    QFETCH(QByteArray, sessionTag);
    QFETCH(QByteArray, serverTag);
    QFETCH(bool, startsOver);
    Behaviour ignoresRanges;
    ignoresRanges.rangeSupport = false;
    const auto server = TestHttpServer::serve(kSize, ignoresRanges);
    QVERIFY(server);
    server->setETag(serverTag);
    constexpr qint64 kHeld = 10000;
    QByteArray onDisk = server->content().left(kHeld);
    if (startsOver)
        onDisk.replace(0, kHeld - kOverlap, QByteArray(kHeld - kOverlap, 'b'));
    QVERIFY(writeFile(out(), onDisk));
    const QByteArray text =
        "URL=" + server->url().toUtf8() + "\r\nLOCAL_FILE=" + out().toUtf8() +
        "\r\nTOTAL_SIZE=" + QByteArray::number(kSize) + "\r\nSPLIT_COUNT=1\r\n" +
        (sessionTag.isEmpty() ? QByteArray() : "ETAG=" + sessionTag + "\r\n") +
        "<SPLIT>\r\nID=1\r\nOFFSET=0\r\nCURPOS=" + QByteArray::number(kHeld + 1) +
        "\r\nENDMARKER=" + QByteArray::number(kSize) + "\r\n</SPLIT>\r\n";
    const QString conf = path(u"HTTP_out.bin.conf"_s);
    QVERIFY(writeFile(conf, text));

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(conf);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.events.join(u'|')));
    QVERIFY(readFile(out()) == server->content());
    QCOMPARE(server->requestCount(), startsOver ? 2 : 1);
    QCOMPARE(h.view.statusesOf(-1)
                 .filter(u"Whole file sent to a resumed request, not proven the same version: "
                         "starting over from byte 0.."_s)
                 .size(),
             startsOver ? 1 : 0);
}

// ---- an already complete session ---------------------------------------------------------

void TstResumeChecks::completeSessionFetchesNothing_data()
{
    QTest::addColumn<bool>("cleanParts");
    QTest::newRow("parts kept") << false;
    QTest::newRow("parts removed after the join") << true;
}

void TstResumeChecks::completeSessionFetchesNothing()
{
    QFETCH(bool, cleanParts);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    QString session;
    {
        EngineHarness h;
        prepare(h);
        changeSettings(*h.engine, [&](DownloadSettings &s) { s.CleanPartFiles = cleanParts; });
        h.start(server->url(), out());
        QVERIFY(h.waitForEnd());
        QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
        session = h.savedSession;
    }
    QVERIFY(readFile(out()) == server->content());
    const int asked = server->requestCount();

    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.milestones(), QStringList{u"DownloadComplete(-1)"_s});
    QVERIFY(h.view.statusesOf(-1).contains(u"Download already complete: "_s + out()));
    // The panel shows the finished download, as at the end of its fetch.
    QCOMPARE(h.engine->status(), u"Download Complete."_s);
    QCOMPARE(h.view.urlLine, u"Url: "_s + server->url());
    QCOMPARE(h.view.doneTexts.last(), qMakePair(kSize, kSize));
    QVERIFY(h.prompt.asked.isEmpty()); // not joined again
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), asked);
    QVERIFY(readFile(out()) == server->content());
}

// ---- free space counts what is still missing -----------------------------------------------

void TstResumeChecks::joinStoppedByAFullDiskFinishesLater()
{
    if (!FullDisk::canMount())
        QSKIP("mounting a tmpfs is not allowed here (needs root where mounts are allowed): the "
              "full-disk join cannot be reproduced on a real file system");
    // Three ranges of 200 KiB on a file system of 1 MiB: the parts take 600 KiB, the join 400
    // KiB more. A file of 264 KiB written meanwhile leaves the join 160 KiB.
    constexpr qint64 kRange = 200 * 1024;
    constexpr qint64 kTotal = 3 * kRange;
    const QString folder = path(u"small"_s);
    FullDisk disk(FullDisk::Kind::Tmpfs, folder, 1024 * 1024);
    QVERIFY(disk.ready());
    const QString local = folder + u"/big.bin"_s;
    const QString filler = folder + u"/filler"_s;
    const auto server = TestHttpServer::serve(kTotal, Behaviour::heldAfter(1000));
    QVERIFY(server);

    QString session;
    {
        EngineHarness h;
        prepare(h);
        h.engine->setMaxSplit(3);
        h.start(server->url(), local);
        QVERIFY(h.waitForStored(3, 1000));
        QVERIFY(writeFile(filler, QByteArray(264 * 1024, 'f')));
        server->release();
        QVERIFY(h.waitForEnd());
        QVERIFY2(h.events.contains(u"DownloadInComplete"_s), qPrintable(h.events.join(u'|')));
        QVERIFY(h.prompt.texts().join(u'|').contains(disk.errorText()));
        session = h.savedSession;
    }
    const qint64 joined = FileHelpers::FileLength(local);
    QVERIFY2(joined > kRange && joined < kTotal, qPrintable(QString::number(joined)));

    // Room for what the join still has to add, not for all of it again.
    QVERIFY(QFile::remove(filler));
    server->setDefaultBehaviour(Behaviour());
    const int asked = server->requestCount();
    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.events.join(u'|')));
    QVERIFY(readFile(local) == server->content());
    QCOMPARE(server->requestCount(), asked);
}

// ---- one owner per output file ---------------------------------------------------------------

void TstResumeChecks::oneOwnerPerOutputFile_data()
{
    QTest::addColumn<bool>("resume");
    QTest::newRow("a new start from another data folder") << false;
    QTest::newRow("a resume from another data folder") << true;
}

void TstResumeChecks::oneOwnerPerOutputFile()
{
    QFETCH(bool, resume);
    const auto server = TestHttpServer::serve(kSize, Behaviour::heldAfter(kStored));
    QVERIFY(server);
    EngineHarness first;
    prepare(first);
    first.start(server->url(), out());
    QVERIFY(first.waitForStored(4, kStored));
    const int asked = server->requestCount();

    // The same output through a data folder of its own.
    EngineHarness second;
    second.engine->setDataDir(path(u"other"_s) + u'/');
    if (resume) {
        const QString copy = path(u"other/DownloadConf/HTTP_out.bin.conf"_s);
        QVERIFY(QDir().mkpath(QFileInfo(copy).path()));
        QVERIFY(QFile::copy(first.engine->GetConfFileName(), copy));
        second.engine->ResumeDownload(copy);
    } else {
        second.start(server->url(), out());
    }
    QVERIFY(second.idle());
    QCOMPARE(server->requestCount(), asked);
    QCOMPARE(second.milestones(),
             QStringList{u"EncounteredError(1,70,Local file in use by a running download "
                         "(process %1): %2)"_s.arg(QCoreApplication::applicationPid())
                             .arg(out())});

    server->release();
    QVERIFY(first.waitForEnd());
    QVERIFY(readFile(out()) == server->content());
}

// ---- counters read from a file -----------------------------------------------------------------

void TstResumeChecks::packetCountSaturates()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    const QString conf = cutShortSession(
        *server, {},
        "TOTAL_PACKETS=" + QByteArray::number(std::numeric_limits<qint64>::max()) + "\r\n");
    QVERIFY(!conf.isEmpty());
    EngineHarness h;
    prepare(h);
    h.engine->ResumeDownload(conf);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == server->content());
    SessionInfo info;
    SplitTable splits;
    QCOMPARE(SessionFile::ReadSessionFile(h.savedSession, info, splits, nullptr), 0);
    QCOMPARE(info.TotalPackets, std::numeric_limits<qint64>::max());
}

QTEST_GUILESS_MAIN(TstResumeChecks)
#include "tst_resumechecks.moc"
