/*
 * Checks how FormatString::parse splits a caption format into runs and what text it hands back to
 * be stored. A table of rows feeds one test function, and each row gives a format, the label's own
 * bold setting, the expected stored text and the expected runs. Parsed runs are flattened to short
 * strings and compared with strings built the same way, so a failed comparison prints readable
 * values.
 */
#include "controls/FormatString.h"

#include <QTest>

namespace {

constexpr ColourValue DefaultBack = 2147483663u; // button face
constexpr ColourValue DefaultText = 2147483666u; // button text

// "length/back/text/flags", flags "bius" with "-" for a switch that is off.
QString describe(const FormatRun &run)
{
    QString flags;
    flags += run.bold ? u'b' : u'-';
    flags += run.italic ? u'i' : u'-';
    flags += run.underline ? u'u' : u'-';
    flags += run.strikethrough ? u's' : u'-';
    return QStringLiteral("%1/%2/%3/%4")
        .arg(run.length)
        .arg(run.backColour)
        .arg(run.textColour)
        .arg(flags);
}

QStringList describe(const QList<FormatRun> &runs)
{
    QStringList out;
    for (const FormatRun &run : runs)
        out.append(describe(run));
    return out;
}

// Builds the expected text of one run in the layout that describe() produces, so the two patterns
// must change together. Trailing arguments fall back to the label's defaults: d(3, 255) gives
// "3/255/2147483666/----". The back colour comes before the text colour, whatever order bc and fc
// have in the format.
QString d(int length, ColourValue back = DefaultBack, ColourValue text = DefaultText,
          const char *flags = "----")
{
    return QStringLiteral("%1/%2/%3/%4").arg(length).arg(back).arg(text).arg(QLatin1String(flags));
}

} // namespace

class TestFormatString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        // Qt Test pairs this table with parse() by name. The values streamed into a row must
        // follow the order and types of these columns.
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("labelBold");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("runs");

        const QStringList none;
        QTest::newRow("empty") << "" << false << "" << none;
        QTest::newRow("one semicolon") << ";" << false << "" << none;
        QTest::newRow("two semicolons") << ";;" << false << "" << none;
        QTest::newRow("trailing semicolon trimmed")
            << "l=4;" << false << "l=4" << QStringList{d(4)};
        QTest::newRow("leading semicolon trimmed") << ";l=4" << false << "l=4" << QStringList{d(4)};
        // Just one semicolon goes from each end. Those that remain still separate runs, so ";l=4;"
        // yields an empty run on both sides of the real one.
        QTest::newRow("one trimmed at each end")
            << ";;l=4;;" << false << ";l=4;" << QStringList{d(0), d(4), d(0)};
        QTest::newRow("two trailing leave an inert run")
            << "l=4;;" << false << "l=4;" << QStringList{d(4), d(0)};
        QTest::newRow("empty description between runs")
            << "l=2;;l=3" << false << "l=2;;l=3" << QStringList{d(2), d(0), d(3)};

        QTest::newRow("keys in any case")
            << "L=3,Bc=255,fC=65280,FONT=B" << false << "L=3,Bc=255,fC=65280,FONT=B"
            << QStringList{d(3, 255, 65280, "b---")};
        // It is the whole item that is ignored, not just the blank: " bc" is no known key, so the
        // back colour stays at its default.
        QTest::newRow("blank before key ignored")
            << "l=3, bc=255" << false << "l=3, bc=255" << QStringList{d(3)};
        QTest::newRow("other word before =")
            << "len=3,bcx=5" << false << "len=3,bcx=5" << QStringList{d(0)};
        QTest::newRow("unknown item ignored")
            << "l=3,zz=1" << false << "l=3,zz=1" << QStringList{d(3)};
        QTest::newRow("later item wins") << "l=3,l=5" << false << "l=3,l=5" << QStringList{d(5)};
        QTest::newRow("blanks after = and after number")
            << "l= 3 ,bc=  255 " << false << "l= 3 ,bc=  255 " << QStringList{d(3, 255)};
        // The blanks are skipped and the digits on both sides join up, so 1 and 2 read as 12.
        QTest::newRow("blanks tabs line feeds inside a number skipped")
            << "l=1 \t\n2" << false << "l=1 \t\n2" << QStringList{d(12)};

        QTest::newRow("hex") << "bc=&HFF0000" << false << "bc=&HFF0000"
                             << QStringList{d(0, 16711680)};
        QTest::newRow("hex lower case")
            << "fc=&hff" << false << "fc=&hff" << QStringList{d(0, DefaultBack, 255)};
        QTest::newRow("hex stops at non-digit")
            << "l=&H1G" << false << "l=&H1G" << QStringList{d(1)};
        // Octal 17 is 1 * 8 + 7 = 15.
        QTest::newRow("octal") << "l=&O17" << false << "l=&O17" << QStringList{d(15)};
        QTest::newRow("octal stops at 8") << "l=&o78" << false << "l=&o78" << QStringList{d(7)};
        // Hex 8000000D is 2147483648 + 13 = 2147483661. The same value written in plain decimal
        // would exceed the signed range, as the row for 2147483648 shows.
        QTest::newRow("hex system colour")
            << "bc=&H8000000D" << false << "bc=&H8000000D" << QStringList{d(0, 2147483661u)};
        // The sign wraps modulo 2^32: 4294967296 - 2147483635 = 2147483661, the colour of the hex
        // row above.
        QTest::newRow("negative colour is the signed form")
            << "bc=-2147483635" << false << "bc=-2147483635" << QStringList{d(0, 2147483661u)};
        QTest::newRow("hex beyond 32 bits keeps default")
            << "bc=&H100000000" << false << "bc=&H100000000" << QStringList{d(0)};

        // Halves go to the even neighbour, so 2.5 drops to 2 while 3.5 in the next row rises to 4.
        QTest::newRow("length 2.5 to even") << "l=2.5" << false << "l=2.5" << QStringList{d(2)};
        QTest::newRow("length 3.5 to even") << "l=3.5" << false << "l=3.5" << QStringList{d(4)};
        QTest::newRow("leading point") << "l=.6" << false << "l=.6" << QStringList{d(1)};
        QTest::newRow("plus sign") << "l=+7" << false << "l=+7" << QStringList{d(7)};
        QTest::newRow("negative length inert") << "l=-3" << false << "l=-3" << QStringList{d(-3)};
        QTest::newRow("exponent") << "l=1e1" << false << "l=1e1" << QStringList{d(10)};
        // 250E-2 is 2.5, which again rounds to the even 2.
        QTest::newRow("negative exponent")
            << "l=250E-2" << false << "l=250E-2" << QStringList{d(2)};
        QTest::newRow("exponent without digits") << "l=3e" << false << "l=3e" << QStringList{d(3)};
        QTest::newRow("length 32767 kept")
            << "l=32767" << false << "l=32767" << QStringList{d(32767)};
        QTest::newRow("length -32768 kept")
            << "l=-32768" << false << "l=-32768" << QStringList{d(-32768)};
        QTest::newRow("length above 32767 left at 0")
            << "l=32768" << false << "l=32768" << QStringList{d(0)};
        // Rounding comes before the range check: 32767.5 goes to the even 32768, which no longer
        // fits, so the length stays 0.
        QTest::newRow("length rounding past 32767")
            << "l=32767.5" << false << "l=32767.5" << QStringList{d(0)};
        QTest::newRow("length overflowing a double")
            << "l=1e400" << false << "l=1e400" << QStringList{d(0)};
        QTest::newRow("length written as a word")
            << "l=four" << false << "l=four" << QStringList{d(0)};

        // A word is read as the number 0 and stored, unlike an out-of-range number, which leaves
        // the default colour in place.
        QTest::newRow("colours written as words read black")
            << "l=1,bc=red,fc=white" << false << "l=1,bc=red,fc=white" << QStringList{d(1, 0, 0)};
        QTest::newRow("colour above 32-bit signed keeps default")
            << "bc=2147483648,fc=4294967295" << false << "bc=2147483648,fc=4294967295"
            << QStringList{d(0)};
        QTest::newRow("colour overflowing a double keeps default")
            << "bc=1e400" << false << "bc=1e400" << QStringList{d(0)};

        // The value is searched for the letters b, i, u and s, not matched as a word. "underline"
        // holds both a u and an i, so italic comes on as well.
        QTest::newRow("font letters anywhere: underline")
            << "font=underline" << false << "font=underline"
            << QStringList{d(0, DefaultBack, DefaultText, "-iu-")};
        QTest::newRow("font letters anywhere: bold")
            << "font=bold" << false << "font=bold"
            << QStringList{d(0, DefaultBack, DefaultText, "b---")};
        // The semicolon ends the run even inside a font value. The "B" after it has no key, so the
        // second run keeps the defaults.
        QTest::newRow("font letters in any case and order")
            << "Font=S-u;B" << false << "Font=S-u;B"
            << QStringList{d(0, DefaultBack, DefaultText, "--us"), d(0)};
        // A font item, even an empty one, replaces the inherited bold. The next row leaves the
        // item out and bold stays.
        QTest::newRow("empty font switches the label's bold off")
            << "l=2,font=" << true << "l=2,font=" << QStringList{d(2)};
        QTest::newRow("without font item the label's bold stays")
            << "l=2" << true << "l=2" << QStringList{d(2, DefaultBack, DefaultText, "b---")};

        // Several runs together, with bc, fc and font in varying order. The runs of length 1 show
        // that colours and font come from the label's defaults, not from the run before.
        QTest::newRow("options dialog caption")
            << "l=7,bc=240,fc=65535,font=bi;l=1;l=15,fc=16777215,bc=0;l=1;l=20,fc=16777215,font=b,"
               "bc=16711680"
            << false
            << "l=7,bc=240,fc=65535,font=bi;l=1;l=15,fc=16777215,bc=0;l=1;l=20,fc=16777215,font=b,"
               "bc=16711680"
            << QStringList{d(7, 240, 65535, "bi--"), d(1), d(15, 0, 16777215), d(1),
                           d(20, 16711680, 16777215, "b---")};
    }

    void parse()
    {
        QFETCH(QString, format);
        QFETCH(bool, labelBold);
        QFETCH(QString, stored);
        QFETCH(QStringList, runs);

        FormatRun defaults;
        defaults.length = 99; // never inherited: every run starts at length 0
        defaults.backColour = DefaultBack;
        defaults.textColour = DefaultText;
        defaults.bold = labelBold;
        const FormatString::Parsed parsed = FormatString::parse(format, defaults);
        // QCOMPARE leaves the function on a mismatch, so the runs are compared only once the
        // stored text is right.
        QCOMPARE(parsed.formatString, stored);
        QCOMPARE(describe(parsed.runs), runs);
    }
};

// No application object is created, which is enough here because the test only parses and compares
// values.
QTEST_APPLESS_MAIN(TestFormatString)
#include "tst_formatstring.moc"
