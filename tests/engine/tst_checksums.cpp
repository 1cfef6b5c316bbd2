/*
 * Tests sums at three levels: the functions that read and judge them as text, the check that
 * hashes a file off the event loop, and whole downloads run by the engine against a test HTTP
 * server. A _data slot fills the rows that the slot of the same name then fetches one by one. The
 * engine tests follow one path: serve known bytes, set the split count, start, wait for the end,
 * then compare recorded events, statuses, prompts and requests. Their files live in a temporary
 * directory that is made anew before each row, so nothing saved by one row reaches the next.
 */
#include "support/EngineHarness.h"
#include "support/TestHttpServer.h"

#include "engine/FileSum.h"
#include "engine/SessionFile.h"
#include "engine/SumCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSize = 100000; // four splits of 25000 bytes with the default settings

// Matches lower-case names exactly, and any name but the first three gives SHA-256. Callers lower
// the name first, since "SHA1" passed straight in would be hashed as SHA-256.
QCryptographicHash::Algorithm algorithmNamed(const QString &name)
{
    if (name == u"md5"_s)
        return QCryptographicHash::Md5;
    if (name == u"sha1"_s)
        return QCryptographicHash::Sha1;
    if (name == u"sha512"_s)
        return QCryptographicHash::Sha512;
    return QCryptographicHash::Sha256;
}

// The expected sums come from Qt's own hash and not from literals. toHex gives lower-case digits,
// the form the engine's notes are compared with; rows that want upper case convert the result
// themselves.
QString hexOf(const QByteArray &bytes, const QString &algorithm)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, algorithmNamed(algorithm.toLower())).toHex());
}

// The ChecksumNote events, in order.
QStringList notes(const EngineHarness &h)
{
    QStringList out;
    for (const QString &e : h.events) {
        if (e.startsWith(u"ChecksumNote"_s))
            out << e;
    }
    return out;
}

// How a download is given the sum it must have.
enum class Given
{
    OnItsOwn, // setChecksum, as vortaq-get --checksum does
    InTheUrl  // "#algo=hex" at the end of the URL
};

} // namespace

// Lets a Given travel through addColumn and QFETCH, which keep row values by their meta type. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Given)

// The sum a file must have: read from text and from URLs, computed off the event loop, and
// checked by the engine once the file is whole.
class TstChecksums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, and again before each row of one that has
    // data.
    void init();

    void parse_data();
    void parse();
    void fromUrl_data();
    void fromUrl();
    void judge_data();
    void judge();

    void sumCheckReadsTheFile();
    void sumCheckDroppedTellsNothing();

    void rightSum_data();
    void rightSum();
    void wrongSum_data();
    void wrongSum();
    void malformedSum_data();
    void malformedSum();
    void stopWhileChecking();
    void sumGoesWithItsUrl();

private:
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }
    QString out() const { return path(u"out.bin"_s); }
    // Call this before a start or a resume, so that the engine saves its data under the row's
    // temporary directory and splits the file as the row expects.
    void prepare(EngineHarness &h, int splits) const
    {
        h.engine->setDataDir(path(u"data"_s) + u'/');
        QVERIFY(changeSettings(*h.engine, [&](DownloadSettings &s) { s.MaxSplit = splits; }));
    }
    // Starts out.bin from the server with the sum given as the row says.
    static void start(EngineHarness &h, const TestHttpServer &server, Given given,
                      const QString &sum, const QString &file);

    // Held by pointer so that init can replace it. Dropping the old QTemporaryDir deletes its
    // directory with whatever the former row left there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstChecksums::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstChecksums::start(EngineHarness &h, const TestHttpServer &server, Given given,
                         const QString &sum, const QString &file)
{
    // The sum becomes the URL's fragment, as in "...#sha512=HEX", and setChecksum is not called,
    // so the engine has to find the sum in the address by itself.
    if (given == Given::InTheUrl) {
        h.start(server.url() + u'#' + sum, file);
        return;
    }
    // The URL goes in before the sum: setting a different URL clears a sum already set, as
    // sumGoesWithItsUrl shows. In the other order the download would run with nothing to check.
    h.engine->setUrlAddress(server.url());
    h.engine->setLocalFilePath(file);
    h.engine->setChecksum(sum);
    h.engine->StartDownload();
}

// ---- reading sums ------------------------------------------------------------------------

void TstChecksums::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::addColumn<QString>("error");

    // What is hashed does not matter for reading; the digests of "a" just supply hex text of the
    // right length, 32 digits for md5 and 64 for sha256.
    const QString md5 = hexOf("a", u"md5"_s);
    const QString sha256 = hexOf("a", u"sha256"_s);
    QTest::newRow("md5") << u"md5="_s + md5 << u"md5"_s << QString();
    QTest::newRow("sha1") << u"sha1="_s + hexOf("a", u"sha1"_s) << u"sha1"_s << QString();
    QTest::newRow("sha256, upper case")
        << u"SHA256="_s + sha256.toUpper() << u"sha256"_s << QString();
    QTest::newRow("sha512") << u"sha512="_s + hexOf("a", u"sha512"_s) << u"sha512"_s << QString();
    QTest::newRow("no =") << u"sha256"_s << QString()
                          << u"Invalid checksum \"sha256\": it must read ALGO=HEX (md5, sha1, "
                             "sha256 or sha512)"_s;
    QTest::newRow("no algorithm") << u"="_s + sha256 << QString()
                                  << u"Invalid checksum \"="_s + sha256 +
                                         u"\": it must read ALGO=HEX (md5, sha1, sha256 or "
                                         "sha512)"_s;
    // The sum "abc" is malformed too, but the error speaks of the algorithm: without a known one
    // there is no length to hold the digits against.
    QTest::newRow("unknown algorithm")
        << u"sha384=abc"_s << QString()
        << u"Unknown checksum algorithm \"sha384\": it must be md5, sha1, sha256 or sha512"_s;
    // 63 of the 64 digits, one short. The next row has 33 digits where md5 takes 32, so the length
    // is tested from both sides.
    QTest::newRow("too short") << u"sha256="_s + sha256.left(63) << QString()
                               << u"Invalid sha256 sum \""_s + sha256.left(63) +
                                      u"\": it must be 64 hex digits"_s;
    QTest::newRow("too long") << u"md5="_s + md5 + u"0"_s << QString()
                              << u"Invalid md5 sum \""_s + md5 + u"0\": it must be 32 hex digits"_s;
    // 31 good digits and a "g" make the right length of 32, so a test of the length alone would
    // let this through.
    QTest::newRow("not hex") << u"md5="_s + md5.left(31) + u"g"_s << QString()
                             << u"Invalid md5 sum \""_s + md5.left(31) +
                                    u"g\": it must be 32 hex digits"_s;
    QTest::newRow("empty sum") << u"md5="_s << QString()
                               << u"Invalid md5 sum \"\": it must be 32 hex digits"_s;
}

void TstChecksums::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, error);
    const FileSum::Parsed parsed = FileSum::Parse(text);
    QCOMPARE(parsed.Error, error);
    QCOMPARE(parsed.Value.Name, name);
    QCOMPARE(parsed.Value.isSet(), !name.isEmpty());
    // A refused text has an empty name and an unset value, which the comparisons above have
    // covered; the rest needs a sum that was read.
    if (!name.isEmpty()) {
        // The sum is kept in lower case whatever the case it was given in, so the upper-case row
        // must come out equal to its lowered digits.
        const QString hex = text.mid(text.indexOf(u'=') + 1).toLower();
        QCOMPARE(QString::fromLatin1(parsed.Value.Hex), hex);
        QCOMPARE(parsed.Value.Algorithm, algorithmNamed(name));
        // What a session file keeps reads back as the same sum.
        QCOMPARE(FileSum::Text(parsed.Value), name + u'=' + hex);
        QCOMPARE(FileSum::Parse(FileSum::Text(parsed.Value)).Value.Hex, parsed.Value.Hex);
    }
}

void TstChecksums::fromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: no sum
    QTest::addColumn<QString>("error");

    const QString sha256 = hexOf("a", u"sha256"_s);
    QTest::newRow("no fragment") << u"http://h/f.whl"_s << QString() << QString();
    // An "=" in the fragment is not enough to make it a sum: "page" is no algorithm, so the URL is
    // taken as it is, without an error.
    QTest::newRow("another fragment") << u"http://h/doc.pdf#page=2"_s << QString() << QString();
    // Parse refuses the bare word "sha256" as text, but in a URL it may be an ordinary anchor, so
    // here it means no sum and no error.
    QTest::newRow("a fragment without =") << u"http://h/f#sha256"_s << QString() << QString();
    QTest::newRow("sha256") << u"http://h/f.whl#sha256="_s + sha256 << u"sha256"_s << QString();
    QTest::newRow("after a query")
        << u"http://h/get?f=1#MD5="_s + hexOf("a", u"md5"_s) << u"md5"_s << QString();
    // The error is the one Parse gives for "sha256=xyz", with "Invalid URL: " put before it to
    // tell the user where the bad sum stands.
    QTest::newRow("malformed sha256")
        << u"http://h/f#sha256=xyz"_s << QString()
        << u"Invalid URL: Invalid sha256 sum \"xyz\": it must be 64 hex digits"_s;
    // A sum of an algorithm this program does not compute is not left unchecked in silence.
    QTest::newRow("sha384") << u"http://h/f#sha384=00"_s << QString()
                            << u"Invalid URL: Unknown checksum algorithm \"sha384\": it must be "
                               "md5, sha1, sha256 or sha512"_s;
    QTest::newRow("blake2b") << u"http://h/f#blake2b=00"_s << QString()
                             << u"Invalid URL: Unknown checksum algorithm \"blake2b\": it must "
                                "be md5, sha1, sha256 or sha512"_s;
}

void TstChecksums::fromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, error);
    const FileSum::Parsed parsed = FileSum::FromUrl(url);
    QCOMPARE(parsed.Value.Name, name);
    QCOMPARE(parsed.Error, error);
    // A sum given on its own comes first; the URL's counts only without one.
    QCOMPARE(FileSum::Wanted(QString(), url).Error, error);
    // Tried on each row, the malformed URLs among them: a good sum given on its own wins even
    // where the URL's own would be refused.
    const QString given = u"sha1="_s + hexOf("b", u"sha1"_s);
    QCOMPARE(FileSum::Wanted(given, url).Value.Name, u"sha1"_s);
    // An empty refusal means the download may start; otherwise it is the text that malformedSum
    // expects in the prompt and the status.
    QCOMPARE(FileSum::StartRefusal(QString(), url), error);
}

void TstChecksums::judge_data()
{
    QTest::addColumn<QByteArray>("found");
    QTest::addColumn<QString>("readError");
    QTest::addColumn<bool>("match");
    QTest::addColumn<QString>("text");

    const QByteArray right = hexOf("a", u"sha256"_s).toLatin1();
    const QByteArray wrong = hexOf("b", u"sha256"_s).toLatin1();
    QTest::newRow("match") << right << QString() << true
                           << u"Checksum matches: sha256 "_s + QString::fromLatin1(right);
    // The digits are compared without regard to case, and the text still shows the sum in lower
    // case.
    QTest::newRow("match in upper case")
        << right.toUpper() << QString() << true
        << u"Checksum matches: sha256 "_s + QString::fromLatin1(right);
    QTest::newRow("mismatch") << wrong << QString() << false
                              << u"Checksum mismatch: sha256 expected "_s +
                                     QString::fromLatin1(right) + u", found "_s +
                                     QString::fromLatin1(wrong) +
                                     u" (the file is kept, but it is not the one wanted)"_s;
    // With a read error there is no digest to compare. The verdict is no match, and the text gives
    // the path and the reason instead of two sums.
    QTest::newRow("unreadable") << QByteArray() << u"No such file or directory"_s << false
                                << u"Cannot read /d/f for its sha256 sum: No such file or "
                                   "directory"_s;
}

void TstChecksums::judge()
{
    QFETCH(QByteArray, found);
    QFETCH(QString, readError);
    QFETCH(bool, match);
    QFETCH(QString, text);
    // The wanted sum is the sha256 of "a" in each row, so a found sum made from "a" matches and
    // one made from "b" does not.
    const FileSum::Sum wanted = FileSum::Parse(u"sha256="_s + hexOf("a", u"sha256"_s)).Value;
    const FileSum::Verdict verdict = FileSum::Judge(wanted, found, readError, u"/d/f"_s);
    QCOMPARE(verdict.Match, match);
    QCOMPARE(verdict.Text, text);
}

// ---- the check off the event loop ----------------------------------------------------------

void TstChecksums::sumCheckReadsTheFile()
{
    // Larger than one slice of the reader, and not a multiple of one.
    const QByteArray bytes = TestHttpServer::pattern(0, 3 * 1048576 + 17);
    QVERIFY(writeFile(out(), bytes));
    QList<SumCheck::Result> told;
    SumCheck check([&](const SumCheck::Result &result) { told << result; });
    // The sum of "x" is not that of the file, on purpose: SumCheck takes the algorithm from it and
    // reports the digest it found. Whether the two agree is left to FileSum::Judge.
    const FileSum::Sum sum = FileSum::Parse(u"sha512="_s + hexOf("x", u"sha512"_s)).Value;

    check.start(out(), sum);
    // Holds however fast the file is read, because the result is told through the event loop,
    // which has not run since start. The wait below is what lets it in.
    QVERIFY(check.running());
    QVERIFY(QTest::qWaitFor([&] { return !told.isEmpty(); }, 20000));
    QVERIFY(!check.running());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().Found,
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
    QVERIFY(told.first().Error.isEmpty());

    // A file that is not there says so; no sum is found.
    QFile missing(path(u"gone.bin"_s));
    // This open is meant to fail. Its errorString gives the system's own wording for a missing
    // file, which the check must pass on unchanged.
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    check.start(path(u"gone.bin"_s), sum);
    QVERIFY(QTest::qWaitFor([&] { return told.size() == 2; }, 20000));
    QCOMPARE(told.last().Error, missing.errorString());
    QVERIFY(told.last().Found.isEmpty());
    // Lets anything still queued arrive before the final count, so that a result told twice would
    // show up as a third entry.
    QVERIFY(Idle::settle());
    QCOMPARE(told.size(), 2);
}

void TstChecksums::sumCheckDroppedTellsNothing()
{
    QVERIFY(writeFile(out(), TestHttpServer::pattern(0, 2 * 1048576)));
    QVERIFY(writeFile(path(u"second.bin"_s), "second"));
    // Declared outside the block because the callback holds a reference to it and the last
    // comparison reads it after the check is destroyed.
    QList<SumCheck::Result> told;
    const FileSum::Sum sum = FileSum::Parse(u"md5="_s + hexOf("x", u"md5"_s)).Value;
    {
        SumCheck check([&](const SumCheck::Result &result) { told << result; });
        check.start(out(), sum);
        // After drop the check counts as not running at once, and the result of the dropped read
        // must not reach the callback even when the event loop runs again.
        check.drop();
        QVERIFY(!check.running());
        QVERIFY(Idle::settle());
        QVERIFY(told.isEmpty());

        // Started again over one under way: only the last is told.
        check.start(out(), sum);
        // The second start replaces the first. Both use md5, so the digest of "second" is what
        // proves which of the two files was told.
        check.start(path(u"second.bin"_s), sum);
        QVERIFY(QTest::qWaitFor([&] { return !told.isEmpty(); }, 20000));
        QVERIFY(Idle::settle());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().Found,
                 QCryptographicHash::hash("second", QCryptographicHash::Md5).toHex());

        // Destroyed with a check under way, it waits for its thread and tells nothing.
        check.start(out(), sum);
    }
    QVERIFY(Idle::settle());
    QCOMPARE(told.size(), 1);
}

// ---- the engine --------------------------------------------------------------------------

void TstChecksums::rightSum_data()
{
    QTest::addColumn<int>("splits");
    QTest::addColumn<Given>("given");
    QTest::addColumn<QString>("algorithm");
    QTest::newRow("one split, given sha256") << 1 << Given::OnItsOwn << u"sha256"_s;
    QTest::newRow("one split, sha512 in the URL") << 1 << Given::InTheUrl << u"sha512"_s;
    QTest::newRow("four splits, sha256 in the URL") << 4 << Given::InTheUrl << u"sha256"_s;
    QTest::newRow("four splits, given md5") << 4 << Given::OnItsOwn << u"md5"_s;
    // The algorithm is in upper case here, while the notes and the status are expected to name it
    // "sha1".
    QTest::newRow("four splits, SHA1 in the URL") << 4 << Given::InTheUrl << u"SHA1"_s;
}

void TstChecksums::rightSum()
{
    QFETCH(int, splits);
    QFETCH(Given, given);
    QFETCH(QString, algorithm);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    EngineHarness h;
    prepare(h, splits);
    const QString name = algorithm.toLower();
    const QString hex = hexOf(server->content(), name);
    // The digits are passed in upper case and expected back in lower case, so the row also covers
    // the way from the given text to the notes.
    start(h, *server, given, algorithm + u'=' + hex.toUpper(), out());
    QVERIFY(h.waitForEnd());

    QVERIFY(readFile(out()) == server->content());
    // Two notes and no more: the sum announced, then the verdict. The leading 0 marks a plain
    // note; a mismatch carries 1, as wrongSum shows.
    QCOMPARE(notes(h),
             (QStringList{u"ChecksumNote(0,Checksum to check: "_s + name + u' ' + hex + u')',
                          u"ChecksumNote(0,Checksum matches: "_s + name + u' ' + hex + u')'}));
    // Complete only once the sum was found right.
    const QStringList milestones = h.milestones();
    // The order of the last three events matters: the verdict comes first, then the session is
    // saved, and completion is announced last.
    QCOMPARE(milestones.mid(milestones.size() - 3),
             (QStringList{notes(h).last(), u"PartialInfoSaved(0)"_s, u"DownloadComplete(-1)"_s}));
    QVERIFY(h.view.statusesOf(-1).contains(u"Checking the "_s + name + u" sum of the file.."_s));
    QCOMPARE(h.prompt.texts(), QStringList());
    // The fragment stays with the client.
    QCOMPARE(server->requestCount(), splits);
    for (const QByteArray &request : server->requests())
        QVERIFY2(!request.contains('#'), request.constData());
    QVERIFY(h.idle());
}

void TstChecksums::wrongSum_data()
{
    QTest::addColumn<int>("splits");
    QTest::addColumn<Given>("given");
    QTest::newRow("one split, given") << 1 << Given::OnItsOwn;
    QTest::newRow("four splits, in the URL") << 4 << Given::InTheUrl;
    QTest::newRow("four splits, given") << 4 << Given::OnItsOwn;
}

// The server's file is not the one the publisher's sum names: the file stays, nothing calls it
// complete, and the session starts it over when resumed, here once the server has the right
// bytes at the same size.
void TstChecksums::wrongSum()
{
    QFETCH(int, splits);
    QFETCH(Given, given);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    const QByteArray bad = server->content();
    QByteArray good = bad;
    // Flips the bits of one byte, at offset 50000. The complement differs from the byte whatever
    // its value, so the two contents have the same size but not the same sum.
    good[kSize / 2] = char(~good.at(kSize / 2));
    const QString wanted = hexOf(good, u"sha256"_s);
    const QString sum = u"sha256="_s + wanted;
    // Carries the saved session out of the block, so that the first engine is gone before a second
    // one resumes from it.
    QString session;
    {
        EngineHarness h;
        prepare(h, splits);
        start(h, *server, given, sum, out());
        QVERIFY(h.waitForEnd());

        QVERIFY(readFile(out()) == bad);
        const QString mismatch = u"Checksum mismatch: sha256 expected "_s + wanted + u", found "_s +
                                 hexOf(bad, u"sha256"_s) +
                                 u" (the file is kept, but it is not the one wanted)"_s;
        QCOMPARE(notes(h).last(), u"ChecksumNote(1,"_s + mismatch + u')');
        const QStringList milestones = h.milestones();
        // The same three steps as for a right sum, but the session is saved with 1 and the end is
        // DownloadInComplete.
        QCOMPARE(milestones.mid(milestones.size() - 3),
                 (QStringList{notes(h).last(), u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
        QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
        QVERIFY(h.view.statusesOf(-1).contains(mismatch));
        QVERIFY(h.prompt.texts().isEmpty()); // no "Download completed.."
        QVERIFY(h.idle());

        // Nothing of the file is trusted: the session knows no size and no range.
        session = h.savedSession;
        SessionInfo info;
        SplitTable ranges;
        RecordingPrompt prompt;
        QCOMPARE(SessionFile::ReadSessionFile(session, info, ranges, &prompt), 0);
        QCOMPARE(info.TotalSize, qint64(0));
        QCOMPARE(info.SplitCount, qint16(1));
        // The sum is saved where it was given: in its own field, or inside the URL's fragment with
        // the field left empty. Either way the resumed download finds it again.
        QCOMPARE(info.Checksum, given == Given::OnItsOwn ? sum : QString());
        QCOMPARE(info.Url.endsWith(sum), given == Given::InTheUrl);
    }

    server->setContent(good);
    // The number of requests so far is also the index of the first one the resumed download will
    // make.
    const int asked = server->requestCount();
    EngineHarness h;
    prepare(h, splits);
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out()) == good);
    QCOMPARE(notes(h).last(), u"ChecksumNote(0,Checksum matches: sha256 "_s + wanted + u')');
    // Fetched afresh from byte 0, every byte of it.
    qint64 first = -1;
    qint64 last = -1;
    QVERIFY(TestHttpServer::requestedRange(server->requests().at(asked), first, last));
    QCOMPARE(first, 0);
    // With four splits this is four requests, although the session was saved with a SplitCount of
    // 1: the file is divided anew from the settings.
    QCOMPARE(server->requestCount() - asked, splits);
}

void TstChecksums::malformedSum_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("text");
    QTest::newRow("given, not hex") << Given::OnItsOwn << u"sha256=xyz"_s
                                    << u"Invalid sha256 sum \"xyz\": it must be 64 hex digits"_s;
    QTest::newRow("given, unknown algorithm")
        << Given::OnItsOwn << u"crc32=00000000"_s
        << u"Unknown checksum algorithm \"crc32\": it must be md5, sha1, sha256 or sha512"_s;
    QTest::newRow("in the URL, too short")
        << Given::InTheUrl << u"md5=0123"_s
        << u"Invalid URL: Invalid md5 sum \"0123\": it must be 32 hex digits"_s;
}

// A sum that cannot be read is refused before anything is fetched: a check meant and left out
// would pass a wrong file as right.
void TstChecksums::malformedSum()
{
    QFETCH(Given, given);
    QFETCH(QString, sum);
    QFETCH(QString, text);
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    EngineHarness h;
    prepare(h, 4);
    start(h, *server, given, sum, out());
    // There is no waitForEnd here, because the refusal comes out of the start itself and leaves
    // nothing running.
    QVERIFY(h.idle());
    QCOMPARE(server->connectionCount(), 0);
    // One prompt with the reason, and the same text as the status, so the user is told once and
    // can still read it afterwards.
    QCOMPARE(h.prompt.texts(), QStringList{text});
    QCOMPARE(h.prompt.asked.first().title, u"Aborting.."_s);
    QCOMPARE(h.engine->status(), text);
    QVERIFY(notes(h).isEmpty());
    QVERIFY(!QFileInfo::exists(out()));
}

// Stopped while the sum is read: nothing is told of it, and the session, whole on disk, is
// checked again when resumed, without fetching a byte.
void TstChecksums::stopWhileChecking()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    const QString sum = u"sha1="_s + hexOf(server->content(), u"sha1"_s);
    const QString checking = u"Checking the sha1 sum of the file.."_s;
    QString session;
    {
        EngineHarness h;
        prepare(h, 4);
        h.prompt.fallbackAnswer = true;
        // Stops the engine from inside its own status report, the one moment certain to lie
        // between the last byte and the verdict. Waiting from outside could miss it, since 100000
        // bytes are hashed quickly.
        h.view.onStatus = [&](int index, const QString &status) {
            if (index == -1 && status == checking)
                h.engine->StopDownload();
        };
        start(h, *server, Given::OnItsOwn, sum, out());
        // Waits for the status and not for an end of the download, as a stopped check announces no
        // completion.
        QVERIFY(QTest::qWaitFor([&] { return h.view.statusesOf(-1).contains(checking); }, 20000));
        QVERIFY(h.idle());
        QCOMPARE(notes(h).size(), 1); // the sum to check, and no verdict
        QVERIFY(!h.events.contains(u"DownloadComplete(-1)"_s));
        QVERIFY(h.prompt.texts().isEmpty());
        session = h.savedSession;
        SessionInfo info;
        SplitTable ranges;
        RecordingPrompt prompt;
        QCOMPARE(SessionFile::ReadSessionFile(session, info, ranges, &prompt), 0);
        QCOMPARE(info.Checksum, sum);
        QCOMPARE(ranges.size(), 4);
        // EndMarker is the last byte of a range, so a whole range has CurPos one past it: with
        // 25000 bytes a split, the first runs from 0 to 24999 and ends with CurPos at 25000.
        for (const SplitRecord &s : std::as_const(ranges))
            QCOMPARE(s.CurPos, s.EndMarker + 1);
    }

    const int asked = server->requestCount();
    EngineHarness h;
    prepare(h, 4);
    h.engine->ResumeDownload(session);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    // mid(5) cuts off "sha1=", leaving the digits. The resumed run announces the sum again and
    // this time reaches the verdict.
    QCOMPARE(notes(h),
             (QStringList{u"ChecksumNote(0,Checksum to check: "_s + sum.mid(5).prepend(u"sha1 "_s) +
                              u')',
                          u"ChecksumNote(0,Checksum matches: sha1 "_s + sum.mid(5) + u')'}));
    // No new request: the ranges were whole, so the resumed session goes straight to the check.
    QCOMPARE(server->requestCount(), asked);
    QVERIFY(readFile(out()) == server->content());
}

// A sum given for one URL is not checked against another file.
void TstChecksums::sumGoesWithItsUrl()
{
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    EngineHarness h;
    prepare(h, 1);
    // The sum of "x" does not fit what the server sends. Were it kept for the second URL, the
    // download would end in a mismatch and not in DownloadComplete.
    const QString sum = u"md5="_s + hexOf("x", u"md5"_s);
    h.engine->setUrlAddress(server->url(u"/a.bin"_s));
    h.engine->setChecksum(sum);
    h.engine->setUrlAddress(server->url(u"/a.bin"_s)); // the same URL again: the same file
    QCOMPARE(h.engine->Checksum(), sum);
    h.start(server->url(u"/b.bin"_s), out());
    QCOMPARE(h.engine->Checksum(), QString());
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(notes(h).isEmpty());
}

// The engine and SumCheck need an event loop but no windows, so this main makes a
// QCoreApplication. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TstChecksums)
#include "tst_checksums.moc"
