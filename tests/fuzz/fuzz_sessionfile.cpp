// The session-file reader, what a resume does with what it read, and the written text read
// back.
#include "engine/SessionFile.h"
#include "engine/SplitPlan.h"
#include "engine/Url.h"
#include "fuzz/FuzzCheck.h"

using namespace SessionFile;

namespace {

void checkSame(const SessionInfo &a, const SplitTable &aSplits, const SessionInfo &b,
               const SplitTable &bSplits)
{
    // The password never reaches the file, not even inside the URL.
    FUZZ_CHECK(Url::UrlWithoutPassword(a.Url) == b.Url);
    FUZZ_CHECK(a.User == b.User);
    FUZZ_CHECK(a.LocalFile == b.LocalFile);
    FUZZ_CHECK(a.RemotePort == b.RemotePort);
    FUZZ_CHECK(a.Resume == b.Resume);
    FUZZ_CHECK(a.TotalSize == b.TotalSize);
    FUZZ_CHECK(a.TotalPackets == b.TotalPackets);
    FUZZ_CHECK(a.SplitCount == b.SplitCount);
    FUZZ_CHECK(aSplits.size() == bSplits.size());
    for (qsizetype i = 0; i < aSplits.size(); ++i) {
        FUZZ_CHECK(aSplits[i].Offset == bSplits[i].Offset);
        FUZZ_CHECK(aSplits[i].CurPos == bSplits[i].CurPos);
        FUZZ_CHECK(aSplits[i].EndMarker == bSplits[i].EndMarker);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = Fuzz::inputFile(Fuzz::bytes(data, size), QStringLiteral("HTTP_f.conf"));
    SessionInfo info;
    SplitTable splits(1);
    if (ReadSessionFile(path, info, splits, nullptr) != SessionOk)
        return 0;
    // Six planned splits at most, and the halves that re-splitting added, up to 16 in all.
    FUZZ_CHECK(info.SplitCount >= 1 && info.SplitCount <= SplitPlan::MaxSplitRecords);
    FUZZ_CHECK(splits.size() >= 1 && splits.size() <= SplitPlan::MaxSplitRecords);

    // Saved and read again, the session is the same.
    const QString again = Fuzz::inputFile(SessionFileText(info, splits, 0, QStringLiteral("now")),
                                          QStringLiteral("HTTP_again.conf"));
    SessionInfo reread;
    SplitTable rereadSplits(1);
    FUZZ_CHECK(ReadSessionFile(again, reread, rereadSplits, nullptr) == SessionOk);
    if (splits.size() == info.SplitCount)
        checkSame(info, splits, reread, rereadSplits);

    // What a resume does next; the part files do not exist in the scratch folder.
    CheckMarkers(Fuzz::scratchFolder() + QStringLiteral("/local"), splits);
    ComputeProgress(info, splits);
    FUZZ_CHECK(info.DoneSize >= 0);
    FUZZ_CHECK(info.TotalSize <= 0 || info.DoneSize <= info.TotalSize);
    // A record that cannot be continued is refused in words.
    QString refusal;
    const int verdict = CheckSessionRecord(info, splits, &refusal);
    FUZZ_CHECK((verdict == SessionOk) == refusal.isEmpty());
    return 0;
}
