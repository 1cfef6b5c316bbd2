#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;

// A browser of the Chromium family driven over its DevTools pipe (--remote-debugging-pipe):
// the browser reads commands on its file descriptor 3 and writes answers and events on 4,
// each a JSON text ended by a NUL byte. Calls wait for their answer on the event loop.
class DevToolsPipe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DevToolsPipe)

public:
    DevToolsPipe();
    ~DevToolsPipe() override;

    // Starts `program` with `arguments` (--remote-debugging-pipe is added); false with the
    // reason when it does not start.
    bool start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, QString *error);
    QProcess &process() { return m_process; }

    // The result of a command, or {"error": ...} (also when no answer came within `ms`).
    QJsonObject call(const QString &method, const QJsonObject &params = {},
                     const QString &session = QString(), int ms = 30000);
    // Evaluates a script (a promise is awaited) in a session and returns its value as JSON;
    // "error" holds the exception's text when it threw.
    QJsonObject evaluate(const QString &session, const QString &expression, int ms = 30000);

    // The first event so far or to come within `ms` that `match` accepts; empty when none.
    QJsonObject waitForEvent(const std::function<bool(const QJsonObject &)> &match, int ms = 30000);

    // Closes the browser: politely, then for good.
    void close();

private:
    void readMessages();

    QProcess m_process;
    int m_toBrowser = -1;   // our end of its fd 3
    int m_fromBrowser = -1; // our end of its fd 4
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    QList<QJsonObject> m_events;
    QList<QJsonObject> m_answers;
    int m_nextId = 0;
};
