#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// A URL read the way RFC 3986 reads it, and the request target written from it: pure
// functions, so that every form a link comes in is a row of a table test.
namespace UrlSyntax {

struct Pieces
{
    QString Scheme = QStringLiteral("http"); // lower case; "http" for a URL that names none
    bool SchemeGiven = false;
    // Between "scheme://" and the first "/", "?" or "#": a "/" inside a query or a fragment
    // ends no authority, and an "@" after it is no user information.
    QString Authority;
    QString Target = QStringLiteral("/"); // path and query, "/" for an empty path
    QString Fragment;                     // after "#": never sent
};

// Takes a URL apart. A URL without "scheme://" is taken as http://.
Pieces Split(const QString &url);

struct Authority
{
    bool HasUserInfo = false;
    QString User;     // before the first ":" of the user information, percent-decoded
    QString Password; // after it, percent-decoded
    // Host and port as written, an IPv6 literal in its brackets: what the Host line carries.
    QString Host;
    // The name or address to connect to: no brackets, no port.
    QString Name;
    bool PortGiven = false; // a ":" with at least one character after it
    // The leading digits of the port text, saturating at the top of 32 bits; 0 when there are
    // none (the connection then goes to the scheme's port).
    qint32 Port = 0;
    // Empty when the host can be connected to; else why not, in words ("an IPv6 address must
    // be closed with \"]\"").
    QString Problem;
};

// Splits an authority at its last "@" (user information before it, host after it) and its
// host at the ":" of the port, which for a bracketed IPv6 literal is the one after "]".
Authority SplitAuthority(QStringView authority);

// The request target on the wire: the text as UTF-8, every byte that may not stand in a
// target percent-encoded (spaces, non-ASCII, quotes, ...), an existing "%XX" kept as it is
// and a "%" that starts none written as "%25". So a target that is encoded already comes out
// unchanged.
QString EncodeTarget(const QString &target);

// A URL that came off the wire (a Location), byte for byte: every byte that may not stand in a
// URL percent-encoded as it is (raw UTF-8 and other 8-bit bytes, spaces, quotes, ...), an
// existing "%XX" and the delimiters kept. So it is encoded once, never a second time.
QString EncodeWireUrl(QByteArrayView bytes);

// Text that came off the wire one byte per character: the same text read as UTF-8 when its
// bytes are UTF-8, as they are in a Location or a file name sent raw; else as it is.
QString Utf8FromWire(const QString &wireText);

// Percent-decodes text and reads the bytes as UTF-8 when they are, else one byte per
// character.
QString PercentDecoded(QStringView text);

} // namespace UrlSyntax
