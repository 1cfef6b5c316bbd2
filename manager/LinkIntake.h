#pragma once

#include "handover/HandoverMessage.h"
#include "handover/LinkOffer.h"

#include <QList>
#include <QObject>

class FrmHttpMulti;
class HandoverServer;
class WaitingList;

// The one way links come into the window, whatever brings them: the command line, a second
// start, the browser host, the clipboard monitor, URL files. A link that is no http:// or
// https:// link (or carries what no request may) is refused and logged. The others go into
// the URL box's list; with "&Autostart downloads" each one also starts at once on the first
// idle panel (into the data folder's tmpDownloads, as for an empty destination), or waits in
// the waiting list until a panel frees up.
class LinkIntake final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkIntake)

public:
    enum class Source
    {
        HandedOver, // the command line, a second start, the browser: the first goes into the box
        Collected,  // the clipboard monitor and URL files: the box keeps what the user typed
    };

    LinkIntake(FrmHttpMulti &window, WaitingList &waiting, bool autostart);

    bool Autostart() const { return m_autostart; }

    // Takes the links in order; the answer says whether every one was taken.
    HandoverMessage::Answer Take(const QList<LinkOffer> &links, Source source);
    // A message from the socket: its links, and the window comes to the front when it asks,
    // or when the links only went into the list (the user has to start them).
    HandoverMessage::Answer Receive(const HandoverMessage::AddLinks &message);
    // Takes the socket's messages from now on (those that came while the window was built
    // first) and logs the connections it turns away.
    void Listen(HandoverServer &server);

    // Starts waiting links on idle panels, the oldest first, until either runs out.
    void StartWaiting();

private:
    void watchPanels();
    void logRefused(const QString &reason);
    // Runs StartWaiting from the event loop, after the panel's event has been handled to its
    // end: the window may still resume the download it reports on.
    void scheduleStart();
    void startOn(int panel, const LinkOffer &link);
    int idlePanel() const;
    void raiseWindow();

    FrmHttpMulti &m_window;
    WaitingList &m_waiting;
    bool m_autostart;
    bool m_startScheduled = false;
    bool m_starting = false;
    bool m_startAgain = false;
};
