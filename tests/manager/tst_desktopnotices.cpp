#include "manager/WindowFixture.h"
#include "support/Idle.h"
#include "support/SessionBus.h"
#include "support/TestHttpServer.h"

#include "manager/DesktopNotices.h"
#include "panel/Vortaq.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// A notification service as a desktop has one: it records what it is asked to show, and a
// test makes it send the signals a user's click would.
class FakeNotifications final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Shown> shown;

public Q_SLOTS:
    uint Notify(const QString &app, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int timeout)
    {
        Q_UNUSED(replacesId);
        shown.append({app, icon, summary, body, actions, hints, timeout});
        return uint(shown.size()) + 40; // ids of its own, not 1, 2, ...
    }
    QStringList GetCapabilities() { return {u"actions"_s, u"body"_s}; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

} // namespace

// The desktop notification of a finished download, on a bus of the test's own: what it
// names, what its actions open, and that nothing fails without the service.
class TstDesktopNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namesTheFile();
    void actionsOpen_data();
    void actionsOpen();
    void closedOrForeignIdsOpenNothing();
    void withoutTheService();
    void withoutABus();
    void aFinishedDownloadInTheWindow();

private:
    // The fake service on its own connection to the bus; false when it cannot be registered.
    bool offerService();

    SessionBus m_bus;
    FakeNotifications m_service;
    QDBusConnection m_serviceConnection{QString()};
    int m_clients = 0;
    QDBusConnection client() { return m_bus.connect(u"client%1"_s.arg(++m_clients)); }
};

void TstDesktopNotices::initTestCase()
{
    QString error;
    QVERIFY2(m_bus.start(&error), qPrintable(error)); // never skips
}

bool TstDesktopNotices::offerService()
{
    if (m_serviceConnection.isConnected())
        return true;
    m_serviceConnection = m_bus.connect(u"service"_s);
    return m_serviceConnection.registerObject(NotificationService::Path, &m_service,
                                              QDBusConnection::ExportAllSlots |
                                                  QDBusConnection::ExportAllSignals) &&
           m_serviceConnection.registerService(NotificationService::Service);
}

void TstDesktopNotices::namesTheFile()
{
    QVERIFY(offerService());
    m_service.shown.clear();
    DesktopNotices notices(client(), [](const QUrl &) {});
    QSignalSpy notified(&notices, &DesktopNotices::notified);
    notices.finished(u"/data/tmp <new>/report & notes.pdf"_s);
    QVERIFY(notified.wait(10000));
    QCOMPARE(m_service.shown.size(), 1);
    const FakeNotifications::Shown &shown = m_service.shown.first();
    QCOMPARE(shown.app, u"Vortaq"_s);
    QCOMPARE(shown.icon, u"vortaq"_s);
    QCOMPARE(shown.summary, u"Download completed: report & notes.pdf"_s);
    // The body may be read as markup: the path shows as it is.
    QCOMPARE(shown.body, u"/data/tmp &lt;new&gt;/report &amp; notes.pdf"_s);
    QCOMPARE(shown.actions,
             (QStringList{u"open"_s, u"Open"_s, u"open-folder"_s, u"Open folder"_s}));
    QCOMPARE(shown.hints.value(u"desktop-entry"_s).toString(), u"vortaq"_s);
    QCOMPARE(shown.timeout, -1);
    QCOMPARE(notices.shown(), 1);
}

void TstDesktopNotices::actionsOpen_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Open") << u"open"_s << u"/data/done/file.iso"_s;
    QTest::newRow("Open folder") << u"open-folder"_s << u"/data/done"_s;
}

void TstDesktopNotices::actionsOpen()
{
    QFETCH(QString, action);
    QFETCH(QString, opened);
    QVERIFY(offerService());
    QList<QUrl> urls;
    DesktopNotices notices(client(), [&](const QUrl &url) { urls.append(url); });
    QSignalSpy notified(&notices, &DesktopNotices::notified);
    notices.finished(u"/data/done/file.iso"_s);
    QVERIFY(notified.wait(10000));
    const uint id = notified.first().first().toUInt();
    Q_EMIT m_service.ActionInvoked(id, action);
    QTRY_COMPARE(urls.size(), 1);
    QCOMPARE(urls.first(), QUrl::fromLocalFile(opened));
}

void TstDesktopNotices::closedOrForeignIdsOpenNothing()
{
    QVERIFY(offerService());
    QList<QUrl> urls;
    DesktopNotices notices(client(), [&](const QUrl &url) { urls.append(url); });
    QSignalSpy notified(&notices, &DesktopNotices::notified);
    notices.finished(u"/data/done/a.bin"_s);
    QVERIFY(notified.wait(10000));
    const uint id = notified.first().first().toUInt();
    // Another program's notification, then ours once it was closed.
    Q_EMIT m_service.ActionInvoked(id + 1000, u"open"_s);
    Q_EMIT m_service.NotificationClosed(id, 2);
    QTRY_COMPARE(notices.shown(), 0);
    Q_EMIT m_service.ActionInvoked(id, u"open"_s);
    // The open that follows an action would come as soon as the signal is delivered: a
    // third notification's answer comes after both, so by then nothing was opened.
    notices.finished(u"/data/done/b.bin"_s);
    QVERIFY(notified.wait(10000));
    QVERIFY(urls.isEmpty());
}

void TstDesktopNotices::withoutTheService()
{
    // A bus with no notification service on it: the call fails, and nothing else happens.
    QDBusConnection connection = client();
    if (m_serviceConnection.isConnected())
        QVERIFY(m_serviceConnection.unregisterService(NotificationService::Service));
    QVERIFY(!connection.interface()->isServiceRegistered(NotificationService::Service));
    DesktopNotices notices(connection, [](const QUrl &) {});
    QSignalSpy notified(&notices, &DesktopNotices::notified);
    notices.finished(u"/data/done/c.bin"_s);
    QVERIFY(Idle::settle());
    // The answer (an error) has come and gone: a call on the same connection made after it
    // is answered after it too.
    QVERIFY(connection.interface()->isServiceRegistered(u"org.freedesktop.DBus"_s));
    QVERIFY(Idle::settle());
    QVERIFY(notified.isEmpty());
    QCOMPARE(notices.shown(), 0);
    QVERIFY(m_serviceConnection.registerService(NotificationService::Service));
}

void TstDesktopNotices::withoutABus()
{
    DesktopNotices notices(QDBusConnection(u"no such bus"_s), [](const QUrl &) {});
    QSignalSpy notified(&notices, &DesktopNotices::notified);
    notices.finished(u"/data/done/d.bin"_s);
    QVERIFY(Idle::settle());
    QVERIFY(notified.isEmpty());
}

void TstDesktopNotices::aFinishedDownloadInTheWindow()
{
    QVERIFY(offerService());
    m_service.shown.clear();
    const auto server = TestHttpServer::serve(50000);
    QVERIFY(server);
    WindowFixture f;
    DesktopNotices notices(client(), [](const QUrl &) {});
    f.useNotices = &notices;
    FrmHttpMulti &w = f.make();
    QSignalSpy notified(&notices, &DesktopNotices::notified);
    Vortaq *panel = w.Vortaq1().at(0);
    const QString out = f.dir.filePath(u"notified.bin"_s);
    panel->setUrlAddress(server->url());
    panel->setLocalFilePath(out);
    panel->StartDownload();
    QVERIFY(notified.wait(20000));
    QCOMPARE(m_service.shown.size(), 1);
    QCOMPARE(m_service.shown.first().summary, u"Download completed: notified.bin"_s);
    QCOMPARE(m_service.shown.first().body, out);
    // Beside it, the box in the window names the file too.
    QCOMPARE(f.prompt.texts(), QStringList{u"Download completed.. Check it ??\r\n"_s + out});
}

QTEST_MAIN(TstDesktopNotices)
#include "tst_desktopnotices.moc"
