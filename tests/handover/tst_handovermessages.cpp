#include "handover/Frames.h"
#include "handover/HandoverMessage.h"
#include "handover/LinkOffer.h"

#include <QJsonDocument>
#include <cstring>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LinkOffer)

// What the hand-over reads and writes, without a socket: which links are taken, the link
// objects, the frames cut from bytes that arrive in any pieces, and the add-links message.
class TstHandoverMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusal_data();
    void refusal();
    void shownText();

    void linkJson_data();
    void linkJson();
    void linkRoundTrip();

    void framesCutAnywhere();
    void framesMany();
    void framesTooLarge();
    void framesNativeLength();

    void decode_data();
    void decode();
    void messageRoundTrip();
    void answers_data();
    void answers();
};

namespace {

LinkOffer link(const QString &url)
{
    LinkOffer l;
    l.url = url;
    return l;
}

} // namespace

void TstHandoverMessages::refusal_data()
{
    QTest::addColumn<LinkOffer>("offer");
    QTest::addColumn<QString>("refusal"); // a part of the text; empty: taken

    auto with = [](auto setter) {
        LinkOffer l = link(u"https://host/file.iso"_s);
        setter(l);
        return l;
    };
    QTest::newRow("http") << link(u"http://host/file.zip"_s) << QString();
    QTest::newRow("https, capitals") << link(u"HTTPS://Host/file.zip"_s) << QString();
    QTest::newRow("every field") << with([](LinkOffer &l) {
        l.referrer = u"https://host/page.html"_s;
        l.cookies = u"a=1; b=2"_s;
        l.userAgent = u"Mozilla/5.0 (X11; Linux x86_64)"_s;
        l.fileName = u"file.iso"_s;
    }) << QString();
    QTest::newRow("empty") << link(QString()) << u"No URL given"_s;
    QTest::newRow("ftp") << link(u"ftp://host/file.zip"_s)
                         << u"Only http:// and https:// links are taken: ftp://host/file.zip"_s;
    QTest::newRow("file") << link(u"file:///etc/passwd"_s) << u"Only http:// and https://"_s;
    QTest::newRow("javascript") << link(u"javascript:alert(1)"_s) << u"Only http:// and https://"_s;
    QTest::newRow("no scheme") << link(u"host/file.zip"_s) << u"Only http:// and https://"_s;
    QTest::newRow("line feed in url")
        << link(u"http://host/a\r\nX-Injected: 1"_s) << u"control characters"_s;
    QTest::newRow("password over http")
        << link(u"http://user:secret@host/a"_s) << u"user name and password"_s;
    QTest::newRow("url too long") << link(u"http://host/"_s + QString(64 * 1024, u'a'))
                                  << u"URL longer than 65536 characters"_s;
    QTest::newRow("cookie header injection")
        << with([](LinkOffer &l) { l.cookies = u"a=1\r\nX-Injected: 1"_s; })
        << u"The cookies of https://host/file.iso holds a control character"_s;
    QTest::newRow("agent with tab")
        << with([](LinkOffer &l) { l.userAgent = u"a\tb"_s; }) << u"The user agent of"_s;
    QTest::newRow("referrer with line feed")
        << with([](LinkOffer &l) { l.referrer = u"https://host/\n"_s; }) << u"The referrer of"_s;
    QTest::newRow("referrer of another scheme")
        << with([](LinkOffer &l) { l.referrer = u"file:///home/me/page.html"_s; })
        << u"The referrer of https://host/file.iso is no http:// or https:// address"_s;
    QTest::newRow("file name with line feed")
        << with([](LinkOffer &l) { l.fileName = u"a\nb"_s; }) << u"The file name of"_s;
    QTest::newRow("cookies too long")
        << with([](LinkOffer &l) { l.cookies = QString(64 * 1024 + 1, u'c'); })
        << u"The cookies of https://host/file.iso is longer than 65536 characters"_s;
}

void TstHandoverMessages::refusal()
{
    QFETCH(LinkOffer, offer);
    QFETCH(QString, refusal);
    const QString said = LinkOffers::Refusal(offer);
    if (refusal.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(refusal), qPrintable(said));
    // A refusal never repeats a secret.
    if (!offer.cookies.isEmpty())
        QVERIFY(!said.contains(offer.cookies));
    QVERIFY(!said.contains(u"secret"_s));
}

void TstHandoverMessages::shownText()
{
    QCOMPARE(LinkOffers::Shown(u"http://a/\r\nb"_s), u"http://a/??b"_s);
    QCOMPARE(LinkOffers::Shown(u"abcdef"_s, 3), u"abc..."_s);
    QCOMPARE(LinkOffers::Shown(u"abc"_s, 3), u"abc"_s);
}

void TstHandoverMessages::linkJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("error");

    QTest::newRow("url only") << QByteArray(R"({"url":"http://h/a"})") << true << QString();
    QTest::newRow("every field")
        << QByteArray(R"({"url":"http://h/a","referrer":"http://h/","cookies":"a=1",)"
                      R"("userAgent":"UA","fileName":"a.zip"})")
        << true << QString();
    QTest::newRow("nulls are absent")
        << QByteArray(R"({"url":"http://h/a","referrer":null,"fileName":null})") << true
        << QString();
    QTest::newRow("unknown fields are left")
        << QByteArray(R"({"url":"http://h/a","x":[1]})") << true << QString();
    QTest::newRow("no url") << QByteArray(R"({"referrer":"http://h/"})") << false
                            << u"A link without \"url\""_s;
    QTest::newRow("url null") << QByteArray(R"({"url":null})") << false
                              << u"A link without \"url\""_s;
    QTest::newRow("url a number") << QByteArray(R"({"url":5})") << false << u"\"url\" is no text"_s;
    QTest::newRow("cookies an object") << QByteArray(R"({"url":"http://h/a","cookies":{}})")
                                       << false << u"\"cookies\" is no text"_s;
    QTest::newRow("file name a list") << QByteArray(R"({"url":"http://h/a","fileName":["a"]})")
                                      << false << u"\"fileName\" is no text"_s;
}

void TstHandoverMessages::linkJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(QString, error);
    LinkOffer offer = link(u"untouched"_s);
    QString said;
    QCOMPARE(LinkOffers::FromJson(QJsonDocument::fromJson(json).object(), offer, &said), read);
    QCOMPARE(said, error);
    if (!read)
        QCOMPARE(offer.url, u"untouched"_s);
    else
        QCOMPARE(offer.url, u"http://h/a"_s);
}

void TstHandoverMessages::linkRoundTrip()
{
    LinkOffer offer;
    offer.url = u"https://h/a b.zip?x=\u00e9"_s;
    offer.referrer = u"https://h/"_s;
    offer.cookies = u"session=\"q\"; other=1"_s;
    offer.userAgent = u"Mozilla/5.0"_s;
    offer.fileName = u"a b.zip"_s;
    LinkOffer back;
    QString error;
    QVERIFY(LinkOffers::FromJson(LinkOffers::ToJson(offer), back, &error));
    QCOMPARE(back, offer);
    // Fields left empty are not sent at all.
    QCOMPARE(LinkOffers::ToJson(link(u"http://h/"_s)).keys(), QStringList{u"url"_s});
}

void TstHandoverMessages::framesCutAnywhere()
{
    const QByteArray first = R"({"url":"http://h/1"})";
    const QByteArray second = R"({"url":"http://h/22"})";
    const QByteArray stream = Frames::Frame(first) + Frames::Frame(second);
    // However the bytes come, cut at any one place, the same two messages come out.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        Frames::Reader reader(1024);
        QList<QByteArray> got;
        for (const QByteArray &piece : {stream.left(cut), stream.mid(cut)}) {
            reader.append(piece);
            QByteArray message;
            while (reader.next(message) == Frames::Reader::State::Complete)
                got.append(message);
        }
        QCOMPARE(got, (QList<QByteArray>{first, second}));
        QCOMPARE(reader.pending(), 0);
    }
    // And a byte at a time.
    Frames::Reader reader(1024);
    QList<QByteArray> got;
    for (const char byte : stream) {
        reader.append(QByteArray(1, byte));
        QByteArray message;
        if (reader.next(message) == Frames::Reader::State::Complete)
            got.append(message);
    }
    QCOMPARE(got, (QList<QByteArray>{first, second}));
}

void TstHandoverMessages::framesMany()
{
    Frames::Reader reader(16);
    reader.append(Frames::Frame("a") + Frames::Frame(QByteArray()) + Frames::Frame("ccc") +
                  Frames::Frame("dd").left(5));
    QByteArray message;
    QCOMPARE(reader.next(message), Frames::Reader::State::Complete);
    QCOMPARE(message, QByteArray("a"));
    QCOMPARE(reader.next(message), Frames::Reader::State::Complete);
    QCOMPARE(message, QByteArray());
    QCOMPARE(reader.next(message), Frames::Reader::State::Complete);
    QCOMPARE(message, QByteArray("ccc"));
    QCOMPARE(reader.next(message), Frames::Reader::State::Incomplete);
    QCOMPARE(reader.pending(), 5);
}

void TstHandoverMessages::framesTooLarge()
{
    // At the cap: taken. One byte more: refused as soon as the length is in, body unread.
    Frames::Reader exact(8);
    exact.append(Frames::Frame("12345678"));
    QByteArray message;
    QCOMPARE(exact.next(message), Frames::Reader::State::Complete);

    Frames::Reader reader(8);
    reader.append(Frames::Frame("123456789").left(Frames::HeaderBytes));
    QCOMPARE(reader.next(message), Frames::Reader::State::TooLarge);
    reader.append(Frames::Frame("ok"));
    QCOMPARE(reader.next(message), Frames::Reader::State::TooLarge); // nothing more is read
    QCOMPARE(reader.pending(), 0);

    // A length of 4 GiB - 1 is not taken as negative or small.
    Frames::Reader huge(1024);
    huge.append(QByteArray(4, '\xff'));
    QCOMPARE(huge.next(message), Frames::Reader::State::TooLarge);
}

void TstHandoverMessages::framesNativeLength()
{
    // The browsers' framing: the length in this machine's own byte order.
    const QByteArray framed = Frames::Frame(QByteArray(258, 'x'));
    quint32 length = 0;
    std::memcpy(&length, framed.constData(), 4);
    QCOMPARE(length, 258u);
    QCOMPARE(framed.size(), 262);
}

void TstHandoverMessages::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error"); // a part of it; empty: decoded

    QTest::newRow("links")
        << QByteArray(R"({"kind":"add-links","links":[{"url":"http://h/1"},{"url":"ftp://h/2"}]})")
        << QString();
    QTest::newRow("no links, shown")
        << QByteArray(R"({"kind":"add-links","links":[],"show":true})") << QString();
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage") << u"Not JSON"_s;
    QTest::newRow("empty") << QByteArray() << u"Not JSON"_s;
    QTest::newRow("a list") << QByteArray(R"([{"url":"http://h/1"}])") << u"Not a JSON object"_s;
    QTest::newRow("another kind") << QByteArray(R"({"kind":"run","links":[]})")
                                  << u"Not an \"add-links\" message"_s;
    QTest::newRow("no kind") << QByteArray(R"({"links":[]})") << u"Not an \"add-links\""_s;
    QTest::newRow("links not a list")
        << QByteArray(R"({"kind":"add-links","links":"x"})") << u"\"links\" is no list"_s;
    QTest::newRow("a link not an object")
        << QByteArray(R"({"kind":"add-links","links":["http://h/1"]})")
        << u"A link is no JSON object"_s;
    QTest::newRow("show not a truth")
        << QByteArray(R"({"kind":"add-links","links":[],"show":"yes"})")
        << u"\"show\" is neither"_s;
    QTest::newRow("cut short") << QByteArray(R"({"kind":"add-links","links":[{"url":"ht)")
                               << u"Not JSON"_s;
}

void TstHandoverMessages::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    HandoverMessage::AddLinks message;
    message.show = true; // untouched by a refusal
    QString said;
    const bool decoded = HandoverMessage::Decode(json, message, &said);
    QCOMPARE(decoded, error.isEmpty());
    QVERIFY2(said.contains(error), qPrintable(said));
    if (!decoded) {
        QVERIFY(message.links.isEmpty());
        QVERIFY(message.show);
    }
}

void TstHandoverMessages::messageRoundTrip()
{
    HandoverMessage::AddLinks message;
    message.links = {link(u"http://h/1"_s), link(u"ftp://h/2"_s)};
    message.links[0].cookies = u"a=1"_s;
    message.show = true;
    HandoverMessage::AddLinks back;
    QString error;
    QVERIFY(HandoverMessage::Decode(HandoverMessage::Encode(message), back, &error));
    QCOMPARE(back, message);
    message.show = false;
    QVERIFY(!HandoverMessage::Encode(message).contains("show"));
}

void TstHandoverMessages::answers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("ok") << QByteArray(R"({"ok":true})") << true << QString();
    QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"No URL given"})") << false
                             << u"No URL given"_s;
    QTest::newRow("refused without words")
        << QByteArray(R"({"ok":false})") << false << u"The window refused the links"_s;
    QTest::newRow("ok as text") << QByteArray(R"({"ok":"true"})") << false
                                << u"The window answered without \"ok\""_s;
    QTest::newRow("garbage") << QByteArray("ok") << false
                             << u"The window answered with no answer: Not JSON"_s;
}

void TstHandoverMessages::answers()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    const HandoverMessage::Answer answer = HandoverMessage::DecodeAnswer(json);
    QCOMPARE(answer.ok, ok);
    QVERIFY2(answer.error.startsWith(error), qPrintable(answer.error));
    if (ok || error.startsWith(u"No URL"_s))
        QCOMPARE(HandoverMessage::DecodeAnswer(HandoverMessage::EncodeAnswer(answer)), answer);
}

QTEST_GUILESS_MAIN(TstHandoverMessages)
#include "tst_handovermessages.moc"
