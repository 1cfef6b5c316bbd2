#pragma once

#include "platform/Colour.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// One run of a formatted caption: `length` characters drawn in their own colours and styles.
struct FormatRun
{
    qint16 length = 0;
    ColourValue backColour = 0;
    ColourValue textColour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    friend bool operator==(const FormatRun &, const FormatRun &) = default;
};

// The format language of ActiveLabel: runs separated by ";", items separated by ",",
// items "L=" (length), "BC=" (background), "FC=" (text colour) and "Font=" (style letters).
namespace FormatString {

struct Parsed
{
    // The format string with one leading and one trailing ";" removed; the label keeps it.
    QString formatString;
    // Empty when there is nothing to format; otherwise one run per ";"-separated piece.
    QList<FormatRun> runs;
};

// Builds the run table. Every run starts as `defaults` with length 0; items override it.
Parsed parse(const QString &formatString, const FormatRun &defaults);

// A number as the format language reads it: blanks, tabs and line feeds anywhere are
// skipped; then a decimal number (sign, point, exponent), "&H" hexadecimal or "&O" octal is
// read from the start. Text that does not start with a number reads as 0. Hexadecimal and
// octal values of up to 32 bits read as signed 32-bit values, so "&H8000000F" is the same
// colour as -2147483633 (the button face). An overflowing value gives nullopt.
std::optional<double> readNumber(QStringView text);

// The number rounded halves to even, or nullopt when it lies outside [minimum, maximum].
std::optional<qint64> readInteger(QStringView text, qint64 minimum, qint64 maximum);

} // namespace FormatString
