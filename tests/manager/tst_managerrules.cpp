/*
 * Calls the manager's start-up, log, URL intake, resume row, layout and summary functions directly
 * and compares what they return with worked-out results. Where a slot has a partner ending in
 * _data, Qt Test runs the partner first to fill a table, then runs the slot once per row, and
 * QFETCH picks the columns by name and type. The class has no data members: each slot builds its
 * own inputs, and ordinary files live in a QTemporaryDir that is removed when the slot ends. The
 * slots therefore do not depend on each other's order. Positions and sizes are compared as exact
 * numbers, so a changed margin or rounding rule shows up here.
 */
#include "manager/AgentList.h"
#include "manager/ColourSchemes.h"
#include "manager/FileDialogs.h"
#include "manager/LogOptions.h"
#include "manager/ManagerLogFile.h"
#include "manager/ResumeRows.h"
#include "manager/StartupSettings.h"
#include "manager/UrlIntake.h"
#include "manager/WindowIcons.h"
#include "manager/TransferSummary.h"
#include "manager/WindowLayout.h"
#include "support/TestFiles.h"

#include "engine/SessionTypes.h"
#include "platform/SettingsStore.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The main window's rules that need no window: start-up arithmetic, the stored log options,
// agents, URL intake, resume rows and icons, the log file, the layout in twips and the
// colour schemes.
Q_DECLARE_METATYPE(TransferSummary::Panel)

class TstManagerRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startupDataFolder_data();
    void startupDataFolder();
    void startupPanelSettings();

    void logOptions_data();
    void logOptions();

    void agents();
    void clipboard_data();
    void clipboard();
    void urlFile();

    void iconKeys_data();
    void iconKeys();
    void imageList();
    void rowTexts();

    void logFile();
    void logFileLostLine();

    void dialogFilter();

    void regions();
    void dragSH_data();
    void dragSH();
    void dragSV();
    void column_data();
    void column();
    void controlArea();
    void controlAreaGrows_data();
    void controlAreaGrows();
    void storedRatios_data();
    void storedRatios();
    void transferSummary_data();
    void transferSummary();
    void speedsAndDurations();

    void colourSchemes();
};

// ---- start-up ----------------------------------------------------------------------------

void TstManagerRules::startupDataFolder_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("folder");
    QTest::newRow("absent: the default") << QString() << u"/home/u/.local/share/Vortaq"_s;
    QTest::newRow("no separator") << u"/srv/data"_s << u"/srv/data"_s;
    QTest::newRow("one trailing separator") << u"/srv/data/"_s << u"/srv/data"_s;
    // Just one separator is cut, not the whole run: "/srv/data//" still ends in a slash
    // afterwards.
    QTest::newRow("two lose only one") << u"/srv/data//"_s << u"/srv/data/"_s;
}

void TstManagerRules::startupDataFolder()
{
    QFETCH(QString, stored);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(u"s.ini"_s));
    // Only a null string skips the save, so the first row tests a key that is absent from the
    // file, not one stored with an empty value.
    if (!stored.isNull())
        store.save(SettingsStore::ConfigSection, u"Data Dir"_s, stored);
    QCOMPARE(StartupSettings::Read(store, u"/home/u/.local/share/Vortaq"_s).DataFolder, folder);
}

// Reads the same store twice: first with nothing saved, which gives the defaults, then after
// saving awkward texts, which shows how each value is converted and limited.
void TstManagerRules::startupPanelSettings()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(u"s.ini"_s));
    StartupSettings::Values v = StartupSettings::Read(store, u"/d"_s);
    QCOMPARE(v.SplitMinSize, 10);
    QCOMPARE(v.MaxSplit, 4);
    QCOMPARE(v.ProgBar, 0);
    QCOMPARE(v.MaxConTry, 5); // the panels start with 5, not the dialog's 6
    // The default text has eight pieces although there are six log flags; the two extra ones are
    // carried along here and ignored when the text is applied.
    QCOMPARE(v.LogOption, u"1;1;1;1;1;1;1;1;"_s);
    QVERIFY(!v.CleanPartFiles);

    const QString &c = SettingsStore::ConfigSection;
    store.save(c, u"MinSplitSize"_s, u"12.5"_s);
    // The number is taken from the front of the text: the leading blank and the word after it are
    // skipped, and 5.5 then rounds to the even 6. ProgBar's 2.5 goes down to 2 by the same rule.
    store.save(c, u"MaxSplit"_s, u" 5.5 splits"_s);
    store.save(c, u"ProgBar"_s, u"2.5"_s);
    // Too large for 8 bits, so it must stop at 255. Merely cutting it to 8 bits would give 900 -
    // 768 = 132.
    store.save(c, u"ConTry"_s, u"900"_s);
    // A short list is handed on as it was stored, not filled up to the default's length; flags
    // without a piece are dealt with by LogOptions::Apply.
    store.save(c, u"Log Option"_s, u"1;0;"_s);
    store.save(c, u"Clean files"_s, u"1"_s);
    v = StartupSettings::Read(store, u"/d"_s);
    QCOMPARE(v.SplitMinSize, 12); // halves to even
    QCOMPARE(v.MaxSplit, 6);
    QCOMPARE(v.ProgBar, 2);
    QCOMPARE(v.MaxConTry, 255); // tries are an 8-bit count
    QCOMPARE(v.LogOption, u"1;0;"_s);
    QVERIFY(v.CleanPartFiles);
}

// ---- log options ---------------------------------------------------------------------------

void TstManagerRules::logOptions_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("checks"); // one letter per flag after applying: 1 or 0
    QTest::newRow("connect unchecked") << u"1;1;0;1;1;1;"_s << u"110111"_s;
    // A single piece settles flag 0 alone; the five flags beyond the end of the list keep the
    // check they had.
    QTest::newRow("only the first piece") << u"0"_s << u"011111"_s;
    // Empty text counts as having no pieces. Taken as one empty piece it would uncheck flag 0,
    // just as the empty fifth piece in a later row unchecks flag 4.
    QTest::newRow("empty keeps all") << QString() << u"111111"_s;
    QTest::newRow("default checks all six") << u"1;1;1;1;1;1;1;1;"_s << u"111111"_s;
    // Five pieces, the last one empty: flag 5 has none and keeps its check.
    QTest::newRow("anything but 1 unchecks") << u"1;x;;1;"_s << u"100101"_s;
    QTest::newRow("all off") << u"0;0;0;0;0;0;"_s << u"000000"_s;
}

// Applies the stored text to a full set of checks, then takes the result through Stored and Apply
// again to show that closing and restarting loses nothing.
void TstManagerRules::logOptions()
{
    QFETCH(QString, stored);
    QFETCH(QString, checks);
    LogOptions::Flags flags;
    // Apply leaves a flag alone when the text has no piece for it, so the starting value matters:
    // the expected letters count on every flag being checked beforehand.
    flags.fill(true);
    LogOptions::Apply(stored, flags);
    QString got;
    for (const bool on : flags)
        got += on ? u'1' : u'0';
    QCOMPARE(got, checks);

    // What is stored at close reads back as the same checks.
    const QString again = LogOptions::Stored(flags);
    // Two characters for each of the six flags.
    QCOMPARE(again.size(), 12);
    LogOptions::Flags reread;
    // Starts from the opposite of flag 0, so at least that flag has to be set by Apply. Were the
    // stored text empty, the comparison below would fail instead of passing by luck.
    reread.fill(!flags[0]);
    LogOptions::Apply(again, reread);
    QCOMPARE(reread, flags);
    QCOMPARE(LogOptions::Captions().size(), 6);
    // The captions are indexed by the same constants as the flags, so reordering one without the
    // other would put a label on the wrong option.
    QCOMPARE(LogOptions::Captions().at(LogOptions::SentCommand), u"&Sent Command"_s);
}

// ---- agents and URL intake -------------------------------------------------------------

void TstManagerRules::agents()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"param.dat"_s);
    // Of these lines two count. The name matches in any case, but must open the stripped line and
    // touch the equals sign, which rules out "#$USER_AGENT=A" and "$USER_AGENT = C". The split is
    // at the first equals sign, so "D=E" stays whole.
    QVERIFY(writeFile(path, "#$USER_AGENT=A\r\n$user_agent=B\r\n$USER_AGENT = C\r\n"
                            "  $USER_AGENT=D=E  \r\n\r\nnoequals\r\n$OTHER=F\r\n"));
    QCOMPARE(AgentList::Read(path), (QStringList{u"B"_s, u"D=E"_s}));
    // A missing file gives an empty list, the same as a file without agents.
    QCOMPARE(AgentList::Read(dir.filePath(u"missing.dat"_s)), QStringList());
    // The value itself is not stripped; only the line is.
    QCOMPARE(AgentList::Parse(u"$USER_AGENT= x y\n"_s), QStringList{u" x y"_s});
}

void TstManagerRules::clipboard_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("added"); // null: nothing
    const QStringList one{u"HTTP://Host/A.zip"_s};
    QTest::newRow("capitals, blanks stripped")
        << u"  HTTP://Host/A.zip \n"_s << QStringList() << u"HTTP://Host/A.zip"_s;
    QTest::newRow("same again adds nothing") << u"HTTP://Host/A.zip"_s << one << QString();
    QTest::newRow("listed further down adds nothing")
        << u"HTTP://Host/A.zip"_s << QStringList{u"http://other/"_s, u"HTTP://Host/A.zip"_s}
        << QString();
    // The scheme is recognised in any case, yet entries are compared letter by letter, so the same
    // address in small letters is added beside the listed one.
    QTest::newRow("small letters are another entry")
        << u"http://host/a.zip"_s << one << u"http://host/a.zip"_s;
    QTest::newRow("https too") << u"https://host/b.iso"_s << one << u"https://host/b.iso"_s;
    QTest::newRow("another scheme") << u"ftp://host/a.zip"_s << QStringList() << QString();
    // The scheme has to open the stripped text; an address further inside is not searched for.
    QTest::newRow("after other words") << u"see http://host/a"_s << QStringList() << QString();
    QTest::newRow("empty") << u"   "_s << QStringList() << QString();
}

void TstManagerRules::clipboard()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, listed);
    QFETCH(QString, added);
    const std::optional<QString> got = UrlIntake::FromClipboard(clip, listed);
    // A null QString in the table stands for "no value returned". Comparing the two states first
    // also catches an empty string handed back where nothing should be added.
    QCOMPARE(got.has_value(), !added.isNull());
    if (got)
        QCOMPARE(*got, added);
}

void TstManagerRules::urlFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"urls.txt"_s);
    QVERIFY(writeFile(path, "http://a/1.zip\r\n  HTTPS://b/2.iso  \r\nftp://c/3\r\n# note\r\n"
                            "\r\nhttp://a/1.zip\nnot http://d/4\rhttp://e/5"));
    QCOMPARE(UrlIntake::FromFile(path), (QStringList{u"http://a/1.zip"_s, u"HTTPS://b/2.iso"_s,
                                                     u"http://a/1.zip"_s, u"http://e/5"_s}));
    QCOMPARE(UrlIntake::FromFile(dir.filePath(u"none.txt"_s)), QStringList());
    QCOMPARE(UrlIntake::FromFile(dir.path()), QStringList()); // a folder reads as nothing
}

// ---- resume rows ---------------------------------------------------------------------------

void TstManagerRules::iconKeys_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    // The key depends on what follows the last dot of the whole address, not of the file name
    // alone; without a dot there is nothing to look up and the result is "leaf".
    QTest::newRow("no dot at all") << u"http://localhost/file"_s << u"leaf"_s;
    QTest::newRow("setup.Exe") << u"http://h.org/setup.Exe"_s << u"setup"_s;
    // The last dot sits in the host name, so the ending looked up is "org/download", which matches
    // no known type and falls to "dat".
    QTest::newRow("host name's end") << u"http://www.example.org/download"_s << u"dat"_s;
    // By the same rule the host's "com" is taken for a program's ending and gives "exe".
    QTest::newRow("host ending in com") << u"http://www.example.com"_s << u"exe"_s;
    QTest::newRow("msi") << u"http://h/a.msi"_s << u"msi"_s;
    QTest::newRow("txt") << u"http://h/a.TXT"_s << u"txt"_s;
    for (const char *ext : {"zip", "rar", "jar", "gzip", "cab", "gz", "tar", "bz2"})
        QTest::addRow("zip %s", ext) << u"http://h/a."_s + QLatin1String(ext) << u"zip"_s;
    for (const char *ext : {"htm", "html", "xhtml", "xml"})
        QTest::addRow("htm %s", ext) << u"http://h/a."_s + QLatin1String(ext) << u"htm"_s;
    for (const char *ext : {"bat", "sh", "com"})
        QTest::addRow("exe %s", ext) << u"http://h/a."_s + QLatin1String(ext) << u"exe"_s;
    for (const char *ext : {"dll", "ocx", "tlb", "lib"})
        QTest::addRow("dll %s", ext) << u"http://h/a."_s + QLatin1String(ext) << u"dll"_s;
    QTest::newRow("tar.gz takes the last") << u"http://h/a.tar.gz"_s << u"zip"_s;
    QTest::newRow("anything else") << u"http://h/a.iso"_s << u"dat"_s;
}

void TstManagerRules::iconKeys()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    QCOMPARE(ResumeRows::IconKey(url), key);
    // Every key handed out must have a picture in the icon list, so a new ending in IconKey needs
    // its key in WindowIcons::Keys as well.
    QVERIFY(WindowIcons::Keys().contains(key));
}

void TstManagerRules::imageList()
{
    const QStringList keys = WindowIcons::Keys();
    // Compares the whole list, so both the set of keys and their order are fixed.
    QCOMPARE(keys,
             (QStringList{u"leaf"_s, u"root"_s,    u"dir"_s,   u"con"_s,  u"dis"_s,    u"open"_s,
                          u"up"_s,   u"setup"_s,   u"exe"_s,   u"data"_s, u"nodata"_s, u"zip"_s,
                          u"upx"_s,  u"txt"_s,     u"dll"_s,   u"htm"_s,  u"msi"_s,    u"dat"_s,
                          u"qst"_s,  u"profile"_s, u"reply"_s, u"lt"_s}));
    QList<QImage> seen;
    for (const QString &key : keys) {
        const QImage image = WindowIcons::Image(key, 16);
        QCOMPARE(image.size(), QSize(16, 16));
        // Counts the pixels that are not fully transparent, out of 16 x 16 = 256.
        int painted = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        QVERIFY2(painted > 30, qPrintable(key)); // a picture, not an empty square
        // Compares pixel by pixel with all pictures drawn so far, so two keys can't share one
        // drawing unnoticed.
        QVERIFY2(!seen.contains(image), qPrintable(key + u" looks like another picture"_s));
        seen.append(image);
    }
    // An unknown key gives a null image, not a substitute picture.
    QVERIFY(WindowIcons::Image(u"nothing"_s).isNull());
}

void TstManagerRules::rowTexts()
{
    SessionInfo info;
    info.Url = u"http://h/a.zip"_s;
    info.LocalFile = u"/dl/a.zip"_s;
    // Both sizes are beyond the signed 32-bit limit of 2147483647, so a narrower type on the way
    // to the text would show. They fit the percentage: 2550000000 / 6000000000 = 0.425.
    info.TotalSize = 6000000000;
    info.DoneSize = 2550000000;
    info.Percent = 42.5f;
    info.Resume = 3;
    // The ratio is written with the system's own decimal sign, so the expected text has to ask for
    // it; a fixed point would fail where a comma is used.
    const QString point = QLocale::system().decimalPoint();
    QCOMPARE(ResumeRows::Texts(info),
             (QStringList{u"http://h/a.zip"_s, u"Stopped.."_s, u"6000000000"_s, u"2550000000"_s,
                          u"42"_s + point + u"5%"_s, u"Yes"_s, u"/dl/a.zip"_s}));
    // DoneSize stays below TotalSize here, so the sizes do not decide between "Stopped.." and
    // "Completed..".
    info.Percent = 100.0f;
    info.Resume = 0;
    const QStringList done = ResumeRows::Texts(info);
    QCOMPARE(done.at(1), u"Completed.."_s);
    QCOMPARE(done.at(5), u"No"_s);
    QCOMPARE(ResumeRows::Key(1), u"ITEM_1"_s);
    QCOMPARE(ResumeRows::Columns(),
             (QStringList{u"Url Address"_s, u"Status"_s, u"Size (Bytes)"_s, u"Done (Bytes)"_s,
                          u"Ratio"_s, u"Resume"_s, u"Local File"_s}));
}

// ---- the log file ----------------------------------------------------------------------------

void TstManagerRules::logFile()
{
    QTemporaryDir dir;
    const QString path = ManagerLogFile::PathIn(dir.path());
    QCOMPARE(path, dir.path() + u"/Vortaqlog0.log"_s);
    // Text from an earlier run must survive: the log opens for appending and does not truncate.
    QVERIFY(writeFile(path, "old\r\n"));
    ManagerLogFile log(path);
    QVERIFY(log.open());
    QVERIFY(log.write(u"1/2/2026 10:00:00"_s, u"[0]-> Completed Download :Part#-1\r\n"_s));
    QVERIFY(log.write(u"d2"_s, u"t2"_s));
    // The file is read while the log is still open, so each write must have reached it by the time
    // it returns. An entry is the date line and then the text, each with its own line end; a text
    // that already brings one, as the first does, leaves a blank line behind it.
    QCOMPARE(readFile(path), QByteArray("old\r\n1/2/2026 10:00:00\r\n"
                                        "[0]-> Completed Download :Part#-1\r\n\r\nd2\r\nt2\r\n"));

    ManagerLogFile folder(dir.path()); // a folder is no file to append to
    QVERIFY(!folder.open());
    QVERIFY(!folder.errorString().isEmpty());
    // Writing after a failed open reports failure too, so a caller that ignored open's result
    // still learns that the line was lost.
    QVERIFY(!folder.write(u"d"_s, u"t"_s));
}

void TstManagerRules::logFileLostLine()
{
    // A device that takes nothing: every line is lost, and each failure opens a new handle
    // for the next write instead of giving up.
    if (!QFileInfo::exists(u"/dev/full"_s))
        QSKIP("no /dev/full on this system");
    ManagerLogFile full(u"/dev/full"_s);
    // Appending to a character device makes QFile say that it cannot seek: at the open and
    // at each of the two reopenings.
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Cannot call seek"_s));
    // Opening works, as this device refuses only the writes. ignoreMessage fails the test when an
    // expected message does not come, so the loop above also fixes the number of opens: one here
    // and two inside the single write that follows.
    QVERIFY(full.open());
    QVERIFY(!full.write(u"d"_s, u"t"_s));
    // The log must be open again after the failure, or later lines would have no handle to go to.
    QVERIFY(full.isOpen());
    QVERIFY(!full.errorString().isEmpty());
}

void TstManagerRules::dialogFilter()
{
    // Captions and patterns alternate between the bars, and Qt wants the entries joined by two
    // semicolons. A caption that already shows its pattern is kept as it is; otherwise the pattern
    // is appended in brackets, as Qt reads it from there.
    QCOMPARE(FileDialogs::dialogFilter(u"Text files (*.txt)|*.txt|All Files (*.*)|*.*"_s),
             u"Text files (*.txt);;All Files (*.*)"_s);
    QCOMPARE(FileDialogs::dialogFilter(u"Pictures|*.png"_s), u"Pictures (*.png)"_s);
}

// ---- layout --------------------------------------------------------------------------------

void TstManagerRules::regions()
{
    using namespace WindowLayout;
    // Both bars are 60 thick and placed by ratio: 9000 * 0.5 = 4500 across and 4500 * 0.7 = 3150
    // down. The neighbours start behind them, Frame1 at 4500 + 60 = 4560 and Logger1 at 3150 + 60
    // = 3210. The log view's height is what remains above the status bar and a margin of 30, here
    // 960.
    const Regions r = Form(9000, 4500, 300, 0.5, 0.7, 1000);
    QCOMPARE(r.SH, (Rect{4500, 0, 60, 3150}));
    QCOMPARE(r.SV, (Rect{0, 3150, 9000, 60}));
    QCOMPARE(r.Logger1, (Rect{30, 3210, 8940, 4500 - 3210 - 300 - 30}));
    QCOMPARE(r.Picture1, (Rect{30, 0, 4470, 3150}));
    QCOMPARE(r.Frame1, (Rect{4560, 0, 9000 - 4560 - 30, 3150}));
    // Too little room for the log view: its height cannot be applied.
    QVERIFY(Form(9000, 1000, 300, 0.5, 0.9, 1000).Logger1.height < 0);
}

// Both limits are exclusive: for an inner width of 9000 the bar may stand strictly between 3000
// and 6000.
void TstManagerRules::dragSH_data()
{
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("moved");
    QTest::newRow("3000 refused") << 3000.0 << false;
    QTest::newRow("3001 taken") << 3001.0 << true;
    QTest::newRow("5999 taken") << 5999.0 << true;
    QTest::newRow("6000 refused") << 6000.0 << false;
}

void TstManagerRules::dragSH()
{
    using namespace WindowLayout;
    QFETCH(double, to);
    QFETCH(bool, moved);
    const double left = 4500; // inner width 9000
    // The second argument is the distance moved, not the target: for 3001 it is 3001 - 4500 =
    // -1499.
    const Drag d = DragSH(left, to - left, 9000, ButtonFace);
    QCOMPARE(d.moved, moved);
    if (moved) {
        QCOMPARE(d.position, to);
        QCOMPARE(d.ratio, to / 9000);
        QCOMPARE(d.colour, ButtonFace);
    } else {
        // A refused move leaves the bar where it was; it is not pulled to the nearest limit.
        QCOMPARE(d.position, left);
        // Pushing past a limit flickers: face, yellow, face.
        QCOMPARE(d.colour, Yellow);
        // The colour depends on the one passed in, so the flicker works only if the caller hands
        // back the colour it last received. Yellow, or any other colour than the face, such as the
        // shadow tried next, returns to the face.
        QCOMPARE(DragSH(left, to - left, 9000, Yellow).colour, ButtonFace);
        QCOMPARE(DragSH(left, to - left, 9000, Colour::system(Colour::ButtonShadow)).colour,
                 ButtonFace);
    }
}

void TstManagerRules::dragSV()
{
    using namespace WindowLayout;
    // Inner height 5000 with a status bar of 300: limits 1000 and 4000, the ratio taken over
    // the height above the status bar.
    QVERIFY(!DragSV(3000, -2000, 5000, 300, ButtonFace).moved);
    // 3000 - 1999 = 1001 is the first position past the lower limit. Its ratio is 1001 / (5000 -
    // 300), about 0.213; dividing by the full 5000 would give 0.2002.
    const Drag d = DragSV(3000, -1999, 5000, 300, ButtonFace);
    QVERIFY(d.moved);
    QCOMPARE(d.ratio, 1001.0 / 4700);
    QVERIFY(DragSV(3000, 999, 5000, 300, ButtonFace).moved);
    QVERIFY(!DragSV(3000, 1000, 5000, 300, ButtonFace).moved);
}

// The scroll range is the overflow in steps of 150, halves rounded to even. In the first row 3 *
// 1470 = 4410 exceeds 2865 by 1545, which makes 10.3 steps and a maximum of 10, so the remembered
// 12 is cut to 10.
void TstManagerRules::column_data()
{
    QTest::addColumn<QList<double>>("heights");
    QTest::addColumn<double>("innerHeight");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::newRow("1545 over: 10.3 gives 10")
        << QList<double>{1470, 1470, 1470} << 2865.0 << 12 << 10 << 10;
    QTest::newRow("675 over: 4.5 gives 4")
        << QList<double>{1470, 1470, 1470} << 3735.0 << 2 << 4 << 2;
    // The heights add up to 2010, less than the 2865 available, so there is no range and the
    // remembered 3 drops to 0.
    QTest::newRow("everything fits") << QList<double>{1470, 270, 270} << 2865.0 << 3 << 0 << 0;
}

void TstManagerRules::column()
{
    using namespace WindowLayout;
    QFETCH(QList<double>, heights);
    QFETCH(double, innerHeight);
    QFETCH(int, remembered);
    QFETCH(int, maximum);
    QFETCH(int, value);
    const Column c = PanelColumn(4470, innerHeight, 255, heights, remembered);
    QCOMPARE(c.maximum, maximum);
    QCOMPARE(c.value, value);
    QCOMPARE(c.scrollBarShown, maximum > 0);
    // The bar's place is worked out in every row, even when it stays hidden; only the panels'
    // width depends on whether it is shown.
    QCOMPARE(c.scrollBar, (Rect{4470 - 255, 0, 255, innerHeight}));
    QCOMPARE(c.panelWidth, maximum > 0 ? 4470 - 255 : 4470);
}

void TstManagerRules::controlArea()
{
    using namespace WindowLayout;
    // Ten steps of 150 lift the stack by 1500, and each panel then starts where the one before it
    // ends: -1500 + 1470 = -30, and -30 + 1470 = 1440.
    QCOMPARE(StackTops(10, {1470, 1470, 1470}), (QList<double>{-1500, -30, 1440}));
    QCOMPARE(StackTops(0, {1470, 270}), (QList<double>{0, 1470}));

    const ControlArea a = Controls(4605);
    QCOMPARE(a.TS, (Rect{0, 0, 4605, 2250}));
    // The frame is 120 narrower than the area, 60 on either side. The controls expected below use
    // coordinates inside the frame, which is why their sums start from 4485 and not from 4605.
    QCOMPARE(a.frame, (Rect{60, 360, 4485, 1830}));
    QCOMPARE(a.urlBox, (Rect{1320, 0, 4485 - 1320 - 375 - 30, 315}));
    QCOMPARE(a.destinationBox.width, a.urlBox.width);
    QCOMPARE(a.startButton, (Rect{4485 - 1575 - 60, 1440, 1575, 315}));
    QCOMPARE(a.urlBrowse, (Rect{1320 + a.urlBox.width + 15, 0, 375, 285}));
    QCOMPARE(a.destinationBrowse, (Rect{a.urlBrowse.left, 360, 375, 285}));
    QCOMPARE(a.resumeList, (Rect{0, 0, 4485, 1830 - 315 - 60}));
    // Laid out from the right edge: the resume button ends 60 short of a slot reserved beside it.
    // With the slot at 2955, the progress bar gets 2955 - 90 = 2865, and ends 60 before it.
    QCOMPARE(a.hiddenSlot, (Rect{4485 - 375 - 1095 - 60, 1485, 375, 315}));
    QCOMPARE(a.resumeButton, (Rect{a.hiddenSlot.left + 375 + 30, 1485, 1095, 315}));
    QCOMPARE(a.progressBar, (Rect{30, 1485, a.hiddenSlot.left - 90, 255}));

    // The port and time-out fields of a frame 270 too narrow for them move in; the time-out
    // label keeps its left edge and gives up the width.
    QCOMPARE(a.portLabel, (Rect{2730, 720, 495, 255}));
    // 3330 + 1095 = 4425 leaves 60 to the frame's right edge at 4485, and the time-out box ends at
    // the same place.
    QCOMPARE(a.portBox, (Rect{3330, 720, 1095, 285}));
    QCOMPARE(a.timeOutLabel, (Rect{2520, 1080, 1545, 255}));
    QCOMPARE(a.timeOutBox, (Rect{4050, 1080, 375, 285}));
    // With room to spare the fields stay at their designed places; they move inwards when the
    // frame is narrow, but never outwards.
    const ControlArea wide = Controls(6000);
    QCOMPARE(wide.portBox, PortBox);
    QCOMPARE(wide.timeOutLabel, TimeOutLabel);
    QCOMPARE(wide.timeOutBox, TimeOutBox);
    // Never into the first column: at most as far as 60 beyond the user box.
    QCOMPARE(Controls(3710).portLabel.left, 2475.0);
    // The frame is 3710 - 120 = 3590 wide, 1165 short of the 4755 the fields need. Moving by all
    // of it would put the port label at 3000 - 1165 = 1835, so the move stops at 525, where the
    // label reaches 2475. The time-out box moves by the same 525.
    QCOMPARE(Controls(3710).timeOutBox.left, 4320.0 - 525);
}

void TstManagerRules::controlAreaGrows_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("spare"); // what the tabs and the controls below them gain
    // The gain is the height beyond the designed 3000 and is never negative: 4500 gives 1500,
    // while 2400 gives 0, not -600.
    QTest::newRow("designed") << 3000.0 << 0.0;
    QTest::newRow("shorter keeps the places") << 2400.0 << 0.0;
    QTest::newRow("taller") << 4500.0 << 1500.0;
}

void TstManagerRules::controlAreaGrows()
{
    using namespace WindowLayout;
    QFETCH(double, height);
    QFETCH(double, spare);
    const ControlArea designed = Controls(4605);
    const ControlArea a = Controls(4605, height, 3000);
    // Moves a control down without resizing it. The tab area, the frame and the resume list gain
    // height instead, so the buttons below the list keep their distance from it.
    const auto lowered = [spare](Rect r) {
        r.top += spare;
        return r;
    };
    QCOMPARE(a.TS, (Rect{0, 0, 4605, 2250 + spare}));
    QCOMPARE(a.frame, (Rect{60, 360, 4485, 1830 + spare}));
    QCOMPARE(a.resumeList, (Rect{0, 0, 4485, 1830 - 315 - 60 + spare}));
    QCOMPARE(a.resumeButton, lowered(designed.resumeButton));
    QCOMPARE(a.progressBar, lowered(designed.progressBar));
    QCOMPARE(a.clipboardGet, lowered(ClipboardGetButton));
    QCOMPARE(a.stop, lowered(StopButton));
    QCOMPARE(a.monitorClipboard, lowered(MonitorClipboardBox));
    QCOMPARE(a.fileLogging, lowered(FileLoggingBox));
    // The start fields stay at the top.
    QCOMPARE(a.urlBox, designed.urlBox);
    QCOMPARE(a.startButton, designed.startButton);
}

// Zero, which is also what a text without a number arrives as, and negative values give the
// fallback of 0.5. A positive value out of range still shows what was wanted and is pulled to the
// nearer limit, 0.05 or 0.95.
void TstManagerRules::storedRatios_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("ratio");
    QTest::newRow("absent") << 0.0 << false << 0.5;
    QTest::newRow("kept") << 0.62 << true << 0.62;
    QTest::newRow("no number") << 0.0 << true << 0.5;
    QTest::newRow("negative") << -0.3 << true << 0.5;
    QTest::newRow("beyond the window") << 5.0 << true << 0.95;
    QTest::newRow("a sliver") << 0.01 << true << 0.05;
}

void TstManagerRules::storedRatios()
{
    QFETCH(double, stored);
    QFETCH(bool, present);
    QFETCH(double, ratio);
    QCOMPARE(WindowLayout::StoredRatio(stored, present, 0.5), ratio);
}

void TstManagerRules::transferSummary_data()
{
    using Panel = TransferSummary::Panel;
    QTest::addColumn<QList<Panel>>("panels");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QString>("text");
    const qint64 mib = 1024 * 1024;
    QTest::newRow("nothing at all") << QList<Panel>{} << 0 << u"No download running"_s;
    // The second panel has 10 of 20 bytes but is neither running nor paused, so it is not counted.
    QTest::newRow("idle panels") << QList<Panel>{{false, 0, 0, 0}, {false, 0, 10, 20}} << 0
                                 << u"No download running"_s;
    // The fields are the running flag, speed, bytes done, total and an optional paused flag. Here
    // 5096 - 1000 = 4096 bytes are left, 2 s at 2048 a second.
    QTest::newRow("one running") << QList<Panel>{{true, 2048, 1000, 5096}} << 0
                                 << u"1 running | 2.0 KB/s | 2 s left"_s;
    // Speeds and remainders are added over the running panels: 50 + 40 = 90 MiB at 1.5 MiB a
    // second takes 60 s. The paused panel's large remainder stays out, or the time would be far
    // too long.
    QTest::newRow("two running, one paused")
        << QList<Panel>{{true, mib, 10 * mib, 60 * mib},
                        {false, 0, 5, 1000 * mib, true},
                        {true, mib / 2, 20 * mib, 60 * mib}}
        << 0 << u"2 running, 1 paused | 1.50 MB/s | 1 min 0 s left"_s;
    QTest::newRow("paused only") << QList<Panel>{{false, 0, 5, 100, true}, {false, 0, 0, 0}} << 0
                                 << u"1 paused"_s;
    // One waiting link is enough to bring back the full line with "0 running"; without it a paused
    // panel gives the short text of the row above.
    QTest::newRow("paused and waiting")
        << QList<Panel>{{false, 0, 5, 100, true}} << 1
        << u"0 running, 1 paused, 1 waiting | 0 B/s | time left unknown"_s;
    // A flag left on a running panel counts it as running only.
    QTest::newRow("running wins") << QList<Panel>{{true, 1024, 0, 1024, true}} << 0
                                  << u"1 running | 1.0 KB/s | 1 s left"_s;
    QTest::newRow("links waiting") << QList<Panel>{{true, 512, 0, 1024}} << 2
                                   << u"1 running, 2 waiting | 512 B/s | 2 s left"_s;
    QTest::newRow("waiting only") << QList<Panel>{{false, 0, 0, 0}} << 1
                                  << u"0 running, 1 waiting | 0 B/s | time left unknown"_s;
    // One unknown total, given as 0, makes the time unknown for the whole line, but both speeds
    // still count.
    QTest::newRow("a size not known yet")
        << QList<Panel>{{true, 2048, 0, 4096}, {true, 2048, 100, 0}} << 0
        << u"2 running | 4.0 KB/s | time left unknown"_s;
    QTest::newRow("nothing arrives")
        << QList<Panel>{{true, 0, 0, 4096}} << 0 << u"1 running | 0 B/s | time left unknown"_s;
    // With no bytes left the speed of 0 does not matter; the row above has the same speed but
    // bytes outstanding, so its time is unknown.
    QTest::newRow("all there, joining")
        << QList<Panel>{{true, 0, 4096, 4096}} << 0 << u"1 running | 0 B/s | finishing"_s;
}

void TstManagerRules::transferSummary()
{
    QFETCH(QList<TransferSummary::Panel>, panels);
    QFETCH(int, waiting);
    QFETCH(QString, text);
    QCOMPARE(TransferSummary::Text(panels, waiting), text);
}

void TstManagerRules::speedsAndDurations()
{
    using namespace TransferSummary;
    // The unit changes at 1024 and 1024 * 1024, with no decimals for bytes, one for KB and two for
    // MB: 12800 / 1024 = 12.5 and 1572864 / 1048576 = 1.50.
    const QList<QPair<double, QString>> speeds{{0, u"0 B/s"_s},         {512, u"512 B/s"_s},
                                               {1023.4, u"1023 B/s"_s}, {1024, u"1.0 KB/s"_s},
                                               {12800, u"12.5 KB/s"_s}, {1572864, u"1.50 MB/s"_s}};
    for (const auto &[speed, text] : speeds)
        QCOMPARE(Speed(speed), text);
    // Fractions of a second round up, so 0.2 shows as 1 s and 59.01 becomes a full minute. From an
    // hour on the seconds are dropped: 7530 s is 2 h 5 min 30 s and shows as "2 h 05 min".
    const QList<QPair<double, QString>> durations{{0.2, u"1 s"_s},         {59, u"59 s"_s},
                                                  {59.01, u"1 min 0 s"_s}, {3599, u"59 min 59 s"_s},
                                                  {3600, u"1 h 00 min"_s}, {7530, u"2 h 05 min"_s}};
    for (const auto &[seconds, text] : durations)
        QCOMPARE(Duration(seconds), text);
}

void TstManagerRules::colourSchemes()
{
    // BackColor, BorderColor, CaptionBackColor, CaptionForeColor, ForeColor, ProgressBack,
    // ProgressBorder, ProgressFill.
    const std::array<std::array<quint32, 8>, 4> expected{{
        {16761087, 16744576, 16711680, 16761087, 16711680, 16761087, 16761024, 16711680},
        {12632256, 8421504, 8388736, 16761087, 4194368, 12632256, 8421504, 12583104},
        {8421631, 192, 128, 12648447, 16777215, 8421631, 255, 16576},
        {16732240, 16711680, 12582912, 12632319, 65535, 16732240, 16744576, 16761087},
    }};
    for (int i = 0; i < ColourSchemes::Count; ++i) {
        const ColourSchemes::Scheme &s = ColourSchemes::At(i);
        // Must list the fields in the order of the table above, since the two arrays are compared
        // position by position.
        const std::array<quint32, 8> got{s.BackColor,        s.BorderColor, s.CaptionBackColor,
                                         s.CaptionForeColor, s.ForeColor,   s.ProgressBack,
                                         s.ProgressBorder,   s.ProgressFill};
        // Were Count to grow past the four rows, at() would throw here instead of reading beyond
        // the table.
        QCOMPARE(got, expected.at(std::size_t(i)));
    }
    QCOMPARE(ColourSchemes::Captions(),
             (QStringList{u"&Sky"_s, u"&Gray"_s, u"&Red"_s, u"&Blue"_s}));
}

// The test class is declared in a .cpp file, so its moc code has to be included after this line
// for Q_OBJECT to link.
QTEST_MAIN(TstManagerRules)
#include "tst_managerrules.moc"
