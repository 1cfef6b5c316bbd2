#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtGlobal>

// The sum a downloaded file must have, as the publisher printed it: "ALGO=HEX" given on its own
// (vortaq-get --checksum) or at the end of the URL as "#ALGO=HEX" (the form package indexes
// use). md5, sha1, sha256 and sha512. Pure functions, and the texts both front ends show.
namespace FileSum {

struct Sum
{
    QString Name; // "md5", "sha1", "sha256" or "sha512"; empty: no sum is wanted
    QCryptographicHash::Algorithm Algorithm = QCryptographicHash::Sha256;
    QByteArray Hex; // lower case, as long as the algorithm's sum
    bool isSet() const { return !Name.isEmpty(); }
};

// A sum read from text, or why the text is no sum (in the words shown to the user).
struct Parsed
{
    Sum Value;
    QString Error;
};

// "ALGO=HEX": the algorithm in any letter case, the sum in hex digits of either case and of the
// algorithm's length.
Parsed Parse(const QString &text);

// The sum at the end of a URL ("...#sha256=HEX"). A URL without a fragment, or with one that
// names no sum (#page=2), wants none; a fragment that names a sum algorithm but holds no
// usable sum (#sha256=xyz, #sha384=...) is an error, so that no sum the user meant is left
// unchecked.
Parsed FromUrl(const QString &url);

// The sum a download must have: the one given on its own when there is one, else the URL's.
Parsed Wanted(const QString &given, const QString &url);

// "sha256=HEX": what Parse reads back, and what a session file keeps.
QString Text(const Sum &sum);

// Why a download of url, with the sum given on its own, must not start: the URL's refusal
// (Url::UrlRefusal), else a sum that cannot be read; empty when it may.
QString StartRefusal(const QString &given, const QString &url);

// What the user reads before the file is read, and while it is.
QString ExpectedText(const Sum &sum);
QString CheckingText(const Sum &sum);

// The file at path was read: its sum found, or the reason it could not be read whole. A match
// only when the sum found is the one wanted; the text says which, with both sums.
struct Verdict
{
    bool Match = false;
    QString Text;
};
Verdict Judge(const Sum &wanted, const QByteArray &found, const QString &readError,
              const QString &path);

} // namespace FileSum
