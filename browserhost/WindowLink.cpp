/*
 * Sends a link over the window's socket and, when no window is there, starts the program and keeps
 * sending until that changes or time runs out. Deliver() blocks the calling thread meanwhile.
 * StartWindow() sets m_started, which carries over to later links.
 */
#include "browserhost/WindowLink.h"

#include "handover/HandoverClient.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

WindowLink::WindowLink(const QString &socketPath, const QString &program)
    : m_socket(socketPath), m_program(program)
{}

HandoverMessage::Answer WindowLink::Deliver(const LinkOffer &offer)
{
    const QByteArray message = HandoverMessage::Encode({{offer}, false});
    HandoverClient::Result sent = HandoverClient::Send(m_socket, message, QDeadlineTimer(10000));
    if (sent.status == HandoverClient::Status::NoWindow) {
        QString error;
        // One start attempt per object: a later link that finds no window goes straight to the
        // waiting loop.
        if (!m_started && !StartWindow(&error))
            return {false, error};
        const QDeadlineTimer deadline(StartMs);
        do {
            // The window listens once it has started; until then nothing is there to answer.
            QThread::msleep(50);
            // All tries in this loop share the one deadline of 30 seconds. Only NoWindow is tried
            // again; any other status ends the loop.
            sent = HandoverClient::Send(m_socket, message, deadline);
        } while (sent.status == HandoverClient::Status::NoWindow && !deadline.hasExpired());
    }
    if (sent.status == HandoverClient::Status::Answered)
        return sent.answer;
    return {false, QStringLiteral("Vortaq did not take the link: ") + sent.error};
}

bool WindowLink::StartWindow(QString *error)
{
    // Set before the checks, so a failed start counts as the attempt too.
    m_started = true;
    if (!QFileInfo(m_program).isExecutable()) {
        *error =
            QStringLiteral("Vortaq is not running and cannot be started: no program ") + m_program;
        return false;
    }
    QProcess window;
    window.setProgram(m_program);
    // The host's standard output is the browser's pipe: nothing of the window may land there.
    window.setStandardInputFile(QProcess::nullDevice());
    window.setStandardOutputFile(QProcess::nullDevice());
    window.setStandardErrorFile(QProcess::nullDevice());
    if (!window.startDetached()) {
        *error =
            QStringLiteral("Vortaq is not running and cannot be started: ") + window.errorString();
        return false;
    }
    return true;
}
