#include "cli/CliRun.h"

#include "engine/Credentials.h"
#include "engine/SpeedLimit.h"
#include "engine/ProxyRules.h"
#include "platform/DataFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSslCertificate>

CliRun::CliRun(const CliOptions &options, Console &console, QObject *parent)
    : QObject(parent), m_options(options), m_console(console), m_prompt(console), m_view(console),
      m_engine(&m_view, &m_prompt), m_probe(m_engine.clock())
{
    m_view.watch(m_engine);
    m_view.watch(m_probe);
    connect(&m_probe, &AddressProbe::finished, this, &CliRun::onProbed);
    connect(&m_engine, &DownloadEngine::PartialInfoSaved, this,
            [this](const QString &path, bool context) {
                m_sessionFile = path;
                m_savedForResume = context;
            });
    connect(&m_engine, &DownloadEngine::DownloadComplete, this, &CliRun::onComplete);
    connect(&m_engine, &DownloadEngine::DownloadInComplete, this, &CliRun::onIncomplete);
    connect(&m_engine, &DownloadEngine::EncounteredError, this, [this](qint16, qint32 number) {
        if (number == DownloadEngine::SessionInUseError || number == DownloadEngine::NoRoomError)
            m_cannotRunNow = true;
    });
    // The sum checked and the verdict: a wrong file is always told, a right one unless -q.
    connect(&m_engine, &DownloadEngine::ChecksumNote, this,
            [this](bool failed, const QString &text) {
                m_wrongSum = failed;
                if (failed || !m_console.quiet())
                    m_console.tell(QStringLiteral("vortaq-get: ") + text + u'\n');
            });
}

bool CliRun::applySettings()
{
    DownloadSettings settings = m_engine.settings();
    // The options were checked against the engine's ranges when they were read.
    if (m_options.splits)
        settings.MaxSplit = *m_options.splits;
    if (m_options.minKb)
        settings.SplitMinSize = *m_options.minKb;
    // -t counts attempts; the engine's limit is one past the last attempt it makes.
    settings.MaxConTry = quint8(m_options.tries.value_or(CliOptions::DefaultTries) + 1);
    if (m_options.agent)
        settings.AgentID = *m_options.agent;
    settings.DataDir = m_options.dataDir + QDir::separator();
    // Listed as soon as its plan is saved: after a kill the next start still offers it.
    settings.GlobalListPath = DataFolders::fileListPath(settings.DataDir);
    settings.CleanPartFiles = !m_options.keepParts;
    settings.ConnectTimeout = qint16(m_options.timeout);
    if (m_options.user)
        m_engine.setCredentials(Credentials::FromUserOption(*m_options.user));
    settings.LimitRate = m_options.limitRate;
    // A refused value has had the engine say "Invalid value..?".
    return networkSettings(settings) && m_engine.apply(settings);
}

bool CliRun::networkSettings(DownloadSettings &settings)
{
    for (const QString &file : m_options.caCertificates) {
        QList<QSslCertificate> found = QSslCertificate::fromPath(file, QSsl::Pem);
        if (found.isEmpty())
            found = QSslCertificate::fromPath(file, QSsl::Der);
        if (found.isEmpty()) {
            m_console.tell(
                QStringLiteral("vortaq-get: no certificate could be read from %1\n").arg(file));
            return false;
        }
        settings.ExtraAuthorities += found;
    }

    // The environment is read here, by the host; --proxy and --no-proxy override it.
    settings.Proxies = ProxyRules::Settings();
    if (!m_options.noProxy) {
        settings.Proxies = ProxyRules::FromEnvironment(QProcessEnvironment::systemEnvironment());
        if (m_options.proxy) {
            if (const QString error = ProxyRules::Parse(*m_options.proxy).Error; !error.isEmpty()) {
                m_console.tell(QStringLiteral("vortaq-get: ") + error + u'\n');
                return false;
            }
            settings.Proxies = ProxyRules::WithProxy(settings.Proxies, *m_options.proxy);
        }
    }
    return true;
}

bool CliRun::start()
{
    if (!applySettings()) {
        m_exitStatus = BadUsage;
        return false;
    }
    if (const qint64 limit = m_engine.settings().LimitRate; limit > 0)
        m_console.trace(QStringLiteral("speed limit: ") + SpeedLimit::Shown(limit, QLocale::c()) +
                        u'\n');
    if (m_options.mode == CliOptions::Mode::Resume) {
        if (m_options.newUrl.isEmpty())
            return resume();
        // Nothing of the new address is stored before it proves to serve the same file.
        m_probe.start(m_options.sessionFile, m_options.newUrl, m_engine.settings(),
                      m_options.user ? Credentials::FromUserOption(*m_options.user)
                                     : Credentials());
        return true;
    }
    m_engine.setUrlAddress(m_options.url);
    if (!m_options.output.isEmpty()) {
        const QString folder = QFileInfo(m_options.output).absolutePath();
        if (!QDir().mkpath(folder)) {
            m_console.tell(QStringLiteral("vortaq-get: cannot create the folder %1\n").arg(folder));
            m_exitStatus = BadUsage;
            return false;
        }
        m_engine.setLocalFilePath(m_options.output);
    }
    m_engine.setChecksum(m_options.checksum);
    m_engine.StartDownload();
    return underWay(QStringLiteral("did not start"));
}

bool CliRun::resume()
{
    m_engine.ResumeDownload(m_options.sessionFile);
    return underWay(QStringLiteral("could not be resumed"));
}

bool CliRun::underWay(const QString &failure)
{
    if (m_ended)
        return false; // it ended at once: nothing left to wait for
    if (!m_engine.IsActive()) {
        m_console.tell(QStringLiteral("vortaq-get: the download ") + failure + u'\n');
        m_exitStatus = m_cannotRunNow ? CannotRunNow : BadUsage;
        return false;
    }
    m_view.startProgress();
    return true;
}

void CliRun::onProbed(AddressProbe::Outcome outcome, const QString &text)
{
    if (m_ended)
        return;
    if (outcome != AddressProbe::Outcome::Proven) {
        m_console.tell(QStringLiteral("vortaq-get: ") + text +
                       QStringLiteral("\nvortaq-get: nothing was changed; the session stays as "
                                      "it was\n"));
        // A URL or session file that cannot be used is the command's fault; another file, or
        // an address that could not be checked now, is not.
        end(outcome == AddressProbe::Outcome::Unusable ? BadUsage : CannotRunNow);
        return;
    }
    if (!m_console.quiet())
        m_console.tell(QStringLiteral("vortaq-get: ") + text + u'\n');
    if (!resume() && !m_ended)
        end(ExitStatus(m_exitStatus));
}

void CliRun::interrupt()
{
    if (m_ended)
        return;
    if (m_probe.running()) {
        // Nothing was written yet: the session stays at its old address.
        m_probe.cancel();
        m_console.tell(QStringLiteral("vortaq-get: stopped; the session stays as it was\n"));
        end(Incomplete);
        return;
    }
    m_view.stopProgress();
    // The stop saves the session and tells where; no such event, no session.
    m_sessionFile.clear();
    m_engine.StopDownload();
    m_console.tell(QStringLiteral("vortaq-get: stopped\n"));
    if (!m_sessionFile.isEmpty()) {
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
    if (!m_console.quiet())
        m_console.print(m_engine.LocalFilePath() + QStringLiteral(" (") +
                        QString::number(m_engine.GetTotalSize()) + QStringLiteral(" bytes)\n"));
    end(Complete);
}

void CliRun::onIncomplete()
{
    m_view.stopProgress();
    if (m_engine.EndedForGood()) {
        // Neither a resume nor a retry would fetch anything: no resume is offered.
        m_console.tell(QStringLiteral("vortaq-get: ") + m_engine.EndReason() +
                       QStringLiteral("; trying again will not help\n"));
        end(Incomplete);
        return;
    }
    if (m_wrongSum) {
        // Whole, but not the file wanted: it stays for a look, and a resume fetches it afresh.
        m_console.tell(QStringLiteral("vortaq-get: %1 is kept, but it is not complete\n")
                           .arg(m_engine.LocalFilePath()));
        if (m_savedForResume)
            tellResume(m_sessionFile);
        end(WrongSum);
        return;
    }
    const QString reason = m_view.failureReason();
    const QString because = reason.isEmpty() ? QString() : QStringLiteral(": ") + reason;
    m_console.tell(QStringLiteral("vortaq-get: download incomplete") + because + u'\n');
    if (m_savedForResume) {
        tellResume(m_sessionFile);
    } else {
        m_console.tell(
            QStringLiteral("vortaq-get: no session file was saved; start again to retry\n"));
    }
    end(m_cannotRunNow ? CannotRunNow : Incomplete);
}

void CliRun::end(ExitStatus status)
{
    m_exitStatus = status;
    m_ended = true;
    Q_EMIT finished(status);
}

void CliRun::tellResume(const QString &session)
{
    m_console.tell(QStringLiteral("vortaq-get: session saved in %1\nresume with: vortaq-get -d "
                                  "\"%2\" --resume \"%1\"\n")
                       .arg(session, m_options.dataDir));
}
