#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// How URLs reach the URL box's list besides typing: the clipboard monitor and URL list files.
namespace UrlIntake {

// What the clipboard monitor adds for a clipboard text: the text without leading and
// trailing blanks (spaces, tabs, line ends) when it is a web link that the list does not hold yet
// (compared exactly); nothing otherwise.
std::optional<QString> FromClipboard(const QString &clipboardText, const QStringList &listed);

// The web links of a URL list file, one a stripped line, in file order, repeats included.
// A file that cannot be read gives the links of the lines read before the failure.
QStringList FromFile(const QString &path);

} // namespace UrlIntake
