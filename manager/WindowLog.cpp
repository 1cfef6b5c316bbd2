/*
 * Turns panel events into tagged lines for the log view, the log file or both. File lines pass
 * through WriteLogLine, which drops them while the check box is 0 and otherwise stamps them with
 * m_now; view lines go straight to AddLog. The ticks of the menu items are the only copy of the
 * logging flags, so BuildLogMenu must have run before the flags are applied, stored or consulted
 * for a request. A log file that can't be opened or written is told through the prompt once in the
 * object's life.
 */
#include "manager/WindowLog.h"

#include "controls/FlatCheckBox.h"
#include "controls/Logger.h"
#include "engine/Url.h"
#include "manager/LogOptions.h"
#include "manager/WindowIcons.h"
#include "platform/DisplayText.h"

#include <QAction>
#include <QMenu>

namespace {

// Panel 3 gives "[3]".
QString tag(int i)
{
    return u'[' + QString::number(i) + u']';
}

} // namespace

WindowLog::WindowLog(QWidget *host, QMenu *menu, FlatCheckBox *fileLogging, UserPrompt *prompt,
                     Now now)
    : QObject(host), m_menu(menu), m_fileLogging(fileLogging), m_prompt(prompt),
      m_now(now ? std::move(now) : Now(&DisplayText::generalDateTimeNow))
{
    m_view = new Logger(host);
    QFont logFont(QStringLiteral("Courier New"));
    logFont.setStyleHint(QFont::TypeWriter);
    logFont.setPointSizeF(9);
    m_view->setFont(logFont);
    m_view->setBorderStyle(1);
    m_view->setTrackFillColor(12582912);
    m_view->setPrompt(prompt);
    // A full log view starts afresh rather than refusing what the downloads report next.
    connect(m_view, &Logger::BufferFull, this, [](bool &clear) { clear = true; });

    // The menu as designed holds the first item; BuildLogMenu adds the others.
    QAction *first = m_menu->addAction(QString());
    first->setCheckable(true);
    m_mnuLG.append(first);

    connect(m_fileLogging, &FlatCheckBox::Click, this, &WindowLog::fileLoggingClicked);
}

// Entries 0, 4, 5 and 6 get colours and 5 and 6 bullets; the other entries stay as Logger has
// them.
void WindowLog::setUpView()
{
    m_view->setBackColor(0);
    m_view->setLogColors(0, 16777215);
    m_view->setLogColors(4, 16776960);
    m_view->setLogColors(5, 16777215);
    m_view->setLogColors(6, 65535);
    m_view->setBulletImage(5, WindowIcons::Image(QStringLiteral("qst"), 32));
    m_view->setBulletImage(6, WindowIcons::Image(QStringLiteral("reply"), 32));
}

// ---- the Logging menu -------------------------------------------------------------------

void WindowLog::BuildLogMenu()
{
    const QStringList captions = LogOptions::Captions();
    // Starts at the items already there, so a second call adds no duplicates. It does tick every
    // item again, so stored options must be applied afterwards.
    for (int k = int(m_mnuLG.size()); k < LogOptions::Count; ++k) {
        QAction *item = m_menu->addAction(QString());
        item->setCheckable(true);
        m_mnuLG.append(item);
    }
    for (int k = 0; k < LogOptions::Count; ++k) {
        m_mnuLG.at(k)->setText(captions.at(k));
        m_mnuLG.at(k)->setChecked(true);
    }
}

void WindowLog::ApplyLogOptions(const QString &stored)
{
    // Seeded from the present ticks, so a flag that Apply leaves alone keeps its state.
    LogOptions::Flags flags{};
    for (int k = 0; k < LogOptions::Count; ++k)
        flags[k] = m_mnuLG.at(k)->isChecked();
    LogOptions::Apply(stored, flags);
    for (int k = 0; k < LogOptions::Count; ++k)
        m_mnuLG.at(k)->setChecked(flags[k]);
}

QString WindowLog::StoredLogOptions() const
{
    LogOptions::Flags flags{};
    for (int k = 0; k < LogOptions::Count; ++k)
        flags[k] = m_mnuLG.at(k)->isChecked();
    return LogOptions::Stored(flags);
}

// ---- the log file -------------------------------------------------------------------------

void WindowLog::openLogfile(const QString &dataFolder)
{
    m_file.setPath(ManagerLogFile::PathIn(dataFolder));
    // The result isn't checked here; a failure is told when a write fails with the file closed, or
    // when a click on the check box can't open it.
    m_file.open();
}

void WindowLog::WriteLogLine(const QString &text)
{
    if (m_fileLogging->Value() == 0)
        return;
    // A write that fails while the file is still open is passed over without a message.
    if (!m_file.write(m_now(), text) && !m_file.isOpen())
        tellFailure();
}

void WindowLog::tellFailure()
{
    if (m_failureTold)
        return;
    // Set before the prompt, so a failure that comes in while the message is up doesn't raise a
    // second one. Nothing resets it, even if the file opens later.
    m_failureTold = true;
    m_prompt->notify(QStringLiteral("The log file ") + m_file.path() +
                         QStringLiteral(" cannot be written: ") + m_file.errorString(),
                     QString(), UserPrompt::Icon::Warning);
}

void WindowLog::fileLoggingClicked()
{
    // Only a click that leaves the box at 1 tries to open the file, which gives a new chance after
    // an earlier failure.
    if (m_fileLogging->Value() != 1 || m_file.isOpen())
        return;
    if (!m_file.open())
        tellFailure();
}

// ---- what the panels report ---------------------------------------------------------------

void WindowLog::RequestSent(int i, const QString &request)
{
    // The file gets the request whatever the menu says; the SentCommand tick governs only the
    // view.
    WriteLogLine(tag(i) + QStringLiteral("-> Request Sent.") + request);
    if (m_mnuLG.at(LogOptions::SentCommand)->isChecked())
        m_view->AddLog(tag(i) + QStringLiteral("-> ") + request, 5, 3);
}

void WindowLog::ReplyCame(int i, const QString &url, const QString &header)
{
    // A password in the URL's user information is never written down.
    WriteLogLine(QStringLiteral("[Reply:") + Url::UrlWithoutPassword(url) +
                 QStringLiteral("]\r\n") + header);
    // The file takes the header whole, the view one entry per line. The blank pieces left by the
    // closing line breaks are skipped: "A\r\nB\r\n\r\n" adds two entries.
    for (const QString &piece : header.split(QStringLiteral("\r\n"))) {
        if (!piece.isEmpty())
            m_view->AddLog(tag(i) + piece, 0, 1);
    }
}

void WindowLog::DownloadComplete(int i)
{
    // Goes to the file only, and the part is fixed text: panel 2 writes "[2]-> Completed Download
    // :Part#-1".
    WriteLogLine(tag(i) + QStringLiteral("-> Completed Download :Part#") + QStringLiteral("-1") +
                 QStringLiteral("\r\n"));
}

void WindowLog::ResumedIncomplete(int i, const QString &sessionFile)
{
    WriteLogLine(tag(i) + QStringLiteral(" Download Incomplete.. Configuration file: ") +
                 sessionFile);
}

void WindowLog::EncounteredError(const QString &text)
{
    // No panel tag is added, so the text has to name the panel itself if that matters.
    WriteLogLine(text);
}

void WindowLog::ChecksumNote(int i, bool failed, const QString &text)
{
    WriteLogLine(tag(i) + QStringLiteral(" ") + text);
    // A failed sum uses the same 1, 1 pair as DownloadEnded, so both look alike in the view.
    m_view->AddLog(tag(i) + QStringLiteral("-> ") + text, failed ? 1 : 4, failed ? 1 : 0);
}

void WindowLog::DownloadEnded(int i, const QString &reason)
{
    // View only; the file gets no line from here.
    if (!reason.isEmpty())
        m_view->AddLog(tag(i) + QStringLiteral("-> ") + reason, 1, 1);
}

void WindowLog::Notice(int i, const QString &text)
{
    WriteLogLine(tag(i) + text);
    m_view->AddLog(tag(i) + text, 3, 2);
}
