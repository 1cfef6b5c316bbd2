/*
 * Turns the number at the start of a text into a double or a 64-bit integer. Whole numbers go
 * through an exact integer parser first, and only those that do not fit fall back to the double
 * parser and its rounding. The functions share no state, and parsing stops quietly at the first
 * character that does not belong to the number.
 */
#include "platform/TextNumber.h"

#include <cmath>
#include <limits>

namespace TextNumber {

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    double value = 0.0;
    bool anyDigit = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10.0 + (text[i].unicode() - u'0');
        anyDigit = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        double scale = 0.1;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            value += (text[i].unicode() - u'0') * scale;
            scale /= 10.0;
            anyDigit = true;
            ++i;
        }
    }
    // A sign or a point alone is no number, so "-" and "." give 0, while ".5" gives 0.5.
    if (!anyDigit)
        return 0.0;
    return negative ? -value : value;
}

qint64 roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Lies a little below 2^63, about 9.22e18, so the cast below stays in range; larger finite
    // values jump straight to the end of the range.
    constexpr double limit = 9.2e18;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
    return static_cast<qint64>(std::nearbyint(value));
}

bool leadingWhole(QStringView text, qint64 &out)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr quint64 cap = quint64(1) << 63; // the magnitude of the lowest qint64
    quint64 magnitude = 0;
    bool overflow = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        const quint64 digit = text[i].unicode() - u'0';
        // Tests before multiplying, so magnitude never passes cap. With 922337203685477580 read so
        // far, a digit 8 lands exactly on cap, while a 9 sets overflow. Later digits are still
        // consumed, but no longer counted.
        if (overflow || magnitude > (cap - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
        ++i;
    }
    bool roundUp = false;
    if (i < n && text[i] == u'.') {
        ++i;
        if (i < n && text[i] >= u'0' && text[i] <= u'9') {
            const int first = text[i].unicode() - u'0';
            ++i;
            bool restNonZero = false;
            while (i < n && text[i] >= u'0' && text[i] <= u'9') {
                restNonZero = restNonZero || text[i] != u'0';
                ++i;
            }
            // A tie goes up only from an odd number: "2.5" stays 2, "3.5" becomes 4, and "2.51"
            // becomes 3 because a later digit breaks the tie.
            roundUp = first > 5 || (first == 5 && (restNonZero || (magnitude & 1) != 0));
        }
    }
    if (roundUp) {
        if (magnitude == cap)
            overflow = true;
        else
            ++magnitude;
    }
    if (overflow || (!negative && magnitude == cap))
        return false;
    // The magnitude 2^63 fits only as a negative number and has no positive qint64 to negate, so
    // the minimum is returned directly.
    out = negative ? (magnitude == cap ? std::numeric_limits<qint64>::min()
                                       : -static_cast<qint64>(magnitude))
                   : static_cast<qint64>(magnitude);
    return true;
}

qint64 leadingInteger(QStringView text)
{
    qint64 exact = 0;
    if (leadingWhole(text, exact))
        return exact;
    return roundHalfEven(leadingNumber(text)); // beyond 64 bits: saturated
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // was passed.
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace TextNumber
