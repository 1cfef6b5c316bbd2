#pragma once

#include "handover/HandoverMessage.h"
#include "handover/LinkOffer.h"

#include <QString>

// How the browser host reaches the window: over the user's hand-over socket, starting the
// window program first when none runs (as a process of its own that outlives the host, its
// output kept away from the browser's pipe).
class WindowLink final
{
public:
    // `socketPath`: the window's socket; `program`: the window program to start.
    WindowLink(const QString &socketPath, const QString &program);

    // Hands one link to the window and returns its answer; blocks until then.
    HandoverMessage::Answer Deliver(const LinkOffer &offer);

    // How long a started window may take before it answers.
    static constexpr int StartMs = 30000;

private:
    bool StartWindow(QString *error);

    QString m_socket;
    QString m_program;
    bool m_started = false;
};
