/*
 * Puts certain HTTP statuses into plain words. Words holds the only list of them, and Said and
 * Told take its empty result to mean "not final", so a case added there reaches both.
 */
#include "engine/FinalReply.h"

namespace FinalReply {

QString Words(int status)
{
    switch (status) {
    case 401:
        return QStringLiteral("the server asks for a user name and password");
    case 403:
        return QStringLiteral("the server refuses to give this file");
    case 404:
        return QStringLiteral("the server has no file at this URL");
    case 410:
        return QStringLiteral("the file is gone from the server for good");
    default:
        return QString();
    }
}

QString Said(int status, const QString &reasonPhrase)
{
    const QString words = Words(status);
    if (words.isEmpty())
        return QString();
    // Trimmed first so that a blank reason gives "(404)", with no stray space before the bracket.
    const QString reason = reasonPhrase.trimmed();
    return words + QStringLiteral(" (") + QString::number(status) +
           (reason.isEmpty() ? QString() : u' ' + reason) + u')';
}

QString Told(int status, const QString &reasonPhrase)
{
    const QString said = Said(status, reasonPhrase);
    return said.isEmpty() ? reasonPhrase : said;
}

} // namespace FinalReply
