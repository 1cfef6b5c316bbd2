/*
 * Converts typed values to and from text kept in a map, with a separate list holding the key
 * order. Reads go through storedText, so a missing key yields the default before any parsing is
 * tried, and text that does not parse yields nullopt. Writes turn both the value and its default
 * into text and meet in writeUnlessDefault, which either stores or removes the key. saveTo and
 * loadFrom carry the raw texts to and from a settings group without interpreting them, so a bad
 * value only shows when its typed reader runs.
 */
#include "platform/PropertyBag.h"

#include <QBuffer>
#include <QSettings>
#include <limits>

namespace {

// Base 10 is fixed, so "010" is 10 and "0x10" is refused. A number too large for 64 bits also
// fails the conversion and gives nullopt rather than a clipped value.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A null image becomes an empty text, the same form readImage turns back into a null image. Images
// are compared with their defaults through this text too, so two null images count as equal.
QString imageText(const QImage &image)
{
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace

// ---- reading -------------------------------------------------------------------------

std::optional<QString> PropertyBag::storedText(const QString &key) const
{
    // Keeps a missing key apart from one stored with an empty text: only the first lets the
    // readers fall back to their default.
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<bool> PropertyBag::readBool(const QString &key, bool def) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return def;
    const QString t = text->trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    if (const std::optional<qint64> n = wholeNumber(t))
        return *n != 0;
    return std::nullopt;
}

// The range applies to stored text only; a default outside min..max is returned as it is.
std::optional<qint64> PropertyBag::readInteger(const QString &key, qint64 def, qint64 min,
                                               qint64 max) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return def;
    const std::optional<qint64> n = wholeNumber(*text);
    if (!n || *n < min || *n > max)
        return std::nullopt;
    return n;
}

std::optional<qint16> PropertyBag::readInt16(const QString &key, qint16 def) const
{
    const std::optional<qint64> n = readInteger(key, def, std::numeric_limits<qint16>::min(),
                                                std::numeric_limits<qint16>::max());
    return n ? std::optional<qint16>(qint16(*n)) : std::nullopt;
}

std::optional<qint32> PropertyBag::readInt32(const QString &key, qint32 def) const
{
    const std::optional<qint64> n = readInteger(key, def, std::numeric_limits<qint32>::min(),
                                                std::numeric_limits<qint32>::max());
    return n ? std::optional<qint32>(qint32(*n)) : std::nullopt;
}

// The range spans both forms, from -2147483648 to 4294967295. The cast to quint32 wraps a negative
// number by 2^32: -2147483633 + 4294967296 = 2147483663.
std::optional<ColourValue> PropertyBag::readColour(const QString &key, ColourValue def) const
{
    // A signed form is the same 32 bits: a system colour comes back negative.
    const std::optional<qint64> n = readInteger(key, def, std::numeric_limits<qint32>::min(),
                                                std::numeric_limits<quint32>::max());
    return n ? std::optional<ColourValue>(ColourValue(quint32(*n))) : std::nullopt;
}

QString PropertyBag::readText(const QString &key, const QString &def) const
{
    return storedText(key).value_or(def);
}

std::optional<QFont> PropertyBag::readFont(const QString &key, const QFont &def) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return def;
    QFont font = def;
    if (text->trimmed().isEmpty() || !font.fromString(*text))
        return std::nullopt;
    return font;
}

std::optional<QImage> PropertyBag::readImage(const QString &key, const QImage &def) const
{
    const std::optional<QString> text = storedText(key);
    if (!text)
        return def;
    QImage image;
    // fromBase64 skips characters that are not Base64 instead of failing, so it is the PNG
    // decoding that rejects a damaged text.
    if (!text->isEmpty() && !image.loadFromData(QByteArray::fromBase64(text->toLatin1()), "PNG"))
        return std::nullopt;
    return image;
}

// ---- writing -------------------------------------------------------------------------

void PropertyBag::setStoredText(const QString &key, const QString &text)
{
    // Checked before the insert, while a new key can still be told from an old one. Overwriting
    // keeps a key's place, and m_order never lists it twice.
    if (!m_values.contains(key))
        m_order.append(key);
    m_values.insert(key, text);
}

// Both containers change together, since saveTo walks m_order and looks up each value. A key
// removed and written again goes to the end.
void PropertyBag::remove(const QString &key)
{
    m_values.remove(key);
    m_order.removeOne(key);
}

void PropertyBag::clear()
{
    m_values.clear();
    m_order.clear();
}

// Equality is judged on the texts, so values of any kind count as default when they are written
// the same way.
void PropertyBag::writeUnlessDefault(const QString &key, const QString &text,
                                     const QString &defText)
{
    if (text == defText)
        remove(key);
    else
        setStoredText(key, text);
}

void PropertyBag::writeBool(const QString &key, bool value, bool def)
{
    const auto text = [](bool b) {
        return b ? QStringLiteral("1") : QStringLiteral("0");
    };
    writeUnlessDefault(key, text(value), text(def));
}

void PropertyBag::writeInteger(const QString &key, qint64 value, qint64 def)
{
    writeUnlessDefault(key, QString::number(value), QString::number(def));
}

void PropertyBag::writeColour(const QString &key, ColourValue value, ColourValue def)
{
    writeUnlessDefault(key, QString::number(value), QString::number(def));
}

void PropertyBag::writeText(const QString &key, const QString &value, const QString &def)
{
    writeUnlessDefault(key, value, def);
}

void PropertyBag::writeFont(const QString &key, const QFont &value, const QFont &def)
{
    writeUnlessDefault(key, value.toString(), def.toString());
}

void PropertyBag::writeImage(const QString &key, const QImage &value, const QImage &def)
{
    writeUnlessDefault(key, imageText(value), imageText(def));
}

// ---- persistence ---------------------------------------------------------------------

void PropertyBag::saveTo(QSettings &settings, const QString &group) const
{
    // The group is opened first because the removal below acts on the current group; the other
    // groups in the settings stay untouched.
    settings.beginGroup(group);
    settings.remove(QString()); // the group holds exactly what the bag holds
    for (const QString &key : m_order)
        settings.setValue(key, m_values.value(key));
    settings.endGroup();
}

void PropertyBag::loadFrom(QSettings &settings, const QString &group)
{
    clear();
    settings.beginGroup(group);
    // Keys directly in the group are read, not those of nested groups. Their order here becomes
    // the bag's order, whatever order they were saved in.
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        setStoredText(key, settings.value(key).toString());
    settings.endGroup();
}
