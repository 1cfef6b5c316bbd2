/*
 * Checks a settings store that keeps values as text under a section and a key, in an INI file made
 * afresh in a temporary directory. One test reads stored texts as numbers; the other writes with
 * one store, reads with a second and then looks at the raw file.
 */
#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readNumber_data();
    void readNumber();
    void keptAsTextUnderItsSection();
};

void TstSettingsStore::readNumber_data()
{
    QTest::addColumn<QString>("stored"); // empty: the key is absent
    QTest::addColumn<double>("expected");
    QTest::newRow("absent gives the default") << QString() << 3.0;
    QTest::newRow("fraction kept") << u"2.5"_s << 2.5;
    QTest::newRow("blanks and tail") << u"  -4 panels"_s << -4.0;
    // A value that is present but holds no number gives 0, not the default of 3; the default is
    // for an absent key.
    QTest::newRow("no number reads 0") << u"abc"_s << 0.0;
}

void TstSettingsStore::readNumber()
{
    QFETCH(QString, stored);
    QFETCH(double, expected);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(u"s.ini"_s));
    if (!stored.isNull())
        store.save(SettingsStore::ConfigSection, u"MaxDownload"_s, stored);
    QCOMPARE(store.readNumber(SettingsStore::ConfigSection, u"MaxDownload"_s, u"3"_s), expected);
}

void TstSettingsStore::keptAsTextUnderItsSection()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"s.ini"_s);
    {
        // This store is synced and destroyed before the second one opens the file, so the values
        // below come from disk.
        SettingsStore store(file);
        store.save(SettingsStore::ConfigSection, u"Data Dir"_s, u"/home/u/dl/"_s);
        // A semicolon can start a comment in an INI file, so this value must come back whole.
        store.save(SettingsStore::ConfigSection, u"Log Option"_s, u"1;0;"_s);
        QVERIFY(store.sync());
    }
    SettingsStore again(file);
    QCOMPARE(again.read(SettingsStore::ConfigSection, u"Data Dir"_s, QString()), u"/home/u/dl/"_s);
    QCOMPARE(again.read(SettingsStore::ConfigSection, u"Log Option"_s, QString()), u"1;0;"_s);
    QVERIFY(!again.contains(SettingsStore::ConfigSection, u"MaxSplit"_s));
    QCOMPARE(again.read(SettingsStore::ConfigSection, u"MaxSplit"_s, u"4"_s), u"4"_s);

    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    QVERIFY(text.startsWith("[Config]"));
    // QSettings percent-encodes the blank in a key.
    QVERIFY(text.contains("Log%20Option="));
}

QTEST_GUILESS_MAIN(TstSettingsStore)
#include "tst_settingsstore.moc"
