#pragma once

#include <QByteArray>
#include <QFile>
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
