#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Whole-file reads and writes for test assertions and fixtures.

// The file's bytes from offset `from` (all of the rest, or `length` of them); "<missing>"
// when it cannot be read, so a comparison with real content fails visibly.
inline QByteArray readFile(const QString &path, qint64 from = 0, qint64 length = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return QByteArray("<missing>");
    return length < 0 ? file.readAll() : file.read(length);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether the local file and the part files of splits 2..splits all hold some bytes: a
// download stopped then has something of every range on disk.
inline bool everyPartHasBytes(const QString &localFile, int splits)
{
    for (int i = 1; i <= splits; ++i) {
        const QString part =
            i == 1 ? localFile : localFile + QStringLiteral("_PART_") + QString::number(i);
        if (QFileInfo(part).size() <= 0)
            return false;
    }
    return true;
}
