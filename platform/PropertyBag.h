#pragma once

#include "platform/Colour.h"

#include <QFont>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

// The host window's store of control properties: key -> text. A missing key reads as its
// default and a value equal to its default is not written, so a store holds only what the
// user changed.
//
// Every reader gives the default when the key is missing and nothing (std::nullopt) when the
// stored text is not a value of its kind or lies outside its range, so that the caller keeps
// the value it has. Controls normally go through a PropertyTable rather than call these one
// by one.
class PropertyBag
{
public:
    // ---- reading ---------------------------------------------------------------------
    // True: "true" in any case, or a whole number other than 0 ("1" as written here, "-1" as
    // some hosts keep it). False: "false" in any case, or 0. Blanks around the text are
    // ignored; anything else ("", "yes", "1.5") is unreadable.
    std::optional<bool> readBool(const QString &key, bool def) const;
    // A whole decimal number with an optional sign, blanks around it ignored, within
    // min..max. Fractions, exponents, hex and trailing text are unreadable.
    std::optional<qint64> readInteger(const QString &key, qint64 def, qint64 min, qint64 max) const;
    std::optional<qint16> readInt16(const QString &key, qint16 def) const;
    std::optional<qint32> readInt32(const QString &key, qint32 def) const;
    // A 32-bit colour value, unsigned as written here or signed as some hosts keep it:
    // "-2147483633" and "2147483663" are both the system button face.
    std::optional<ColourValue> readColour(const QString &key, ColourValue def) const;
    // Every text is readable.
    QString readText(const QString &key, const QString &def) const;
    // QFont::toString's form; fields the text leaves out keep those of `def`. An empty text
    // or one QFont refuses is unreadable.
    std::optional<QFont> readFont(const QString &key, const QFont &def) const;
    // Base64 of a PNG. An empty text is no picture; a text that does not decode to an image
    // is unreadable.
    std::optional<QImage> readImage(const QString &key, const QImage &def = QImage()) const;

    // ---- writing ---------------------------------------------------------------------
    // A value whose text equals its default's is not written, and removes what was there.
    void writeBool(const QString &key, bool value, bool def); // "1" or "0"
    void writeInteger(const QString &key, qint64 value, qint64 def);
    void writeColour(const QString &key, ColourValue value, ColourValue def); // unsigned
    void writeText(const QString &key, const QString &value, const QString &def);
    void writeFont(const QString &key, const QFont &value, const QFont &def);
    void writeImage(const QString &key, const QImage &value, const QImage &def = QImage());

    // ---- the stored texts ------------------------------------------------------------
    // What a host file holds, as it holds it; for hosts that import such files, and tests.
    std::optional<QString> storedText(const QString &key) const;
    void setStoredText(const QString &key, const QString &text);
    void remove(const QString &key);

    bool contains(const QString &key) const { return m_values.contains(key); }
    // In the order the keys were first written, which is the order each control declares
    // for its stored properties.
    QStringList keys() const { return m_order; }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear();

    // Persistence under a settings group (one group per control).
    void saveTo(QSettings &settings, const QString &group) const;
    void loadFrom(QSettings &settings, const QString &group);

private:
    void writeUnlessDefault(const QString &key, const QString &text, const QString &defText);

    QMap<QString, QString> m_values;
    QStringList m_order;
};
