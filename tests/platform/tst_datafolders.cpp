/*
 * Checks how session and download paths are built from a data folder, and how a session's path
 * leads back to that folder. Qt Test calls each function ending in _data first and then runs its
 * partner once per row, which fetches the columns by name. The paths are compared as text and need
 * not exist.
 */
#include "platform/DataFolders.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstDataFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void dataFolderOfSession_data();
    void dataFolderOfSession();
};

void TstDataFolders::layout_data()
{
    QTest::addColumn<QString>("dataDir");
    QTest::addColumn<QString>("sessions");
    QTest::addColumn<QString>("downloads");
    QTest::newRow("without a separator")
        << u"/data"_s << u"/data/DownloadConf/"_s << u"/data/tmpDownloads/"_s;
    QTest::newRow("with a separator")
        << u"/data/"_s << u"/data/DownloadConf/"_s << u"/data/tmpDownloads/"_s;
    // The download folder loses every doubled separator; the session folder keeps what it
    // was given and adds none.
    QTest::newRow("doubled separators")
        << u"//data//"_s << u"//data//DownloadConf/"_s << u"/data/tmpDownloads/"_s;
    // No separator goes before the session folder, so it stays relative, while the download folder
    // still begins with one.
    QTest::newRow("empty stays relative") << QString() << u"DownloadConf/"_s << u"/tmpDownloads/"_s;
}

void TstDataFolders::layout()
{
    QFETCH(QString, dataDir);
    QFETCH(QString, sessions);
    QFETCH(QString, downloads);
    QCOMPARE(DataFolders::sessionFolder(dataDir), sessions);
    // The file list lies directly in the session folder: for /data it is
    // /data/DownloadConf/Global.gcf.
    QCOMPARE(DataFolders::fileListPath(dataDir), sessions + u"Global.gcf"_s);
    QCOMPARE(DataFolders::downloadFolder(dataDir), downloads);
}

void TstDataFolders::dataFolderOfSession_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("folder");
    // The folder comes back without a closing separator, as /dl and not /dl/.
    QTest::newRow("in a session folder") << u"/dl/DownloadConf/HTTP_a.conf"_s << u"/dl"_s;
    // Under a parent of another name the caller's fallback comes back as given.
    QTest::newRow("elsewhere") << u"/dl/other/HTTP_a.conf"_s << u"fallback"_s;
    QTest::newRow("letter case counts") << u"/dl/downloadconf/HTTP_a.conf"_s << u"fallback"_s;
}

void TstDataFolders::dataFolderOfSession()
{
    QFETCH(QString, session);
    QFETCH(QString, folder);
    QCOMPARE(DataFolders::dataFolderOfSession(session, u"fallback"_s), folder);
}

QTEST_GUILESS_MAIN(TstDataFolders)
#include "tst_datafolders.moc"
