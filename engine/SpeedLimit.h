#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

class UserPrompt;

// A speed limit as the user writes and reads it: bytes a second, with k for 1024 and M for
// 1048576 ("200k", "1.5M"), or none. What both front ends read and show. Pure functions.
namespace SpeedLimit {

struct Parsed
{
    qint64 Rate = 0; // bytes a second; 0: no limit
    QString Error;   // why the text is no limit, in the words shown to the user
};

// "200k", "1.5M", "64000", with blanks anywhere around; "", "0" and "none" are no limit.
Parsed Parse(const QString &text);

// The text Parse reads back as the same rate: "200k", "3M", "1500"; empty for none.
QString Field(qint64 rate);

// The rate as the user reads it, as the panel's meters show speeds: "512 B/Sec",
// "200.0 KB/Sec", "1.5 MB/Sec" (the user's decimal separator); "none" for none.
QString Shown(qint64 rate, const QLocale &locale = QLocale::system());

// Asks the user for a limit in an input box that offers the current one; the new rate (0:
// none), or nothing when the user cancelled or wrote no rate (then told why, the rate kept).
std::optional<qint64> Ask(UserPrompt &prompt, const QString &question, qint64 current);

} // namespace SpeedLimit
