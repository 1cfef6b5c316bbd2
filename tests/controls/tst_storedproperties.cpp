#include "controls/ActiveLabel.h"
#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"
#include "platform/PropertyBag.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The properties every control of the family stores under the same keys, set through the
// control's own setter and read back through its getter.
template<class Control> void assign(Control &c, const QString &key, const QVariant &value)
{
    if (key == u"Enabled")
        c.setEnabled(value.toBool());
    else if (key == u"BorderStyle")
        c.setBorderStyle(qint16(value.toInt()));
    else if (key == u"Appearance")
        c.setAppearance(qint16(value.toInt()));
    else if (key == u"BackColor")
        c.setBackColor(value.toUInt());
    else if (key == u"Font")
        c.setFont(value.value<QFont>());
}

template<class Control> QVariant current(Control &c, const QString &key)
{
    if (key == u"Enabled")
        return c.Enabled();
    if (key == u"BorderStyle")
        return int(c.BorderStyle());
    if (key == u"Appearance")
        return int(c.Appearance());
    if (key == u"BackColor")
        return c.BackColor();
    return c.Font().toString();
}

// What `key` holds after the control, set to `before`, has read `bag`.
template<class Control>
QVariant readBack(const PropertyBag &bag, const QString &key, const QVariant &before)
{
    QWidget host;
    host.setFont(QFont(u"DejaVu Sans"_s, 9));
    auto *control = new Control(&host);
    assign(*control, key, before);
    control->ReadProperties(bag);
    return current(*control, key);
}

// A disabled control with border style 1 after reading `bag`, told as text.
template<class Control> QString afterReading(const PropertyBag &bag)
{
    QWidget host;
    auto *control = new Control(&host);
    control->setEnabled(false);
    control->setBorderStyle(1);
    control->ReadProperties(bag);
    return u"enabled %1, border style %2"_s.arg(int(control->Enabled()))
        .arg(int(control->BorderStyle()));
}

QVariant expectedValue(const QString &key, const QVariant &value)
{
    if (key == u"Font")
        return value.value<QFont>().toString();
    if (key == u"BorderStyle" || key == u"Appearance")
        return value.toInt();
    return value;
}

} // namespace

class TestStoredProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The case that had the log view enabled with its style kept, and the label and the
    // check box disabled with style 0.
    void hostFileValuesReadAlikeInEveryControl()
    {
        PropertyBag bag;
        bag.setStoredText(u"Enabled"_s, u"-1"_s);
        bag.setStoredText(u"BorderStyle"_s, u"x"_s);
        const QString enabledStyleKept = u"enabled 1, border style 1"_s;
        QCOMPARE(afterReading<ActiveLabel>(bag), enabledStyleKept);
        QCOMPARE(afterReading<FlatCheckBox>(bag), enabledStyleKept);
        QCOMPARE(afterReading<Logger>(bag), enabledStyleKept);
    }

    void sharedKeysReadAlike_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // a null text: the key is missing
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("after");
        const QString missing;
        const QVariant face = QVariant::fromValue(Colour::system(Colour::ButtonFace));
        QFont courier(u"Courier New"_s, 12);
        courier.setBold(true);
        const QFont host(u"DejaVu Sans"_s, 9);

        QTest::newRow("Enabled 1") << u"Enabled"_s << u"1"_s << QVariant(false) << QVariant(true);
        QTest::newRow("Enabled True")
            << u"Enabled"_s << u"True"_s << QVariant(false) << QVariant(true);
        QTest::newRow("Enabled 0") << u"Enabled"_s << u"0"_s << QVariant(true) << QVariant(false);
        QTest::newRow("Enabled unreadable kept")
            << u"Enabled"_s << u"yes"_s << QVariant(false) << QVariant(false);
        QTest::newRow("Enabled missing is true")
            << u"Enabled"_s << missing << QVariant(false) << QVariant(true);

        QTest::newRow("BorderStyle 1") << u"BorderStyle"_s << u"1"_s << QVariant(0) << QVariant(1);
        QTest::newRow("BorderStyle beyond 16 bits kept")
            << u"BorderStyle"_s << u"40000"_s << QVariant(1) << QVariant(1);
        QTest::newRow("BorderStyle missing is 0")
            << u"BorderStyle"_s << missing << QVariant(1) << QVariant(0);
        QTest::newRow("Appearance 0") << u"Appearance"_s << u"0"_s << QVariant(1) << QVariant(0);
        QTest::newRow("Appearance fraction kept")
            << u"Appearance"_s << u"0.5"_s << QVariant(0) << QVariant(0);

        QTest::newRow("BackColor signed system colour")
            << u"BackColor"_s << u"-2147483633"_s << QVariant::fromValue(ColourValue(255)) << face;
        QTest::newRow("BackColor unreadable kept")
            << u"BackColor"_s << u"red"_s << QVariant::fromValue(ColourValue(255))
            << QVariant::fromValue(ColourValue(255));
        QTest::newRow("BackColor missing is the button face")
            << u"BackColor"_s << missing << QVariant::fromValue(ColourValue(255)) << face;

        QTest::newRow("Font") << u"Font"_s << courier.toString() << QVariant(host)
                              << QVariant(courier);
        QTest::newRow("Font empty kept")
            << u"Font"_s << u""_s << QVariant(courier) << QVariant(courier);
        QTest::newRow("Font missing is the host's")
            << u"Font"_s << missing << QVariant(courier) << QVariant(host);
    }

    void sharedKeysReadAlike()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QVariant, before);
        QFETCH(QVariant, after);
        PropertyBag bag;
        if (!stored.isNull())
            bag.setStoredText(key, stored);
        const QVariant want = expectedValue(key, after);
        QCOMPARE(readBack<ActiveLabel>(bag, key, before), want);
        QCOMPARE(readBack<FlatCheckBox>(bag, key, before), want);
        QCOMPARE(readBack<Logger>(bag, key, before), want);
    }
};

QTEST_MAIN(TestStoredProperties)
#include "tst_storedproperties.moc"
