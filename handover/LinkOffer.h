#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A link handed to the running window, with what the browser knew about it. Only `url` is
// required; the other fields are empty when unknown. The cookies are the user's secrets: they
// stay in memory and are never logged, shown or stored.
struct LinkOffer
{
    QString url;
    QString referrer;
    QString cookies; // as a Cookie line carries them: "name=value; other=value"
    QString userAgent;
    QString fileName; // the browser's suggested name for the file
    bool operator==(const LinkOffer &) const = default;
};

namespace LinkOffers {

// Links that carry nothing but their URLs.
QList<LinkOffer> FromUrls(const QStringList &urls);

// True for a text that begins with "http://" or "https://", letters compared without regard
// to case.
bool IsWebLink(QStringView text);

// Why the window must not take this link, in the words it logs; empty when it may. Only
// http:// and https:// links are taken, without control characters anywhere a request line
// would carry them (so that no field can add a header of its own), and within size limits.
QString Refusal(const LinkOffer &offer);

// The longest URL, and the longest of any other field, that a link may carry.
constexpr qsizetype MaxUrlLength = 64 * 1024;
constexpr qsizetype MaxFieldLength = 64 * 1024;

// A text as a log line may show it: control characters as "?", cut after `limit` characters
// with "...", so that a hostile text can neither break the line nor flood the log.
QString Shown(const QString &text, qsizetype limit = 200);

// The field names of a link in a message, as the browser extension sends them.
inline const QString UrlField = QStringLiteral("url");
inline const QString ReferrerField = QStringLiteral("referrer");
inline const QString CookiesField = QStringLiteral("cookies");
inline const QString UserAgentField = QStringLiteral("userAgent");
inline const QString FileNameField = QStringLiteral("fileName");

QJsonObject ToJson(const LinkOffer &offer);
// Reads a link object: "url" must be text, the other fields text when present (null counts as
// absent). False, with the reason in `error`, for anything else.
bool FromJson(const QJsonValue &value, LinkOffer &offer, QString *error);

} // namespace LinkOffers
