#include "DevToolsPipe.h"
#include "support/ProgramHome.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// End to end in a real Chromium from the distribution: Vortaq installed into a home of its
// own (the host's manifest where Chromium looks, the extension loaded unpacked from where it
// was installed), its window running, and a page whose link starts a download. The browser's
// download is taken over and arrives byte-identical through the window.
class TstBrowserHandover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void linkDownloadArrivesThroughTheWindow();
    void smallDownloadStaysWithTheBrowser();
    void toolbarSwitchLetsOneDownloadGo();
    void contextMenuLinkArrives();

private:
    QString installed(const QString &path) const { return m_home.path() + u"/.local/"_s + path; }
    QString browserDownloads() const { return m_home.path() + u"/Downloads"_s; }
    // The page whose script clicks a link to `target`, as a user would.
    QString pageLinking(const QString &target);
    bool openPage(const QString &url);
    // The downloads the browser lists for a URL, as [state, exists] pairs.
    QJsonArray browserDownloadsOf(const QString &url);
    QJsonValue inExtension(const QString &expression);

    ProgramHome m_home;
    std::unique_ptr<TestHttpServer> m_server;
    QByteArray m_small;
    QProcess m_window;
    DevToolsPipe m_browser;
    QString m_extension; // the DevTools session of the extension's service worker
};

namespace {

const QString ExtensionId = u"bpmkobmhlplccbhkbkmhgbfjpalopimo"_s;
constexpr qint64 BigSize = 3 * 1024 * 1024; // above the extension's 1 MB

// What the browser lists for one download it finished and kept: [["complete", true]].
QJsonArray keptByTheBrowser()
{
    QJsonArray list;
    list.append(QJsonArray{u"complete"_s, true});
    return list;
}

TestHttpServer::Behaviour page(const QByteArray &html)
{
    return TestHttpServer::Behaviour::raw(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
            QByteArray::number(html.size()) +
            "\r\nSet-Cookie: session=c00kie-for-vortaq; Path=/\r\nConnection: close\r\n\r\n",
        html);
}

} // namespace

void TstBrowserHandover::initTestCase()
{
    const QString chromium = QStandardPaths::findExecutable(u"chromium"_s);
    QVERIFY2(!chromium.isEmpty(), "chromium is not installed (./test installs it)");

    // Installed as a user installs it: into the home, the host registered for the browser.
    QProcess install;
    QProcessEnvironment installEnv = QProcessEnvironment::systemEnvironment();
    installEnv.insert(u"HOME"_s, m_home.path());
    installEnv.remove(u"XDG_CONFIG_HOME"_s);
    installEnv.remove(u"DESTDIR"_s);
    install.setProcessEnvironment(installEnv);
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(qEnvironmentVariable("VORTAQ_CMAKE"),
                  {u"--install"_s, qEnvironmentVariable("VORTAQ_BUILD_DIR"), u"--prefix"_s,
                   m_home.path() + u"/.local"_s});
    QVERIFY(install.waitForFinished(120000));
    QCOMPARE(install.exitCode(), 0);
    const QString profile = m_home.path() + u"/.config/chromium"_s;
    QVERIFY(QFile::exists(profile + u"/NativeMessagingHosts/org.example.vortaq.json"_s));

    // The browser's own request (it asks for no range) is held after its first bytes, so that
    // it cannot finish over loopback before the extension has paused it; Vortaq's requests
    // (ranges from byte 0, one split) are served at once.
    m_server = TestHttpServer::serve(BigSize);
    QVERIFY(m_server);
    TestHttpServer::Behaviour file;
    file.extraHeaderLines = {"Content-Disposition: attachment", "Connection: close"};
    file.closeAfterReply = true;
    TestHttpServer::Behaviour held = file;
    held.holdAfter = 64 * 1024;
    m_server->setDefaultBehaviour(held);
    m_server->setBehaviourForRangeFrom(0, file);
    m_server->setBehaviourForPath("/passed.bin", file);
    m_small = TestHttpServer::pattern(7, 100 * 1024);
    TestHttpServer::Behaviour small = file;
    small.useBody = true;
    small.body = m_small;
    m_server->setBehaviourForPath("/small.bin", small);
    TestHttpServer::Behaviour missing;
    missing.status = 404;
    missing.useBody = true;
    missing.closeAfterReply = true;
    m_server->setBehaviourForPath("/favicon.ico", missing);

    // The window, with links starting at once.
    QVERIFY(m_home.autostart());
    m_window.setProgram(installed(u"bin/vortaq"_s));
    m_window.setProcessEnvironment(m_home.environment());
    m_window.setProcessChannelMode(QProcess::ForwardedChannels);
    m_window.start();
    QVERIFY(QTest::qWaitFor([&] { return m_home.windowPid() == m_window.processId(); }, 30000));

    // The browser: a profile of its own with the host registered in it, the extension loaded
    // unpacked from where it was installed. The machine's network is closed: nothing of the
    // browser's own may reach for it.
    QVERIFY(QDir().mkpath(profile + u"/Default"_s));
    QVERIFY(writeFile(
        profile + u"/Default/Preferences"_s,
        QJsonDocument(
            QJsonObject{{u"download"_s, QJsonObject{{u"default_directory"_s, browserDownloads()},
                                                    {u"prompt_for_download"_s, false}}}})
            .toJson()));
    const QString extension = installed(u"share/vortaq/browser"_s);
    QStringList arguments = {
        u"--headless=new"_s,
        u"--user-data-dir="_s + profile,
        u"--load-extension="_s + extension,
        u"--disable-extensions-except="_s + extension,
        u"--disable-features=DisableLoadExtensionCommandLineSwitch"_s,
        u"--disable-background-networking"_s,
        u"--disable-component-update"_s,
        u"--disable-sync"_s,
        u"--no-first-run"_s,
        u"--disable-gpu"_s,
        u"--disable-quic"_s,
    };
    if (::geteuid() == 0)
        arguments.append(u"--no-sandbox"_s); // refused as root otherwise
    arguments.append(u"about:blank"_s);
    QProcessEnvironment env = m_home.environment();
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.path() + u"/.config"_s);
    QString error;
    QVERIFY2(m_browser.start(chromium, arguments, env, &error), qPrintable(error));

    QVERIFY(!m_browser.call(u"Target.setDiscoverTargets"_s, {{u"discover"_s, true}})
                 .contains(u"error"_s));
    const QString worker = u"chrome-extension://"_s + ExtensionId + u"/background.js"_s;
    const QJsonObject created = m_browser.waitForEvent([&](const QJsonObject &event) {
        const QJsonObject info =
            event.value(u"params"_s).toObject().value(u"targetInfo"_s).toObject();
        return event.value(u"method"_s) == u"Target.targetCreated"_s &&
               info.value(u"type"_s) == u"service_worker"_s && info.value(u"url"_s) == worker;
    });
    QVERIFY2(!created.isEmpty(), "the extension's service worker did not start");
    const QJsonObject attached =
        m_browser.call(u"Target.attachToTarget"_s, {{u"targetId"_s, created.value(u"params"_s)
                                                                        .toObject()
                                                                        .value(u"targetInfo"_s)
                                                                        .toObject()
                                                                        .value(u"targetId"_s)},
                                                    {u"flatten"_s, true}});
    m_extension = attached.value(u"sessionId"_s).toString();
    QVERIFY(!m_extension.isEmpty());
    // The worker's script has run once its handlers are there.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_browser.evaluate(m_extension, u"typeof takeDownload"_s).value(u"value"_s).toString(),
        u"function"_s, 30000);
    // The browser's list of downloads is read from its history first; a download that starts
    // before that is never told to the extension. An answer to a search means it is read.
    QCOMPARE(inExtension(u"chrome.downloads.search({}).then(list => list.length)"_s),
             QJsonValue(0));
}

void TstBrowserHandover::cleanupTestCase()
{
    m_browser.close();
    m_home.endWindow();
}

QJsonValue TstBrowserHandover::inExtension(const QString &expression)
{
    const QJsonObject result = m_browser.evaluate(m_extension, expression);
    if (result.contains(u"error"_s))
        qWarning("in the extension: %s",
                 QJsonDocument(result.value(u"error"_s).toObject()).toJson().constData());
    return result.value(u"value"_s);
}

QString TstBrowserHandover::pageLinking(const QString &target)
{
    const QString path = u"/page-for"_s + target.chopped(4) + u".html"_s;
    m_server->setBehaviourForPath(
        path.toLatin1(),
        page("<!DOCTYPE html><html><body><a id=\"link\" href=\"" + target.toLatin1() +
             "\">download</a><script>document.getElementById('link').click();</script>"
             "</body></html>"));
    return m_server->url(path);
}

bool TstBrowserHandover::openPage(const QString &url)
{
    return !m_browser.call(u"Target.createTarget"_s, {{u"url"_s, url}}).contains(u"error"_s);
}

QJsonArray TstBrowserHandover::browserDownloadsOf(const QString &url)
{
    return inExtension(
               u"chrome.downloads.search({url: %1}).then(list => list.map(d => "
               "[d.state, d.exists]))"_s.arg(QString::fromUtf8(QJsonDocument(QJsonArray{url})
                                                                   .toJson(QJsonDocument::Compact)
                                                                   .chopped(1)
                                                                   .mid(1))))
        .toArray();
}

void TstBrowserHandover::linkDownloadArrivesThroughTheWindow()
{
    const QString url = m_server->url(u"/big.bin"_s);
    const QString page = pageLinking(u"/big.bin"_s);
    QVERIFY(openPage(page));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_home.downloaded(u"big.bin"_s)), m_server->content(),
                              120000);
    // The browser's own copy was cancelled and taken off its list, and left no file.
    QTRY_COMPARE_WITH_TIMEOUT(browserDownloadsOf(url), QJsonArray(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(browserDownloads()).entryList(QDir::Files | QDir::Hidden).isEmpty(), 30000);
    // The browser asked once; Vortaq then asked for its ranges with what the browser gave
    // the link: the page's cookie, the page as referrer, the browser's own agent.
    const QString agent = inExtension(u"navigator.userAgent"_s).toString();
    QVERIFY(agent.contains(u"Chrome/"_s));
    int fromVortaq = 0;
    for (const QByteArray &raw : m_server->requests()) {
        const QString request = QString::fromLatin1(raw);
        if (!request.startsWith(u"GET /big.bin "_s) || !request.contains(u"\r\nRange: "_s))
            continue;
        ++fromVortaq;
        QVERIFY2(request.contains(u"\r\nCookie: session=c00kie-for-vortaq\r\n"_s),
                 qPrintable(request));
        QVERIFY(request.contains(u"\r\nReferer: "_s + page + u"\r\n"_s));
        QVERIFY(request.contains(u"\r\nUser-Agent: "_s + agent + u"\r\n"_s));
    }
    QVERIFY(fromVortaq >= 1);
}

void TstBrowserHandover::smallDownloadStaysWithTheBrowser()
{
    const QString url = m_server->url(u"/small.bin"_s);
    QVERIFY(openPage(pageLinking(u"/small.bin"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(browserDownloadsOf(url), keptByTheBrowser(), 60000);
    QCOMPARE(readFile(browserDownloads() + u"/small.bin"_s), m_small);
    QVERIFY(!QFile::exists(m_home.downloaded(u"small.bin"_s)));
}

void TstBrowserHandover::toolbarSwitchLetsOneDownloadGo()
{
    // The toolbar button: the next download goes to the browser, the one after to Vortaq.
    inExtension(u"toggleBrowserForNext()"_s);
    QCOMPARE(inExtension(u"chrome.action.getBadgeText({})"_s).toString(), u"off"_s);
    const QString passed = m_server->url(u"/passed.bin"_s);
    QVERIFY(openPage(pageLinking(u"/passed.bin"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(browserDownloadsOf(passed), keptByTheBrowser(), 60000);
    QCOMPARE(readFile(browserDownloads() + u"/passed.bin"_s), m_server->content());
    QCOMPARE(inExtension(u"chrome.action.getBadgeText({})"_s).toString(), QString());

    QVERIFY(openPage(pageLinking(u"/taken.bin"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_home.downloaded(u"taken.bin"_s)), m_server->content(),
                              120000);
    QVERIFY(!QFile::exists(m_home.downloaded(u"passed.bin"_s)));
}

void TstBrowserHandover::contextMenuLinkArrives()
{
    // What "Download with Vortaq" does on a link (the menu itself is the browser's to show).
    const QString link = m_server->url(u"/menu.bin"_s);
    inExtension(u"downloadLinkFromMenu({menuItemId: MENU_ID, linkUrl: '%1', pageUrl: '%2'})"_s.arg(
        link, m_server->url(u"/page-for/big.html"_s)));
    QCOMPARE(inExtension(u"chrome.action.getBadgeText({})"_s).toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(readFile(m_home.downloaded(u"menu.bin"_s)), m_server->content(),
                              120000);
    QCOMPARE(browserDownloadsOf(link), QJsonArray());
}

QTEST_GUILESS_MAIN(TstBrowserHandover)
#include "tst_browserhandover.moc"
