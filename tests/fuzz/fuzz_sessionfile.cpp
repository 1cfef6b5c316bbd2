// The session-file reader, what a resume does with what it read, and the written text read
// back.
#include "engine/SessionFile.h"
#include "engine/SplitBoard.h"
#include "engine/SplitPlan.h"
#include "engine/TailCheck.h"
#include "engine/Url.h"
#include "fuzz/FuzzCheck.h"
#include "platform/TextLines.h"

#include <algorithm>
#include <vector>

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

// What a record that may be continued holds, checked here without the checker's own code: every
// split has its three keys, its range holds a byte and its position lies inside it, and the
// ranges in the order of their offsets run from 0 to the size, each where the last one ends.
void checkBounds(const SessionInfo &info, const SplitTable &splits, const SplitLineTable &lines)
{
    FUZZ_CHECK(splits.size() == info.SplitCount);
    if (info.TotalSize == 0)
        return;
    FUZZ_CHECK(info.TotalSize > 0);
    FUZZ_CHECK(splits.first().Offset == 0);
    std::vector<std::pair<qint64, qint64>> ranges;
    for (qsizetype i = 0; i < splits.size(); ++i) {
        const SplitRecord &split = splits.at(i);
        FUZZ_CHECK(lines.at(i).Offset > 0 && lines.at(i).CurPos > 0 && lines.at(i).EndMarker > 0);
        FUZZ_CHECK(split.Offset < split.EndMarker);
        FUZZ_CHECK(split.CurPos > split.Offset && split.CurPos <= split.EndMarker + 1);
        ranges.emplace_back(split.Offset, split.EndMarker);
    }
    std::sort(ranges.begin(), ranges.end());
    qint64 end = 0;
    for (const auto &[offset, endMarker] : ranges) {
        FUZZ_CHECK(offset == end);
        end = endMarker;
    }
    FUZZ_CHECK(end == info.TotalSize);
}

// The tail check of a resume, fed the input's own bytes as a part's tail: the same bytes in
// pieces of any size prove it, one byte changed anywhere fails it.
void checkTail(QByteArrayView input)
{
    const QByteArray tail =
        input.first(qMin<qsizetype>(input.size(), TailCheck::MaxBytes)).toByteArray();
    constexpr qint64 kFrom = 1000;
    for (const bool changed : {false, true}) {
        QByteArray reply = QByteArray(7, 'r') + tail + "after";
        if (changed && !tail.isEmpty())
            reply[7 + qsizetype(uchar(tail.front())) % tail.size()] ^= 0x5a;
        TailCheck check;
        check.expect(kFrom, tail);
        qint64 pos = kFrom - 7;
        for (qsizetype at = 0, i = 0; at < reply.size(); ++i) {
            // Piece sizes from the input too: 1 to 256 bytes.
            const qsizetype step = tail.isEmpty() ? 1 : 1 + uchar(tail.at(i % tail.size()));
            const qsizetype piece = qMin<qsizetype>(reply.size() - at, step);
            check.compare(pos, QByteArrayView(reply).sliced(at, piece));
            pos += piece;
            at += piece;
        }
        const bool differs = changed && !tail.isEmpty();
        FUZZ_CHECK(check.result() ==
                   (differs ? TailCheck::Result::Different : TailCheck::Result::Same));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkTail(Fuzz::bytes(data, size));
    const QString path = Fuzz::inputFile(Fuzz::bytes(data, size), QStringLiteral("HTTP_f.conf"));
    SessionInfo info;
    SplitTable splits(1);
    SplitLineTable lines;
    if (ReadSessionFile(path, info, splits, nullptr, nullptr, &lines) != SessionOk)
        return 0;
    FUZZ_CHECK(lines.size() == splits.size());
    // No file name that holds a control character is taken.
    FUZZ_CHECK(!TextLines::HoldsControl(info.LocalFile));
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

    // A record that cannot be continued is refused in words.
    QString refusal;
    const int verdict = CheckSessionRecord(info, splits, lines, &refusal);
    FUZZ_CHECK((verdict == SessionOk) == refusal.isEmpty());
    if (verdict == SessionOk)
        checkBounds(info, splits, lines);

    if (verdict == SessionOk && info.TotalSize > 0) {
        // Each split that goes on asks again at most 4 KiB of what it holds, never bytes
        // before its range; a complete or empty one asks nothing again.
        SplitBoard board;
        board.restore(info.TotalSize, splits, 0, 6);
        board.doubtTails();
        for (int i = 0; i < board.count(); ++i) {
            const SplitRecord &split = board.at(i);
            const qint64 overlap = board.tailOverlap(i);
            FUZZ_CHECK(overlap >= 0 && overlap <= TailCheck::MaxBytes);
            FUZZ_CHECK(split.CurPos - overlap - 1 >= split.Offset);
            if (board.done(i) || split.CurPos == split.Offset + 1)
                FUZZ_CHECK(overlap == 0);
            else
                FUZZ_CHECK(overlap == qMin<qint64>(split.CurPos - split.Offset - 1, 4096));
        }
    }

    // What a resume does next; the part files do not exist in the scratch folder.
    CheckMarkers(Fuzz::scratchFolder() + QStringLiteral("/local"), splits);
    ComputeProgress(info, splits);
    FUZZ_CHECK(info.DoneSize >= 0);
    FUZZ_CHECK(info.TotalSize <= 0 || info.DoneSize <= info.TotalSize);
    if (verdict == SessionOk && info.TotalSize > 0) {
        // The disk moves the positions, never out of their ranges.
        for (const SplitRecord &split : std::as_const(splits))
            FUZZ_CHECK(split.CurPos >= split.Offset + 1 && split.CurPos <= split.EndMarker + 1);
    }
    return 0;
}
