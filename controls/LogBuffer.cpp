/*
 * Keeps log messages and maps display lines back to them. Adding works out how many lines a
 * message takes, asks through a callback when a limit would be passed, then appends to the entries
 * and to the running line totals. Those two lists must stay the same length, because lookup uses
 * one position for both. The selection is stored as a display line, and the current message is
 * found through that lookup.
 */
#include "controls/LogBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace {

void checkCategory(int category)
{
    if (category < 0 || category >= LogBuffer::CategoryCount)
        throw std::out_of_range("log category out of range");
}

} // namespace

LogBuffer::LogBuffer()
{
    for (int i = 0; i < CategoryCount; ++i)
        m_colours[size_t(i)] = defaultColour(i);
}

ColourValue LogBuffer::defaultColour(int category)
{
    switch (category) {
    case 0:
        return Colour::Blue;
    case 1:
        return Colour::Red;
    case 2:
        return Colour::rgb(255, 100, 0);
    case 3:
        return Colour::rgb(255, 10, 50);
    case 4:
        return Colour::rgb(64, 64, 64);
    case 5:
        return Colour::rgb(0, 255, 255);
    case 6:
        return Colour::rgb(255, 255, 0);
    case 7:
        return Colour::system(Colour::HighlightText);
    default:
        // Throws for every category that gets here, as 0 to 7 have their own cases; the return
        // only completes the function.
        checkCategory(category);
        return 0;
    }
}

int LogBuffer::lineCountFor(qsizetype length, int wrap)
{
    if (wrap < 1)
        wrap = 1;
    if (length <= wrap)
        return 1;
    // 256 characters at wrap 255 give 1 full line plus 1 for the rest.
    const qsizetype lines = length / wrap + (length % wrap != 0 ? 1 : 0);
    // The count is kept in 8 bits; a longer text keeps all its characters (for saving) but
    // shows only its first 255 lines.
    return int(std::min<qsizetype>(lines, MaxLineCount));
}

QString LogBuffer::cleanText(const QString &text)
{
    QString out = text;
    // The pair goes first; otherwise each CR LF would leave two blanks.
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool LogBuffer::askToClear()
{
    bool clear = false;
    // With no handler set the answer stays false and the entry is refused.
    if (onBufferFull)
        onBufferFull(clear);
    if (!clear)
        return false;
    ClearLogs();
    return true;
}

bool LogBuffer::AddLog(const QString &strLog, int ColIndex, quint8 &fAttrib)
{
    const int lines = lineCountFor(strLog.size(), m_wordWrapLength);
    // At 32600 lines an entry of 100 still fits, one of 101 asks. After a clear m_totalLines is 0,
    // so the addition goes on with an empty buffer.
    if (m_totalLines + lines > MaxDisplayLines && !askToClear())
        return false;
    if (GetCount() + 1 > m_maxLogs && !askToClear())
        return false;
    if (ColIndex < 0 || ColIndex >= CategoryCount)
        return false;

    m_totalLines += lines;
    if (fAttrib > MaxStyle)
        fAttrib = MaxStyle;
    m_entries.push_back({cleanText(strLog), quint8(ColIndex), fAttrib, quint8(lines)});
    m_lineEnds.push_back(m_totalLines);
    m_selectedLine = m_totalLines;
    return true;
}

bool LogBuffer::AddLog(const QString &strLog, int ColIndex, int fAttrib)
{
    // Clamped before the cast, which would turn 256 into 0; the call below then lowers anything
    // above 23.
    quint8 style = quint8(std::clamp(fAttrib, 0, 255));
    return AddLog(strLog, ColIndex, style);
}

void LogBuffer::ClearLogs()
{
    m_entries.clear();
    m_lineEnds.clear();
    m_totalLines = 0;
    m_selectedLine = 0;
    if (onCleared)
        onCleared();
}

QString LogBuffer::getLog(int index) const
{
    if (index < 1 || index > GetCount())
        return QString();
    return entry(index).text;
}

LineInfo LogBuffer::GetLineInfo(int line) const
{
    // The running sums never pass 32700, so the 16-bit sum cannot overflow here.
    const auto it = std::lower_bound(m_lineEnds.begin(), m_lineEnds.end(), line);
    if (it == m_lineEnds.end())
        return {};
    const int index = int(it - m_lineEnds.begin()) + 1;
    return {index, entry(index).lineCount - (*it - line)};
}

QString LogBuffer::CurrentLog() const
{
    return getLog(CurrentLogIndex());
}

ColourValue LogBuffer::LogColors(int StatCol) const
{
    checkCategory(StatCol);
    return m_colours[size_t(StatCol)];
}

void LogBuffer::setLogColors(int StatCol, ColourValue NewColor)
{
    checkCategory(StatCol);
    m_colours[size_t(StatCol)] = NewColor;
}

bool LogBuffer::setMaxLogs(int value)
{
    if (value <= 0)
        return false;
    m_maxLogs = value;
    return true;
}

bool LogBuffer::setWordWrapLength(int value)
{
    if (value < 150 || value > 500)
        return false;
    // Entries already stored keep the line count worked out when they were added.
    m_wordWrapLength = value;
    return true;
}

bool LogBuffer::takeStoredWordWrapLength(int value)
{
    if (value < 1)
        return false;
    m_wordWrapLength = value;
    return true;
}
