#pragma once

#include <QString>
#include <QStringList>

// The user-agent list "param.dat" in the data folder: plain text, one "KEY=value" a line,
// "#" starting a comment. Every value of the key "$USER_AGENT" (compared in capitals) is an
// agent text the user may choose; other keys are ignored.
namespace AgentList {

inline const QString FileName = QStringLiteral("param.dat");

// The agent texts of the text, in order. Lines are stripped of leading and trailing blanks;
// the key is what stands before the first "=", the value all that follows it.
QStringList Parse(const QString &text);

// The agent texts of the file at path; a missing or unreadable file gives what could be read
// (nothing for a missing one).
QStringList Read(const QString &path);

} // namespace AgentList
