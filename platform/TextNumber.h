#pragma once

#include <QtGlobal>
#include <QStringView>

// Numbers that the program reads back from its own text files and settings.
// A text is read as the longest leading decimal number after leading blanks
// (spaces and tabs); text without one reads as 0.
namespace TextNumber {

// Optional sign, digits, optional "." and digits: "  12.5kB" -> 12.5, "-3x" -> -3, "x1" -> 0.
double leadingNumber(QStringView text);

// Rounds to the nearest whole number, halves to the even neighbour: 2.5 -> 2, 3.5 -> 4.
qint64 roundHalfEven(double value);

// The leading number of text rounded halves to even, read exactly over the whole 64-bit
// range (no detour through a double); false, leaving `out` alone, when it does not fit.
bool leadingWhole(QStringView text, qint64 &out);

// As leadingWhole, with numbers beyond 64 bits saturated.
qint64 leadingInteger(QStringView text);

// a + b, stopping at the largest or smallest 64-bit value instead of overflowing: a count
// read from a file may stand at its end already.
qint64 saturatingAdd(qint64 a, qint64 b);

} // namespace TextNumber
