#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

class QFont;
class QSettings;

// The host window's store of control properties: key -> text. A missing key reads as its
// default and a value equal to its default is not written, so a store holds only what the
// user changed. Values of any QVariant type the controls use (numbers, booleans, texts,
// QFont, QImage) are kept as text and read back into the type of the default.
class PropertyBag
{
public:
    QVariant ReadProperty(const QString &key, const QVariant &defaultValue) const;
    void WriteProperty(const QString &key, const QVariant &value, const QVariant &defaultValue);

    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const { return m_values.keys(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear() { m_values.clear(); }

    // Persistence under a settings group (one group per control).
    void saveTo(QSettings &settings, const QString &group) const;
    void loadFrom(QSettings &settings, const QString &group);

    // The text forms used for values; exposed for tests and for hosts that show them.
    static QString toText(const QVariant &value);
    static QVariant fromText(const QString &text, const QVariant &like);

private:
    QMap<QString, QString> m_values;
};
