#include "engine/PartWriter.h"

#include "support/FailDevice.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The file's bytes 0, 1, 2, ... as they would arrive: byte p (from 1) of the file is
// (p - 1) % 251, so that every stored byte tells where it came from.
QByteArray fileBytes(qint64 fromPos, qint64 count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i)
        out[i] = char((fromPos - 1 + i) % 251);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(TailCheck::Result)

class TstPartWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void storesOnlyWhereBytesBelong_data();
    void storesOnlyWhereBytesBelong();
    void openKeepsAndAcceptCuts();
    void replyEnds();
    void failedWriteSaysWhy();
    void writeWithoutPart();
    void tailAskedAgain_data();
    void tailAskedAgain();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString partPath() const { return m_dir->filePath(u"f.bin_PART_2"_s); }
};

void TstPartWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstPartWriter::storesOnlyWhereBytesBelong_data()
{
    // The split's range: offset, next position, last position (0: no bound). The reply's body
    // starts at bodyPos and owes bodyLeft bytes (-1: until the close). chunks: the sizes that
    // arrive. stored: what the part then holds, from its first byte, as file positions.
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("curPos");
    QTest::addColumn<qint64>("lastPos");
    QTest::addColumn<qint64>("bodyPos");
    QTest::addColumn<qint64>("bodyLeft");
    QTest::addColumn<QList<qint64>>("chunks");
    QTest::addColumn<qint64>("storedFrom");
    QTest::addColumn<qint64>("storedCount");

    QTest::newRow("its range in three chunks")
        << qint64(1000) << qint64(1001) << qint64(1300) << qint64(1001) << qint64(300)
        << QList<qint64>{100, 100, 100} << qint64(1001) << qint64(300);
    QTest::newRow("resumed inside its range")
        << qint64(1000) << qint64(1101) << qint64(1300) << qint64(1101) << qint64(200)
        << QList<qint64>{200} << qint64(1001) << qint64(300);
    // A server that ignores the range sends the file from its start: the bytes before the
    // split's position were stored already, those past its range belong to the next split.
    QTest::newRow("range ignored")
        << qint64(1000) << qint64(1001) << qint64(1300) << qint64(1) << qint64(5000)
        << QList<qint64>{700, 700, 700} << qint64(1001) << qint64(300);
    // Cut by a re-split while the reply runs on: the rest is the new split's.
    QTest::newRow("chunk past the range")
        << qint64(1000) << qint64(1001) << qint64(1150) << qint64(1001) << qint64(300)
        << QList<qint64>{100, 100, 100} << qint64(1001) << qint64(150);
    // What comes after the body the reply owes is no file data.
    QTest::newRow("more than the reply owes")
        << qint64(1000) << qint64(1001) << qint64(0) << qint64(1001) << qint64(30)
        << QList<qint64>{50, 50} << qint64(1001) << qint64(30);
    QTest::newRow("no bound, until the close")
        << qint64(0) << qint64(1) << qint64(0) << qint64(1) << qint64(-1)
        << QList<qint64>{10, 20, 30} << qint64(1) << qint64(60);
}

void TstPartWriter::storesOnlyWhereBytesBelong()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, curPos);
    QFETCH(qint64, lastPos);
    QFETCH(qint64, bodyPos);
    QFETCH(qint64, bodyLeft);
    QFETCH(QList<qint64>, chunks);
    QFETCH(qint64, storedFrom);
    QFETCH(qint64, storedCount);

    // What the split had stored before this reply.
    QVERIFY(writeFile(partPath(), fileBytes(offset + 1, curPos - offset - 1)));
    PartWriter part;
    QString error;
    qint32 code = 0;
    QVERIFY(part.open(partPath(), &error, &code));
    QVERIFY(part.accept({bodyPos, bodyLeft}, curPos - offset - 1, &error));
    qint64 pos = bodyPos;
    for (const qint64 size : std::as_const(chunks)) {
        const PartWriter::Stored stored =
            part.write(fileBytes(pos, size), {offset, curPos, lastPos});
        QVERIFY(!stored.failed());
        curPos += stored.Written;
        pos += size;
    }
    part.close();
    QCOMPARE(readFile(partPath()), fileBytes(storedFrom, storedCount));
    QCOMPARE(curPos, storedFrom + storedCount);
}

void TstPartWriter::openKeepsAndAcceptCuts()
{
    QVERIFY(writeFile(partPath(), QByteArray(500, 'x')));
    PartWriter part;
    QString error;
    qint32 code = 0;
    QVERIFY(part.open(partPath(), &error, &code));
    QCOMPARE(part.path(), partPath());
    QCOMPARE(readFile(partPath()).size(), 500); // opening truncates nothing
    // The split has stored 200 bytes: the rest is left over from something else.
    QVERIFY(part.accept({201, -1}, 200, &error));
    QCOMPARE(readFile(partPath()), QByteArray(200, 'x'));
}

void TstPartWriter::replyEnds()
{
    PartWriter part;
    QString error;
    qint32 code = 0;
    QVERIFY(part.open(partPath(), &error, &code));
    QVERIFY(!part.endsAtClose()); // nothing accepted yet
    QVERIFY(part.accept({1, -1}, 0, &error));
    QVERIFY(part.endsAtClose());
    QVERIFY(!part.replyDone());
    part.close();
    QVERIFY(!part.endsAtClose());

    QVERIFY(part.open(partPath(), &error, &code));
    QVERIFY(part.accept({1, 100}, 0, &error));
    QVERIFY(!part.endsAtClose());
    part.write(QByteArray(60, 'a'), {0, 1, 0});
    QVERIFY(!part.replyDone());
    part.write(QByteArray(40, 'a'), {0, 61, 0});
    QVERIFY(part.replyDone());
}

void TstPartWriter::failedWriteSaysWhy()
{
    PartWriter part([](const QString &path) { return std::make_unique<FailingFile>(path, 150); });
    QString error;
    qint32 code = 0;
    QVERIFY(part.open(partPath(), &error, &code));
    QVERIFY(part.accept({1, -1}, 0, &error));
    PartWriter::Stored stored = part.write(fileBytes(1, 100), {0, 1, 0});
    QVERIFY(!stored.failed());
    stored = part.write(fileBytes(101, 100), {0, 101, 0});
    QVERIFY(stored.failed());
    QCOMPARE(stored.Kept, qint64(100));
    QCOMPARE(stored.Written, qint64(50)); // what fitted is on disk and counted
    QCOMPARE(part.errorString(), u"No space left on device"_s);
    QVERIFY(part.flush(&error));
    part.close();
    QCOMPARE(readFile(partPath()), fileBytes(1, 150));
}

void TstPartWriter::writeWithoutPart()
{
    PartWriter part;
    const PartWriter::Stored stored = part.write(QByteArray(10, 'a'), {0, 1, 0});
    QCOMPARE(stored.Kept, qint64(10));
    QCOMPARE(stored.Written, qint64(-1));
    QVERIFY(stored.failed());
    QString error;
    QVERIFY(part.flush(&error)); // nothing open, nothing to hand on
    qint32 code = 0;
    QVERIFY(!part.open(m_dir->filePath(u"no/such/folder/f"_s), &error, &code));
    QCOMPARE(error, u"No such file or directory"_s);
    QVERIFY(code != 0);
    QVERIFY(!part.isOpen());
}

void TstPartWriter::tailAskedAgain_data()
{
    // The split's range starts after offset 1000; its part holds 300 bytes, the reply was asked
    // from the 100 before its next position (1301). damageAt: the part's byte changed before
    // the reply (-1: none). chunks: the sizes that arrive.
    QTest::addColumn<qint64>("damageAt");
    QTest::addColumn<QList<qint64>>("chunks");
    QTest::addColumn<TailCheck::Result>("result");
    QTest::addColumn<qint64>("stored"); // bytes the part holds at the end

    QTest::newRow("the same bytes, then the rest")
        << qint64(-1) << QList<qint64>{150} << TailCheck::Result::Same << qint64(350);
    QTest::newRow("the same bytes in pieces")
        << qint64(-1) << QList<qint64>{30, 30, 40, 10} << TailCheck::Result::Same << qint64(310);
    QTest::newRow("not yet all of them")
        << qint64(-1) << QList<qint64>{60} << TailCheck::Result::Pending << qint64(300);
    QTest::newRow("the last byte differs")
        << qint64(299) << QList<qint64>{150} << TailCheck::Result::Different << qint64(300);
    QTest::newRow("the first byte asked again differs")
        << qint64(200) << QList<qint64>{20, 130} << TailCheck::Result::Different << qint64(300);
    // A byte before those asked again is not compared: only the tail proves the part.
    QTest::newRow("a byte before the tail differs")
        << qint64(150) << QList<qint64>{150} << TailCheck::Result::Same << qint64(350);
}

void TstPartWriter::tailAskedAgain()
{
    QFETCH(qint64, damageAt);
    QFETCH(QList<qint64>, chunks);
    QFETCH(TailCheck::Result, result);
    QFETCH(qint64, stored);

    QByteArray held = fileBytes(1001, 300);
    if (damageAt >= 0)
        held[damageAt] = char(held.at(damageAt) + 1);
    QVERIFY(writeFile(partPath(), held));
    PartWriter part;
    QString error;
    qint32 code = 0;
    QVERIFY(part.open(partPath(), &error, &code));
    // The split stands 300 bytes into its range, and its last 100 are asked again.
    SplitRecord split;
    split.Offset = 1000;
    split.CurPos = 1301;
    split.EndMarker = 2000;
    QVERIFY(part.acceptFor({1201, -1}, split, 100, &error));
    QCOMPARE(part.tail(), TailCheck::Result::Pending);
    qint64 pos = 1201;
    qint64 curPos = 1301;
    PartWriter::Stored last;
    for (const qint64 size : std::as_const(chunks)) {
        last = part.write(fileBytes(pos, size), {1000, curPos, 0});
        curPos += qMax<qint64>(last.Written, 0);
        pos += size;
    }
    QCOMPARE(last.Tail, result);
    part.close();
    QCOMPARE(readFile(partPath()).size(), stored);
    // Nothing of a reply whose tail differs is stored; what is stored is the file's.
    QCOMPARE(readFile(partPath()).mid(300), fileBytes(1301, stored - 300));
}

QTEST_GUILESS_MAIN(TstPartWriter)
#include "tst_partwriter.moc"
