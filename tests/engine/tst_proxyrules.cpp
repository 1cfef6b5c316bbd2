#include "engine/ProxyRules.h"

#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace ProxyRules;

// The proxy rules as pure functions: which variables count, what a proxy URL means, what
// no_proxy names, and which proxy a URL gets.
class TstProxyRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environment();
    void parse_data();
    void parse();
    void bypasses_data();
    void bypasses();
    void choose_data();
    void choose();
};

void TstProxyRules::environment()
{
    QProcessEnvironment env;
    env.insert(u"HTTP_PROXY"_s, u"http://from-a-request-header:1"_s); // never read
    env.insert(u"HTTPS_PROXY"_s, u"http://upper:2"_s);
    env.insert(u"https_proxy"_s, u"http://lower:3"_s);
    env.insert(u"ALL_PROXY"_s, u"socks5h://all:4"_s);
    env.insert(u"NO_PROXY"_s, u"local"_s);
    Settings s = FromEnvironment(env);
    QCOMPARE(s.HttpProxy, QString());
    QCOMPARE(s.HttpsProxy, u"http://lower:3"_s);
    QCOMPARE(s.AllProxy, u"socks5h://all:4"_s);
    QCOMPARE(s.NoProxy, u"local"_s);
    env.insert(u"http_proxy"_s, u"http://plain:5"_s);
    env.remove(u"https_proxy"_s);
    s = FromEnvironment(env);
    QCOMPARE(s.HttpProxy, u"http://plain:5"_s);
    QCOMPARE(s.HttpsProxy, u"http://upper:2"_s);
    QCOMPARE(FromEnvironment(QProcessEnvironment()).AllProxy, QString());

    // --proxy replaces every scheme's proxy and keeps no_proxy.
    const Settings one = WithProxy(s, u"socks5://p:9"_s);
    QCOMPARE(one.HttpProxy, u"socks5://p:9"_s);
    QCOMPARE(one.HttpsProxy, u"socks5://p:9"_s);
    QCOMPARE(one.AllProxy, u"socks5://p:9"_s);
    QCOMPARE(one.NoProxy, u"local"_s);
}

void TstProxyRules::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error"); // the start of the complaint
    QTest::newRow("empty: direct")
        << u"  "_s << int(Kind::Direct) << u":0"_s << QString() << QString() << QString();
    QTest::newRow("http") << u"http://proxy:3128"_s << int(Kind::Http) << u"proxy:3128"_s
                          << QString() << QString() << QString();
    QTest::newRow("no scheme: http, port 1080")
        << u"proxy.lan"_s << int(Kind::Http) << u"proxy.lan:1080"_s << QString() << QString()
        << QString();
    QTest::newRow("socks5 with user") << u"socks5://me:p%40ss@10.0.0.1:1081/"_s << int(Kind::Socks5)
                                      << u"10.0.0.1:1081"_s << u"me"_s << u"p@ss"_s << QString();
    QTest::newRow("socks5h, upper case") << u"SOCKS5H://[::1]"_s << int(Kind::Socks5h)
                                         << u"[::1]:1080"_s << QString() << QString() << QString();
    QTest::newRow("https proxy refused")
        << u"https://p:443"_s << int(Kind::Direct) << u":0"_s << QString() << QString()
        << u"Unusable proxy \"https://p:443\": only http://, socks5:// and socks5h://"_s;
    QTest::newRow("socks4 refused") << u"socks4://p"_s << int(Kind::Direct) << u":0"_s << QString()
                                    << QString() << u"Unusable proxy"_s;
    QTest::newRow("no host") << u"http://:8080"_s << int(Kind::Direct) << u":0"_s << QString()
                             << QString() << u"Unusable proxy \"http://:8080\": no proxy host"_s;
}

void TstProxyRules::parse()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, error);
    const Parsed p = Parse(text);
    QCOMPARE(int(p.Value.Type), kind);
    QCOMPARE(p.Value.address(), address);
    QCOMPARE(p.Value.User, user);
    QCOMPARE(p.Value.Password, password);
    QVERIFY2(error.isEmpty() ? p.Error.isEmpty() : p.Error.startsWith(error), qPrintable(p.Error));
}

void TstProxyRules::bypasses_data()
{
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("direct");
    QTest::newRow("empty") << QString() << u"a.com"_s << false;
    QTest::newRow("star") << u"*"_s << u"a.com"_s << true;
    QTest::newRow("the host") << u"x.org, A.COM"_s << u"a.com"_s << true;
    QTest::newRow("domain") << u"example.com"_s << u"dl.example.com"_s << true;
    QTest::newRow("domain with dot") << u".example.com"_s << u"dl.example.com"_s << true;
    QTest::newRow("dotted names itself too") << u".example.com"_s << u"example.com"_s << true;
    QTest::newRow("not a suffix of a label") << u"ample.com"_s << u"example.com"_s << false;
    QTest::newRow("address whole") << u"127.0.0.1"_s << u"127.0.0.1"_s << true;
    QTest::newRow("address part") << u"0.0.1"_s << u"127.0.0.1"_s << false;
    QTest::newRow("v6 in brackets") << u"[::1]"_s << u"::1"_s << true;
    QTest::newRow("trailing dot") << u"a.com"_s << u"a.com."_s << true;
}

void TstProxyRules::bypasses()
{
    QFETCH(QString, noProxy);
    QFETCH(QString, host);
    QFETCH(bool, direct);
    QCOMPARE(Bypasses(noProxy, host), direct);
}

void TstProxyRules::choose_data()
{
    QTest::addColumn<QString>("http");
    QTest::addColumn<QString>("https");
    QTest::addColumn<QString>("all");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("chosen"); // address, or "direct"
    QTest::newRow("none") << QString() << QString() << QString() << u"http"_s << u"direct"_s;
    QTest::newRow("http's own") << u"h:1"_s << u"s:2"_s << u"a:3"_s << u"http"_s << u"h:1"_s;
    QTest::newRow("https's own") << u"h:1"_s << u"s:2"_s << u"a:3"_s << u"https"_s << u"s:2"_s;
    QTest::newRow("all for http") << QString() << u"s:2"_s << u"a:3"_s << u"http"_s << u"a:3"_s;
    QTest::newRow("all for https") << u"h:1"_s << QString() << u"a:3"_s << u"https"_s << u"a:3"_s;
    QTest::newRow("http's not for https")
        << u"h:1"_s << QString() << QString() << u"https"_s << u"direct"_s;
}

void TstProxyRules::choose()
{
    QFETCH(QString, http);
    QFETCH(QString, https);
    QFETCH(QString, all);
    QFETCH(QString, scheme);
    QFETCH(QString, chosen);
    const Settings s{http, https, all, u"skip.me"_s};
    const Parsed p = ChooseFor(s, scheme, u"host.net"_s);
    QCOMPARE(p.Error, QString());
    QCOMPARE(p.Value.Type == Kind::Direct ? u"direct"_s : p.Value.address(), chosen);
    QCOMPARE(int(ChooseFor(s, scheme, u"a.skip.me"_s).Value.Type), int(Kind::Direct));
}

QTEST_APPLESS_MAIN(TstProxyRules)
#include "tst_proxyrules.moc"
