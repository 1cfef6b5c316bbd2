#include "engine/HttpReply.h"

#include "platform/TextNumber.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace HttpReply {

namespace {

// A run of decimal digits and nothing else, within 64 bits.
bool readCount(QStringView text, qint64 &out)
{
    if (text.isEmpty())
        return false;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

bool sameName(const QString &a, const QString &b, int CmpMode)
{
    return a.compare(b, CmpMode == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// Where a header that starts at `from` ends: its last line's end (a CR before the LF
// excluded) and the first byte after the blank line; BlankLine -1 when none has come yet.
struct HeaderEnd
{
    qsizetype BlankLine = -1;
    qsizetype BodyStart = 0;
};

HeaderEnd headerEnd(const QByteArray &received, qsizetype from)
{
    for (qsizetype lf = received.indexOf('\n', from); lf >= 0;
         lf = received.indexOf('\n', lf + 1)) {
        const qsizetype next = lf + 1;
        qsizetype after = -1;
        if (next < received.size() && received.at(next) == '\n')
            after = next + 1;
        else if (next + 1 < received.size() && received.at(next) == '\r' &&
                 received.at(next + 1) == '\n')
            after = next + 2;
        if (after < 0)
            continue;
        HeaderEnd end;
        end.BlankLine = lf > from && received.at(lf - 1) == '\r' ? lf - 1 : lf;
        end.BodyStart = after;
        return end;
    }
    return {};
}

// The status code of the status line at `from` ("HTTP/1.1 103 Early Hints"); 0 without one.
int statusOf(const QByteArray &received, qsizetype from)
{
    const qsizetype blank = received.indexOf(' ', from);
    const qsizetype lineEnd = received.indexOf('\n', from);
    if (blank < 0 || (lineEnd >= 0 && blank > lineEnd) || blank + 3 >= received.size())
        return 0;
    int code = 0;
    for (qsizetype i = blank + 1; i < blank + 4; ++i) {
        const char c = received.at(i);
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

} // namespace

HeaderTable ParseHeaderLines(const QString &text)
{
    HeaderTable table;
    // A CR before the LF goes with the blanks that each line is trimmed of.
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        qsizetype cut = line.indexOf(u':');
        if (cut < 0)
            cut = line.indexOf(u' ');
        if (cut < 0)
            table.append({line.trimmed(), QString()});
        else
            table.append({line.left(cut).trimmed(), line.mid(cut + 1).trimmed()});
    }
    return table;
}

QString GetHTTP_Var(const HeaderTable &table, const QString &KeyName, int CmpMode)
{
    const int index = GetHTTP_VarIndex(table, KeyName, CmpMode);
    return index < 0 ? QString() : table.at(index).Value;
}

int GetHTTP_VarIndex(const HeaderTable &table, const QString &KeyName, int CmpMode)
{
    for (int i = 0; i < table.size(); ++i) {
        if (sameName(table.at(i).Name, KeyName, CmpMode))
            return i;
    }
    return -1;
}

bool InvalidResponse(const HeaderTable &table)
{
    if (table.isEmpty())
        return false;
    const QString &value = table.at(0).Value;
    const qsizetype blank = value.indexOf(u' ');
    const QString code = blank < 0 ? value : value.left(blank);
    return TextNumber::leadingInteger(code) >= 300;
}

HeaderCut ScanReplyHeader(const QByteArray &received)
{
    HeaderCut cut;
    static const QByteArray prefix("HTTP/");
    for (qsizetype start = 0;;) {
        // Anything that does not start like a status line is not a reply header, and must
        // never be stored as if it were body.
        const QByteArray head = received.mid(start, prefix.size());
        if (head.toUpper() != prefix.left(head.size())) {
            cut.Result = HeaderScan::Bad;
            return cut;
        }
        const HeaderEnd end = headerEnd(received, start);
        if (end.BlankLine < 0 || end.BodyStart > MaxHeaderBytes) {
            cut.Result = received.size() >= MaxHeaderBytes || end.BodyStart > MaxHeaderBytes
                             ? HeaderScan::Bad
                             : HeaderScan::Incomplete;
            return cut;
        }
        cut.HeaderStart = start;
        cut.HeaderLength = end.BlankLine - start;
        cut.BodyStart = end.BodyStart;
        const int status = statusOf(received, start);
        if (status == 101) {
            cut.Result = HeaderScan::Switching;
            return cut;
        }
        if (status < 100 || status > 199) {
            cut.Result = HeaderScan::Complete;
            return cut;
        }
        start = end.BodyStart; // an interim reply: the final one follows
    }
}

ContentRange ParseContentRange(const QString &value)
{
    ContentRange range;
    range.Present = true;
    QString text = value;
    text.remove(QLatin1String("bytes"), Qt::CaseInsensitive);
    text = text.trimmed();
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return range;
    const QString rest = text.mid(dash + 1);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return range;
    qint64 first = 0;
    qint64 last = 0;
    if (!readCount(QStringView(text).left(dash).trimmed(), first) ||
        !readCount(QStringView(rest).left(slash).trimmed(), last) || last < first)
        return range;
    // A split counts the range's bytes (last - first + 1) and moves to the position after
    // them (last + 2, from 1): both must stay 64-bit numbers.
    if (last > std::numeric_limits<qint64>::max() - 2)
        return range;
    const QString totalText = rest.mid(slash + 1).trimmed();
    qint64 total = 0;
    if (totalText != QLatin1String("*")) {
        if (!readCount(totalText, total) || total <= last)
            return range;
    }
    range.Valid = true;
    range.First = first;
    range.Last = last;
    range.Total = total;
    return range;
}

ReplyHeader ReadReplyHeader(const QString &headerText)
{
    ReplyHeader reply;
    reply.Table = ParseHeaderLines(headerText);
    if (reply.Table.isEmpty()) {
        reply.Table.append(HeaderField());
    } else {
        // The status line is divided at its first blank, whatever its reason text holds.
        const QString statusLine = headerText.section(u'\n', 0, 0).trimmed();
        const qsizetype blank = statusLine.indexOf(u' ');
        if (blank >= 0)
            reply.Table[0] = {statusLine.left(blank).trimmed(),
                              statusLine.mid(blank + 1).trimmed()};
    }
    const QString &status = reply.Table.at(0).Value;
    reply.StatusCode =
        qint16(std::clamp<qint64>(TextNumber::leadingInteger(status.left(3)), 0, 999));
    reply.StatusText = status.mid(3);

    if (GetHTTP_VarIndex(reply.Table, QStringLiteral("Content-Range"), 1) >= 0)
        reply.Range =
            ParseContentRange(GetHTTP_Var(reply.Table, QStringLiteral("Content-Range"), 1));
    // Every Content-Length line counts, and a line may list the value more than once
    // ("5, 5"); they must all be the same plain count of bytes.
    std::optional<qint64> length;
    for (qsizetype i = 1; i < reply.Table.size() && !reply.ContentLengthBad; ++i) {
        if (!sameName(reply.Table.at(i).Name, QStringLiteral("Content-Length"), 1))
            continue;
        for (const QStringView item : QStringView(reply.Table.at(i).Value).split(u',')) {
            qint64 value = 0;
            if (!readCount(item.trimmed(), value) || (length && *length != value)) {
                reply.ContentLengthBad = true;
                break;
            }
            length = value;
        }
    }
    if (length && !reply.ContentLengthBad)
        reply.ContentLength = *length;
    reply.Coding = ChunkedBody::CodingOf(reply.Table);
    reply.EmptyFile = reply.StatusCode == 416 && reply.Range.Present &&
                      GetHTTP_Var(reply.Table, QStringLiteral("Content-Range"), 1)
                              .remove(QLatin1String("bytes"), Qt::CaseInsensitive)
                              .remove(u' ') == QLatin1String("*/0");
    return reply;
}

QString fromWire(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

bool IsRedirect(const ReplyHeader &reply)
{
    switch (reply.StatusCode) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return !GetHTTP_Var(reply.Table, QStringLiteral("Location"), 1).trimmed().isEmpty();
    default:
        return false;
    }
}

} // namespace HttpReply
