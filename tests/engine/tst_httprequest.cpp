/*
 * Checks the text of a GET request as getRequest builds it, and the If-Range line that WithIfRange
 * puts into a finished request. Whole strings are compared, so the order of the lines, every blank
 * and the closing blank line all count. Nothing is sent, and the tests share no state.
 */
#include "engine/HttpRequest.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace HttpRequest;

class TstHttpRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void request_data();
    void request();
    void ifRange_data();
    void ifRange();
};

void TstHttpRequest::request_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("expected");

    const QString agent = QStringLiteral("Vortaq/0.8 (compatible; MSIE 6.0; Windows 98)");
    // An end of 0 means "to the end of the file" and leaves the number after the dash out.
    QTest::newRow("open range, default agent")
        << u"/f.zip"_s << qint64(0) << qint64(0) << agent
        << u"GET /f.zip HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\nUser-Agent: "_s + agent +
               u"\r\nAccept: *.*, */*\r\n\r\n"_s;
    // With an empty agent the User-Agent line is left out, not sent without a value.
    QTest::newRow("bounded range, no agent")
        << u"/f.zip"_s << qint64(25000) << qint64(49999) << QString()
        << u"GET /f.zip HTTP/1.1\r\nHost: server\r\nRange: bytes=25000-49999\r\n"
           "Accept: *.*, */*\r\n\r\n"_s;
    // A start below 0 is sent as 0, since a minus sign would change the meaning of the range.
    QTest::newRow("negative start") << u"/a"_s << qint64(-5) << qint64(0) << QString()
                                    << u"GET /a HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\n"
                                       "Accept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("beyond 32 bits")
        << u"/big"_s << qint64(5000000000) << qint64(6000000000) << QString()
        << u"GET /big HTTP/1.1\r\nHost: server\r\nRange: bytes=5000000000-6000000000\r\n"
           "Accept: *.*, */*\r\n\r\n"_s;
    // The closing slash decides: start 10 and end 20 are given here, yet no Range line is sent.
    QTest::newRow("folder path has no range")
        << u"/dir/"_s << qint64(10) << qint64(20) << QStringLiteral("A")
        << u"GET /dir/ HTTP/1.1\r\nHost: server\r\nUser-Agent: A\r\nAccept: *.*, */*\r\n\r\n"_s;
    // An agent from a settings file must not add a header line of its own.
    QTest::newRow("CR LF in the agent dropped")
        << u"/a"_s << qint64(0) << qint64(0) << u"Me/1\r\nX-Injected: 1\t\x7f"_s
        << u"GET /a HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\nUser-Agent: Me/1X-Injected: 1"
           "\r\nAccept: *.*, */*\r\n\r\n"_s;
    QTest::newRow("agent of control characters only sends none")
        << u"/a"_s << qint64(0) << qint64(0) << u"\r\n"_s
        << u"GET /a HTTP/1.1\r\nHost: server\r\nRange: bytes=0-\r\nAccept: *.*, */*\r\n\r\n"_s;
}

void TstHttpRequest::request()
{
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, agent);
    QFETCH(QString, expected);
    QFETCH(QString, path);
    QCOMPARE(getRequest(QStringLiteral("server"), path, start, end, agent), expected);
}

void TstHttpRequest::ifRange_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // The shortest request with a Range line. WithIfRange has to insert before the final CR LF, as
    // a line after the blank one would no longer belong to the header.
    const QString ranged = u"GET /a HTTP/1.1\r\nHost: h\r\nRange: bytes=5-\r\n\r\n"_s;
    QTest::newRow("before the blank line")
        << ranged << u"\"v1\""_s
        << u"GET /a HTTP/1.1\r\nHost: h\r\nRange: bytes=5-\r\nIf-Range: \"v1\"\r\n\r\n"_s;
    QTest::newRow("no value, no line") << ranged << QString() << ranged;
    const QString whole = u"GET /dir/ HTTP/1.1\r\nHost: h\r\n\r\n"_s;
    // If-Range has a meaning only beside Range, so without one the request comes back unchanged.
    QTest::newRow("no range, no line") << whole << u"\"v1\""_s << whole;
}

void TstHttpRequest::ifRange()
{
    QFETCH(QString, request);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(WithIfRange(request, value), expected);
}

QTEST_APPLESS_MAIN(TstHttpRequest)
#include "tst_httprequest.moc"
