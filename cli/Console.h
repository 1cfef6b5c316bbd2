#pragma once

#include "platform/UserPrompt.h"

#include <QString>

class QIODevice;

// The terminal of vortaq-get: the result goes to standard output, everything else to standard
// error. It knows -q and -v, and it keeps the live progress line apart from other text: the
// line is erased before anything else is written, and redrawn by the next update.
class Console final
{
    Q_DISABLE_COPY_MOVE(Console)

public:
    // terminal: whether err is a terminal, where the progress line may be drawn.
    Console(QIODevice *out, QIODevice *err, bool terminal, bool quiet, bool verbose);

    bool quiet() const { return m_quiet; }
    bool verbose() const { return m_verbose; }
    // The progress line is drawn only on a terminal and only without -q or -v (-v writes a
    // line per status, which a redrawn line would break up).
    bool showsProgress() const { return m_terminal && !m_quiet && !m_verbose; }

    // Standard output, as given.
    void print(const QString &text);
    // Standard error, as given, after the progress line was taken away.
    void tell(const QString &text);
    // With -v only: the engine's statuses and events.
    void trace(const QString &text);
    // Replaces the progress line (when one is shown at all).
    void showProgress(const QString &line);
    void clearProgress();

private:
    QIODevice *m_out;
    QIODevice *m_err;
    bool m_terminal;
    bool m_quiet;
    bool m_verbose;
    bool m_progressDrawn = false;
};

// The engine's notices, written to the console; with -q only those that are more than
// information. Its one question (dropping a running session) only comes up when this program
// stops the download itself, so it is answered Yes.
class ConsolePrompt final : public UserPrompt
{
public:
    explicit ConsolePrompt(Console &console) : m_console(console) {}

    void notify(const QString &text, const QString &title, Icon icon) override;
    bool askYesNo(const QString &, const QString &, Icon) override { return true; }

private:
    Console &m_console;
};
