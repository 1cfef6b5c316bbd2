/*
 * Checks numbers and dates as shown to the user, and the default data folders. The number rows
 * name their locale, so they give the same result on every machine. The date and folder checks
 * depend on the surroundings and therefore look only for parts of the result.
 */
#include "platform/DisplayText.h"
#include "platform/DataFolders.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QTest>

class TestDisplayText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedUsesTheUsersSeparator_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C one decimal") << "C" << 12.34 << 1 << "12.3";
        QTest::newRow("C two decimals pads") << "C" << 5.0 << 2 << "5.00";
        QTest::newRow("C rounds up") << "C" << 0.996 << 2 << "1.00";
        // 3.25 is exact in binary, so this is a true tie at one decimal: it must round up to 3,3
        // and not to the even 3,2.
        QTest::newRow("German comma") << "de_DE" << 3.25 << 1 << "3,3";
        QTest::newRow("German no grouping") << "de_DE" << 12345.5 << 1 << "12345,5";
    }

    void fixedUsesTheUsersSeparator()
    {
        QFETCH(QString, localeName);
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(DisplayText::fixed(value, decimals, QLocale(localeName)), expected);
    }

    void generalDateTimeCarriesDateAndTime()
    {
        const QDateTime moment(QDate(2026, 3, 14), QTime(15, 9, 26));
        const QString text = DisplayText::generalDateTime(moment);
        QVERIFY2(text.contains(QStringLiteral("26")), qPrintable(text));
        // Minute 9 may be shown with or without its leading zero.
        QVERIFY2(text.contains(QStringLiteral("09")) || text.contains(QStringLiteral(":9")),
                 qPrintable(text));
    }

    void dataFolders()
    {
        const QString engineDir = DataFolders::engineDefaultDataDir();
        QVERIFY(engineDir.startsWith(QDir::toNativeSeparators(QDir::tempPath())));
        // This folder ends in a separator and the default data folder below does not, so a file
        // name can be appended directly only here.
        QVERIFY(engineDir.endsWith(QStringLiteral("Vortaq") + QDir::separator()));
        const QString data = DataFolders::defaultDataFolder();
        QVERIFY(data.endsWith(QStringLiteral("Vortaq")));
        QVERIFY(QDir::isAbsolutePath(data));
    }
};

// No application object is created here, so the tested functions have to work without one.
QTEST_APPLESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
