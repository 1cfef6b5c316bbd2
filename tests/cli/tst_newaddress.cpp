#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSize = 200000;
constexpr qint64 kStoredPerSplit = 20000;

// Every file under dir with its bytes: what "nothing on disk changed" compares.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path), readFile(path));
    }
    return files;
}

// The CURPOS values of a session file's splits, in order.
QList<qint64> positions(const QByteArray &session)
{
    QList<qint64> out;
    static const QRegularExpression line(u"^CURPOS=(\\d+)\\r?$"_s,
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromLatin1(session)); it.hasNext();)
        out << it.next().captured(1).toLongLong();
    return out;
}

// The ranges a server was asked for, "first-last" each.
QList<std::pair<qint64, qint64>> ranges(const TestHttpServer &server)
{
    QList<std::pair<qint64, qint64>> out;
    static const QRegularExpression range(u"Range: bytes=(\\d+)-(\\d*)"_s);
    for (const QByteArray &request : server.requests()) {
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(request));
        out << std::pair{m.hasMatch() ? m.captured(1).toLongLong() : -1,
                         m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toLongLong()
                                                                  : -1};
    }
    return out;
}

} // namespace

// vortaq-get --resume FILE --url NEWURL against loopback servers: the old address served part of
// a file over four connections; the new one continues it only when it serves the same file.
class TstNewAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void newAddress_data();
    void newAddress();
    void urlNeedsResume();

private:
    bool run(const QStringList &args);
    // A four-split download from `old` stopped with kStoredPerSplit bytes in every part.
    bool stoppedDownload(TestHttpServer &old);
    QString session() const { return m_dir.filePath(u"data/DownloadConf/HTTP_f.bin.conf"_s); }
    QString local() const { return m_dir.filePath(u"out/f.bin"_s); }

    QTemporaryDir m_dir;
    QProcess m_cli;
    int m_exit = -1;
    QString m_err;
};

void TstNewAddress::init()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!qEnvironmentVariable("VORTAQ_BIN_DIR").isEmpty());
}

bool TstNewAddress::run(const QStringList &args)
{
    m_cli.setWorkingDirectory(m_dir.path());
    m_cli.start(QDir(qEnvironmentVariable("VORTAQ_BIN_DIR")).filePath(u"vortaq-get"_s),
                QStringList{u"-d"_s, m_dir.filePath(u"data"_s)} + args);
    if (!m_cli.waitForStarted(10000))
        return false;
    if (!QTest::qWaitFor([this] { return m_cli.state() == QProcess::NotRunning; }, 60000)) {
        m_cli.kill();
        m_cli.waitForFinished(5000);
        return false;
    }
    m_exit = m_cli.exitStatus() == QProcess::NormalExit ? m_cli.exitCode() : -1;
    m_err = QString::fromLocal8Bit(m_cli.readAllStandardError());
    return true;
}

bool TstNewAddress::stoppedDownload(TestHttpServer &old)
{
    // Each range's first reply is cut after kStoredPerSplit bytes; its retry is closed at once
    // until its attempts are used up.
    TestHttpServer::Behaviour drop;
    drop.dropAfter = kStoredPerSplit;
    for (qint64 first = 0; first < kSize; first += kSize / 4)
        old.setBehaviourForRangeFrom(first, drop);
    TestHttpServer::Behaviour refuse;
    refuse.closeWithoutReply = true;
    old.setDefaultBehaviour(refuse);
    if (!run({u"-s"_s, u"4"_s, u"-t"_s, u"2"_s, u"-o"_s, m_dir.filePath(u"out/f.bin"_s),
              old.url()}) ||
        m_exit != 1)
        return false;
    return everyPartHasBytes(local(), 4) && positions(readFile(session())).size() == 4;
}

void TstNewAddress::newAddress_data()
{
    QTest::addColumn<QString>("change"); // what the new server does differently
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("told");
    QTest::newRow("the same bytes") << u"none"_s << 0 << u"serves the same file"_s;
    QTest::newRow("a redirect to the same file") << u"redirect"_s << 0 << u"serves the same file"_s;
    // -u reaches the new address's check as it reaches the resume.
    QTest::newRow("the same file behind a login") << u"login"_s << 0 << u"serves the same file"_s;
    QTest::newRow("another size") << u"size"_s << 3
                                  << u"serves another file: size 200001 instead of 200000"_s;
    QTest::newRow("the same size, other bytes")
        << u"bytes"_s << 3 << u"serves other bytes: those before byte "_s;
    QTest::newRow("another ETag") << u"etag"_s << 3
                                  << u"serves another file: ETag \"b\" instead of \"a\""_s;
    QTest::newRow("no file there")
        << u"404"_s << 3 << u"cannot be used: the server has no file at this URL"_s;
    // The command's own fault: bad usage, before anything is asked.
    QTest::newRow("a URL that must not be sent") << u"scheme"_s << 2 << u"Unsupported scheme"_s;
}

void TstNewAddress::newAddress()
{
    QFETCH(QString, change);
    QFETCH(int, exitStatus);
    QFETCH(QString, told);
    TestHttpServer old;
    QVERIFY(old.listen());
    old.setGeneratedContent(kSize);
    old.setETag("\"a\"");
    QVERIFY2(stoppedDownload(old), qPrintable(m_err));
    const int oldRequests = old.requestCount();
    const QMap<QString, QByteArray> before = snapshot(m_dir.path());
    const QList<qint64> stopped = positions(before.value(u"data/DownloadConf/HTTP_f.bin.conf"_s));

    TestHttpServer fresh;
    QVERIFY(fresh.listen());
    QByteArray content = old.content();
    if (change == u"size")
        content.append('z');
    if (change == u"bytes") // the last byte the third range holds
        content[qsizetype(stopped.at(2) - 2)] = char(content.at(qsizetype(stopped.at(2) - 2)) ^ 1);
    fresh.setContent(content);
    fresh.setETag(change == u"etag" ? QByteArray("\"b\"") : QByteArray("\"a\""));
    QString url = fresh.url();
    if (change == u"redirect") {
        url = fresh.url(u"/expired?sig=1"_s);
        fresh.setBehaviourForPath(
            "/expired?sig=1",
            TestHttpServer::Behaviour::raw("HTTP/1.1 302 Found\r\nLocation: /file.bin\r\n"
                                           "Content-Length: 0\r\n\r\n",
                                           QByteArray()));
    }
    QStringList login;
    if (change == u"login") {
        TestHttpServer::Behaviour guarded;
        guarded.basicCredentials = "alice:s3cret";
        fresh.setDefaultBehaviour(guarded);
        login = QStringList{u"-u"_s, u"alice:s3cret"_s};
    }
    if (change == u"scheme")
        url = u"ftp://127.0.0.1:%1/file.bin"_s.arg(fresh.port());
    if (change == u"404") {
        TestHttpServer::Behaviour notFound;
        notFound.status = 404;
        notFound.useBody = true;
        notFound.body = "gone";
        fresh.setDefaultBehaviour(notFound);
    }

    QVERIFY(run(login + QStringList{u"--resume"_s, session(), u"--url"_s, url}));
    QVERIFY2(m_err.contains(told), qPrintable(m_err));
    QVERIFY2(m_exit == exitStatus, qPrintable(m_err));
    QCOMPARE(old.requestCount(), oldRequests); // the old address is asked nothing more

    if (exitStatus != 0) {
        QVERIFY2(m_err.contains(u"nothing was changed"_s), qPrintable(m_err));
        // Session file, list, parts and local file byte for byte, and no file more or less.
        const QMap<QString, QByteArray> after = snapshot(m_dir.path());
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        // Asked only for what is on disk: the last bytes of each range, 4 KiB at most.
        for (const auto &[first, last] : ranges(fresh)) {
            QVERIFY2(first >= 0 && last >= first && last - first < 4096,
                     qPrintable(u"%1-%2"_s.arg(first).arg(last)));
        }
        return;
    }
    QVERIFY(readFile(local()) == old.content());
    // Each range's last stored bytes were asked first: the four probes, then the resume.
    const QList<std::pair<qint64, qint64>> asked = ranges(fresh);
    for (int i = 0; i < stopped.size(); ++i) {
        const std::pair<qint64, qint64> tail{stopped.at(i) - 1 - 4096, stopped.at(i) - 2};
        QVERIFY2(asked.contains(tail), qPrintable(u"split %1"_s.arg(i + 1)));
    }
    // The session keeps the address given, as it does for the first one.
    QVERIFY(readFile(session()).contains("URL=" + url.toUtf8() + "\r\n"));
}

void TstNewAddress::urlNeedsResume()
{
    QVERIFY(run({u"--url"_s, u"http://127.0.0.1:1/x"_s, u"http://127.0.0.1:1/y"_s}));
    QCOMPARE(m_exit, 2);
    QVERIFY2(m_err.contains(u"--url goes with --resume"_s), qPrintable(m_err));
}

QTEST_GUILESS_MAIN(TstNewAddress)
#include "tst_newaddress.moc"
