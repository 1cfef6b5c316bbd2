#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class LogBuffer;

// The log view's files, as text alone: what a saved log holds and what a log file reads
// back as. No file is opened here; the view reads and writes the bytes.
//
// A saved log is the header line (when there is one), "Saved By Logger On: " with the time,
// then one line per entry: its text, "|", its category, ",", its style; every line ends in
// CR LF, in the system's 8-bit encoding.
namespace LogFile {

inline constexpr char SavedOnPrefix[] = "Saved By Logger On: ";

// One line read back: the text before the last "|", and the numbers after it (both 0 for a
// line without "|").
struct Line
{
    QString text;
    int category = 0;
    int style = 0;
};

struct Reading
{
    QList<Line> lines; // in file order, up to the line that failed
    QString failure;   // empty when the whole text was read
};

// The saved form of every entry of `buffer`; `savedOn` is the time the save is made, as the
// user reads it.
QByteArray Text(const LogBuffer &buffer, const QString &header, const QString &savedOn);

// The lines of a log file. A line ends at CR or CR LF; a lone LF stays inside its line. A
// number after the "|" that does not fit a byte stops the reading with "Overflow".
Reading Read(const QByteArray &bytes);

} // namespace LogFile
