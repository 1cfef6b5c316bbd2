/*
 * Converts a log to the bytes of a text file and back, in the system's encoding. Writing puts each
 * entry on its own line with its category and style at the end; reading splits on carriage returns
 * and takes those numbers off again. Reading fills no buffer itself: it returns plain lines and
 * stops at the first number that does not fit.
 */
#include "controls/LogFile.h"

#include "controls/LogBuffer.h"
#include "platform/TextNumber.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace {

// The number value of a piece of a log line: blanks, tabs and line feeds are ignored, a
// decimal with optional sign and fraction is read from the start and rounded halves to even;
// nothing when it does not fit a byte.
std::optional<int> byteValue(QStringView text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            digits.append(c);
    }
    const qint64 value = TextNumber::leadingInteger(digits);
    if (value < 0 || value > 255)
        return std::nullopt;
    return int(value);
}

} // namespace

namespace LogFile {

QByteArray Text(const LogBuffer &buffer, const QString &header, const QString &savedOn)
{
    QStringEncoder encode(QStringConverter::System);
    QByteArray out;
    auto line = [&](const QString &text) {
        out += encode(text);
        out += "\r\n";
    };
    if (!header.isEmpty())
        line(header);
    line(QLatin1String(SavedOnPrefix) + savedOn);
    for (int i = 1; i <= buffer.GetCount(); ++i) {
        const LogEntry &entry = buffer.entry(i);
        // "Disk full" with category 1 and style 3 is written as "Disk full|1,3".
        line(entry.text + u'|' + QString::number(entry.category) + u',' +
             QString::number(entry.style));
    }
    return out;
}

Reading Read(const QByteArray &bytes)
{
    Reading reading;
    QStringDecoder decode(QStringConverter::System);
    const QString text = decode(bytes);
    qsizetype from = 0;
    const qsizetype size = text.size();
    while (from < size) {
        qsizetype end = text.indexOf(u'\r', from);
        if (end < 0)
            end = size;
        const QStringView line = QStringView(text).mid(from, end - from);
        // Without a CR this passes size and ends the loop. A file ending in CR LF yields no extra
        // empty line.
        from = end + 1;
        if (from < size && end < size && text.at(from) == u'\n')
            ++from;

        Line read{line.toString()};
        // The last bar is the separator, since a message may hold bars itself: "a|b|2,1" gives
        // "a|b", category 2, style 1.
        const qsizetype bar = line.lastIndexOf(u'|');
        if (bar >= 0) {
            read.text = line.left(bar).toString();
            const QStringView suffix = line.mid(bar + 1);
            const qsizetype comma = suffix.indexOf(u',');
            std::optional<int> category;
            // Starts at 0 so that a suffix without a comma, such as "3", passes the check below
            // with style 0.
            std::optional<int> style = 0;
            if (comma >= 1) {
                category = byteValue(suffix.left(comma));
                style = byteValue(suffix.mid(comma + 1));
            } else {
                category = byteValue(suffix);
            }
            // Only the byte range is checked here: category 9 passes, though LogBuffer takes just
            // 0 to 7, while 300 stops the reading. Lines read before that stay in the result.
            if (!category || !style) {
                reading.failure = QStringLiteral("Overflow");
                break;
            }
            read.category = *category;
            read.style = *style;
        }
        reading.lines.append(read);
    }
    return reading;
}

} // namespace LogFile
