#include "cli/CliRun.h"

#include "engine/FileList.h"
#include "engine/SessionFile.h"

#include <QDir>
#include <QFileInfo>

CliRun::CliRun(const CliOptions &options, Console &console, QObject *parent)
    : QObject(parent), m_options(options), m_console(console), m_prompt(console), m_view(console),
      m_engine(&m_view, &m_prompt)
{
    m_view.watch(m_engine);
    connect(&m_engine, &DownloadEngine::PartialInfoSaved, this,
            [this](const QString &path, bool context) {
                m_sessionFile = path;
                m_savedForResume = context;
            });
    connect(&m_engine, &DownloadEngine::DownloadComplete, this, &CliRun::onComplete);
    connect(&m_engine, &DownloadEngine::DownloadInComplete, this, &CliRun::onIncomplete);
}

bool CliRun::applySettings()
{
    // A refused value has had the engine say "Invalid value..?".
    if (m_options.splits) {
        m_engine.setMaxSplit(*m_options.splits);
        if (m_engine.MaxSplit() != *m_options.splits)
            return false;
    }
    if (m_options.minKb) {
        m_engine.setSplitMinSize(*m_options.minKb);
        if (m_engine.SplitMinSize() != *m_options.minKb)
            return false;
    }
    if (m_options.tries)
        m_engine.setMaxConTry(quint8(*m_options.tries));
    if (m_options.agent)
        m_engine.AgentID = *m_options.agent;
    m_engine.setDataDir(m_options.dataDir + QDir::separator());
    return true;
}

bool CliRun::start()
{
    if (!applySettings()) {
        m_exitStatus = BadUsage;
        return false;
    }
    const bool resuming = m_options.mode == CliOptions::Mode::Resume;
    if (resuming) {
        m_engine.ResumeDownload(m_options.sessionFile);
    } else {
        m_engine.setUrlAddress(m_options.url);
        if (!m_options.output.isEmpty())
            m_engine.setLocalFilePath(m_options.output);
        m_engine.StartDownload();
    }
    if (m_ended)
        return false; // it ended at once: nothing left to wait for
    if (!m_engine.IsActive()) {
        m_console.tell(resuming ? QStringLiteral("vortaq-get: the download could not be resumed\n")
                                : QStringLiteral("vortaq-get: the download did not start\n"));
        m_exitStatus = BadUsage;
        return false;
    }
    m_view.startProgress();
    return true;
}

void CliRun::interrupt()
{
    if (m_ended)
        return;
    m_view.stopProgress();
    // The stop saves the session and tells where; no such event, no session.
    m_sessionFile.clear();
    m_engine.StopDownload();
    m_console.tell(QStringLiteral("vortaq-get: stopped\n"));
    if (!m_sessionFile.isEmpty()) {
        listSession(m_sessionFile);
        tellResume(m_sessionFile);
    } else {
        m_console.tell(QStringLiteral("vortaq-get: the session could not be saved\n"));
    }
    end(Incomplete);
}

void CliRun::onComplete(qint16 partIndex)
{
    if (partIndex != -1)
        return; // one split's range, not yet the file
    m_view.stopProgress();
    unlistSession(m_sessionFile);
    if (m_options.mode == CliOptions::Mode::Resume && m_options.sessionFile != m_sessionFile)
        unlistSession(m_options.sessionFile);
    if (!m_console.quiet())
        m_console.print(QStringLiteral("%1 (%2 bytes)\n")
                            .arg(m_engine.LocalFilePath())
                            .arg(m_engine.GetTotalSize()));
    end(Complete);
}

void CliRun::onIncomplete()
{
    m_view.stopProgress();
    const QString reason = m_view.failureReason();
    m_console.tell(QStringLiteral("vortaq-get: download incomplete") +
                   (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) + u'\n');
    if (m_savedForResume) {
        listSession(m_sessionFile);
        tellResume(m_sessionFile);
    } else {
        m_console.tell(
            QStringLiteral("vortaq-get: no session file was saved; start again to retry\n"));
    }
    end(Incomplete);
}

void CliRun::end(ExitStatus status)
{
    m_exitStatus = status;
    m_ended = true;
    Q_EMIT finished(status);
}

QString CliRun::fileListPath() const
{
    return ModFileTime::ConfFolder(m_engine.DataDir()) + QStringLiteral("Global.gcf");
}

void CliRun::listSession(const QString &session)
{
    if (session.isEmpty())
        return;
    const QString list = fileListPath();
    // The first entry creates the list; that it was missing is no news.
    UserPrompt *tell = QFileInfo::exists(list) ? &m_prompt : nullptr;
    ModFileTime::AddToFileList(list, session, tell);
}

void CliRun::unlistSession(const QString &session)
{
    const QString list = fileListPath();
    if (!session.isEmpty() && QFileInfo::exists(list))
        ModFileTime::RemoveFromFileList(list, session, &m_prompt);
}

void CliRun::tellResume(const QString &session)
{
    m_console.tell(QStringLiteral("vortaq-get: session saved in %1\nresume with: vortaq-get -d "
                                  "\"%2\" --resume \"%1\"\n")
                       .arg(session, m_options.dataDir));
}
