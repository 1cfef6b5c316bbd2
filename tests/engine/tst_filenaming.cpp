/*
 * Checks how a download gets its local file name from a Content-Disposition value and a URL.
 * FromDisposition and FromUrl each extract a candidate and give an empty string when there is
 * none; Safe turns any text into a plain name inside the download folder. Choose combines them:
 * the server's name first, then the one from the URL, and "download" when neither leaves anything
 * usable. The tests are tables of rows, and they work on strings alone without touching a disk.
 */
#include "engine/FileNaming.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

class TstFileNaming : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void disposition_data();
    void disposition();
    void fromUrl_data();
    void fromUrl();
    void safe_data();
    void safe();
    void choose_data();
    void choose();
};

void TstFileNaming::disposition_data()
{
    // Because each character stands for one byte, the rows with raw bytes are built with
    // fromLatin1, which maps byte 0xE9 to character U+00E9 unchanged.
    QTest::addColumn<QString>("value"); // as it came off the wire, one byte per character
    QTest::addColumn<QString>("name");

    QTest::newRow("token") << u"attachment; filename=report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("quoted") << u"attachment; filename=\"annual report.pdf\""_s
                            << u"annual report.pdf"_s;
    QTest::newRow("quoted with escapes")
        << u"attachment; filename=\"a \\\"b\\\" \\\\ c.txt\""_s << u"a \"b\" \\ c.txt"_s;
    // The value cannot simply be split at ';', since one inside quotes belongs to the name.
    QTest::newRow("; inside quotes")
        << u"attachment; filename=\"a;b.txt\"; size=3"_s << u"a;b.txt"_s;
    QTest::newRow("names in any case, blanks around =")
        << u"Attachment; FileName = \"x.bin\""_s << u"x.bin"_s;
    // The percent codes are bytes, to be decoded in the named charset: E2 82 AC is the euro sign
    // in UTF-8. In the next row the single byte A3 is the pound sign in ISO-8859-1.
    QTest::newRow("filename* in UTF-8")
        << u"attachment; filename*=UTF-8''%e2%82%ac%20rates.txt"_s << u"\u20ac rates.txt"_s;
    QTest::newRow("filename* in ISO-8859-1")
        << u"attachment; filename*=iso-8859-1'en'%A3%20rates.txt"_s << u"\u00a3 rates.txt"_s;
    // The extended form wins wherever it stands; the next row has the two the other way round.
    QTest::newRow("filename* before filename")
        << u"attachment; filename*=UTF-8''%C3%A9t%C3%A9.txt; filename=\"ete.txt\""_s
        << u"\u00e9t\u00e9.txt"_s;
    QTest::newRow("filename* after filename")
        << u"attachment; filename=\"ete.txt\"; filename*=UTF-8''%C3%A9t%C3%A9.txt"_s
        << u"\u00e9t\u00e9.txt"_s;
    QTest::newRow("filename* in an unknown charset: filename")
        << u"attachment; filename*=KOI8-R''%C1; filename=\"plain.txt\""_s << u"plain.txt"_s;
    // In UTF-8, E9 opens a sequence of three bytes, but 't' cannot continue it. The extended name
    // is then dropped as a whole in favour of the plain one, not repaired.
    QTest::newRow("filename* that is no UTF-8: filename")
        << u"attachment; filename*=UTF-8''%E9t%E9; filename=plain.txt"_s << u"plain.txt"_s;
    QTest::newRow("filename* without quotes of its charset: filename")
        << u"attachment; filename*=x.txt; filename=plain.txt"_s << u"plain.txt"_s;
    // Raw bytes are read as UTF-8 if they are valid: C3 A9 becomes one é. In the next row E9 is
    // followed by '.', which is not valid UTF-8, so the bytes are taken as Latin-1.
    QTest::newRow("raw UTF-8 in filename")
        << QString::fromLatin1("attachment; filename=\"caf\xc3\xa9.txt\"") << u"caf\u00e9.txt"_s;
    QTest::newRow("raw Latin-1 in filename")
        << QString::fromLatin1("attachment; filename=\"caf\xe9.txt\"") << u"caf\u00e9.txt"_s;
    QTest::newRow("no type") << u"filename=bare.txt"_s << u"bare.txt"_s;
    QTest::newRow("inline with a name") << u"inline; filename=\"view.pdf\""_s << u"view.pdf"_s;
    QTest::newRow("the first filename")
        << u"attachment; filename=a.txt; filename=b.txt"_s << u"a.txt"_s;
    QTest::newRow("type alone") << u"attachment"_s << QString();
    // The text filename=y sits inside the quoted value of x, so searching the header for
    // "filename=" would wrongly find it.
    QTest::newRow("other parameters only")
        << u"attachment; size=10; x=\"filename=y\""_s << QString();
    // A missing end quote is tolerated: the name runs to the end of the value.
    QTest::newRow("quote never closed") << u"attachment; filename=\"open.txt"_s << u"open.txt"_s;
}

void TstFileNaming::disposition()
{
    QFETCH(QString, value);
    QFETCH(QString, name);
    QCOMPARE(FileNaming::FromDisposition(value), name);
}

void TstFileNaming::fromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << u"http://h/dl/file.zip"_s << u"file.zip"_s;
    // Saved under "download.php?id=7" before.
    QTest::newRow("without the query") << u"http://h/download.php?id=7"_s << u"download.php"_s;
    // The query has to be cut off before the last '/' is looked for, or the name would be c.iso.
    QTest::newRow("a / in the query") << u"http://h/a.zip?next=/b/c.iso"_s << u"a.zip"_s;
    QTest::newRow("without the fragment") << u"http://h/a.zip#part2"_s << u"a.zip"_s;
    QTest::newRow("percent-decoded") << u"http://h/my%20file%C3%A9.zip"_s << u"my file\u00e9.zip"_s;
    QTest::newRow("raw text kept") << u"http://h/my file.zip"_s << u"my file.zip"_s;
    QTest::newRow("folder") << u"http://h/dl/"_s << QString();
    QTest::newRow("no path") << u"http://h"_s << QString();
    // Without a path the '?' directly ends the host. The '/' in the query must not make "59" a
    // name.
    QTest::newRow("query after the host") << u"http://h?x/59"_s << QString();
    // Without "://" the text up to the first '/' is taken as the host, and the name still comes
    // from the end of the path.
    QTest::newRow("no scheme") << u"h/x/y.bin"_s << u"y.bin"_s;
    QTest::newRow("blanks around the URL") << u"  http://h/a.bin  "_s << u"a.bin"_s;
}

void TstFileNaming::fromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(FileNaming::FromUrl(url), name);
}

void TstFileNaming::safe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("unicode kept") << u"\u20ac \u00e9t\u00e9.txt"_s << u"\u20ac \u00e9t\u00e9.txt"_s;
    // Only the part after the last separator survives, so folders and ".." cannot lead elsewhere.
    // A backslash divides as well, on every platform.
    QTest::newRow("up and out") << u"../../etc/passwd"_s << u"passwd"_s;
    QTest::newRow("absolute") << u"/etc/cron.d/job"_s << u"job"_s;
    QTest::newRow("backslashes") << u"..\\..\\boot.ini"_s << u"boot.ini"_s;
    QTest::newRow("parent alone") << u".."_s << u"download"_s;
    QTest::newRow("dot alone") << u"."_s << u"download"_s;
    QTest::newRow("ends in a slash") << u"dir/"_s << u"download"_s;
    QTest::newRow("hidden file") << u".bashrc"_s << u"bashrc"_s;
    // Dots and blanks at the front are removed in any mixture, not just a single dot; the blank at
    // the end goes too.
    QTest::newRow("dots and blanks") << u" . .. .profile "_s << u"profile"_s;
    QTest::newRow("empty") << QString() << u"download"_s;
    QTest::newRow("blanks") << u"   "_s << u"download"_s;
    // The _s literal knows its length, so the NUL really is inside the string and does not end it.
    QTest::newRow("NUL") << u"a\0b.txt"_s << u"ab.txt"_s;
    // The '/' still divides after a line feed, which leaves just "x". The next row has no slash
    // and shows the line ends being dropped from within a name.
    QTest::newRow("line feed") << u"a\nLOCAL_FILE=/x"_s << u"x"_s;
    QTest::newRow("line feed, no slash") << u"a\r\nb.txt"_s << u"ab.txt"_s;
    // Only the escape character itself is removed. The rest of the sequence is ordinary text and
    // stays.
    QTest::newRow("escape sequence") << u"\x1b[31mred.txt"_s << u"[31mred.txt"_s;
    QTest::newRow("DEL and C1") << u"a\x7f\u009bb"_s << u"ab"_s;
    // U+202E would make the end of the name display reversed and so hide the real extension.
    QTest::newRow("right-to-left override") << u"invoice\u202etxt.exe"_s << u"invoicetxt.exe"_s;
    QTest::newRow("line separator") << u"a\u2028b"_s << u"ab"_s;
    QTest::newRow("control characters only") << u"\x01\x02"_s << u"download"_s;
}

void TstFileNaming::safe()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    const QString got = FileNaming::Safe(name);
    QCOMPARE(got, safe);
    // Whatever came in, the file lands in the download folder itself.
    const QString folder = u"/data/tmpDownloads"_s;
    // cleanPath() resolves "." and "..", so a result of ".." would give /data and fail here. This
    // holds for every row, on top of its expected text.
    QCOMPARE(QFileInfo(QDir::cleanPath(folder + u'/' + got)).path(), folder);
    QVERIFY(!got.startsWith(u'.'));
}

void TstFileNaming::choose_data()
{
    QTest::addColumn<QString>("disposition");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("the server's name first")
        << u"attachment; filename=\"setup-1.2.exe\""_s << u"http://h/download.php?id=7"_s
        << u"setup-1.2.exe"_s;
    QTest::newRow("the URL's without one")
        << QString() << u"http://h/download.php?id=7"_s << u"download.php"_s;
    // The server's ".." leaves nothing, and the URL is tried before falling back to "download".
    // Taking the fallback straight away would lose a.iso.
    QTest::newRow("a name that leaves nothing: the URL's")
        << u"attachment; filename=\"..\""_s << u"http://h/a.iso"_s << u"a.iso"_s;
    QTest::newRow("hostile server name made safe")
        << u"attachment; filename=\"../../.ssh/authorized_keys\""_s << u"http://h/a.iso"_s
        << u"authorized_keys"_s;
    // Decoding comes first: %2E%2E%2F.bashrc turns into ../.bashrc, of which .bashrc is the last
    // part, and the leading dot is then dropped.
    QTest::newRow("hostile URL name made safe")
        << QString() << u"http://h/%2E%2E%2F.bashrc"_s << u"bashrc"_s;
    QTest::newRow("neither") << QString() << u"http://h/"_s << u"download"_s;
    // Named after the host, such downloads were "_server_tmp.unk" (or "server").
    QTest::newRow("no path") << QString() << u"http://server"_s << u"download"_s;
    // A single word without '/' is taken as a host, not as a file, so it gives no name.
    QTest::newRow("no scheme, no path") << QString() << u"server"_s << u"download"_s;
    QTest::newRow("host with port") << QString() << u"http://server:8080/"_s << u"download"_s;
    QTest::newRow("dot") << QString() << u"http://server/dl/."_s << u"download"_s;
    QTest::newRow("dot dot") << QString() << u"http://server/dl/.."_s << u"download"_s;
    QTest::newRow("backslashes") << QString() << u"http://server/dl/a\\..\\b"_s << u"b"_s;
    // The backslash is in the query, which is cut off before separators are looked at.
    QTest::newRow("backslash in the query")
        << QString() << u"http://server/get?f=..\\x"_s << u"get"_s;
    QTest::newRow("an encoded slash divides too")
        << QString() << u"http://server/a%2Fb"_s << u"b"_s;
    QTest::newRow("dots alone") << QString() << u"http://server/..."_s << u"download"_s;
}

void TstFileNaming::choose()
{
    QFETCH(QString, disposition);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(FileNaming::Choose(disposition, url), name);
}

// These checks need no application object, so the runner creates none.
QTEST_APPLESS_MAIN(TstFileNaming)
#include "tst_filenaming.moc"
