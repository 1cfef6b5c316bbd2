// The reader of the global file list.
#include "engine/FileList.h"
#include "fuzz/FuzzCheck.h"

#include <QBuffer>

using namespace ModFileTime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = Fuzz::bytes(data, size);
    QBuffer device(&input);
    FUZZ_CHECK(device.open(QIODevice::ReadOnly));
    QStringList names;
    QString error;
    FUZZ_CHECK(ReadFileListFrom(device, QStringLiteral("/list/"), names, &error));
    // Every listed name resolves to a full path, inside the list's folder unless it was one.
    for (const QString &name : names)
        FUZZ_CHECK(IsFullListPath(name));
    return 0;
}
