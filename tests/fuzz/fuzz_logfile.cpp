// The log view's file loader: a log file another run (or anyone) wrote, and a saved log read
// back.
#include "controls/Logger.h"
#include "fuzz/FuzzCheck.h"

#include <QApplication>

namespace {

// Answers the buffer-full question Yes and No in turn, so that both ways are taken.
class AlternatingPrompt final : public UserPrompt
{
public:
    void notify(const QString &, const QString &, Icon) override {}
    bool askYesNo(const QString &, const QString &, Icon) override { return (++m_asked % 2) == 0; }

private:
    int m_asked = 0;
};

Logger *loaded = nullptr;
Logger *reloaded = nullptr;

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static AlternatingPrompt prompt;
    static SilentPrompt silent;
    static Logger first;
    static Logger second;
    // A small limit, so that short inputs reach it and the question is asked.
    first.setMaxLogs(40);
    first.setPrompt(&prompt);
    first.resize(400, 300);
    second.setPrompt(&silent);
    second.resize(400, 300);
    loaded = &first;
    reloaded = &second;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = Fuzz::inputFile(Fuzz::bytes(data, size), QStringLiteral("log.txt"));
    const bool complete = loaded->LoadLogs(path, false, false);
    const LogBuffer &buffer = loaded->buffer();
    checkEntries(buffer);
    if (!complete)
        return 0;

    // Saved and loaded again, every entry comes back as it was, after the line that says
    // when the log was saved.
    const QString saved = Fuzz::scratchFolder() + QStringLiteral("/saved.txt");
    FUZZ_CHECK(loaded->writeLogFile(saved, QString(), false));
    FUZZ_CHECK(reloaded->LoadLogs(saved, false, false));
    const LogBuffer &again = reloaded->buffer();
    checkEntries(again);
    FUZZ_CHECK(again.GetCount() == buffer.GetCount() + 1);
    for (int i = 1; i <= buffer.GetCount(); ++i) {
        const LogEntry &a = buffer.entry(i);
        const LogEntry &b = again.entry(i + 1);
        FUZZ_CHECK(a.text == b.text);
        FUZZ_CHECK(a.category == b.category);
        FUZZ_CHECK(a.style == b.style);
        FUZZ_CHECK(a.lineCount == b.lineCount);
    }
    return 0;
}
