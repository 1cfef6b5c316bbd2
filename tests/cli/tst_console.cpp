#include "cli/Console.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

// What the console writes where, with and without a terminal, -q and -v.
class TstConsole : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void written_data();
    void written();
    void progressKeptApart();
};

// Every row plays the same calls: a progress line, a trace, an information notice, a warning
// with a title, and the result.
void TstConsole::written_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("err");

    QTest::newRow("pipe: no progress line")
        << false << false << false << u"vortaq-get: info\nvortaq-get: Title warn\n"_s;
    QTest::newRow("terminal: progress erased before the notice")
        << true << false << false
        << u"\rP\x1b[K\r\x1b[Kvortaq-get: info\nvortaq-get: Title warn\n"_s;
    QTest::newRow("-q: neither progress nor information")
        << true << true << false << u"vortaq-get: Title warn\n"_s;
    QTest::newRow("-v: traces, no progress line")
        << true << false << true << u"t\nvortaq-get: info\nvortaq-get: Title warn\n"_s;
}

void TstConsole::written()
{
    QFETCH(bool, terminal);
    QFETCH(bool, quiet);
    QFETCH(bool, verbose);
    QFETCH(QString, err);
    QBuffer out;
    QBuffer errors;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(errors.open(QIODevice::WriteOnly));
    Console console(&out, &errors, terminal, quiet, verbose);
    ConsolePrompt prompt(console);

    console.showProgress(u"P"_s);
    console.trace(u"t\n"_s);
    prompt.notify(u"info"_s, QString(), UserPrompt::Icon::Information);
    prompt.notify(u"warn"_s, u"Title"_s, UserPrompt::Icon::Warning);
    console.print(u"r\n"_s);

    QCOMPARE(QString::fromLocal8Bit(errors.data()), err);
    QCOMPARE(QString::fromLocal8Bit(out.data()), u"r\n"_s);
}

// The line is redrawn in place, erased once before other text (also the result on standard
// output), and not erased again when nothing was drawn since.
void TstConsole::progressKeptApart()
{
    QBuffer out;
    QBuffer errors;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(errors.open(QIODevice::WriteOnly));
    Console console(&out, &errors, true, false, false);

    console.showProgress(u"1%"_s);
    console.showProgress(u"2%"_s);
    console.tell(u"note\n"_s);
    console.clearProgress();
    console.showProgress(u"3%"_s);
    console.print(u"file\n"_s);
    console.tell(u"end\n"_s);

    QCOMPARE(QString::fromLocal8Bit(errors.data()),
             u"\r1%\x1b[K\r2%\x1b[K\r\x1b[Knote\n\r3%\x1b[K\r\x1b[Kend\n"_s);
    QCOMPARE(QString::fromLocal8Bit(out.data()), u"file\n"_s);
}

QTEST_APPLESS_MAIN(TstConsole)
#include "tst_console.moc"
