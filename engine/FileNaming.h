#pragma once

#include <QString>

// The name a download gets when nobody named its local file: the one the server gives, else
// the one its URL ends in, always made safe to create inside the download folder. Pure
// functions over outside text: every hostile name is a row of a table test.
namespace FileNaming {

// The file name of a Content-Disposition value: "filename*" (RFC 6266, its value encoded as
// RFC 5987 says, in UTF-8 or ISO-8859-1) when it can be read, else "filename" (a token or a
// quoted string; raw UTF-8 bytes read as UTF-8). Empty when the value names none. The value
// comes off the wire one byte per character.
QString FromDisposition(const QString &value);

// The last segment of a URL's path, percent-decoded, without its query and fragment: the
// name in "http://h/dl/a%20b.zip?id=7#x" is "a b.zip". Empty for a path that ends in "/".
QString FromUrl(const QString &url);

// A name from outside (a server's, a browser's) that can only make a file of its own in the
// download folder: what follows its last "/" or "\" (a server's path is no business of ours),
// without control and invisible formatting characters (which could end a line in a session
// file or turn "txt.exe" around on screen), blanks at both ends or leading dots (no hidden
// file, no "." or ".."). Empty when nothing usable is left.
QString Cleaned(const QString &name);
// Cleaned, and "download" when nothing is left.
QString Safe(const QString &name);

// The name the server's first reply gives: its Content-Disposition name, else the URL's, as
// Safe makes it.
QString Choose(const QString &disposition, const QString &url);

// The name of one download nobody named: a browser's suggestion, else the one the server's
// first reply gives; until that reply the file goes by the URL's name.
class Chosen final
{
public:
    // A new download without a local file: the name it goes by from the start.
    QString start(const QString &suggested, const QString &url);
    // The download has its name (its host named it, or it resumes under it).
    void settled() { m_fromServer = false; }
    // Whether the next reply with a body names the file.
    bool fromServer() const { return m_fromServer; }
    // The name that reply's Content-Disposition or the URL gives, once: empty when it is the
    // one the file goes by already.
    QString served(const QString &disposition, const QString &url);

private:
    bool m_fromServer = false;
    QString m_goesBy;
};

} // namespace FileNaming
