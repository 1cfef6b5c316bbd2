// The log view's file loader: a log file another run (or anyone) wrote.
#include "controls/Logger.h"
#include "fuzz/FuzzCheck.h"

#include <QApplication>

namespace {

Logger *logger = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static SilentPrompt prompt;
    static Logger view;
    view.setPrompt(&prompt);
    view.resize(400, 300);
    logger = &view;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = Fuzz::inputFile(Fuzz::bytes(data, size), QStringLiteral("log.txt"));
    logger->LoadLogs(path, false, false);
    const LogBuffer &buffer = logger->buffer();
    FUZZ_CHECK(buffer.GetCount() <= qsizetype(size) + 1);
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
    return 0;
}
