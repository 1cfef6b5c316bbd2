// The log view's file reader: a log file another run (or anyone) wrote, and a saved log read
// back. Pure text into a buffer: no widget, no application object, and a fixed time on the
// saved line, so that one seed takes the same path on every run.
#include "controls/LogBuffer.h"
#include "controls/LogFile.h"
#include "fuzz/FuzzCheck.h"

namespace {

const QString SavedOn = QStringLiteral("22/12/2026 10:00:00");

void checkEntries(const LogBuffer &buffer)
{
    int lines = 0;
    for (int i = 1; i <= buffer.GetCount(); ++i) {
        const LogEntry &entry = buffer.entry(i);
        FUZZ_CHECK(entry.category < LogBuffer::CategoryCount);
        FUZZ_CHECK(entry.style <= LogBuffer::MaxStyle);
        FUZZ_CHECK(entry.lineCount >= 1 && entry.lineCount <= LogBuffer::MaxLineCount);
        FUZZ_CHECK(!entry.text.contains(u'\r') && !entry.text.contains(u'\n'));
        lines += entry.lineCount;
    }
    FUZZ_CHECK(lines == buffer.TotalLines());
    FUZZ_CHECK(buffer.GetCount() <= buffer.MaxLogs());
    FUZZ_CHECK(buffer.TotalLines() <= LogBuffer::MaxDisplayLines);
}

// Fills a buffer as the log view loads a file; false when some line was refused.
bool load(const LogFile::Reading &reading, LogBuffer &buffer)
{
    bool all = true;
    for (const LogFile::Line &line : reading.lines)
        all = buffer.AddLog(line.text, line.category, line.style) && all;
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const LogFile::Reading reading = LogFile::Read(Fuzz::bytes(data, size));
    // A small limit, so that short inputs reach it; the question is answered Yes and No in
    // turn, so that both ways are taken.
    LogBuffer loaded;
    loaded.setMaxLogs(40);
    int asked = 0;
    loaded.onBufferFull = [&asked](bool &clear) {
        clear = (++asked % 2) == 0;
    };
    load(reading, loaded);
    checkEntries(loaded);
    if (!reading.failure.isEmpty())
        return 0;

    // Saved and read again, every entry comes back as it was, after the line that says when
    // the log was saved.
    const LogFile::Reading again = LogFile::Read(LogFile::Text(loaded, QString(), SavedOn));
    FUZZ_CHECK(again.failure.isEmpty());
    LogBuffer reloaded;
    FUZZ_CHECK(load(again, reloaded));
    checkEntries(reloaded);
    FUZZ_CHECK(reloaded.GetCount() == loaded.GetCount() + 1);
    FUZZ_CHECK(reloaded.getLog(1) == QLatin1String(LogFile::SavedOnPrefix) + SavedOn);
    for (int i = 1; i <= loaded.GetCount(); ++i) {
        const LogEntry &a = loaded.entry(i);
        const LogEntry &b = reloaded.entry(i + 1);
        FUZZ_CHECK(a.text == b.text);
        FUZZ_CHECK(a.category == b.category);
        FUZZ_CHECK(a.style == b.style);
        FUZZ_CHECK(a.lineCount == b.lineCount);
    }
    return 0;
}
