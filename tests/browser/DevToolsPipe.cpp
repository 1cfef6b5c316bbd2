/*
 * Starts a browser with two pipes and exchanges NUL-terminated JSON messages with it. A socket
 * notifier feeds incoming bytes to readMessages, which sorts complete messages into answers and
 * events. call and waitForEvent run the event loop until their message turns up in those lists, so
 * start must have succeeded before they are used. Closing sends a last command over the same pipe,
 * which therefore has to stay open until the process has ended.
 */
#include "DevToolsPipe.h"

#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

DevToolsPipe::DevToolsPipe() = default;

DevToolsPipe::~DevToolsPipe()
{
    // Comes before the descriptors are closed, because close() still sends Browser.close through
    // them.
    close();
    if (m_toBrowser >= 0)
        ::close(m_toBrowser);
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
}

bool DevToolsPipe::start(const QString &program, const QStringList &arguments,
                         const QProcessEnvironment &environment, QString *error)
{
    int commands[2];
    int replies[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) {
        *error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int childIn = commands[0];
    const int childOut = replies[1];
    // Runs in the child between fork and exec. The pipe ends are close-on-exec, but dup2 makes
    // copies without that flag, so 3 and 4 survive into the browser.
    m_process.setChildProcessModifier([childIn, childOut] {
        // Moved out of the way first, so that neither lands on the other's place.
        const int in = ::fcntl(childIn, F_DUPFD, 10);
        // F_DUPFD takes the lowest free descriptor from 10 up. If childOut were 3 already, copying
        // the command end straight to 3 would destroy it.
        const int out = ::fcntl(childOut, F_DUPFD, 10);
        if (in < 0 || out < 0 || ::dup2(in, 3) != 3 || ::dup2(out, 4) != 4)
            ::_exit(127);
    });
    m_process.setProgram(program);
    m_process.setArguments(QStringList{QStringLiteral("--remote-debugging-pipe")} + arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The child has its own copies once it is forked, so ours of its two ends are closed next.
    // Holding on to childOut would keep the reply pipe open, and the end of the browser would
    // never show as a read of 0.
    m_process.start();
    ::close(childIn);
    ::close(childOut);
    m_toBrowser = commands[1];
    m_fromBrowser = replies[0];
    if (!m_process.waitForStarted(30000)) {
        *error = m_process.errorString();
        return false;
    }
    ::fcntl(m_fromBrowser, F_SETFL, ::fcntl(m_fromBrowser, F_GETFL) | O_NONBLOCK);
    // The descriptor is non-blocking by now, which lets readMessages read until nothing is left
    // without stalling the event loop.
    m_notifier = new QSocketNotifier(m_fromBrowser, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DevToolsPipe::readMessages);
    return true;
}

void DevToolsPipe::readMessages()
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(m_fromBrowser, chunk, sizeof chunk);
        if (got <= 0) {
            // A pipe at its end stays readable, so an enabled notifier would fire without pause.
            // After EAGAIN or EINTR it stays on and fires again when there is data.
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                m_notifier->setEnabled(false); // the browser is gone
            break;
        }
        m_buffer.append(chunk, got);
    }
    qsizetype end;
    // A read can end in the middle of a message; the part after the last NUL stays in the buffer
    // until the rest arrives.
    while ((end = m_buffer.indexOf('\0')) >= 0) {
        const QJsonObject message = QJsonDocument::fromJson(m_buffer.left(end)).object();
        m_buffer.remove(0, end + 1);
        (message.contains(QStringLiteral("id")) ? m_answers : m_events).append(message);
    }
}

QJsonObject DevToolsPipe::call(const QString &method, const QJsonObject &params,
                               const QString &session, int ms)
{
    // Each call takes a fresh number, so an answer that arrives after its call gave up cannot be
    // mistaken for that of a later one.
    const int id = ++m_nextId;
    QJsonObject command{{QStringLiteral("id"), id},
                        {QStringLiteral("method"), method},
                        {QStringLiteral("params"), params}};
    if (!session.isEmpty())
        command.insert(QStringLiteral("sessionId"), session);
    const QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
    // A write may take only part of the bytes, so the loop goes on from where the last one
    // stopped.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t put = ::write(m_toBrowser, bytes.constData() + at, size_t(bytes.size() - at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return {{QStringLiteral("error"), QStringLiteral("The browser takes no commands")}};
        at += put;
    }
    QJsonObject answer;
    // Waiting runs the event loop, and that is what lets the notifier call readMessages and fill
    // m_answers. Only the answer with this id is taken out; others stay for their own callers.
    const bool came = QTest::qWaitFor(
        [&] {
            for (qsizetype i = 0; i < m_answers.size(); ++i) {
                if (m_answers.at(i).value(QStringLiteral("id")).toInt() == id) {
                    answer = m_answers.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        ms);
    if (!came)
        return {{QStringLiteral("error"), method + QStringLiteral(": no answer")}};
    if (answer.contains(QStringLiteral("error")))
        return {{QStringLiteral("error"), answer.value(QStringLiteral("error"))}};
    return answer.value(QStringLiteral("result")).toObject();
}

QJsonObject DevToolsPipe::evaluate(const QString &session, const QString &expression, int ms)
{
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                    {{QStringLiteral("expression"), expression},
                                     {QStringLiteral("awaitPromise"), true},
                                     {QStringLiteral("returnByValue"), true}},
                                    session, ms);
    if (result.contains(QStringLiteral("error")))
        return result;
    // A script that throws still gets a regular answer from the browser, with the exception inside
    // the result, so call() reports no error for it.
    if (result.contains(QStringLiteral("exceptionDetails")))
        return {{QStringLiteral("error"), result.value(QStringLiteral("exceptionDetails"))}};
    return {{QStringLiteral("value"),
             result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"))}};
}

QJsonObject DevToolsPipe::waitForEvent(const std::function<bool(const QJsonObject &)> &match,
                                       int ms)
{
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            // Events are searched from the oldest and stay in the list, so one that came before
            // the wait is found, and the same match finds it again next time.
            for (const QJsonObject &event : std::as_const(m_events)) {
                if (match(event)) {
                    found = event;
                    return true;
                }
            }
            return false;
        },
        ms);
    return found;
}

void DevToolsPipe::close()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The answer is ignored, since the browser may exit before sending one; whether the process
    // ends is what decides about the kill.
    call(QStringLiteral("Browser.close"), {}, QString(), 5000);
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}
