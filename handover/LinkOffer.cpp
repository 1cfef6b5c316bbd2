/*
 * Builds link offers, checks them and converts them to and from JSON. Reading and judging are
 * separate steps: FromJson looks only at JSON types, so an empty or non-web URL gets through it
 * and is caught by Refusal. Refusal returns the first problem it finds, and passes the URL through
 * Shown before quoting it.
 */
#include "handover/LinkOffer.h"

#include "engine/Url.h"

namespace LinkOffers {

QList<LinkOffer> FromUrls(const QStringList &urls)
{
    QList<LinkOffer> links;
    for (const QString &url : urls) {
        LinkOffer link;
        link.url = url;
        links.append(link);
    }
    return links;
}

bool IsWebLink(QStringView text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString Shown(const QString &text, qsizetype limit)
{
    QString shown = text.left(limit);
    for (QChar &c : shown) {
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u'?';
    }
    // The dots come on top of the limit: with a limit of 200, a text of 201 characters becomes
    // 203.
    if (text.size() > limit)
        shown += QStringLiteral("...");
    return shown;
}

QString Refusal(const LinkOffer &offer)
{
    // Trimmed only for these checks; the offer keeps its spaces, so whoever uses offer.url
    // afterwards has to allow for them.
    const QString url = offer.url.trimmed();
    if (url.isEmpty())
        return QStringLiteral("No URL given");
    if (url.size() > MaxUrlLength)
        return QStringLiteral("URL longer than %1 characters").arg(MaxUrlLength);
    // A password in the URL is not repeated in the log.
    const QString shown = Shown(Url::UrlWithoutPassword(url));
    if (!IsWebLink(url))
        return QStringLiteral("Only http:// and https:// links are taken: ") + shown;
    // The engine's own rule: no control characters, no password over plain http://.
    if (const QString refusal = Url::UrlRefusal(url); !refusal.isEmpty())
        return refusal + QStringLiteral(" (") + shown + u')';
    // The values are references into `offer`, so large cookies are not copied just to be measured.
    const struct
    {
        const QString &value;
        QString name;
    } fields[] = {{offer.referrer, QStringLiteral("referrer")},
                  {offer.cookies, QStringLiteral("cookies")},
                  {offer.userAgent, QStringLiteral("user agent")},
                  {offer.fileName, QStringLiteral("file name")}};
    for (const auto &field : fields) {
        // The value itself is not repeated: it may be a secret (the cookies).
        if (field.value.size() > MaxFieldLength)
            return QStringLiteral("The %1 of %2 is longer than %3 characters")
                .arg(field.name, shown)
                .arg(MaxFieldLength);
        if (Url::HasControlChars(field.value))
            return QStringLiteral("The %1 of %2 holds a control character").arg(field.name, shown);
    }
    // An empty referrer means unknown and is fine. Unlike the URL it is not trimmed, so a leading
    // space is enough to have it refused.
    if (!offer.referrer.isEmpty() && !IsWebLink(offer.referrer))
        return QStringLiteral("The referrer of %1 is no http:// or https:// address").arg(shown);
    return QString();
}

QJsonObject ToJson(const LinkOffer &offer)
{
    QJsonObject object{{UrlField, offer.url}};
    const std::pair<const QString &, const QString &> optional[] = {
        {ReferrerField, offer.referrer},
        {CookiesField, offer.cookies},
        {UserAgentField, offer.userAgent},
        {FileNameField, offer.fileName}};
    for (const auto &[name, value] : optional) {
        // Left out when empty, which FromJson reads back as empty, so an offer survives the round
        // trip unchanged.
        if (!value.isEmpty())
            object.insert(name, value);
    }
    return object;
}

bool FromJson(const QJsonValue &value, LinkOffer &offer, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("A link is no JSON object");
        return false;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue url = object.value(UrlField);
    if (!url.isString()) {
        *error = url.isUndefined() || url.isNull() ? QStringLiteral("A link without \"url\"")
                                                   : QStringLiteral("\"url\" is no text");
        return false;
    }
    // Filled aside and copied out at the end, so a failure leaves the caller's offer as it was.
    LinkOffer read;
    read.url = url.toString();
    // Each name is paired with a pointer into `read`, so one loop can check and fill all four
    // fields.
    const std::pair<const QString &, QString *> optional[] = {{ReferrerField, &read.referrer},
                                                              {CookiesField, &read.cookies},
                                                              {UserAgentField, &read.userAgent},
                                                              {FileNameField, &read.fileName}};
    for (const auto &[name, target] : optional) {
        const QJsonValue field = object.value(name);
        if (field.isUndefined() || field.isNull())
            continue;
        if (!field.isString()) {
            *error = u'"' + name + QStringLiteral("\" is no text");
            return false;
        }
        *target = field.toString();
    }
    offer = read;
    return true;
}

} // namespace LinkOffers
