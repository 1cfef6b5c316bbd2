#include "cli/Console.h"

#include <QIODevice>

namespace {

void write(QIODevice *device, const QString &text)
{
    device->write(text.toLocal8Bit());
}

// Text a server had a say in (reason phrases, names, locations) must not drive the terminal:
// every control character but the line feeds that end the program's own lines is shown as "?",
// so no escape sequence, bare CR or backspace gets through.
QString printable(QString text)
{
    for (QChar &c : text) {
        if (c != u'\n' && c.category() == QChar::Other_Control)
            c = u'?';
    }
    return text;
}

void writeText(QIODevice *device, const QString &text)
{
    write(device, printable(text));
}

} // namespace

Console::Console(QIODevice *out, QIODevice *err, bool terminal, bool quiet, bool verbose)
    : m_out(out), m_err(err), m_terminal(terminal), m_quiet(quiet), m_verbose(verbose)
{}

void Console::print(const QString &text)
{
    clearProgress();
    writeText(m_out, text);
}

void Console::tell(const QString &text)
{
    clearProgress();
    writeText(m_err, text);
}

void Console::trace(const QString &text)
{
    if (m_verbose)
        tell(text);
}

void Console::showProgress(const QString &line)
{
    if (!showsProgress())
        return;
    write(m_err, u'\r' + printable(line) + QStringLiteral("\x1b[K"));
    m_progressDrawn = true;
}

void Console::clearProgress()
{
    if (!m_progressDrawn)
        return;
    m_progressDrawn = false;
    write(m_err, QStringLiteral("\r\x1b[K"));
}

void ConsolePrompt::notify(const QString &text, const QString &title, Icon icon)
{
    if (m_console.quiet() && icon == Icon::Information)
        return;
    m_console.tell(QStringLiteral("vortaq-get: ") + (title.isEmpty() ? QString() : title + u' ') +
                   text + u'\n');
}
