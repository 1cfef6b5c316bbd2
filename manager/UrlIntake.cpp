/*
 * Picks out web links with one test on trimmed text. The clipboard's text counts only as a whole
 * and if not yet listed; a file is taken line by line.
 */
#include "manager/UrlIntake.h"

#include "handover/LinkOffer.h"
#include "platform/TextLines.h"

#include <QFile>

namespace UrlIntake {

std::optional<QString> FromClipboard(const QString &clipboardText, const QStringList &listed)
{
    const QString text = clipboardText.trimmed();
    if (text.isEmpty() || !LinkOffers::IsWebLink(text) || listed.contains(text))
        return std::nullopt;
    return text;
}

QStringList FromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // Without any line end both searches give -1, so the array is cut to 0 bytes and no link is
    // returned.
    if (file.error() != QFileDevice::NoError) {
        // Only lines that ended before the failure: the last one may be cut short.
        bytes.truncate(qMax(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r')) + 1);
    }
    QStringList links;
    for (const QString &raw : TextLines::SplitLines(QString::fromUtf8(bytes))) {
        const QString line = raw.trimmed();
        if (LinkOffers::IsWebLink(line))
            links.append(line);
    }
    return links;
}

} // namespace UrlIntake
