#include "platform/DataFolders.h"

#include <QDir>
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

} // namespace DataFolders
