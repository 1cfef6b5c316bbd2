/*
 * Builds the paths of a data folder by joining text, and finds the way back from a session file to
 * its data folder. Nothing here creates a folder or checks that one exists.
 */
#include "platform/DataFolders.h"

#include "platform/FileHelpers.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace DataFolders {

QString defaultDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::toNativeSeparators(QDir(base).filePath(QStringLiteral("Vortaq")));
}

QString engineDefaultDataDir()
{
    return QDir::toNativeSeparators(QDir(QDir::tempPath()).filePath(QStringLiteral("Vortaq"))) +
           QDir::separator();
}

QString sessionFolder(const QString &dataDir)
{
    QString folder = dataDir;
    // The empty test comes first because back() must not be called on an empty string.
    if (!folder.isEmpty() && !FileHelpers::IsPathSeparator(folder.back()))
        folder += QDir::separator();
    return folder + SessionFolderName + QDir::separator();
}

QString fileListPath(const QString &dataDir)
{
    return sessionFolder(dataDir) + FileListName;
}

QString downloadFolder(const QString &dataDir)
{
    const QString separator = QDir::separator();
    // "/d/" first gives "/d//tmpDownloads/", then "/d/tmpDownloads/".
    return TextLines::RemoveMultiChar(dataDir + separator + DownloadFolderName + separator,
                                      separator.at(0).unicode());
}

QString dataFolderOfSession(const QString &sessionFile, const QString &otherwise)
{
    const QDir folder = QFileInfo(sessionFile).absoluteDir();
    if (folder.dirName() != SessionFolderName)
        return otherwise;
    // "/d/DownloadConf/a" gives "/d": cleanPath resolves the ".." in the text alone and leaves no
    // trailing separator.
    return QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("..")));
}

} // namespace DataFolders
