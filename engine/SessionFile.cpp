/*
 * Saves a download's state as a text file of KEY=value lines and reads it back for a resume.
 * ReadSessionFile checks the form and range of the numbers it takes in and notes the line each
 * split entry came from; CheckSessionRecord then judges whether the splits together make up the
 * file, quoting those lines in its refusals. CheckMarkers brings each split's position in line
 * with its part file on disk, and ComputeProgress caps the positions and counts the stored bytes
 * from them. They share the caller's SessionInfo and SplitTable, in which the split with ID n sits
 * at index n - 1.
 */
#include "engine/SessionFile.h"

#include "engine/PartFiles.h"
#include "engine/SplitPlan.h"
#include "engine/Url.h"
#include "platform/DataFolders.h"
#include "platform/FileHelpers.h"
#include "platform/TextLines.h"
#include "platform/TextNumber.h"
#include "platform/UserPrompt.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <limits>
#include <utility>

namespace SessionFile {

namespace {

// A number and nothing else: blanks, an optional sign, digits, an optional fraction, blanks.
// Anything more is a file someone or something has changed, and reading its leading digits
// (or 0) would put bytes at the wrong place.
bool holdsNumber(QStringView value)
{
    qsizetype i = 0;
    const qsizetype n = value.size();
    auto blanks = [&] {
        while (i < n && (value[i] == u' ' || value[i] == u'\t'))
            ++i;
    };
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && value[i] >= u'0' && value[i] <= u'9')
            ++i;
        return i - from;
    };
    blanks();
    if (i < n && (value[i] == u'+' || value[i] == u'-'))
        ++i;
    // At least one digit must come before any point: "12", "-3" and "12." pass, while ".5", "+"
    // and an empty value do not.
    if (digits() == 0)
        return false;
    if (i < n && value[i] == u'.') {
        ++i;
        digits();
    }
    blanks();
    return i == n;
}

// The value's number in the range of T: SessionOk, SessionNotANumber or SessionNumberTooLarge.
template<typename T> int numberFor(QStringView value, T &field)
{
    if (!holdsNumber(value))
        return SessionNotANumber;
    qint64 number = 0;
    // The form has been checked by now, so a failure here is reported as a number too large and
    // not as a malformed one.
    if (!TextNumber::leadingWhole(value, number))
        return SessionNumberTooLarge;
    // Compared in 64 bits before the cast, which would otherwise fold the value into the field:
    // 70000 for a qint16 is refused, not stored as 4464. A refused value leaves the field as it
    // was.
    if (number < qint64(std::numeric_limits<T>::min()) ||
        number > qint64(std::numeric_limits<T>::max()))
        return SessionNumberTooLarge;
    field = static_cast<T>(number);
    return SessionOk;
}

// No file has a byte position beyond this. Refusing larger ones keeps every difference and
// sum of the split arithmetic (six ranges at most) inside 64 bits.
constexpr qint64 MaxSplitPosition = qint64(1) << 59;

// Applied to the host, since a separator left in it would turn the session file's name into a path
// to another folder.
QString withoutSeparators(QString text)
{
    for (QChar &c : text) {
        if (FileHelpers::IsPathSeparator(c))
            c = u'_';
    }
    return text;
}

QString errorDescription(int code)
{
    switch (code) {
    case SessionFileNotFound:
        return QStringLiteral("File not found");
    case SessionIndexOutOfRange:
        return QStringLiteral("Split index out of range");
    case SessionNumberTooLarge:
        return QStringLiteral("Number too large for its field");
    case SessionNotANumber:
        return QStringLiteral("Not a number");
    // Failures to open or read a file have no text of their own here; ReadSessionFile prefers the
    // system's description for them.
    default:
        return QStringLiteral("File access error");
    }
}

// A line as it is quoted in a refusal: short enough to read.
QString quoted(const QString &line)
{
    constexpr qsizetype kMost = 80;
    return line.size() <= kMost ? line : line.left(kMost) + QStringLiteral("..");
}

} // namespace

QString ConfFileName(const QString &dataDir, const QString &host, const QString &localFile,
                     int variant)
{
    qsizetype last = -1;
    for (qsizetype i = 0; i < localFile.size(); ++i) {
        if (FileHelpers::IsPathSeparator(localFile.at(i)))
            last = i;
    }
    // A local file with a folder gives its last component alone, and the host plays no part:
    // "/tmp/a.iso" becomes "a.iso". A bare "a.iso" from the host "h" becomes "h_a.iso".
    QString name = last >= 0 ? localFile.mid(last + 1) : withoutSeparators(host) + u'_' + localFile;
    // Variant 2 turns "a.iso" into "a.iso(2)". The suffix is added before FitName is called, so it
    // counts towards the length limit.
    if (variant > 1)
        name += u'(' + QString::number(variant) + u')';
    // "HTTP_" and ".conf", then ".lock" or the ".XXXXXX" of a save's temporary file.
    constexpr int kAround = 5 + 5 + 7;
    // The "HTTP_" prefix already keeps "." and ".." from naming a folder.
    return DataFolders::sessionFolder(dataDir) + QStringLiteral("HTTP_") +
           PartFiles::FitName(name, PartFiles::NameMax - kAround) + QStringLiteral(".conf");
}

QByteArray SessionFileText(const SessionInfo &info, const SplitTable &splits, qint32 codTimeout,
                           const QString &savedOn)
{
    QByteArray out;
    auto line = [&out](const QString &text) {
        out += text.toUtf8();
        out += TextLines::LineEnd;
    };
    auto entry = [&line](const char *key, const QString &value) {
        line(QLatin1String(key) + u'=' + value);
    };

    line(QStringLiteral("# Vortaq Configuration file | Saved on ") + savedOn);
    line(QStringLiteral("# Please don't modify this file as it stores the "));
    line(QStringLiteral("# download settings and restart marker for successfull "));
    line(QStringLiteral(
        "# segmented download..! If you are confident then modify but with due care.."));
    // The URL's own password would be as plain as the PASSWORD line that is left empty.
    entry("URL", Url::UrlWithoutPassword(info.Url));
    entry("USER", info.User);
    entry("PASSWORD", QString());
    entry("LOCAL_FILE", info.LocalFile);
    entry("TOTAL_SIZE", QString::number(info.TotalSize));
    entry("TOTAL_PACKETS", QString::number(info.TotalPackets));
    // This has to come before the split blocks: on reading, the count replaces the split table,
    // and entries read earlier would be lost.
    entry("SPLIT_COUNT", QString::number(info.SplitCount));
    entry("REMOTE_PORT", QString::number(info.RemotePort));
    entry("RESUME", QString::number(info.Resume));
    // Lines of their own, only when the server sent them: older readers skip unknown keys.
    if (!info.ETag.isEmpty())
        entry("ETAG", info.ETag);
    if (!info.LastModified.isEmpty())
        entry("LAST_MODIFIED", info.LastModified);
    if (!info.Checksum.isEmpty())
        entry("CHECKSUM", info.Checksum);
    // A split count larger than the table writes the entries there are, never past it.
    const qsizetype count = qMin<qsizetype>(info.SplitCount, splits.size());
    for (qsizetype i = 0; i < count; ++i) {
        const SplitRecord &split = splits.at(i);
        line(QStringLiteral("<SPLIT>"));
        // The ID leads its block because the reader applies the entries after it to the split it
        // names.
        entry("ID", QString::number(i + 1));
        entry("OFFSET", QString::number(split.Offset));
        entry("CURPOS", QString::number(split.CurPos));
        entry("ENDMARKER", QString::number(split.EndMarker));
        line(QStringLiteral("</SPLIT>"));
    }
    entry("COD_TIMEOUT", QString::number(codTimeout));
    line(QStringLiteral("# -- End Config --"));
    return out;
}

bool WriteSessionFile(const QString &path, const SessionInfo &info, const SplitTable &splits,
                      qint32 codTimeout, const QString &savedOn, QString *errorText)
{
    // A line break in a value would end its line: a local file name holding one made the
    // resume read the rest as entries of their own and write into another file.
    const std::pair<const char *, const QString *> texts[] = {
        {"URL", &info.Url}, {"USER", &info.User}, {"LOCAL_FILE", &info.LocalFile}};
    for (const auto &[key, text] : texts) {
        if (text->contains(u'\r') || text->contains(u'\n')) {
            if (errorText)
                *errorText = QLatin1String(key) +
                             QStringLiteral(" holds a line break: the session would not read back");
            // Returning before the write leaves a session already saved at this path as it is.
            return false;
        }
    }
    return FileHelpers::WriteFileAtomically(
        path, SessionFileText(info, splits, codTimeout, savedOn), errorText);
}

// Makes one pass over the lines, with inBlock choosing between split entries and general ones. The
// first bad value ends the read, and info and splits then hold whatever was stored before it, so
// only SessionOk makes them usable. Unknown keys are skipped, and a key given twice takes the
// later value. Success does not mean that the ranges fit together: that is for CheckSessionRecord
// to tell.
int ReadSessionFile(const QString &path, SessionInfo &info, SplitTable &splits, UserPrompt *prompt,
                    QString *errorText, SplitLineTable *lines)
{
    QString systemText;
    // systemText, once set, replaces the standard text for the code. The code is handed back so
    // that a caller can report and return in one statement; the path is added only for the prompt,
    // not to errorText.
    auto fail = [&](int code, const QString &where = QString()) {
        const QString description =
            (systemText.isEmpty() ? errorDescription(code) : systemText) + where;
        if (errorText)
            *errorText = description;
        if (prompt)
            prompt->notify(description + QStringLiteral(": ") + path, QString(),
                           UserPrompt::Icon::None);
        return code;
    };

    QFile file(path);
    if (!file.exists())
        return fail(SessionFileNotFound);
    if (!file.open(QIODevice::ReadOnly)) {
        systemText = file.errorString();
        return fail(SessionAccessFailed);
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it could get, so a failure shows only in error(). Without this test
    // a session cut short would be parsed as if it were whole.
    if (file.error() != QFileDevice::NoError) {
        systemText = file.errorString();
        return fail(SessionReadFailed);
    }
    file.close();

    // Line numbers count from 1, so a 0 in this table means that the entry never appeared;
    // CheckSessionRecord relies on that.
    SplitLineTable where(splits.size());
    bool inBlock = false;
    // Positions given before any ID go to the first split, and a block without an ID goes on with
    // the split of the block before it.
    qint64 index = 0; // carries over from one block to the next
    int lineNumber = 0;
    int blockLine = 0;
    for (const QString &raw : TextLines::SplitLines(QString::fromUtf8(bytes))) {
        ++lineNumber;
        const QString line = TextLines::TrimSpaces(raw);
        // Where a refusal happened: the line's number and the line itself.
        auto at = [&](const QString &more = QString()) {
            return QStringLiteral(" in line ") + QString::number(lineNumber) +
                   QStringLiteral(" (") + quoted(line) + u')' + more;
        };
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.compare(QLatin1String("<SPLIT>"), Qt::CaseInsensitive) == 0) {
            inBlock = true;
            blockLine = lineNumber;
            continue;
        }
        if (line.compare(QLatin1String("</SPLIT>"), Qt::CaseInsensitive) == 0) {
            inBlock = false;
            continue;
        }
        // The first equals sign divides key from value, so a URL ending in "?a=1" keeps its own. A
        // line without one, or with nothing before it, is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 1)
            continue;
        const QString key = line.left(equals);
        const QStringView value = QStringView(line).sliced(equals + 1);

        if (inBlock) {
            // Split keys match in upper or lower case, the general keys further down only as they
            // are written.
            const QString upper = key.toUpper();
            if (upper == QLatin1String("ID")) {
                qint32 id = 0;
                if (const int code = numberFor(value, id))
                    return fail(code, at());
                // Widened before the subtraction, since taking 1 from the smallest qint32 would
                // overflow. The index is tested only when a position is about to be stored.
                index = qint64(id) - 1;
                continue;
            }
            // One pointer picks the position to set, the other the place for its line number, so
            // the three keys share the same checks below.
            qint64 SplitRecord::*field = nullptr;
            int SplitLines::*fieldLine = nullptr;
            if (upper == QLatin1String("OFFSET")) {
                field = &SplitRecord::Offset;
                fieldLine = &SplitLines::Offset;
            } else if (upper == QLatin1String("CURPOS")) {
                field = &SplitRecord::CurPos;
                fieldLine = &SplitLines::CurPos;
            } else if (upper == QLatin1String("ENDMARKER")) {
                field = &SplitRecord::EndMarker;
                fieldLine = &SplitLines::EndMarker;
            } else {
                continue;
            }
            // An ID of 0, or one above the split count, would otherwise write outside both tables.
            // One test is enough because splits and where are kept at the same size.
            if (index < 0 || index >= splits.size())
                return fail(SessionIndexOutOfRange,
                            at(QStringLiteral(": split ") + QString::number(index + 1) +
                               QStringLiteral(" of ") + QString::number(splits.size())));
            qint64 position = 0;
            if (const int code = numberFor(value, position))
                return fail(code, at());
            // This only keeps later arithmetic in range. Whether a position suits its split is
            // judged by CheckSessionRecord, once the total and the neighbouring splits are known.
            if (position < -MaxSplitPosition || position > MaxSplitPosition)
                return fail(SessionNumberTooLarge, at());
            splits[index].*field = position;
            where[index].*fieldLine = lineNumber;
            where[index].Block = blockLine;
            continue;
        }

        int code = SessionOk;
        if (key == QLatin1String("URL")) {
            info.Url = value.toString();
        } else if (key == QLatin1String("REMOTE_PORT")) {
            code = numberFor(value, info.RemotePort);
        } else if (key == QLatin1String("USER")) {
            info.User = value.toString();
        } else if (key == QLatin1String("PASSWORD")) {
            info.Password = value.toString();
        } else if (key == QLatin1String("SPLIT_COUNT")) {
            qint16 count = 0;
            code = numberFor(value, count);
            if (code == SessionOk) {
                // A count of 0 or less becomes 1, and one above MaxSplitRecords becomes that
                // limit. After such a lowering, positions in a block with a higher ID are refused
                // as out of range.
                info.SplitCount = qint16(qBound(1, int(count), SplitPlan::MaxSplitRecords));
                // Both tables start afresh together: their sizes must agree, and the line numbers
                // of dropped entries must not vouch for records that were never filled.
                splits = SplitTable(info.SplitCount);
                where = SplitLineTable(info.SplitCount);
            }
        } else if (key == QLatin1String("LOCAL_FILE")) {
            // As -o refuses it: the name would not be the one the user meant, and a line feed
            // in it split the session file's lines.
            if (TextLines::HoldsControl(value)) {
                systemText = QStringLiteral(
                    "LOCAL_FILE holds a control character (a line feed, tab or the like)");
                return fail(SessionBadName, QStringLiteral(" in line ") +
                                                QString::number(lineNumber) +
                                                QStringLiteral(": that is no file name"));
            }
            info.LocalFile = value.toString();
        } else if (key == QLatin1String("TOTAL_SIZE")) {
            code = numberFor(value, info.TotalSize);
        } else if (key == QLatin1String("RESUME")) {
            code = numberFor(value, info.Resume);
        } else if (key == QLatin1String("TOTAL_PACKETS")) {
            code = numberFor(value, info.TotalPackets);
        } else if (key == QLatin1String("ETAG")) {
            info.ETag = value.toString();
        } else if (key == QLatin1String("LAST_MODIFIED")) {
            info.LastModified = value.toString();
        } else if (key == QLatin1String("CHECKSUM")) {
            info.Checksum = value.toString();
        }
        if (code != SessionOk)
            return fail(code, at());
    }
    // Handed over only on success; after a refusal the caller's line table is as it was before the
    // call.
    if (lines)
        *lines = where;
    return SessionOk;
}

namespace {

// Why a split's ranges cannot be continued, naming the split (numbered as its ID) and the line.
QString tileFaultText(const SplitPlan::TileFault &fault, const SplitTable &splits,
                      const SplitLineTable &lines, qint64 total)
{
    using Kind = SplitPlan::TileFault::Kind;
    // fault.Split is an index from 0, while the text names splits from 1. CheckSessionRecord has
    // made sure that both tables have the same size before it asks for this text.
    const SplitRecord &split = splits.at(fault.Split);
    const SplitLines &at = lines.at(fault.Split);
    const QString name = QStringLiteral("Split ") + QString::number(fault.Split + 1);
    auto inLine = [](int line) {
        return QStringLiteral(" in line ") + QString::number(line);
    };
    switch (fault.What) {
    case Kind::None:
        break;
    case Kind::NoBytes:
        return name + QStringLiteral(" holds no bytes: ENDMARKER=") +
               QString::number(split.EndMarker) + inLine(at.EndMarker) +
               QStringLiteral(" is not past OFFSET=") + QString::number(split.Offset);
    // CURPOS may run from OFFSET + 1, with nothing stored, to ENDMARKER + 1, with everything
    // stored: for OFFSET=100 and ENDMARKER=200 that is 101 to 201.
    case Kind::PositionOutside:
        return name + QStringLiteral(" has CURPOS=") + QString::number(split.CurPos) +
               inLine(at.CurPos) + QStringLiteral(", outside its range (") +
               QString::number(split.Offset + 1) + QStringLiteral(" to ") +
               QString::number(split.EndMarker + 1) + u')';
    case Kind::FirstNotAtZero:
        return name + QStringLiteral(" starts at OFFSET=") + QString::number(split.Offset) +
               inLine(at.Offset) + QStringLiteral(": the file starts at 0");
    // Neighbouring splits share their border: after a split with ENDMARKER=200 the next one is
    // expected at OFFSET=200. Anything else would leave a gap or an overlap in the file.
    case Kind::NotWhereLastEnds:
        return name + QStringLiteral(" starts at OFFSET=") + QString::number(split.Offset) +
               inLine(at.Offset) + QStringLiteral(", not where split ") +
               QString::number(fault.Before + 1) + QStringLiteral(" ends (") +
               QString::number(fault.Expected) + u')';
    case Kind::ShortOfTotal:
        return name + QStringLiteral(" ends at ENDMARKER=") + QString::number(split.EndMarker) +
               inLine(at.EndMarker) + QStringLiteral(", not at TOTAL_SIZE=") +
               QString::number(total);
    }
    return QString();
}

} // namespace

// Stops at the first fault and changes neither table. The order matters: the table sizes come
// first because the later steps index by them, and missing entries come before the ranges, which
// would otherwise be judged by values the session file never gave.
int CheckSessionRecord(const SessionInfo &info, const SplitTable &splits,
                       const SplitLineTable &lines, QString *errorText)
{
    auto fail = [errorText](int code, const QString &text) {
        if (errorText)
            *errorText = text;
        return code;
    };
    if (info.SplitCount < 1 || info.SplitCount > SplitPlan::MaxSplitRecords ||
        splits.size() != info.SplitCount || lines.size() != splits.size())
        return fail(SessionIndexOutOfRange,
                    QStringLiteral("No split count of 1 to 16 (SPLIT_COUNT)"));
    if (info.TotalSize < 0)
        return fail(SessionBadRanges, QStringLiteral("TOTAL_SIZE=") +
                                          QString::number(info.TotalSize) +
                                          QStringLiteral(" is no size"));
    if (info.TotalSize == 0)
        return SessionOk; // no plan yet: nothing on disk is trusted
    const std::pair<int SplitLines::*, const char *> keys[] = {
        {&SplitLines::Offset, "OFFSET"},
        {&SplitLines::CurPos, "CURPOS"},
        {&SplitLines::EndMarker, "ENDMARKER"}};
    for (qsizetype i = 0; i < splits.size(); ++i) {
        const SplitLines &at = lines.at(i);
        for (const auto &[line, key] : keys) {
            // The value alone cannot show that an entry is missing, since OFFSET=0 is right for
            // the first split; its line number can.
            if (at.*line != 0)
                continue;
            const QString id = QString::number(i + 1);
            return fail(SessionBadRanges,
                        QStringLiteral("Split ") + id + QStringLiteral(" has no ") +
                            QLatin1String(key) +
                            (at.Block != 0 ? QStringLiteral(" (its block begins in line ") +
                                                 QString::number(at.Block) + u')'
                                           : QStringLiteral(" (no block with ID=") + id + u')'));
        }
    }
    const SplitPlan::TileFault fault = SplitPlan::FirstTileFault(splits, info.TotalSize);
    if (fault.What != SplitPlan::TileFault::Kind::None)
        return fail(SessionBadRanges, tileFaultText(fault, splits, lines, info.TotalSize));
    return SessionOk;
}

// Takes the length of each part file over the saved marker, so that the next byte written joins
// the last one on disk. With OFFSET=1000 and a part of 250 bytes, CURPOS becomes 1251. The result
// is 0 in every case; a correction shows only in the changed splits and in the log, when one is
// given.
int CheckMarkers(const QString &localFile, SplitTable &splits, const MarkerLog &log)
{
    for (qsizetype i = 0; i < splits.size(); ++i) {
        SplitRecord &split = splits[i];
        const QString part = PartFiles::PartFileName(localFile, int(i));
        const qint64 length = FileHelpers::FileLength(part);
        if (split.CurPos - split.Offset == length + 1)
            continue;
        if (log) {
            log(QStringLiteral("File: ") + part + QStringLiteral(" is ") +
                    (length < 0 ? QStringLiteral("missing ") : QStringLiteral("changed ")) +
                    QStringLiteral(".. Modifying marker.."),
                3, 2);
        }
        // A missing part has a negative length and counts as empty, so its split starts again at
        // OFFSET + 1. A part longer than its range puts the marker past the end, which
        // ComputeProgress caps.
        split.CurPos = qMax<qint64>(length, 0) + split.Offset + 1;
    }
    return 0;
}

// Derives the progress figures from the split positions, which it may also lower, so it belongs
// after CheckMarkers when both are used.
void ComputeProgress(SessionInfo &info, SplitTable &splits)
{
    // Counted afresh, so a record used for several files or refreshed twice stays right.
    info.DoneSize = 0;
    // The count and the table need not agree here: the smaller of the two is used, and a negative
    // count means no splits.
    const qsizetype count = qBound(qsizetype(0), qsizetype(info.SplitCount), splits.size());
    for (qsizetype i = 0; i < count; ++i) {
        SplitRecord &split = splits[i];
        // ENDMARKER + 1 stands for a finished split. A position beyond it would count more bytes
        // than the range holds.
        if (split.EndMarker + 1 < split.CurPos)
            split.CurPos = split.EndMarker + 1;
        const qint64 range = split.EndMarker - split.Offset;
        const qint64 stored = split.CurPos - split.Offset - 1;
        // With OFFSET=100, ENDMARKER=200 and CURPOS=151, 50 of 100 bytes are stored, which gives
        // 50 percent. An empty or reversed range gives 0 and is never divided by.
        split.Percent = range < 1 ? 0.0f : float(double(stored) / double(range) * 100.0);
        info.DoneSize += stored;
    }
    // Splits whose ranges add up to more than the file cannot push the sum past its size. While
    // the size is 0, the bytes done come out as 0 too.
    if (info.DoneSize > info.TotalSize)
        info.DoneSize = info.TotalSize;
    if (info.DoneSize < 0)
        info.DoneSize = 0;
    // Without a size there is nothing to divide by, and Percent keeps the value it had.
    if (info.TotalSize > 0)
        info.Percent = float(qMin(100.0, double(info.DoneSize) / double(info.TotalSize) * 100.0));
}

} // namespace SessionFile
