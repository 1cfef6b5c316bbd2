/*
 * Turns the stored texts into a Values whose fields are ready to use, and writes the window's
 * share back when asked. Counts pass through roundedWithin before they are narrowed to int,
 * because converting a double that doesn't fit is undefined behaviour. SaveWindow writes the same
 * three keys that Read takes the window from, the geometry as Base64 text, so a change of format
 * has to be made in both.
 */
#include "manager/StartupSettings.h"

#include "engine/SpeedLimit.h"
#include "manager/WindowLayout.h"
#include "platform/FileHelpers.h"
#include "platform/SettingsStore.h"
#include "platform/TextNumber.h"

#include <algorithm>
#include <limits>

namespace StartupSettings {

namespace {

// A stored number rounded halves to even and kept within [low, high].
qint64 roundedWithin(double value, qint64 low, qint64 high)
{
    // Negated because a NaN fails every comparison: "value < low" would let it through to the
    // rounding.
    if (!(value >= double(low))) // below, or not a number
        return low;
    if (value >= double(high))
        return high;
    return std::clamp(TextNumber::roundHalfEven(value), low, high);
}

} // namespace

// A stored 3 gives index 2; 0 gives -1, raised to 0; 9 gives 8, lowered to 5. The bounds of 1000
// lie far outside the final range and don't affect the result.
int LastPanelFor(double maxDownload)
{
    // Rounded before the one is taken off: 2.5 panels are 2, not 1.5 rounded.
    return int(std::clamp<qint64>(roundedWithin(maxDownload, -1000, 1000) - 1, 0, 5));
}

QString DataFolderFor(const QString &dataDir)
{
    // The empty test comes first, since back() needs at least one character.
    if (!dataDir.isEmpty() && FileHelpers::IsPathSeparator(dataDir.back()))
        return dataDir.left(dataDir.size() - 1);
    return dataDir;
}

Values Read(const SettingsStore &store, const QString &defaultDataDir)
{
    const QString &config = SettingsStore::ConfigSection;
    constexpr qint64 int32Max = std::numeric_limits<qint32>::max();
    constexpr qint64 int32Min = std::numeric_limits<qint32>::min();
    Values v;
    v.SplitMinSize = qint32(roundedWithin(
        store.readNumber(config, MinSplitSizeKey, QStringLiteral("10")), int32Min, int32Max));
    v.MaxSplit = int(roundedWithin(store.readNumber(config, MaxSplitKey, QStringLiteral("4")),
                                   int32Min, int32Max));
    v.ProgBar = int(roundedWithin(store.readNumber(config, ProgBarKey, QStringLiteral("0")),
                                  int32Min, int32Max));
    v.MaxConTry =
        int(roundedWithin(store.readNumber(config, ConTryKey, QStringLiteral("5")), 0, 255));
    v.LogOption = store.read(config, LogOptionKey, DefaultLogOption);
    v.LastPanel = LastPanelFor(store.readNumber(config, MaxDownloadKey, QStringLiteral("3")));
    v.DataFolder = DataFolderFor(store.read(config, DataDirKey, defaultDataDir));
    // Any number that doesn't round to zero means yes: 0.5 rounds to 0 and is no, 1.5 rounds to 2
    // and is yes.
    v.CleanPartFiles = TextNumber::roundHalfEven(
                           store.readNumber(config, CleanFilesKey, QStringLiteral("0"))) != 0;
    v.Autostart =
        TextNumber::roundHalfEven(store.readNumber(config, AutostartKey, QStringLiteral("0"))) != 0;
    // A stored text that is no rate (edited by hand) limits nothing.
    v.SpeedLimit = SpeedLimit::Parse(store.read(config, SpeedLimitKey, QString())).Rate;
    v.Window = QByteArray::fromBase64(store.read(config, WindowKey, QString()).toLatin1());
    // Whether the key exists is passed beside the number, so that an absent ratio can be told from
    // a stored one. The fallbacks repeat the defaults in Values.
    v.SHRatio = WindowLayout::StoredRatio(store.readNumber(config, SHRatioKey, QString()),
                                          store.contains(config, SHRatioKey), 0.5);
    v.SVRatio = WindowLayout::StoredRatio(store.readNumber(config, SVRatioKey, QString()),
                                          store.contains(config, SVRatioKey), 0.7);
    return v;
}

void SaveWindow(SettingsStore &store, const QByteArray &geometry, double shRatio, double svRatio)
{
    const QString &config = SettingsStore::ConfigSection;
    store.save(config, WindowKey, QString::fromLatin1(geometry.toBase64()));
    // Six significant digits, with a dot as decimal point whatever the user's locale.
    store.save(config, SHRatioKey, QString::number(shRatio, 'g', 6));
    store.save(config, SVRatioKey, QString::number(svRatio, 'g', 6));
}

} // namespace StartupSettings
