#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// The main window's image list: small pictures drawn in code, looked up by key. The resume
// list shows them as row icons and the log view uses "qst" and "reply" as bullets.
namespace WindowIcons {

// "leaf", "root", "dir", "con", "dis", "open", "up", "setup", "exe", "data", "nodata", "zip",
// "upx", "txt", "dll", "htm", "msi", "dat", "qst", "profile", "reply", "lt".
QStringList Keys();

// The picture of `key` drawn `size` pixels square; a null image for an unknown key.
QImage Image(const QString &key, int size = 16);

// The picture at 16 and 32 pixels, for small and large icons.
QIcon Icon(const QString &key);

} // namespace WindowIcons
