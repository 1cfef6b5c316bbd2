/*
 * Checks the text helpers that split lines, trim spaces, collapse repeated characters and detect
 * control characters. Except for the two trimming checks, the cases are data rows, each a text
 * with the result expected from one call. The helpers are called as plain functions, with no state
 * carried between rows.
 */
#include "platform/TextLines.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstTextLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitLines_data();
    void splitLines();
    void trimSpaces();
    void removeMultiChar_data();
    void removeMultiChar();
    void holdsControl_data();
    void holdsControl();
};

void TstTextLines::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // A line end closes a line and does not open another, so the final CR LF adds no empty third
    // entry.
    QTest::newRow("CR LF") << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone CR and lone LF") << u"a\rb\nc"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
    // Only CR followed by LF counts as one end. In the reverse order they are two, with an empty
    // line between.
    QTest::newRow("LF CR is two ends") << u"a\n\rb"_s << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("empty lines kept") << u"\r\n\r\nx"_s << QStringList{u""_s, u""_s, u"x"_s};
    // No text gives no lines, not one empty line.
    QTest::newRow("nothing") << QString() << QStringList();
}

void TstTextLines::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextLines::SplitLines(text), lines);
}

void TstTextLines::trimSpaces()
{
    // Spaces only: a tab belongs to the value.
    QCOMPARE(TextLines::TrimSpaces(u"  a b  "), u"a b"_s);
    QCOMPARE(TextLines::TrimSpaces(u"\ta\t"), u"\ta\t"_s);
}

void TstTextLines::removeMultiChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("line feeds") << u"a\n\n\nb"_s << 10 << u"a\nb"_s;
    QTest::newRow("separators") << u"/tmp//Vortaq///tmpDownloads/"_s << int('/')
                                << u"/tmp/Vortaq/tmpDownloads/"_s;
    // Just the given character is collapsed; the doubled letter stays.
    QTest::newRow("other characters kept") << u"aa\n"_s << 10 << u"aa\n"_s;
}

void TstTextLines::removeMultiChar()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    QFETCH(QString, text);
    QCOMPARE(TextLines::RemoveMultiChar(text, code), expected);
}

void TstTextLines::holdsControl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holds");
    // Being outside ASCII does not make a character a control.
    QTest::newRow("a plain path") << u"/d/caf\u00e9 (2).bin"_s << false;
    QTest::newRow("a tab") << u"/d/a\tb"_s << true;
    QTest::newRow("a line feed") << u"/d/a\nb"_s << true;
    QTest::newRow("an escape") << u"a\x1b[31mb"_s << true;
    QTest::newRow("delete") << u"a\x7f"_s << true;
    // The C1 controls lie from 0x80 to 0x9F, above delete, so a check that stopped at 0x7F would
    // miss this one.
    QTest::newRow("a C1 control") << u"a\u0085b"_s << true;
    QTest::newRow("empty") << QString() << false;
}

void TstTextLines::holdsControl()
{
    QFETCH(QString, text);
    QFETCH(bool, holds);
    QCOMPARE(TextLines::HoldsControl(text), holds);
}

QTEST_GUILESS_MAIN(TstTextLines)
#include "tst_textlines.moc"
