#include "cli/Console.h"
#include "cli/ConsoleView.h"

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
    void controlsNeverReachTheTerminal_data();
    void controlsNeverReachTheTerminal();
    void failureLines_data();
    void failureLines();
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

// What a server sent (a reason phrase, a file name) is written with its control characters
// shown as "?": an escape sequence could recolour or clear the terminal, a bare CR overwrite the
// line before it.
void TstConsole::controlsNeverReachTheTerminal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"404 Not Found\n"_s << u"404 Not Found\n"_s;
    QTest::newRow("escape sequence") << u"x\x1b[2J\x1b]0;title\x07y\n"_s << u"x?[2J?]0;title?y\n"_s;
    QTest::newRow("bare CR") << u"ok\rforged line\n"_s << u"ok?forged line\n"_s;
    QTest::newRow("backspace, tab, DEL") << u"a\bb\tc\x7f\n"_s << u"a?b?c?\n"_s;
    QTest::newRow("C1 control introducer") << u"a\u009b31mb\n"_s << u"a?31mb\n"_s;
    QTest::newRow("non-ASCII kept") << u"caf\u00e9 \u20ac\n"_s << u"caf\u00e9 \u20ac\n"_s;
}

void TstConsole::controlsNeverReachTheTerminal()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QBuffer out;
    QBuffer errors;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QVERIFY(errors.open(QIODevice::WriteOnly));
    Console console(&out, &errors, false, false, true);
    console.print(text);
    console.tell(text);
    console.trace(text);
    QCOMPARE(QString::fromLocal8Bit(out.data()), shown);
    QCOMPARE(QString::fromLocal8Bit(errors.data()), shown + shown);
}

void TstConsole::failureLines_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("a reply's status") << 1 << 404 << u" Not Found"_s << u"404 Not Found (part 1)"_s;
    QTest::newRow("the system's words, the part apart")
        << 3 << 7 << u"Cannot write local file /d/f.bin_PART_3: No space left on device"_s
        << u"Cannot write local file /d/f.bin_PART_3: No space left on device (part 3)"_s;
    QTest::newRow("a refusal with a status")
        << 1 << 200 << u"Invalid Content-Length: -5"_s << u"Invalid Content-Length: -5 (part 1)"_s;
    QTest::newRow("the whole download") << -1 << 75 << u"Cannot save session file x: Full"_s
                                        << u"Cannot save session file x: Full"_s;
    // A 200 that leaves the size unknown is read to its end: nothing went wrong.
    QTest::newRow("a success without a size") << 1 << 200 << u" OK"_s << QString();
    QTest::newRow("one line") << 2 << 0 << u"bad\r\nthing"_s << u"bad | thing (part 2)"_s;
}

void TstConsole::failureLines()
{
    QFETCH(int, part);
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(failureLine(qint16(part), number, text), line);
}

QTEST_APPLESS_MAIN(TstConsole)
#include "tst_console.moc"
