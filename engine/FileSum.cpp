/*
 * Turns "ALGO=HEX" text into a Sum with a lower-case name and lower-case digits, and later judges
 * a file's digest against it. Wanted chooses the source: Parse reads a sum given on its own, while
 * FromUrl cuts the fragment off a URL and hands it to Parse. A failure travels as text in
 * Parsed.Error, and a result with neither an error nor a set Value means there is nothing to
 * check. Judge compares digits exactly, so it relies on the lower case that Parse stores.
 */
#include "engine/FileSum.h"

#include "engine/Url.h"

#include <QList>

#include <algorithm>

namespace FileSum {

namespace {

struct Algorithm
{
    QLatin1String Name;
    QCryptographicHash::Algorithm Id;
};

// The list is built on the first call and shared afterwards. Parse takes its begin and end from
// separate calls, so both must refer to this same list.
const QList<Algorithm> &algorithms()
{
    static const QList<Algorithm> known = {
        {QLatin1String("md5"), QCryptographicHash::Md5},
        {QLatin1String("sha1"), QCryptographicHash::Sha1},
        {QLatin1String("sha256"), QCryptographicHash::Sha256},
        {QLatin1String("sha512"), QCryptographicHash::Sha512},
    };
    return known;
}

// Written by hand: an algorithm added to algorithms() must be added here too, or the error texts
// will not offer it.
const QString kKnown = QStringLiteral("md5, sha1, sha256 or sha512");

// Accepts ASCII digits only, so the later toLatin1() in Parse cannot lose a character.
bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

Parsed failed(const QString &why)
{
    Parsed parsed;
    parsed.Error = why;
    return parsed;
}

// A fragment's name that stands for a sum algorithm, known or not.
bool namesAnAlgorithm(const QString &name)
{
    // Prefixes are enough here: "sha384" has to reach Parse and fail there, while "page" is left
    // alone.
    const QString lower = name.toLower();
    return lower.startsWith(QLatin1String("md")) || lower.startsWith(QLatin1String("sha")) ||
           lower.startsWith(QLatin1String("blake"));
}

} // namespace

Parsed Parse(const QString &text)
{
    const qsizetype eq = text.indexOf(u'=');
    // Covers both a missing "=" (-1) and an empty name before it (0).
    if (eq <= 0)
        return failed(QStringLiteral("Invalid checksum \"") + text +
                      QStringLiteral("\": it must read ALGO=HEX (") + kKnown + u')');
    const QString name = text.left(eq).toLower();
    const QString hex = text.mid(eq + 1);
    const auto known = std::find_if(algorithms().cbegin(), algorithms().cend(),
                                    [&](const Algorithm &a) { return a.Name == name; });
    if (known == algorithms().cend())
        return failed(QStringLiteral("Unknown checksum algorithm \"") + text.left(eq) +
                      QStringLiteral("\": it must be ") + kKnown);
    // hashLength counts bytes and each takes two hex digits: sha256 has 32 bytes, so 64 digits.
    const qsizetype length = QCryptographicHash::hashLength(known->Id) * 2;
    if (hex.size() != length || !std::all_of(hex.cbegin(), hex.cend(), isHex))
        return failed(QStringLiteral("Invalid ") + name + QStringLiteral(" sum \"") + hex +
                      QStringLiteral("\": it must be ") + QString::number(length) +
                      QStringLiteral(" hex digits"));
    Parsed parsed;
    parsed.Value.Name = name;
    parsed.Value.Algorithm = known->Id;
    parsed.Value.Hex = hex.toLower().toLatin1();
    return parsed;
}

Parsed FromUrl(const QString &url)
{
    const qsizetype hash = url.indexOf(u'#');
    if (hash < 0)
        return {};
    const QString fragment = url.mid(hash + 1).trimmed();
    const qsizetype eq = fragment.indexOf(u'=');
    if (eq <= 0 || !namesAnAlgorithm(fragment.left(eq)))
        return {}; // a fragment of another kind: the file has no sum to check
    Parsed parsed = Parse(fragment);
    // Only the error text gains the prefix; a sum that was read passes through unchanged.
    if (!parsed.Error.isEmpty())
        parsed.Error = QStringLiteral("Invalid URL: ") + parsed.Error;
    return parsed;
}

Parsed Wanted(const QString &given, const QString &url)
{
    // A given sum that cannot be read stays an error; the URL's sum is not tried in its place.
    return given.isEmpty() ? FromUrl(url) : Parse(given);
}

QString StartRefusal(const QString &given, const QString &url)
{
    const QString refusal = Url::UrlRefusal(url);
    return refusal.isEmpty() ? Wanted(given, url).Error : refusal;
}

QString Text(const Sum &sum)
{
    return sum.isSet() ? sum.Name + u'=' + QString::fromLatin1(sum.Hex) : QString();
}

QString ExpectedText(const Sum &sum)
{
    return QStringLiteral("Checksum to check: ") + sum.Name + u' ' + QString::fromLatin1(sum.Hex);
}

QString CheckingText(const Sum &sum)
{
    return QStringLiteral("Checking the ") + sum.Name + QStringLiteral(" sum of the file..");
}

Verdict Judge(const Sum &wanted, const QByteArray &found, const QString &readError,
              const QString &path)
{
    const QString name = wanted.Name;
    // Tested before the sums, so a failed read is never reported as a match or mismatch.
    if (!readError.isEmpty())
        return {false, QStringLiteral("Cannot read ") + path + QStringLiteral(" for its ") + name +
                           QStringLiteral(" sum: ") + readError};
    if (found.toLower() == wanted.Hex)
        return {true, QStringLiteral("Checksum matches: ") + name + u' ' +
                          QString::fromLatin1(wanted.Hex)};
    return {false, QStringLiteral("Checksum mismatch: ") + name + QStringLiteral(" expected ") +
                       QString::fromLatin1(wanted.Hex) + QStringLiteral(", found ") +
                       QString::fromLatin1(found.toLower()) +
                       QStringLiteral(" (the file is kept, but it is not the one wanted)")};
}

} // namespace FileSum
