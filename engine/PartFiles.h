#pragma once

#include "engine/SessionTypes.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QFile;
class UserPrompt;

// The files a download stores its ranges in: their names, cutting them, and joining them into
// the local file. Split 0's part is the local file itself, with its bytes at their final
// positions; the part of split i > 0 holds that split's range from its own first byte on.
namespace PartFiles {

// The local file itself for split 0, the local file + "_PART_" + (index + 1) for the others.
QString PartFileName(const QString &localFile, int splitIndex);

// Cuts a part to `length` bytes when it is longer (an open one, or the file at path; a missing
// file needs no cut). False with "Cannot cut part file <path>: <reason>" in error.
bool Cut(QFile &open, qint64 length, QString *error);
bool Cut(const QString &path, qint64 length, QString *error);

// Empties the parts of splits from..to - 1 that exist. Each part that could not be emptied
// gives one "<path>: <reason>" entry.
QStringList Empty(const QString &localFile, int from, int to);

// A complete file ends where its size says, whatever an older file at that path held. False
// with "Cannot cut local file <path> to its size: <reason>" in error and the system's error
// number in code when it is longer and cannot be cut.
bool FitLocalFile(const QString &localFile, qint64 size, QString *error, qint32 *code);

// Copies the parts of splits 1..splitCount - 1 into the local file, each at its offset, and
// tells the user of every part that falls short ("Caught..", that range is left as it is) and
// of the failure that ends the join (the system's description followed by the part number).
// True only when every range was copied whole.
bool Join(const QString &localFile, const SplitTable &splits, int splitCount, UserPrompt &prompt);

} // namespace PartFiles
