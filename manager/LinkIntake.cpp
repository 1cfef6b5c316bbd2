#include "manager/LinkIntake.h"

#include "controls/Logger.h"
#include "handover/HandoverServer.h"
#include "manager/FrmHttpMulti.h"
#include "manager/WaitingList.h"
#include "panel/Vortaq.h"

#include <QApplication>
#include <QPointer>
#include <QWindow>
#include <QTimer>

LinkIntake::LinkIntake(FrmHttpMulti &window, WaitingList &waiting, bool autostart)
    : QObject(&window), m_window(window), m_waiting(waiting), m_autostart(autostart)
{
    watchPanels();
    // A message box of the window holds the panels' questions open: links wait until it
    // is answered, which moves the focus back.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (!m_waiting.isEmpty())
            scheduleStart();
    });
}

void LinkIntake::watchPanels()
{
    // Any end of a download may free its panel.
    for (Vortaq *panel : m_window.Vortaq1()) {
        connect(panel, &Vortaq::DownloadComplete, this, [this](qint16 part) {
            if (part == -1)
                scheduleStart();
        });
        connect(panel, &Vortaq::DownloadInComplete, this, &LinkIntake::scheduleStart);
        connect(panel, &Vortaq::Aborted, this, &LinkIntake::scheduleStart);
        connect(panel, &Vortaq::PartialInfoSaved, this, &LinkIntake::scheduleStart);
        connect(panel, &Vortaq::EncounteredError, this, &LinkIntake::scheduleStart);
    }
}

HandoverMessage::Answer LinkIntake::Take(const QList<LinkOffer> &links, Source source)
{
    QStringList refusals;
    QStringList urls;
    for (LinkOffer link : links) {
        link.url = link.url.trimmed();
        if (const QString refusal = LinkOffers::Refusal(link); !refusal.isEmpty()) {
            m_window.Logger1()->AddLog(QStringLiteral("Link refused: ") + refusal, 3, 1);
            refusals.append(refusal);
            continue;
        }
        urls.append(link.url);
        if (m_autostart)
            m_waiting.append(link);
    }
    // The list is what was handed over this run; with autostart the box keeps its text.
    if (source == Source::HandedOver && !m_autostart)
        m_window.AddUrls(urls);
    else
        m_window.ListUrls(urls);
    if (m_autostart)
        StartWaiting();
    if (refusals.isEmpty())
        return {true, QString()};
    return {false, refusals.size() == 1 ? refusals.first()
                                        : QStringLiteral("%1 of %2 links refused; the first: %3")
                                              .arg(refusals.size())
                                              .arg(links.size())
                                              .arg(refusals.first())};
}

HandoverMessage::Answer LinkIntake::Receive(const HandoverMessage::AddLinks &message)
{
    const HandoverMessage::Answer answer = Take(message.links, Source::HandedOver);
    if (message.show || (!m_autostart && !message.links.isEmpty()))
        raiseWindow();
    return answer;
}

void LinkIntake::Listen(HandoverServer &server)
{
    connect(&server, &HandoverServer::refused, this, &LinkIntake::logRefused);
    // The window may be gone before the socket is: then nothing is taken.
    server.setReceiver([intake = QPointer<LinkIntake>(this)](
                           const HandoverMessage::AddLinks &message) -> HandoverMessage::Answer {
        if (!intake)
            return {false, QStringLiteral("The Vortaq window is closing")};
        return intake->Receive(message);
    });
}

void LinkIntake::logRefused(const QString &reason)
{
    m_window.Logger1()->AddLog(QStringLiteral("Hand-over refused: ") + reason, 3, 1);
}

void LinkIntake::scheduleStart()
{
    if (m_startScheduled || m_waiting.isEmpty())
        return;
    m_startScheduled = true;
    // Queued: the panel's event is still being handled, the window's handler included.
    QTimer::singleShot(0, this, [this] {
        m_startScheduled = false;
        StartWaiting();
    });
}

void LinkIntake::StartWaiting()
{
    // A panel's start may ask a question; a link handed over meanwhile comes back here.
    if (m_starting) {
        m_startAgain = true;
        return;
    }
    // While a message box is open the user is deciding about a panel; the focus coming back
    // brings the links on.
    if (QApplication::activeModalWidget())
        return;
    m_starting = true;
    bool started = false;
    do {
        m_startAgain = false;
        for (int panel = idlePanel(); panel >= 0 && !m_waiting.isEmpty(); panel = idlePanel()) {
            startOn(panel, m_waiting.takeFirst());
            started = true;
        }
    } while (m_startAgain);
    m_starting = false;
    // The selected panel may be one of them: its commands follow.
    if (started)
        m_window.RefreshCommands();
}

int LinkIntake::idlePanel() const
{
    for (int i = 0; i < m_window.Vortaq1().size(); ++i) {
        if (!m_window.PanelBusy(i))
            return i;
    }
    return -1;
}

void LinkIntake::startOn(int index, const LinkOffer &link)
{
    Vortaq *panel = m_window.Vortaq1().at(index);
    // Open, so that its bars can be seen.
    panel->setVisualState(0);
    panel->DownloadLink(link.url, {link.referrer, link.userAgent, link.cookies}, link.fileName);
}

void LinkIntake::raiseWindow()
{
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}
