#include "platform/PropertyBag.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QSettings>

QString PropertyBag::toText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    case QMetaType::QImage: {
        const QImage image = value.value<QImage>();
        if (image.isNull())
            return QString();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QString::fromLatin1(png.toBase64());
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

QVariant PropertyBag::fromText(const QString &text, const QVariant &like)
{
    switch (like.metaType().id()) {
    case QMetaType::QFont: {
        QFont font = like.value<QFont>();
        if (!font.fromString(text))
            return like;
        return font;
    }
    case QMetaType::QImage: {
        QImage image;
        if (!text.isEmpty())
            image.loadFromData(QByteArray::fromBase64(text.toLatin1()), "PNG");
        return image;
    }
    case QMetaType::Bool:
        return text == QLatin1String("1") ||
               text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    default: {
        QVariant v(text);
        if (like.isValid() && !v.convert(like.metaType()))
            return like;
        return v;
    }
    }
}

QVariant PropertyBag::ReadProperty(const QString &key, const QVariant &defaultValue) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return defaultValue;
    return fromText(*it, defaultValue);
}

void PropertyBag::WriteProperty(const QString &key, const QVariant &value,
                                const QVariant &defaultValue)
{
    const QString text = toText(value);
    if (text == toText(defaultValue))
        m_values.remove(key);
    else
        m_values.insert(key, text);
}

void PropertyBag::saveTo(QSettings &settings, const QString &group) const
{
    settings.beginGroup(group);
    settings.remove(QString()); // the group holds exactly what the bag holds
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

void PropertyBag::loadFrom(QSettings &settings, const QString &group)
{
    m_values.clear();
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        m_values.insert(key, settings.value(key).toString());
    settings.endGroup();
}
