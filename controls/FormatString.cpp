/*
 * Turns a caption's format string into a table of runs. Parsing trims the outer semicolons, splits
 * the rest into runs and then items, and lets each known item overwrite its part of a copy of the
 * defaults. Numeric items go through the integer reader, which rests on the number reader and its
 * radix and decimal branches. Malformed input raises no error: a number out of range leaves the
 * default in place, and unknown items are ignored.
 */
#include "controls/FormatString.h"

#include "platform/TextNumber.h"

#include <cmath>
#include <limits>
#include <string>

namespace FormatString {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitValue(QChar c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c.unicode() - u'A' + 10;
    return v < base ? v : -1;
}

// "&H..." or "&O..." after the prefix; up to 32 bits, read as a signed 32-bit value.
std::optional<double> readRadix(QStringView digits, int base)
{
    quint64 value = 0;
    for (QChar c : digits) {
        const int d = digitValue(c, base);
        if (d < 0)
            break;
        value = value * quint64(base) + quint64(d);
        // Checking after each digit keeps the 64-bit value from wrapping, however many digits
        // follow.
        if (value > 0xffffffffull)
            return std::nullopt;
    }
    if (value > 0x7fffffffull)
        return double(qint64(value) - (qint64(1) << 32));
    return double(value);
}

std::optional<double> readDecimal(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    std::string text;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        text += char(s[i++].unicode());
    bool digits = false;
    while (i < n && isDigit(s[i])) {
        text += char(s[i++].unicode());
        digits = true;
    }
    if (i < n && s[i] == u'.') {
        text += '.';
        ++i;
        while (i < n && isDigit(s[i])) {
            text += char(s[i++].unicode());
            digits = true;
        }
    }
    // A lone sign or point, or plain text, is 0 and not a failure, so "L=abc" sets length 0.
    if (!digits)
        return 0.0;
    // An exponent counts only when digits follow it: "1e" reads as 1.
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        // Looks ahead with its own index and buffer, so that an exponent without digits leaves the
        // text already gathered untouched.
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            exponent += char(s[j++].unicode());
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j]))
                exponent += char(s[j++].unicode());
            text += exponent;
        }
    }
    // QString::toDouble reads the C locale whatever the user's locale is; it gives an
    // infinity on overflow and 0 on underflow.
    const double value = QString::fromStdString(text).toDouble();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

bool startsWithKey(QStringView item, QLatin1StringView key)
{
    return item.startsWith(key, Qt::CaseInsensitive);
}

void applyItem(FormatRun &run, QStringView item)
{
    constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();

    // No blanks are trimmed before the key, so " L=5" matches nothing, while "L= 5" works because
    // the number reader drops blanks.
    if (startsWithKey(item, QLatin1StringView("L="))) {
        if (const auto v = readInteger(item.mid(2), std::numeric_limits<qint16>::min(),
                                       std::numeric_limits<qint16>::max()))
            run.length = qint16(*v);
    } else if (startsWithKey(item, QLatin1StringView("BC="))) {
        // The unsigned cast keeps the bit pattern: -2147483633 becomes 0x8000000F.
        if (const auto v = readInteger(item.mid(3), int32Min, int32Max))
            run.backColour = ColourValue(quint32(qint32(*v)));
    } else if (startsWithKey(item, QLatin1StringView("FC="))) {
        if (const auto v = readInteger(item.mid(3), int32Min, int32Max))
            run.textColour = ColourValue(quint32(qint32(*v)));
    } else if (startsWithKey(item, QLatin1StringView("Font="))) {
        // The letters replace all four default styles: "Font=b" on an italic default gives bold
        // alone, and "Font=" clears everything. A later item of the same kind wins within a run.
        const QStringView letters = item.mid(5);
        run.bold = letters.contains(u'b', Qt::CaseInsensitive);
        run.italic = letters.contains(u'i', Qt::CaseInsensitive);
        run.underline = letters.contains(u'u', Qt::CaseInsensitive);
        run.strikethrough = letters.contains(u's', Qt::CaseInsensitive);
    }
}

} // namespace

std::optional<double> readNumber(QStringView text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n')
            s.append(c);
    }
    // The prefix must come first: "-&H10" goes to the decimal reader, which finds a sign without
    // digits and gives 0.
    if (s.size() >= 2 && s[0] == u'&') {
        if (s[1] == u'H' || s[1] == u'h')
            return readRadix(QStringView(s).mid(2), 16);
        if (s[1] == u'O' || s[1] == u'o')
            return readRadix(QStringView(s).mid(2), 8);
    }
    return readDecimal(s);
}

std::optional<qint64> readInteger(QStringView text, qint64 minimum, qint64 maximum)
{
    const auto number = readNumber(text);
    if (!number)
        return std::nullopt;
    const qint64 value = TextNumber::roundHalfEven(*number);
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

Parsed parse(const QString &formatString, const FormatRun &defaults)
{
    Parsed result;
    result.formatString = formatString;
    QString &s = result.formatString;
    if (s.isEmpty())
        return result;
    // Only one semicolon goes from each end: "L=3;;L=4;" becomes three pieces, the middle one a
    // run of length 0 in the default look.
    if (s.endsWith(u';'))
        s.chop(1);
    if (s.startsWith(u';'))
        s.remove(0, 1);
    if (s.isEmpty())
        return result;

    FormatRun base = defaults;
    base.length = 0;
    // The pieces are views into s, so s must not change until the loop is done.
    const QList<QStringView> pieces = QStringView(s).split(u';');
    result.runs.reserve(pieces.size());
    for (QStringView piece : pieces) {
        FormatRun run = base;
        for (QStringView item : piece.split(u','))
            applyItem(run, item);
        result.runs.append(run);
    }
    return result;
}

} // namespace FormatString
