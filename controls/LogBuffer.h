#pragma once

#include "platform/Colour.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

// One message of the log view.
struct LogEntry
{
    QString text;         // CR and LF already replaced by blanks
    quint8 category = 0;  // 0..7, index into the category table
    quint8 style = 0;     // 1 bold, 2 italic, 4 underline, 16 strikethrough; 0..23
    quint8 lineCount = 1; // display lines the entry takes, 1..255
};

// Which entry holds a display line, and which of its lines it is (both from 1; entry 0 means
// none).
struct LineInfo
{
    int entry = 0;
    int lineInEntry = 0;
};

// The entries behind the log view, without any drawing: adding with its two capacity limits,
// wrapping into display lines, lookup of display lines and of the selected entry, and the
// category colours. The view owns one and draws from it.
class LogBuffer final
{
public:
    static constexpr int CategoryCount = 8;
    // Keeps every sum of line counts inside a 16-bit display-line number.
    static constexpr int MaxDisplayLines = 32700;
    static constexpr int MaxLineCount = 255;
    static constexpr int MaxStyle = 23;
    static constexpr int DefaultMaxLogs = 32767;
    static constexpr int DefaultWordWrapLength = 255;

    LogBuffer();

    // Raised when a limit is reached, with the flag false; setting it true clears the buffer
    // and lets the new entry in.
    std::function<void(bool &bClearLogs)> onBufferFull;
    // Called after every ClearLogs, so that the view can reset itself.
    std::function<void()> onCleared;

    // Appends an entry; false when it was refused (limit left unanswered, category outside
    // 0..7). A style above 23 is stored as 23 and handed back through fAttrib.
    bool AddLog(const QString &strLog, int ColIndex, quint8 &fAttrib);
    bool AddLog(const QString &strLog, int ColIndex = 0, int fAttrib = 0);

    void ClearLogs();
    int GetCount() const { return int(m_entries.size()); }
    int TotalLines() const { return m_totalLines; }

    // Entry `index` from 1; empty outside 1..count.
    QString getLog(int index) const;
    // Entry `index` from 1; index must be within 1..count.
    const LogEntry &entry(int index) const { return m_entries[size_t(index - 1)]; }

    LineInfo GetLineInfo(int line) const;

    int SelectedLine() const { return m_selectedLine; }
    void setSelectedLine(int line) { m_selectedLine = line; }
    int CurrentLogIndex() const { return GetLineInfo(m_selectedLine).entry; }
    QString CurrentLog() const;

    // Set while a file is read, so that additions do not redraw.
    bool drawingSuspended() const { return m_suspended; }
    void setDrawingSuspended(bool on) { m_suspended = on; }

    // Category colours; a category outside 0..7 throws std::out_of_range.
    ColourValue LogColors(int StatCol) const;
    void setLogColors(int StatCol, ColourValue NewColor);
    static ColourValue defaultColour(int category);

    int MaxLogs() const { return m_maxLogs; }
    // Ignored (false) for 0 or less.
    bool setMaxLogs(int value);
    int WordWrapLength() const { return m_wordWrapLength; }
    // Only 150..500 is taken; false when ignored.
    bool setWordWrapLength(int value);
    // Stored settings are taken as they are; only a wrap length that would divide by zero is
    // refused (false).
    void takeStoredMaxLogs(int value) { m_maxLogs = value; }
    bool takeStoredWordWrapLength(int value);

    bool UseBullet() const { return m_useBullet; }
    void setUseBullet(bool on) { m_useBullet = on; }

    // Display lines a text of `length` characters takes at wrap length `wrap`, 1..255.
    static int lineCountFor(qsizetype length, int wrap);
    // Every CR LF pair, then every CR, then every LF becomes one blank.
    static QString cleanText(const QString &text);

private:
    bool askToClear();

    std::vector<LogEntry> m_entries;
    // Running sums of line counts, entry by entry, for a binary search of display lines.
    std::vector<int> m_lineEnds;
    int m_totalLines = 0;
    int m_selectedLine = 0;
    bool m_suspended = false;
    std::array<ColourValue, CategoryCount> m_colours{};
    int m_maxLogs = DefaultMaxLogs;
    int m_wordWrapLength = DefaultWordWrapLength;
    bool m_useBullet = true;
};
