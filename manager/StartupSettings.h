#pragma once

#include <QByteArray>
#include <QString>

class SettingsStore;

// What the main window reads from the settings store when it starts. The store is read once;
// changes made in the options dialog take effect at the next start.
namespace StartupSettings {

// The keys of section "Config" and the texts that stand for absent ones.
inline const QString MinSplitSizeKey = QStringLiteral("MinSplitSize");
inline const QString MaxSplitKey = QStringLiteral("MaxSplit");
inline const QString ProgBarKey = QStringLiteral("ProgBar");
inline const QString ConTryKey = QStringLiteral("ConTry");
inline const QString MaxDownloadKey = QStringLiteral("MaxDownload");
inline const QString DataDirKey = QStringLiteral("Data Dir");
inline const QString LogOptionKey = QStringLiteral("Log Option");
// The options dialog's "&Clean dependency files" box.
inline const QString CleanFilesKey = QStringLiteral("Clean files");
// The options dialog's "&Autostart downloads" box, which is stored under this key.
inline const QString AutostartKey = QStringLiteral("Remove Completed");
// "Option" -> "Speed &Limit...": the limit of all downloads together, as SpeedLimit::Field
// writes it; empty or absent: none.
inline const QString SpeedLimitKey = QStringLiteral("Speed Limit");
inline const QString DefaultLogOption = QStringLiteral("1;1;1;1;1;1;1;1;");
// The window's place and size, and its splitters, as the last run left them (written when
// the window closes). Absent at the first start: the window takes its designed size.
inline const QString WindowKey = QStringLiteral("Window");
inline const QString SHRatioKey = QStringLiteral("SHRatio");
inline const QString SVRatioKey = QStringLiteral("SVRatio");

struct Values
{
    qint32 SplitMinSize = 10; // kilobytes, rounded halves to even
    int MaxSplit = 4;         // as stored, rounded; the engine refuses what is not 1 to 6
    int ProgBar = 0;
    int MaxConTry = 5; // 0 to 255
    QString LogOption = DefaultLogOption;
    int LastPanel = 2; // highest panel index, 0 to 5
    QString DataFolder;
    bool CleanPartFiles = false; // remove the part files after a complete, verified join
    bool Autostart = false;      // links handed over start at once on an idle panel
    QByteArray Window;           // the window's saved geometry; empty: none saved
    double SHRatio = 0.5;
    double SVRatio = 0.7;
    qint64 SpeedLimit = 0; // bytes a second for all downloads together; 0: none
};

// Highest panel index for a stored "MaxDownload": rounded halves to even, less one, kept
// within 0 to 5, so there are always one to six panels.
int LastPanelFor(double maxDownload);

// The data folder for a stored "Data Dir": one trailing separator removed.
QString DataFolderFor(const QString &dataDir);

// Reads every start-up key; absent ones take their defaults, `defaultDataDir` for "Data Dir".
Values Read(const SettingsStore &store, const QString &defaultDataDir);

// What the window keeps of itself for the next start: its geometry (QWidget::saveGeometry)
// and the two splitter ratios.
void SaveWindow(SettingsStore &store, const QByteArray &geometry, double shRatio, double svRatio);

} // namespace StartupSettings
