/*
 * Tests a keyed store of texts and the table that moves an object's members in and out of it. The
 * typed readers run over data rows of a stored text, a default and an expected result, and the
 * writers are checked by the texts they leave behind and by a round trip through an INI file. The
 * later tests pass a Sample through the shared table and look at its members, the keys reported
 * back and the order of its puts. One rule runs through the reads: a missing key gives the
 * default, while a text that cannot be read leaves the caller's value as it was.
 */
#include "platform/PropertyBag.h"
#include "platform/PropertyTable.h"

#include <QBuffer>
#include <QSettings>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Key = u"Key"_s;

// Gives the image in the form the rows store it, PNG bytes as base64. PNG loses nothing, so a
// pixel can be compared exactly after decoding.
QString pngText(const QImage &image)
{
    QByteArray png;
    // The buffer writes into png through this pointer, so png has to be declared first and outlive
    // it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

QImage redImage()
{
    // Width and height differ, so a reader that swapped them would fail the size check.
    QImage image(2, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// What a typed reader gave, as a variant; an invalid variant stands for "unreadable".
QVariant readAs(const PropertyBag &bag, const QString &kind, const QVariant &def)
{
    // Turns a reader's result into a variant: a result that tests false becomes the invalid
    // variant, otherwise its content is wrapped. A null image that was read successfully still
    // makes a valid variant, which keeps "no picture" apart from "unreadable".
    const auto wrap = [](const auto &value) {
        return value ? QVariant::fromValue(*value) : QVariant();
    };
    if (kind == u"bool")
        return wrap(bag.readBool(Key, def.toBool()));
    if (kind == u"int16")
        return wrap(bag.readInt16(Key, qint16(def.toInt())));
    if (kind == u"int32")
        return wrap(bag.readInt32(Key, def.toInt()));
    if (kind == u"colour")
        return wrap(bag.readColour(Key, def.toUInt()));
    // Not wrapped, because readText has no failure to report: a stored text is returned as it is.
    if (kind == u"text")
        return bag.readText(Key, def.toString());
    if (kind == u"font")
        return wrap(bag.readFont(Key, def.value<QFont>()));
    // Last resort for a kind not matched above, so a misspelt kind in a row would be read as an
    // image.
    return wrap(bag.readImage(Key, def.value<QImage>()));
}

// A small control for the table: plain members, a value behind accessors, and a record of
// the order in which values were put.
struct Sample
{
    bool enabled = true;
    qint16 style = 1;
    int wide = 1; // a 16-bit value kept in an int
    // Starts away from the table's default, the button face, so a read with the key missing
    // changes it visibly.
    ColourValue colour = 0;
    QString caption;
    QFont font;
    quint8 texture = 0;
    QFont hostFont{u"DejaVu Sans"_s, 9};
    // Filled by the puts of Colour and Caption alone; the other members leave no trace here.
    QStringList puts;

    // The table holds a pointer to this method, not a font, so the default is worked out from the
    // object being read or written. Changing hostFont therefore changes what counts as the default
    // font for that Sample.
    QFont defaultFont() const { return hostFont; }
};

using SampleTable = PropertyTable<Sample>;

// Built on the first call and shared by the tests as a constant. The values live in the Sample
// passed in, so one test cannot affect another through the table.
const SampleTable &sampleTable()
{
    // The order of these rows shows in the results: the keys a read could not apply come back as
    // Style, Wide, Texture, as listed here. Plain members are given by pointer, while value()
    // takes a getter and a put. Wide names qint16 explicitly because its member is an int, and the
    // stored number is to be checked against the narrower type.
    static const SampleTable table{
        SampleTable::member(u"Enabled"_s, &Sample::enabled, true),
        SampleTable::member(u"Style"_s, &Sample::style, 1),
        SampleTable::member<qint16>(u"Wide"_s, &Sample::wide, 1),
        SampleTable::value<ColourValue>(u"Colour"_s, Colour::system(Colour::ButtonFace),
                                        &Sample::colour,
                                        [](Sample &s, ColourValue c) {
                                            // This put returns nothing and so cannot refuse a
                                            // value, unlike the put of Texture, which answers with
                                            // a bool.
                                            s.colour = c;
                                            s.puts.append(u"Colour"_s);
                                        }),
        SampleTable::value<QString>(u"Caption"_s, u"Label1"_s, &Sample::caption,
                                    [](Sample &s, const QString &c) {
                                        s.caption = c;
                                        s.puts.append(u"Caption"_s);
                                    }),
        SampleTable::member(u"Font"_s, &Sample::font, &Sample::defaultFont),
        // Ten textures: a stored number beyond them is refused by its put.
        SampleTable::value<quint8>(u"Texture"_s, 0, &Sample::texture,
                                   [](Sample &s, quint8 t) {
                                       // The check comes before the assignment, so a refused
                                       // number leaves the member untouched: with 11 stored, a
                                       // texture of 4 stays 4. The numbers 0 to 10 pass.
                                       if (t > 10)
                                           return false;
                                       s.texture = t;
                                       return true;
                                   }),
    };
    return table;
}

} // namespace

// Qt Test runs the private slots and feeds a slot from the one of the same name ending in _data.
// The tests make their own bags and samples, so they can run in any order or alone.
class TestPropertyBag : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows that expect a stored value to be read use a default different from it, so a reader that
    // merely handed back the default would fail. The rows for a missing key expect exactly that
    // default.
    void typedReaders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored"); // a null text: the key is missing
        QTest::addColumn<QVariant>("def");
        QTest::addColumn<QVariant>("expected"); // invalid: unreadable, the caller keeps its own
        const QVariant unreadable;
        // Left null on purpose: typedReaders() tests isNull() and stores nothing for it, whereas
        // an empty text is stored under the key.
        const QString missing;

        QTest::newRow("bool written 1") << u"bool"_s << u"1"_s << QVariant(false) << QVariant(true);
        QTest::newRow("bool written 0") << u"bool"_s << u"0"_s << QVariant(true) << QVariant(false);
        // A host may store true as -1, all bits set, so it has to read as true just like 1.
        QTest::newRow("bool -1 of a host")
            << u"bool"_s << u"-1"_s << QVariant(false) << QVariant(true);
        QTest::newRow("bool True") << u"bool"_s << u"True"_s << QVariant(false) << QVariant(true);
        QTest::newRow("bool FALSE") << u"bool"_s << u"FALSE"_s << QVariant(true) << QVariant(false);
        QTest::newRow("bool blanks around")
            << u"bool"_s << u" 1 "_s << QVariant(false) << QVariant(true);
        QTest::newRow("bool missing") << u"bool"_s << missing << QVariant(true) << QVariant(true);
        // A key that is present but empty is not a missing key: the default true is not returned,
        // the read fails.
        QTest::newRow("bool empty") << u"bool"_s << u""_s << QVariant(true) << unreadable;
        QTest::newRow("bool yes") << u"bool"_s << u"yes"_s << QVariant(true) << unreadable;
        QTest::newRow("bool fraction") << u"bool"_s << u"1.5"_s << QVariant(true) << unreadable;

        // Seven is not among the numbers stored below, so a default returned by mistake is
        // noticed.
        const QVariant seven = QVariant::fromValue(qint16(7));
        const auto i16 = [](int v) {
            return QVariant::fromValue(qint16(v));
        };
        QTest::newRow("int16 valid") << u"int16"_s << u"12"_s << seven << i16(12);
        QTest::newRow("int16 signed") << u"int16"_s << u"-1"_s << seven << i16(-1);
        QTest::newRow("int16 plus sign, blanks") << u"int16"_s << u" +5 "_s << seven << i16(5);
        // Both ends of the 16-bit range are readable, and one step further is refused instead of
        // wrapped. Cut to 16 bits, 32768 would turn into -32768 and pass for a real value.
        QTest::newRow("int16 lowest") << u"int16"_s << u"-32768"_s << seven << i16(-32768);
        QTest::newRow("int16 highest") << u"int16"_s << u"32767"_s << seven << i16(32767);
        QTest::newRow("int16 missing") << u"int16"_s << missing << seven << seven;
        QTest::newRow("int16 above range") << u"int16"_s << u"32768"_s << seven << unreadable;
        QTest::newRow("int16 below range") << u"int16"_s << u"-32769"_s << seven << unreadable;
        QTest::newRow("int16 letter") << u"int16"_s << u"x"_s << seven << unreadable;
        // The whole text has to be a decimal integer. A number at its start is not enough, and
        // neither a fraction of zero nor a hex prefix is accepted.
        QTest::newRow("int16 trailing text") << u"int16"_s << u"12px"_s << seven << unreadable;
        QTest::newRow("int16 fraction") << u"int16"_s << u"3.0"_s << seven << unreadable;
        QTest::newRow("int16 hex") << u"int16"_s << u"0x10"_s << seven << unreadable;
        QTest::newRow("int16 empty") << u"int16"_s << u""_s << seven << unreadable;

        QTest::newRow("int32 highest")
            << u"int32"_s << u"2147483647"_s << QVariant(7) << QVariant(2147483647);
        // Spelt as a subtraction because 2147483648 does not fit an int, so the literal with a
        // minus sign would have a wider type.
        QTest::newRow("int32 lowest")
            << u"int32"_s << u"-2147483648"_s << QVariant(7) << QVariant(int(-2147483647 - 1));
        QTest::newRow("int32 missing") << u"int32"_s << missing << QVariant(7) << QVariant(7);
        QTest::newRow("int32 above range")
            << u"int32"_s << u"2147483648"_s << QVariant(7) << unreadable;
        // Too large even for a 64-bit parse, so a reader that goes through a wider type has to
        // notice that conversion failing as well, not just the range check.
        QTest::newRow("int32 beyond 64 bits")
            << u"int32"_s << u"99999999999999999999"_s << QVariant(7) << unreadable;
        QTest::newRow("int32 letter") << u"int32"_s << u"x"_s << QVariant(7) << unreadable;

        // The system colour has its top bit set: it is 2147483663, or 0x8000000F, which is more
        // than a signed 32-bit number can hold.
        const QVariant face = QVariant::fromValue(Colour::system(Colour::ButtonFace));
        const auto colour = [](quint32 v) {
            return QVariant::fromValue(ColourValue(v));
        };
        QTest::newRow("colour red") << u"colour"_s << u"255"_s << face << colour(255);
        QTest::newRow("colour system, unsigned")
            << u"colour"_s << u"2147483661"_s << face << colour(2147483661u);
        // The same 32 bits written as a signed number: -2147483633 + 4294967296 = 2147483663, the
        // button face. The default is 0 here, since using the face would hide a failed read.
        QTest::newRow("colour system, signed")
            << u"colour"_s << u"-2147483633"_s << colour(0) << face;
        QTest::newRow("colour all bits")
            << u"colour"_s << u"4294967295"_s << face << colour(4294967295u);
        QTest::newRow("colour missing") << u"colour"_s << missing << face << face;
        // This row and the next lie one step outside what 32 bits can express, above the unsigned
        // range and below the signed one. Both are refused, not cut down to 32 bits.
        QTest::newRow("colour above 32 bits")
            << u"colour"_s << u"4294967296"_s << face << unreadable;
        QTest::newRow("colour below 32 bits")
            << u"colour"_s << u"-2147483649"_s << face << unreadable;
        QTest::newRow("colour name") << u"colour"_s << u"red"_s << face << unreadable;

        QTest::newRow("text") << u"text"_s << u"Label1"_s << QVariant(u"d"_s)
                              << QVariant(u"Label1"_s);
        // Blanks belong to a text and must survive, though the bool and int16 readers skip them
        // around a value.
        QTest::newRow("text blanks kept")
            << u"text"_s << u"      Label1"_s << QVariant(u"d"_s) << QVariant(u"      Label1"_s);
        QTest::newRow("text empty is a text")
            << u"text"_s << u""_s << QVariant(u"d"_s) << QVariant(u""_s);
        QTest::newRow("text missing")
            << u"text"_s << missing << QVariant(u"d"_s) << QVariant(u"d"_s);

        const QFont host(u"DejaVu Sans"_s, 9);
        QFont courier(u"Courier New"_s, 12);
        courier.setBold(true);
        // Expected result for a stored text that is just a family name: the family is replaced,
        // and the size of 9 comes from the default font.
        QFont familyOnly = host;
        familyOnly.setFamilies({u"Courier New"_s});
        QTest::newRow("font") << u"font"_s << courier.toString() << QVariant(host)
                              << QVariant(courier);
        QTest::newRow("font family only keeps the rest")
            << u"font"_s << u"Courier New"_s << QVariant(host) << QVariant(familyOnly);
        QTest::newRow("font missing") << u"font"_s << missing << QVariant(host) << QVariant(host);
        QTest::newRow("font empty") << u"font"_s << u""_s << QVariant(host) << unreadable;
        // QFont::fromString rejects this description and prints a warning, which typedReaders()
        // announces beforehand.
        QTest::newRow("font three fields")
            << u"font"_s << u"Arial,9,x"_s << QVariant(host) << unreadable;

        // A valid variant holding a null image, not to be confused with the invalid variant for
        // unreadable. An empty stored text means "no picture" and gives this, even where the
        // default is a real image.
        const QVariant none = QVariant::fromValue(QImage());
        QTest::newRow("image") << u"image"_s << pngText(redImage()) << none << QVariant(redImage());
        QTest::newRow("image empty is none") << u"image"_s << u""_s << QVariant(redImage()) << none;
        QTest::newRow("image missing") << u"image"_s << missing << none << none;
        QTest::newRow("image not a picture")
            << u"image"_s << u"bm90IGEgcGljdHVyZQ=="_s << none << unreadable;
    }

    void typedReaders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        QFETCH(QVariant, def);
        QFETCH(QVariant, expected);
        PropertyBag bag;
        if (!stored.isNull())
            bag.setStoredText(Key, stored);
        // Has to be announced before the read. Qt Test also fails the test if the warning never
        // comes, so the condition covers just the rows where a non-empty font text is refused; an
        // empty one is expected to fail without a warning.
        if (kind == u"font" && !stored.isEmpty() && !expected.isValid())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^QFont::fromString"_s));

        const QVariant got = readAs(bag, kind, def);
        // Validity is settled first, as an unreadable result has no value left to compare.
        QCOMPARE(got.isValid(), expected.isValid());
        if (!expected.isValid())
            return;
        // Compared by size and one pixel, since a decoded PNG may come back in another pixel
        // format. In the 2 by 3 image, (1, 2) is the far corner; a null image has no pixel to ask
        // for.
        if (kind == u"image") {
            const QImage image = got.value<QImage>();
            const QImage want = expected.value<QImage>();
            QCOMPARE(image.size(), want.size());
            if (!want.isNull())
                QCOMPARE(image.pixelColor(1, 2), want.pixelColor(1, 2));
        } else if (kind == u"font") {
            // Fonts are compared by their descriptions, the same form the rows store.
            QCOMPARE(got.value<QFont>().toString(), expected.value<QFont>().toString());
        } else {
            QCOMPARE(got, expected);
        }
    }

    // Host files rely on these texts; a default is never written.
    void writtenTexts()
    {
        PropertyBag bag;
        // The last argument of these writers is the default. The values here all differ from it,
        // so each call leaves a key.
        bag.writeBool(u"On"_s, true, false);
        bag.writeBool(u"Off"_s, false, true);
        bag.writeInteger(u"Start"_s, -1, 0);
        bag.writeColour(u"Face"_s, Colour::system(Colour::ButtonFace), 0);
        bag.writeText(u"Caption"_s, u"      Label1"_s, QString());
        // Takes no default: a null image plays that part and removes the key further down.
        bag.writeImage(u"Picture"_s, redImage());
        // Listed in the order written; writing a key again keeps its place.
        bag.writeInteger(u"Start"_s, -2, 0);
        QCOMPARE(bag.keys(), (QStringList{u"On"_s, u"Off"_s, u"Start"_s, u"Face"_s, u"Caption"_s,
                                          u"Picture"_s}));
        QCOMPARE(bag.storedText(u"On"_s), u"1"_s);
        QCOMPARE(bag.storedText(u"Off"_s), u"0"_s);
        QCOMPARE(bag.storedText(u"Start"_s), u"-2"_s);
        // Colours are written unsigned, so the system colour does not appear as -2147483633,
        // although the reader accepts that form too.
        QCOMPARE(bag.storedText(u"Face"_s), u"2147483663"_s);
        QCOMPARE(bag.storedText(u"Caption"_s), u"      Label1"_s);
        // Checked by reading it back, because the bytes of a PNG depend on the encoder and make a
        // poor text to compare with.
        QCOMPARE(bag.readImage(u"Picture"_s)->size(), QSize(2, 3));

        // Back to the default removes the key.
        bag.writeBool(u"On"_s, false, false);
        bag.writeInteger(u"Start"_s, 0, 0);
        bag.writeColour(u"Face"_s, 0, 0);
        bag.writeText(u"Caption"_s, QString(), QString());
        bag.writeImage(u"Picture"_s, QImage());
        // Off stays because it was never set back: it holds false while its default is true.
        QCOMPARE(bag.keys(), QStringList{u"Off"_s});
        // A key written again after it was removed comes last.
        bag.writeBool(u"On"_s, true, false);
        QCOMPARE(bag.keys(), (QStringList{u"Off"_s, u"On"_s}));
    }

    // Follows a bag into an INI file and back through a second QSettings object, so that the
    // values have to survive as text on disk.
    void savedAndLoadedThroughSettings()
    {
        const QFont host(u"DejaVu Sans"_s, 9);
        QFont bold = host;
        bold.setBold(true);
        PropertyBag bag;
        bag.writeColour(u"BackColor"_s, 255, 16711680);
        bag.writeBool(u"UseHover"_s, false, true);
        bag.writeFont(u"Font"_s, bold, host);
        bag.writeText(u"Caption"_s, u"&File Logging"_s, QString());

        QTemporaryDir dir;
        const QString file = dir.filePath(u"store.ini"_s);
        {
            // The inner scope matters: QSettings writes pending changes when it is destroyed,
            // which must happen before the file is opened again below.
            QSettings settings(file, QSettings::IniFormat);
            // A leftover in the same group. saveTo() has to clear it, or it would turn up in
            // loaded.keys() and break the comparison with the bag's own keys.
            settings.setValue(u"Vortaq1/Stale"_s, u"1"_s);
            bag.saveTo(settings, u"Vortaq1"_s);
        }
        PropertyBag loaded;
        QSettings again(file, QSettings::IniFormat);
        loaded.loadFrom(again, u"Vortaq1"_s);
        // The settings file keeps the values; it lists its keys in an order of its own.
        QStringList written = bag.keys();
        QStringList read = loaded.keys();
        written.sort();
        read.sort();
        QCOMPARE(read, written);
        // The defaults passed to these reads differ from the saved values, so a lost key would
        // show as a wrong value: the colour would be 16711680, not 255.
        QCOMPARE(loaded.readColour(u"BackColor"_s, 16711680), ColourValue(255));
        QCOMPARE(loaded.readBool(u"UseHover"_s, true), false);
        QCOMPARE(loaded.readFont(u"Font"_s, host)->bold(), true);
        QCOMPARE(loaded.readText(u"Caption"_s, QString()), u"&File Logging"_s);
    }

    // ---- the table ---------------------------------------------------------------------

    void tableReadsDefaultsAndKeepsWhatItCannotRead()
    {
        // Covers the three outcomes in one read: Enabled is readable, Style, Wide and Texture are
        // refused, and Colour, Caption and Font are missing.
        PropertyBag bag;
        bag.setStoredText(u"Enabled"_s, u"-1"_s);
        bag.setStoredText(u"Style"_s, u"x"_s);
        bag.setStoredText(u"Wide"_s, u"40000"_s); // beyond 16 bits, though the member is wide
        bag.setStoredText(u"Texture"_s, u"11"_s);

        Sample s;
        // Members start at values that are neither the table's default nor the stored one, so
        // kept, defaulted and read can be told apart. Style, for example, has 5 here, a default of
        // 1 and an unreadable "x".
        s.enabled = false;
        s.style = 5;
        s.wide = 3;
        s.colour = 255;
        s.texture = 4;
        s.hostFont.setPointSize(11);
        const QStringList kept = sampleTable().read(bag, s);

        // Refused for three different reasons: not a number, beyond 16 bits, and turned down by
        // the put. The caller sees the same result for all of them, the key in this list and the
        // old value in the member.
        QCOMPARE(kept, (QStringList{u"Style"_s, u"Wide"_s, u"Texture"_s}));
        QCOMPARE(s.enabled, true);
        QCOMPARE(s.style, qint16(5));
        QCOMPARE(s.wide, 3);
        QCOMPARE(s.texture, quint8(4));
        QCOMPARE(s.colour, Colour::system(Colour::ButtonFace)); // missing: the default
        QCOMPARE(s.caption, u"Label1"_s);
        QCOMPARE(s.font.pointSize(), 11); // a default that follows the host
    }

    void tableWritesWhatDiffersAndReadsItBack()
    {
        // The remaining members already start at their defaults, so these three assignments make
        // the whole sample equal to the table's defaults and nothing should be written.
        Sample s;
        s.caption = u"Label1"_s;
        s.colour = Colour::system(Colour::ButtonFace);
        s.font = s.hostFont;
        PropertyBag bag;
        sampleTable().write(bag, s);
        // On failure the message names the keys that were written needlessly.
        QVERIFY2(bag.isEmpty(), qPrintable(bag.keys().join(u' ')));

        s.enabled = false;
        s.wide = 70000; // written as it is, not cut to 16 bits
        s.colour = 65280;
        s.caption = u"      Label1"_s;
        s.font.setItalic(true);
        s.texture = 9;
        sampleTable().write(bag, s);
        QCOMPARE(bag.storedText(u"Enabled"_s), u"0"_s);
        QCOMPARE(bag.storedText(u"Wide"_s), u"70000"_s);
        // Style still has its default of 1, so it leaves no key.
        QVERIFY(!bag.contains(u"Style"_s));

        Sample back;
        // Neither the default 1 nor the written 70000, so finding Wide in the list means that this
        // 3 was kept. Writing does not check the 16-bit range but reading does, so such a value
        // does not come back.
        back.wide = 3;
        QCOMPARE(sampleTable().read(bag, back), QStringList{u"Wide"_s});
        QCOMPARE(back.enabled, false);
        QCOMPARE(back.colour, ColourValue(65280));
        QCOMPARE(back.caption, u"      Label1"_s);
        QCOMPARE(back.font.italic(), true);
        QCOMPARE(back.texture, quint8(9));
    }

    void tableReadsInTheOrderGiven()
    {
        PropertyBag bag;
        bag.writeText(u"Caption"_s, u"c"_s, QString());
        Sample s;
        s.style = 5;
        // Announced before the read that causes it; the test also fails if the warning does not
        // appear.
        QTest::ignoreMessage(QtWarningMsg, "PropertyTable: no stored property \"NoSuchKey\"");
        // Caption comes before Colour here, the reverse of the table, so puts shows which order
        // was followed. Colour is missing from the bag and still goes through its put, with the
        // default. An unknown key is reported like an unreadable one.
        const QStringList kept = sampleTable().read(bag, s, {u"Caption", u"Colour", u"NoSuchKey"});
        QCOMPARE(s.puts, (QStringList{u"Caption"_s, u"Colour"_s}));
        QCOMPARE(kept, QStringList{u"NoSuchKey"_s});
        QCOMPARE(s.style, qint16(5)); // not in the order: not read
    }

    void withinNarrowsTheRange_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("read");
        // Both limits are inclusive. 0 and 21 fit a qint16 easily, so it is the narrowed range
        // that refuses them.
        QTest::newRow("0") << u"0"_s << false;
        QTest::newRow("1") << u"1"_s << true;
        QTest::newRow("20") << u"20"_s << true;
        QTest::newRow("21") << u"21"_s << false;
    }

    void withinNarrowsTheRange()
    {
        QFETCH(QString, stored);
        QFETCH(bool, read);
        // One entry used without a table; its read() answers with a bool where the table's gives a
        // list of keys.
        const SampleTable::Entry entry =
            SampleTable::member(u"Style"_s, &Sample::style, 1).within(1, 20);
        PropertyBag bag;
        bag.setStoredText(u"Style"_s, stored);
        Sample s;
        s.style = 7;
        QCOMPARE(entry.read(bag, s), read);
        // A refused number must leave the 7 set above.
        QCOMPARE(s.style, read ? qint16(stored.toInt()) : qint16(7));
    }
};

// Fonts need a GUI application object, which this macro creates when the test is built with Qt's
// GUI module.
QTEST_MAIN(TestPropertyBag)
#include "tst_propertybag.moc"
