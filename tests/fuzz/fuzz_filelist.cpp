// The reader of the global file list, and its rewrites when an entry is added or dropped.
#include "engine/FileList.h"
#include "fuzz/FuzzCheck.h"

#include <QBuffer>

using namespace FileList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = Fuzz::bytes(data, size);
    QBuffer device(&input);
    FUZZ_CHECK(device.open(QIODevice::ReadOnly));
    const QString folder = Fuzz::scratchFolder() + u'/';
    QStringList names;
    QString error;
    FUZZ_CHECK(ReadFileListFrom(device, folder, names, &error));
    // Every listed name resolves to a full path.
    for (const QString &name : names)
        FUZZ_CHECK(IsFullListPath(name));

    // Adding an entry keeps every other one, and dropping it again gives the same list.
    const QString list = Fuzz::inputFile(input, QStringLiteral("Global.gcf"));
    QStringList read;
    FUZZ_CHECK(ReadFileList(list, read, nullptr) == FileListRead::Complete);
    FUZZ_CHECK(read == names);
    const QString added = QStringLiteral("/d/DownloadConf/HTTP_added.conf");
    if (names.contains(added))
        return 0;
    FUZZ_CHECK(AddToFileList(list, added, nullptr));
    QStringList afterAdd;
    FUZZ_CHECK(ReadFileList(list, afterAdd, nullptr) == FileListRead::Complete);
    FUZZ_CHECK(afterAdd == names + QStringList{added});
    FUZZ_CHECK(RemoveFromFileList(list, added, nullptr));
    QStringList afterRemove;
    FUZZ_CHECK(ReadFileList(list, afterRemove, nullptr) == FileListRead::Complete);
    FUZZ_CHECK(afterRemove == names);
    return 0;
}
