/*
 * Tells whether credentials name a user, splits them from an option and encodes them for a header.
 */
#include "engine/Credentials.h"

bool Credentials::Given() const
{
    return !User.isEmpty() && User.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0;
}

Credentials Credentials::FromUserOption(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return {text, QString()};
    // "a:b:c" gives user "a" and password "b:c".
    return {text.left(colon), text.mid(colon + 1)};
}

QByteArray Credentials::BasicValue() const
{
    return QByteArrayLiteral("Basic ") + (User + u':' + Password).toUtf8().toBase64();
}
