/*
 * Table-driven checks of Credentials: how a "user:password" text is split, what Basic
 * authorization value it yields, and which user names count as given. Each _data() method fills
 * the rows that the test of the same name fetches.
 */
#include "engine/Credentials.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstCredentials : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userOption_data();
    void userOption();
    void given_data();
    void given();
};

void TstCredentials::userOption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("basic");
    // RFC 7617's own example.
    QTest::newRow("name and password")
        << u"Aladdin:open sesame"_s << u"Aladdin"_s << u"open sesame"_s
        << "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="_ba;
    // The split is at the first colon, so later ones stay in the password.
    QTest::newRow("a : in the password") << u"u:a:b"_s << u"u"_s << u"a:b"_s << "Basic dTphOmI="_ba;
    QTest::newRow("no password") << u"u"_s << u"u"_s << QString() << "Basic dTo="_ba;
    // With or without the colon, the encoded text is "u:", hence the same value as the row above.
    QTest::newRow("empty password") << u"u:"_s << u"u"_s << QString() << "Basic dTo="_ba;
    // RFC 7617's UTF-8 example: "test" and the password "123£".
    QTest::newRow("UTF-8") << u"test:123\u00a3"_s << u"test"_s << u"123\u00a3"_s
                           << "Basic dGVzdDoxMjPCow=="_ba;
}

void TstCredentials::userOption()
{
    QFETCH(QString, text);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, basic);
    const Credentials c = Credentials::FromUserOption(text);
    QCOMPARE(c.User, user);
    QCOMPARE(c.Password, password);
    QCOMPARE(c.BasicValue(), basic);
}

void TstCredentials::given_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("given");
    QTest::newRow("a name") << u"alice"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("anonymous") << u"anonymous"_s << false;
    // The anonymous name is matched without regard to case, but only as a whole: "anonymous2"
    // counts as given.
    QTest::newRow("Anonymous") << u"Anonymous"_s << false;
    QTest::newRow("anonymous2") << u"anonymous2"_s << true;
}

void TstCredentials::given()
{
    QFETCH(QString, user);
    QFETCH(bool, given);
    // The password is the same in every row, so the user name alone decides the result.
    QCOMPARE((Credentials{user, u"secret"_s}.Given()), given);
}

QTEST_APPLESS_MAIN(TstCredentials)
#include "tst_credentials.moc"
