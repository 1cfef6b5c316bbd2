/*
 * Runs the URL functions of UrlSyntax over tables of inputs and expected results: cutting a URL
 * into pieces, taking an authority apart, encoding for the wire, and decoding. Qt Test calls a
 * _data function first, then the test of the same name once for each row, which fetches its values
 * by column name. A column's name and type must therefore agree in both functions, and a row must
 * give its values in the order the columns were added. The encoding tests also feed the expected
 * result back in, to show that a second pass changes nothing.
 */
#include "engine/UrlSyntax.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace UrlSyntax;

class TstUrlSyntax : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the table through the _data suffix, so a test and its table have to be renamed
    // together.
    void split_data();
    void split();
    void authority_data();
    void authority();
    void encodeTarget_data();
    void encodeTarget();
    void encodeWireUrl_data();
    void encodeWireUrl();
    void utf8FromWire_data();
    void utf8FromWire();
    void percentDecoded_data();
    void percentDecoded();
};

// The column "given" tells a scheme read from the text from the http that is filled in when there
// is none. The target starts with "/" even where the URL has no path, so "?x/59" is expected as
// "/?x/59".
void TstUrlSyntax::split_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("path and query") << u"http://h:81/d/a.bin?x=1"_s << u"http"_s << true
                                    << u"h:81"_s << u"/d/a.bin?x=1"_s << QString();
    // Read up to the first "/", this sent "GET /59" with "Host: host:8080?x".
    QTest::newRow("authority ends at ?") << u"http://host:8080?x/59"_s << u"http"_s << true
                                         << u"host:8080"_s << u"/?x/59"_s << QString();
    // Read up to the first "/", this connected to "evil" with "a.example?b=c" as user.
    QTest::newRow("https: an @ in the query")
        << u"https://a.example?b=c@evil:443/"_s << u"https"_s << true << u"a.example"_s
        << u"/?b=c@evil:443/"_s << QString();
    // The "#" comes before the first "/" and the "@", so both belong to the fragment: authority
    // "h", target "/", fragment "a/b@c" without its "#".
    QTest::newRow("authority ends at #")
        << u"http://h#a/b@c"_s << u"http"_s << true << u"h"_s << u"/"_s << u"a/b@c"_s;
    QTest::newRow("@ in the path")
        << u"http://h/a@b/c"_s << u"http"_s << true << u"h"_s << u"/a@b/c"_s << QString();
    QTest::newRow("@ in the query") << u"http://h/f?mail=a@b.example"_s << u"http"_s << true
                                    << u"h"_s << u"/f?mail=a@b.example"_s << QString();
    QTest::newRow("fragment never in the target")
        << u"http://h/a?q=1#part"_s << u"http"_s << true << u"h"_s << u"/a?q=1"_s << u"part"_s;
    QTest::newRow("no path") << u"http://h"_s << u"http"_s << true << u"h"_s << u"/"_s << QString();
    // Split leaves user information and port inside the authority; SplitAuthority divides them.
    QTest::newRow("user information")
        << u"https://u:p@h/f"_s << u"https"_s << true << u"u:p@h"_s << u"/f"_s << QString();
    QTest::newRow("IPv6 literal") << u"http://[::1]:8080/x"_s << u"http"_s << true
                                  << u"[::1]:8080"_s << u"/x"_s << QString();
    // The scheme comes back in lower case, while the host keeps its capital.
    QTest::newRow("scheme in capitals")
        << u"HTTPS://H/x"_s << u"https"_s << true << u"H"_s << u"/x"_s << QString();
    QTest::newRow("no scheme") << u"server/a.bin"_s << u"http"_s << false << u"server"_s
                               << u"/a.bin"_s << QString();
    // The "://" stands after the "?", so it is query text: the authority is "h" and the scheme
    // falls back to http.
    QTest::newRow("a scheme in the query names none")
        << u"h?u=ftp://y"_s << u"http"_s << false << u"h"_s << u"/?u=ftp://y"_s << QString();
}

// QCOMPARE leaves the function at the first mismatch, so later pieces of that row go unchecked. A
// null QString equals an empty one here, so the rows do not tell the two apart.
void TstUrlSyntax::split()
{
    QFETCH(QString, url);
    QFETCH(QString, scheme);
    QFETCH(bool, given);
    QFETCH(QString, authority);
    QFETCH(QString, target);
    QFETCH(QString, fragment);
    const Pieces pieces = Split(url);
    QCOMPARE(pieces.Scheme, scheme);
    QCOMPARE(pieces.SchemeGiven, given);
    QCOMPARE(pieces.Authority, authority);
    QCOMPARE(pieces.Target, target);
    QCOMPARE(pieces.Fragment, fragment);
}

// In rows with usable false, the values for name, portGiven and port are placeholders that the
// test does not compare.
void TstUrlSyntax::authority_data()
{
    QTest::addColumn<QString>("authority");
    QTest::addColumn<bool>("hasUserInfo");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("portGiven");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("usable");

    QTest::newRow("name") << u"h"_s << false << QString() << QString() << u"h"_s << u"h"_s << false
                          << 0 << true;
    QTest::newRow("name and port") << u"h:8080"_s << false << QString() << QString() << u"h:8080"_s
                                   << u"h"_s << true << 8080 << true;
    // User and password are decoded after the cut: "p%40ss" becomes "p@ss".
    QTest::newRow("user information, decoded")
        << u"u%20x:p%40ss@h:81"_s << true << u"u x"_s << u"p@ss"_s << u"h:81"_s << u"h"_s << true
        << 81 << true;
    QTest::newRow("the last @ ends the user information")
        << u"u:p@ss@h"_s << true << u"u"_s << u"p@ss"_s << u"h"_s << u"h"_s << false << 0 << true;
    QTest::newRow("user without password")
        << u"u@h"_s << true << u"u"_s << QString() << u"h"_s << u"h"_s << false << 0 << true;
    // An "@" with nothing before it still counts as user information, with both parts empty.
    QTest::newRow("empty user information")
        << u"@h"_s << true << QString() << QString() << u"h"_s << u"h"_s << false << 0 << true;
    // Read up to the first ":", this connected to "[".
    QTest::newRow("IPv6 loopback") << u"[::1]"_s << false << QString() << QString() << u"[::1]"_s
                                   << u"::1"_s << false << 0 << true;
    // The port is looked for after the closing bracket, since the address has colons of its own.
    QTest::newRow("IPv6 with port") << u"[::1]:8080"_s << false << QString() << QString()
                                    << u"[::1]:8080"_s << u"::1"_s << true << 8080 << true;
    QTest::newRow("IPv6 with user information")
        << u"u:p@[2001:db8::7]:443"_s << true << u"u"_s << u"p"_s << u"[2001:db8::7]:443"_s
        << u"2001:db8::7"_s << true << 443 << true;
    // "%25" is decoded to "%" in the name, while the host keeps the text as it was written.
    QTest::newRow("IPv6 with a zone")
        << u"[fe80::1%25lo]:80"_s << false << QString() << QString() << u"[fe80::1%25lo]:80"_s
        << u"fe80::1%lo"_s << true << 80 << true;
    QTest::newRow("IPv6 not closed") << u"[::1"_s << false << QString() << QString() << u"[::1"_s
                                     << QString() << false << 0 << false;
    QTest::newRow("no IPv6 address in the brackets")
        << u"[zz::]:80"_s << false << QString() << QString() << u"[zz::]:80"_s << QString() << false
        << 0 << false;
    // Brackets are for IPv6 alone, so a valid IPv4 address inside them is refused.
    QTest::newRow("IPv4 in brackets") << u"[127.0.0.1]"_s << false << QString() << QString()
                                      << u"[127.0.0.1]"_s << QString() << false << 0 << false;
    QTest::newRow("text after the brackets") << u"[::1]x"_s << false << QString() << QString()
                                             << u"[::1]x"_s << u"::1"_s << false << 0 << false;
    QTest::newRow("bracket inside a name") << u"a]b:80"_s << false << QString() << QString()
                                           << u"a]b:80"_s << u"a]b"_s << false << 0 << false;
    QTest::newRow("empty") << QString() << false << QString() << QString() << QString() << QString()
                           << false << 0 << false;
    QTest::newRow("port without a name") << u":80"_s << false << QString() << QString() << u":80"_s
                                         << QString() << true << 80 << false;
    // A colon with nothing after it counts as no port given, and the authority stays usable.
    QTest::newRow("colon last: no port") << u"server:"_s << false << QString() << QString()
                                         << u"server:"_s << u"server"_s << false << 0 << true;
    // A port that is no number reads as given with value 0 and sets no Problem, so an empty
    // Problem does not vouch for the port.
    QTest::newRow("port not a number") << u"server:ab"_s << false << QString() << QString()
                                       << u"server:ab"_s << u"server"_s << true << 0 << true;
    // 99999999999 does not fit an int, so the largest one, 2147483647, is expected instead of a
    // wrapped value. This too sets no Problem.
    QTest::newRow("huge port saturates")
        << u"h:99999999999"_s << false << QString() << QString() << u"h:99999999999"_s << u"h"_s
        << true << 2147483647 << true;
}

void TstUrlSyntax::authority()
{
    QFETCH(QString, authority);
    QFETCH(bool, hasUserInfo);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(QString, name);
    QFETCH(bool, portGiven);
    QFETCH(int, port);
    QFETCH(bool, usable);
    const Authority a = SplitAuthority(authority);
    QCOMPARE(a.HasUserInfo, hasUserInfo);
    QCOMPARE(a.User, user);
    QCOMPARE(a.Password, password);
    QCOMPARE(a.Host, host);
    // Host and user information are compared for every row, but name and port have a settled value
    // only when the authority is usable.
    if (usable) {
        QCOMPARE(a.Name, name);
        QCOMPARE(a.PortGiven, portGiven);
        QCOMPARE(a.Port, port);
    }
    // Problem must be empty exactly when the row is usable; its text is printed if the check
    // fails.
    QVERIFY2(a.Problem.isEmpty() == usable, qPrintable(a.Problem));
}

void TstUrlSyntax::encodeTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("wire");

    QTest::newRow("plain") << u"/a/b.zip?x=1&y=2"_s << u"/a/b.zip?x=1&y=2"_s;
    QTest::newRow("space") << u"/my file.zip"_s << u"/my%20file.zip"_s;
    // Sent as one byte per character, this went out as "?".
    QTest::newRow("non-ASCII as UTF-8")
        << u"/caf\u00e9/\u20ac.txt"_s << u"/caf%C3%A9/%E2%82%AC.txt"_s;
    QTest::newRow("encoded already") << u"/a%20b%C3%A9"_s << u"/a%20b%C3%A9"_s;
    // Existing escapes are passed through untouched, without changing their hex digits to
    // capitals.
    QTest::newRow("lower-case hex kept") << u"/a%c3%a9"_s << u"/a%c3%a9"_s;
    QTest::newRow("encoded and raw mixed") << u"/a b%20c"_s << u"/a%20b%20c"_s;
    // A "%" is kept only before two hex digits; otherwise it is encoded itself, so "/%a" becomes
    // "/%25a".
    QTest::newRow("a % that starts no escape") << u"/100%"_s << u"/100%25"_s;
    QTest::newRow("% before one hex digit") << u"/%a"_s << u"/%25a"_s;
    QTest::newRow("% before no hex") << u"/%zz"_s << u"/%25zz"_s;
    QTest::newRow("quotes, angles, braces")
        << u"/\"<>{}|\\^`[]"_s << u"/%22%3C%3E%7B%7D%7C%5C%5E%60%5B%5D"_s;
    QTest::newRow("sub-delims, : and @ kept") << u"/!$&'()*+,;=:@-._~"_s << u"/!$&'()*+,;=:@-._~"_s;
    QTest::newRow("/ and ? in the query kept") << u"/f?a=/b?c"_s << u"/f?a=/b?c"_s;
    // EncodeTarget does not cut at "#"; the character stays part of the target as "%23".
    QTest::newRow("# encoded") << u"/a#b"_s << u"/a%23b"_s;
}

// The second pass holds because "%25" is itself an escape: "/100%" gives "/100%25", which then
// stays as it is.
void TstUrlSyntax::encodeTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, wire);
    QCOMPARE(EncodeTarget(target), wire);
    // Encoded once: what went out comes out again as it is.
    QCOMPARE(EncodeTarget(wire), wire);
}

// The input here is raw bytes and may be a whole URL, so the "#" before a fragment and the
// brackets of an IPv6 host stay, where EncodeTarget would encode them.
void TstUrlSyntax::encodeWireUrl_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("url");
    QTest::newRow("plain") << "http://h:81/a?b=c#d"_ba << u"http://h:81/a?b=c#d"_s;
    QTest::newRow("IPv6 and user information kept")
        << "https://u:p@[::1]:8443/x"_ba << u"https://u:p@[::1]:8443/x"_s;
    // Read one character per byte and encoded again, this became %C3%83%C2%A9.
    QTest::newRow("raw UTF-8, once") << "/caf\xc3\xa9 x"_ba << u"/caf%C3%A9%20x"_s;
    QTest::newRow("encoded already") << "/caf%C3%A9%20x"_ba << u"/caf%C3%A9%20x"_s;
    // The byte E9 alone is not valid UTF-8, so it is escaped as that one byte.
    QTest::newRow("Latin-1 bytes as they are") << "/caf\xe9"_ba << u"/caf%E9"_s;
    QTest::newRow("quotes and a lone %") << "/\"a\"%"_ba << u"/%22a%22%25"_s;
}

void TstUrlSyntax::encodeWireUrl()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, url);
    QCOMPARE(EncodeWireUrl(location), url);
    // The expected URLs are plain ASCII, so toLatin1 loses nothing.
    QCOMPARE(EncodeWireUrl(url.toLatin1()), url);
}

// Wire text holds one character per byte, which is why these rows build it with fromLatin1.
void TstUrlSyntax::utf8FromWire_data()
{
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << u"/a/b?c"_s << u"/a/b?c"_s;
    // The two characters C3 and A9 are joined into the one they encode in UTF-8.
    QTest::newRow("UTF-8 bytes") << QString::fromLatin1("/caf\xc3\xa9") << u"/caf\u00e9"_s;
    QTest::newRow("Latin-1 bytes that are no UTF-8")
        << QString::fromLatin1("/caf\xe9") << QString::fromLatin1("/caf\xe9");
    // U+20AC is above FF and cannot stand for a single byte, so the text comes back unchanged.
    QTest::newRow("text not from the wire") << u"/\u20ac"_s << u"/\u20ac"_s;
}

void TstUrlSyntax::utf8FromWire()
{
    QFETCH(QString, wire);
    QFETCH(QString, text);
    QCOMPARE(Utf8FromWire(wire), text);
}

void TstUrlSyntax::percentDecoded_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("text");
    QTest::newRow("space") << u"a%20b"_s << u"a b"_s;
    QTest::newRow("UTF-8") << u"%C3%A9t%C3%A9"_s << u"\u00e9t\u00e9"_s;
    // E9 followed by "t" is not valid UTF-8, so the bytes are read as Latin-1 and give the same
    // text as the row above.
    QTest::newRow("Latin-1 byte") << u"%E9t%E9"_s << u"\u00e9t\u00e9"_s;
    // A decoded slash looks like a separator, so a path has to be split before it is decoded.
    QTest::newRow("slash") << u"a%2Fb"_s << u"a/b"_s;
    QTest::newRow("no escape") << u"100%"_s << u"100%"_s;
}

void TstUrlSyntax::percentDecoded()
{
    QFETCH(QString, encoded);
    QFETCH(QString, text);
    QCOMPARE(PercentDecoded(encoded), text);
}

// Runs without an application object. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_APPLESS_MAIN(TstUrlSyntax)
#include "tst_urlsyntax.moc"
