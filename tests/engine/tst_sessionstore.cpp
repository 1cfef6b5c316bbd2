#include "engine/SessionStore.h"

#include "engine/FileList.h"
#include "engine/PartFiles.h"
#include "platform/DataFolders.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A two-split record of a 1000-byte file: split 0 holds 100 bytes, split 1 has 250.
SessionStore::Record twoSplits(const QString &localFile)
{
    SessionStore::Record record;
    record.Info.Url = u"http://h/f.bin"_s;
    record.Info.LocalFile = localFile;
    record.Info.TotalSize = 1000;
    record.Info.SplitCount = 2;
    record.Splits = SplitTable(2);
    record.Splits[0].CurPos = 101;
    record.Splits[0].EndMarker = 500;
    record.Splits[1].Offset = 500;
    record.Splits[1].CurPos = 751;
    record.Splits[1].EndMarker = 1000;
    return record;
}

QStringList listed(const QString &listPath)
{
    QStringList names;
    FileList::ReadFileList(listPath, names, nullptr);
    return names;
}

} // namespace

class TstSessionStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void loadChecksMarkersAndProgress_data();
    void loadChecksMarkersAndProgress();
    void loadTellsWhyItFails_data();
    void loadTellsWhyItFails();
    void savesOnlyWhatChanged();
    void advancedMarkersWaitForTheLoop();
    void otherRecordsAreOnDiskAtOnce_data();
    void otherRecordsAreOnDiskAtOnce();
    void waitingSaveIsWrittenBeforeTheStoreLetsGo_data();
    void waitingSaveIsWrittenBeforeTheStoreLetsGo();
    void listsAfterTheFirstQuietSave();
    void firstQuietSaveIsOnDiskAndListedAtTheNextTurn();
    void unlistsEveryNameItHad();
    void listProblemsAreTold();
    void flushesThePartsFirst();
    void saveFailureIsWorded();
    void lockRefusesASecondHolder();
    void openLocksBothOrNothing();
    void chooseLeavesOtherDownloadsAlone();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString dataDir() const { return m_dir->path() + u"/data/"_s; }
    // A store whose parts always flush.
    std::unique_ptr<SessionStore> m_store;
    // Saves record to name quietly, then split 1 moved on to 901: written at the loop's next
    // turn. False when that save did not wait.
    bool savedWithAnAdvanceWaiting(const QString &name, SessionStore::Record &record)
    {
        m_store->saveIfChanged(dataDir(), QString(), name, record);
        record.Splits[1].CurPos = 901;
        m_store->saveIfChanged(dataDir(), QString(), name, record);
        return m_store->savePending();
    }
};

void TstSessionStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<SessionStore>([](QString *) { return true; });
}

void TstSessionStore::loadChecksMarkersAndProgress_data()
{
    QTest::addColumn<qint64>("part0");    // bytes in the local file
    QTest::addColumn<qint64>("part1");    // bytes in split 1's part; -1: missing
    QTest::addColumn<qint64>("curPos1");  // what the load makes of split 1's position
    QTest::addColumn<qint64>("doneSize"); // and of the bytes done
    QTest::addColumn<int>("markerLines"); // the corrections told to the log

    QTest::newRow("markers right") << qint64(100) << qint64(250) << qint64(751) << qint64(350) << 0;
    QTest::newRow("part missing: back to its start")
        << qint64(100) << qint64(-1) << qint64(501) << qint64(100) << 1;
    QTest::newRow("more on disk than the marker says")
        << qint64(300) << qint64(400) << qint64(901) << qint64(700) << 2;
    // Longer than its range: the marker check moves it past the end, the progress brings it
    // back, and only then is the record checked, so it loads as complete.
    QTest::newRow("part longer than its range")
        << qint64(100) << qint64(600) << qint64(1001) << qint64(600) << 1;
}

void TstSessionStore::loadChecksMarkersAndProgress()
{
    QFETCH(qint64, part0);
    QFETCH(qint64, part1);
    QFETCH(qint64, curPos1);
    QFETCH(qint64, doneSize);
    QFETCH(int, markerLines);

    const QString local = path(u"f.bin"_s);
    const QString session = path(u"HTTP_f.bin.conf"_s);
    QVERIFY(writeFile(local, QByteArray(part0, 'a')));
    if (part1 >= 0)
        QVERIFY(writeFile(PartFiles::PartFileName(local, 1), QByteArray(part1, 'b')));
    const SessionStore::Record record = twoSplits(local);
    QVERIFY(SessionFile::WriteSessionFile(session, record.Info, record.Splits, 0, u"now"_s));

    QStringList log;
    RecordingPrompt prompt;
    const SessionStore::Loaded loaded = SessionStore::load(
        session, &prompt, [&log](const QString &text, int, int) { log << text; });
    QCOMPARE(loaded.Error, 0);
    QVERIFY(loaded.Why.isEmpty());
    QCOMPARE(loaded.Info.LocalFile, local);
    QCOMPARE(loaded.Splits.size(), 2);
    QCOMPARE(loaded.Splits.at(0).CurPos, part0 + 1);
    QCOMPARE(loaded.Splits.at(1).CurPos, curPos1);
    QCOMPARE(loaded.Info.DoneSize, doneSize);
    QCOMPARE(log.size(), markerLines);
    QVERIFY(prompt.asked.isEmpty());
}

void TstSessionStore::loadTellsWhyItFails_data()
{
    QTest::addColumn<QByteArray>("text"); // empty: no file at all
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("told"); // the prompt hears of it

    QTest::newRow("no file") << QByteArray() << int(SessionFile::SessionFileNotFound)
                             << u"File not found"_s << true;
    QTest::newRow("not a number") << QByteArray("SPLIT_COUNT=1\r\nTOTAL_SIZE=ten\r\n")
                                  << int(SessionFile::SessionNotANumber)
                                  << u"Not a number in line 3 (TOTAL_SIZE=ten)"_s << true;
    // Read without a fault, but nothing tells how many splits there are.
    QTest::newRow("no split count")
        << QByteArray("TOTAL_SIZE=100\r\n<SPLIT>\r\nID=1\r\nCURPOS=1\r\nENDMARKER=100\r\n"
                      "</SPLIT>\r\n")
        << int(SessionFile::SessionIndexOutOfRange) << u"No split count of 1 to 16 (SPLIT_COUNT)"_s
        << false;
    QTest::newRow("ranges with a gap")
        << QByteArray("TOTAL_SIZE=100\r\nSPLIT_COUNT=2\r\n<SPLIT>\r\nID=1\r\nOFFSET=0\r\n"
                      "CURPOS=1\r\nENDMARKER=40\r\n</SPLIT>\r\n<SPLIT>\r\nID=2\r\nOFFSET=50\r\n"
                      "CURPOS=51\r\nENDMARKER=100\r\n</SPLIT>\r\n")
        << int(SessionFile::SessionBadRanges)
        << u"Split 2 starts at OFFSET=50 in line 12, not where split 1 ends (40)"_s << false;
}

void TstSessionStore::loadTellsWhyItFails()
{
    QFETCH(QByteArray, text);
    QFETCH(int, error);
    QFETCH(QString, why);
    QFETCH(bool, told);

    const QString session = path(u"HTTP_x.conf"_s);
    if (!text.isEmpty())
        QVERIFY(writeFile(session, "LOCAL_FILE=" + path(u"x"_s).toUtf8() + "\r\n" + text));
    RecordingPrompt prompt;
    const SessionStore::Loaded loaded = SessionStore::load(session, &prompt);
    QCOMPARE(loaded.Error, error);
    QCOMPARE(loaded.Why, why);
    QCOMPARE(prompt.asked.size(), told ? 1 : 0);
    if (told)
        QCOMPARE(prompt.asked.first().text, why + u": "_s + session);
}

void TstSessionStore::savesOnlyWhatChanged()
{
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    SessionStore::Record record = twoSplits(path(u"f.bin"_s));
    m_store->saveIfChanged(dataDir(), QString(), name, record);
    QVERIFY(readFile(name).contains("CURPOS=751"));

    // The same text again is not written: what stands there stays.
    QVERIFY(writeFile(name, "left alone"));
    m_store->saveIfChanged(dataDir(), QString(), name, record);
    QCOMPARE(readFile(name), QByteArray("left alone"));

    record.Splits[1].CurPos = 800;
    m_store->saveIfChanged(dataDir(), QString(), name, record);
    QTRY_VERIFY(readFile(name).contains("CURPOS=800"));

    // A loud save writes whatever the text, and a quiet one after it compares with that.
    QVERIFY(writeFile(name, "left alone"));
    QCOMPARE(m_store->save(dataDir(), name, record), QString());
    QVERIFY(readFile(name).contains("CURPOS=800"));
    QVERIFY(writeFile(name, "left alone"));
    m_store->saveIfChanged(dataDir(), QString(), name, record);
    QCOMPARE(readFile(name), QByteArray("left alone"));

    // Forgotten, the next quiet save writes again.
    m_store->forgetSaved();
    m_store->saveIfChanged(dataDir(), QString(), name, record);
    QVERIFY(readFile(name).contains("CURPOS=800"));
}

void TstSessionStore::advancedMarkersWaitForTheLoop()
{
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    int flushes = 0;
    SessionStore store([&](QString *) {
        ++flushes;
        return true;
    });
    SessionStore::Record record = twoSplits(path(u"f.bin"_s));
    store.saveIfChanged(dataDir(), QString(), name, record);
    QVERIFY(readFile(name).contains("CURPOS=751"));

    // Ranges that move on in one turn of the loop: one write, with the last of them; the parts
    // are flushed at each save, so the markers never claim more than they held.
    record.Splits[0].CurPos = 301;
    store.saveIfChanged(dataDir(), QString(), name, record);
    record.Splits[1].CurPos = 901;
    store.saveIfChanged(dataDir(), QString(), name, record);
    QCOMPARE(flushes, 3);
    QVERIFY(store.savePending());
    QVERIFY(readFile(name).contains("CURPOS=751"));
    QTRY_VERIFY(!store.savePending());
    const QByteArray text = readFile(name);
    QVERIFY(text.contains("CURPOS=301"));
    QVERIFY(text.contains("CURPOS=901"));
    QCOMPARE(flushes, 3);
}

void TstSessionStore::otherRecordsAreOnDiskAtOnce_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a marker further back") << 0;
    QTest::newRow("another range") << 1;
    QTest::newRow("another size") << 2;
    QTest::newRow("another session file") << 3;
    QTest::newRow("a loud save") << 4;
}

// What a resume needs before the next byte (a plan, a range emptied to be fetched again) does
// not wait, and the advance that waited is not written over it later.
void TstSessionStore::otherRecordsAreOnDiskAtOnce()
{
    QFETCH(int, change);
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    const QString other = DataFolders::sessionFolder(dataDir()) + u"HTTP_g.bin.conf"_s;
    SessionStore::Record record = twoSplits(path(u"f.bin"_s));
    QVERIFY(savedWithAnAdvanceWaiting(name, record));

    QString target = name;
    QByteArray expected = "CURPOS=501";
    if (change == 0) {
        record.Splits[1].CurPos = 501;
    } else if (change == 1) {
        record.Splits[1].EndMarker = 900;
        expected = "ENDMARKER=900";
    } else if (change == 2) {
        record.Info.TotalSize = 1001;
        record.Splits[1].EndMarker = 1001;
        expected = "ENDMARKER=1001";
    } else {
        record.Splits[1].CurPos = 501;
        target = change == 3 ? other : name;
    }
    if (change == 4)
        QCOMPARE(m_store->save(dataDir(), target, record), QString());
    else
        m_store->saveIfChanged(dataDir(), QString(), target, record);
    QVERIFY(!m_store->savePending());
    QVERIFY(readFile(target).contains(expected));
    // Nothing comes after it; the advance meant for another file went to that file first.
    const QByteArray written = readFile(name);
    QCOMPARE(written.contains("CURPOS=901"), change != 0 && change != 4);
    QCoreApplication::processEvents();
    QCOMPARE(readFile(name), written);
    QVERIFY(readFile(target).contains(expected));
}

void TstSessionStore::waitingSaveIsWrittenBeforeTheStoreLetsGo_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("unlocked") << 0;
    QTest::newRow("destroyed") << 1;
    QTest::newRow("saved text forgotten") << 2;
    QTest::newRow("a loud save that keeps the file") << 3;
}

void TstSessionStore::waitingSaveIsWrittenBeforeTheStoreLetsGo()
{
    QFETCH(int, step);
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    SessionStore::Record record = twoSplits(path(u"f.bin"_s));
    QVERIFY(savedWithAnAdvanceWaiting(name, record));
    if (step == 0) {
        m_store->unlock();
    } else if (step == 1) {
        m_store.reset();
    } else if (step == 2) {
        m_store->forgetSaved();
    } else {
        // A record that knows no size never replaces the file: the advance stands there.
        SessionStore::Record sizeless;
        QCOMPARE(m_store->save(dataDir(), name, sizeless), QString());
    }
    QVERIFY(readFile(name).contains("CURPOS=901"));
}

void TstSessionStore::listsAfterTheFirstQuietSave()
{
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    const QString list = DataFolders::fileListPath(dataDir());
    SessionStore::Record record = twoSplits(path(u"f.bin"_s));
    QCOMPARE(m_store->save(dataDir(), name, record), QString());
    QVERIFY(!QFileInfo::exists(list)); // a loud save is the host's to list

    record.Splits[1].CurPos = 800;
    m_store->saveIfChanged(dataDir(), list, name, record);
    QTRY_COMPARE(listed(list), QStringList{name});

    // Entered once: a user who dropped the entry is not overruled by the next save.
    QVERIFY(SessionStore::Unlist(list, name, nullptr));
    record.Splits[1].CurPos = 900;
    m_store->saveIfChanged(dataDir(), list, name, record);
    QTRY_VERIFY(!m_store->savePending());
    QVERIFY(readFile(name).contains("CURPOS=900"));
    QCOMPARE(listed(list), QStringList());

    // Taken off as complete, then saved again (a resume that went on): entered again.
    m_store->unlist(list, nullptr);
    record.Splits[1].CurPos = 950;
    m_store->saveIfChanged(dataDir(), list, name, record);
    QTRY_COMPARE(listed(list), QStringList{name});
}

void TstSessionStore::firstQuietSaveIsOnDiskAndListedAtTheNextTurn()
{
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_g.bin.conf"_s;
    const QString list = DataFolders::fileListPath(dataDir());
    const SessionStore::Record record = twoSplits(path(u"g.bin"_s));
    // The plan is on disk before any byte of it; its entry in the list may wait for the loop.
    m_store->saveIfChanged(dataDir(), list, name, record);
    QVERIFY(readFile(name).contains("ENDMARKER"));
    QCOMPARE(listed(list), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(listed(list), QStringList{name});

    // Let go of before the loop turned (a stop, or vortaq-get ending): listed all the same.
    const QString other = DataFolders::sessionFolder(dataDir()) + u"HTTP_h.bin.conf"_s;
    SessionStore store([](QString *) { return true; });
    store.saveIfChanged(dataDir(), list, other, twoSplits(path(u"h.bin"_s)));
    store.unlock();
    QCOMPARE(listed(list), (QStringList{name, other}));

    // Discarded before the loop turned: never offered, not even when the store goes.
    {
        const QString third = DataFolders::sessionFolder(dataDir()) + u"HTTP_i.bin.conf"_s;
        SessionStore dropped([](QString *) { return true; });
        dropped.setCurrent(third);
        dropped.saveIfChanged(dataDir(), list, third, twoSplits(path(u"i.bin"_s)));
        dropped.discard(list);
        QCoreApplication::processEvents();
    }
    QCOMPARE(listed(list), (QStringList{name, other}));
}

void TstSessionStore::unlistsEveryNameItHad()
{
    const QString list = DataFolders::fileListPath(dataDir());
    const QString other = DataFolders::sessionFolder(dataDir()) + u"HTTP_other.conf"_s;
    QString refusal;
    const QString first = m_store->choose(dataDir(), u"h"_s, path(u"a.bin"_s), &refusal);
    QVERIFY(!first.isEmpty());
    m_store->list(list, first, nullptr);
    m_store->list(list, other, nullptr);
    // Moved to another local file (a name from the server): the old entry goes at the end too.
    QVERIFY(m_store->move(dataDir(), u"h"_s, path(u"b.bin"_s), &refusal));
    const QString second = m_store->current();
    QVERIFY(second != first);
    m_store->list(list, second, nullptr);
    QCOMPARE(listed(list), (QStringList{first, other, second}));
    m_store->unlist(list, nullptr);
    QCOMPARE(listed(list), QStringList{other});
}

void TstSessionStore::listProblemsAreTold()
{
    const QString list = path(u"Global.gcf"_s);
    RecordingPrompt prompt;
    // None yet: the first entry makes it, without a word.
    m_store->list(list, u"/d/a.conf"_s, &prompt);
    QCOMPARE(listed(list), QStringList{u"/d/a.conf"_s});
    QVERIFY(SessionStore::Unlist(list, u"/d/a.conf"_s, &prompt));
    QVERIFY(prompt.asked.isEmpty());
    // One that cannot be written is told, not passed over.
    const QString file = path(u"a-file"_s);
    QVERIFY(writeFile(file, "x"));
    m_store->list(file + u"/Global.gcf"_s, u"/d/a.conf"_s, &prompt);
    QCOMPARE(prompt.asked.size(), 1);
    QVERIFY(!prompt.asked.first().question);
}

void TstSessionStore::flushesThePartsFirst()
{
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    QStringList order;
    bool flushWorks = true;
    SessionStore store([&](QString *error) {
        order << (QFileInfo::exists(name) ? u"flush after the write"_s : u"flush"_s);
        if (!flushWorks)
            *error = u"Input/output error"_s;
        return flushWorks;
    });
    SessionStore::Record record = twoSplits(path(u"f.bin"_s));
    QCOMPARE(store.save(dataDir(), name, record), QString());
    QCOMPARE(order, QStringList{u"flush"_s});
    QVERIFY(QFileInfo::exists(name));

    // A flush that fails writes nothing: the markers would claim what the parts may not hold.
    QVERIFY(QFile::remove(name));
    flushWorks = false;
    record.Splits[1].CurPos = 800;
    store.saveIfChanged(dataDir(), QString(), name, record);
    QCOMPARE(store.save(dataDir(), name, record),
             u"Cannot save session file "_s + name + u": Input/output error"_s);
    QVERIFY(!QFileInfo::exists(name));
}

void TstSessionStore::saveFailureIsWorded()
{
    // A plain file where the session folder belongs.
    const QString data = path(u"blocked/"_s);
    QVERIFY(QDir().mkpath(data));
    QVERIFY(writeFile(data + u"DownloadConf"_s, "a file"));
    const QString name = DataFolders::sessionFolder(data) + u"HTTP_f.bin.conf"_s;
    const QString failure = m_store->save(data, name, twoSplits(path(u"f.bin"_s)));
    QVERIFY2(failure.startsWith(u"Cannot save session file "_s + name + u": "_s),
             qPrintable(failure));
    QVERIFY(failure.size() > (u"Cannot save session file "_s + name + u": "_s).size());

    // A name holding a line break would not read back as it was.
    SessionStore::Record broken = twoSplits(path(u"f\nLOCAL_FILE=/etc/x"_s));
    const QString good = DataFolders::sessionFolder(dataDir()) + u"HTTP_g.conf"_s;
    QCOMPARE(m_store->save(dataDir(), good, broken),
             u"Cannot save session file "_s + good +
                 u": LOCAL_FILE holds a line break: the session would not read back"_s);
    QVERIFY(!QFileInfo::exists(good));
}

void TstSessionStore::openLocksBothOrNothing()
{
    const QString name = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    QCOMPARE(m_store->save(dataDir(), name, twoSplits(path(u"f.bin"_s))), QString());
    QString refusal;
    {
        // Another data folder's download writes the same output: the session is not taken.
        SessionStore other([](QString *) { return true; });
        QVERIFY(other.lockOutput(path(u"f.bin"_s), &refusal));
        const SessionStore::Opened opened = m_store->open(name, nullptr);
        QVERIFY2(opened.Refusal.startsWith(u"Local file in use by a running download"_s),
                 qPrintable(opened.Refusal));
        QVERIFY(!m_store->locked());
        QVERIFY(m_store->current().isEmpty());
    }
    // A file that cannot be read: its error, and no lock left.
    const SessionStore::Opened missing = m_store->open(path(u"none.conf"_s), nullptr);
    QVERIFY(missing.Refusal.isEmpty());
    QVERIFY(missing.Session.Error != 0);
    QVERIFY(!m_store->locked());

    const SessionStore::Opened opened = m_store->open(name, nullptr);
    QVERIFY(opened.Refusal.isEmpty());
    QCOMPARE(opened.Session.Error, 0);
    QCOMPARE(opened.Session.Info.LocalFile, path(u"f.bin"_s));
    QCOMPARE(m_store->current(), name);
    SessionStore second([](QString *) { return true; });
    QVERIFY(!second.lock(name, &refusal));
    QVERIFY(!second.lockOutput(path(u"f.bin"_s), &refusal));
}

void TstSessionStore::lockRefusesASecondHolder()
{
    const QString name = path(u"HTTP_f.bin.conf"_s);
    QString refusal;
    QVERIFY(m_store->lock(name, &refusal));
    QVERIFY(m_store->locked());

    SessionStore other([](QString *) { return true; });
    QVERIFY(!other.lock(name, &refusal));
    QCOMPARE(refusal, u"Session in use by a running download (process "_s +
                          QString::number(QCoreApplication::applicationPid()) + u"): "_s + name);
    QVERIFY(!other.locked());

    m_store->forget();
    QVERIFY(!m_store->locked());
    QVERIFY(other.lock(name, &refusal));

    // The output has its lock beside the local file: two session files, one owner.
    const QString local = path(u"f.bin"_s);
    QVERIFY(other.lockOutput(local, &refusal));
    QVERIFY(QFileInfo::exists(local + u".lock"_s));
    QVERIFY(!m_store->lockOutput(local, &refusal));
    QCOMPARE(refusal, u"Local file in use by a running download (process "_s +
                          QString::number(QCoreApplication::applicationPid()) + u"): "_s + local);
    QVERIFY(m_store->choose(path(u"otherdata/"_s), u"h"_s, local, &refusal).isEmpty());
    QVERIFY(refusal.startsWith(u"Local file in use"_s));
    QVERIFY(!m_store->locked()); // nothing half-held
    other.unlock();
    QVERIFY(!QFileInfo::exists(local + u".lock"_s));
    QVERIFY(m_store->lockOutput(local, &refusal));
    m_store->unlock();

    // The user's own file of the lock's name is left alone, and named in the refusal.
    const QString yarn = path(u"yarn"_s);
    const QByteArray own = "# the user's own file\n";
    QVERIFY(writeFile(yarn + u".lock"_s, own));
    QVERIFY(!m_store->lockOutput(yarn, &refusal));
    QCOMPARE(refusal, u"Local file cannot be locked: "_s + yarn + u".lock is another file"_s);
    QCOMPARE(readFile(yarn + u".lock"_s), own);
}

void TstSessionStore::chooseLeavesOtherDownloadsAlone()
{
    const QString local = path(u"a/f.bin"_s);
    const QString own = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin.conf"_s;
    QString refusal;
    QCOMPARE(m_store->choose(dataDir(), u"h"_s, local, &refusal), own);
    QCOMPARE(m_store->current(), own);
    QCOMPARE(m_store->save(dataDir(), own, twoSplits(local)), QString());
    m_store->forget();

    // Another local file of the same name: its session is another download's.
    SessionStore other([](QString *) { return true; });
    const QString second = DataFolders::sessionFolder(dataDir()) + u"HTTP_f.bin(2).conf"_s;
    QCOMPARE(other.choose(dataDir(), u"h"_s, path(u"b/f.bin"_s), &refusal), second);
    // The same local file again takes its own session back, while nobody holds it.
    QCOMPARE(m_store->choose(dataDir(), u"h"_s, local, &refusal), own);
    // Held by a running download, it is refused rather than shared.
    SessionStore third([](QString *) { return true; });
    QCOMPARE(third.choose(dataDir(), u"h"_s, local, &refusal), QString());
    QVERIFY(refusal.startsWith(u"Session in use by a running download"_s));
    QCOMPARE(third.current(), QString());
}

QTEST_GUILESS_MAIN(TstSessionStore)
#include "tst_sessionstore.moc"
