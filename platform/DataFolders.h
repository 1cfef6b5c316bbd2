#pragma once

#include <QString>

// Where the program keeps its downloads, session files and lists: the layout of a data folder,
// and the data folders used unless told otherwise. Every other place asks here.
namespace DataFolders {

// The folders and the list inside a data folder.
inline const QString SessionFolderName = QStringLiteral("DownloadConf");
inline const QString DownloadFolderName = QStringLiteral("tmpDownloads");
inline const QString FileListName = QStringLiteral("Global.gcf");

// The data folder both front ends start from: the user's writable application-data
// folder for Vortaq, without a trailing separator.
QString defaultDataFolder();

// The download engine's own default: the system's temporary folder + "Vortaq" + separator.
QString engineDefaultDataDir();

// dataDir + "DownloadConf" + separator, with one separator between the two whether or not
// dataDir ends with one; an empty dataDir stays relative rather than becoming the root.
QString sessionFolder(const QString &dataDir);

// The global file list: sessionFolder + "Global.gcf".
QString fileListPath(const QString &dataDir);

// Where downloads without a named destination go: dataDir + separator + "tmpDownloads" +
// separator, with every doubled separator of that path reduced to one.
QString downloadFolder(const QString &dataDir);

// The data folder whose session folder holds sessionFile; `otherwise` for a session file
// that lies anywhere else.
QString dataFolderOfSession(const QString &sessionFile, const QString &otherwise);

} // namespace DataFolders
