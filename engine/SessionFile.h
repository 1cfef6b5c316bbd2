#pragma once

#include "engine/SessionTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>

class UserPrompt;

// The session (.conf) file of one download: its name, its exact text, its reader, and the
// check of its restart markers against the part files on disk.
namespace SessionFile {

// Result codes of ReadSessionFile and CheckSessionRecord. Each comes with words saying what is
// wrong; the numbers stay for the callers that tell them apart.
enum SessionFileError : int
{
    SessionOk = 0,
    SessionNumberTooLarge = 6,
    SessionIndexOutOfRange = 9, // also: no usable split count
    SessionNotANumber = 13,
    SessionFileNotFound = 53,
    SessionReadFailed = 57,
    SessionBadName = 52,
    SessionAccessFailed = 75,
    SessionBadRanges = 380,
};

// Where a split's values stand in the file it was read from: the line numbers (from 1) of the
// block that gave them and of its OFFSET, CURPOS and ENDMARKER lines; 0 for what the file does
// not hold.
struct SplitLines
{
    int Block = 0;
    int Offset = 0;
    int CurPos = 0;
    int EndMarker = 0;
};
using SplitLineTable = QList<SplitLines>;

// DataFolders::sessionFolder + "HTTP_" + name + ".conf", where name is the local file's last path
// element, or host + "_" + local file when the local file has no separator. Separators inside the
// name are replaced so that the file always lands directly in the DownloadConf folder. A variant
// above 1 names a free alternative, name + "(variant)". A name too long for the file system
// (with room for the lock and the temporary file of a save) is shortened, kept unique.
QString ConfFileName(const QString &dataDir, const QString &host, const QString &localFile,
                     int variant = 1);

// The complete text of a session file, lines ending in CR LF, UTF-8. info.RemotePort is
// written as REMOTE_PORT: the caller passes the port its first connection was set to use.
// The password is never written: not on its line, nor in the URL. savedOn is the date-time text of
// the first line.
QByteArray SessionFileText(const SessionInfo &info, const SplitTable &splits, qint32 codTimeout,
                           const QString &savedOn);

// Writes SessionFileText to path, replacing any older file in one step. False, with the
// system's description in errorText, when the file could not be written; the old file is
// then left as it was. A URL, user or local file holding a line break is not written at all
// (it would not read back as it was), with errorText saying which.
bool WriteSessionFile(const QString &path, const SessionInfo &info, const SplitTable &splits,
                      qint32 codTimeout, const QString &savedOn, QString *errorText = nullptr);

// Reads a session file into info and splits (fields the file does not name keep what the
// caller passed in; a SPLIT_COUNT line replaces splits with that many zeroed entries, so
// the caller must not hold open part files in it). A number field must hold a number and
// nothing else: a value that does not refuses the file, as a number too large for its field
// does; a LOCAL_FILE holding a control character is refused as no file name. Returns 0, or on
// failure an error code (53 missing file, 9 split index outside the table, 6 number too large
// for its field, 13 no number, 52 no file name, 75 or 57 when the file cannot be opened or
// read). On failure errorText (when given) says what is wrong, naming the line ("Not a number
// in line 14 (OFFSET=abc)"), and prompt (when given) is told that text, ": " and the path.
// Values read before a failure stay in info and splits. lines (when given) gets where each
// split's values stood, entry for entry with splits.
int ReadSessionFile(const QString &path, SessionInfo &info, SplitTable &splits, UserPrompt *prompt,
                    QString *errorText = nullptr, SplitLineTable *lines = nullptr);

// Whether a record read from a session file, with the lines its values stood in, can be
// continued: a split count of 1 to 16 (six planned records at most, and the second halves
// that re-splitting added) with a table to match (else 9); once a size is known, every split
// with its OFFSET, CURPOS and ENDMARKER, and ranges that tile the file with each position
// inside its range (else 380; see SplitPlan::FirstTileFault). No missing key becomes a 0 that
// happens to tile. Call it on the values as read, before CheckMarkers moves the positions to
// what the disk holds. On failure errorText (when given) names the split and the line.
int CheckSessionRecord(const SessionInfo &info, const SplitTable &splits,
                       const SplitLineTable &lines, QString *errorText = nullptr);

// Where CheckMarkers reports a corrected marker: the text, the log category and style bits.
using MarkerLog = std::function<void(const QString &text, int category, int style)>;

// Moves every split's CurPos to what its part file really holds: a missing part sends the
// split back to the start of its range, a longer one moves it forward. Each correction is
// reported to log when one is given. Always 0.
int CheckMarkers(const QString &localFile, SplitTable &splits, const MarkerLog &log = {});

// Per-split Percent, info.DoneSize (counted afresh on every call) and the overall Percent;
// a split past its range is brought back to EndMarker + 1.
void ComputeProgress(SessionInfo &info, SplitTable &splits);

} // namespace SessionFile
