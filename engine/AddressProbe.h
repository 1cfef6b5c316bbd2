#pragma once

#include "engine/Credentials.h"
#include "engine/DownloadSettings.h"
#include "engine/FileSum.h"
#include "engine/HttpReply.h"
#include "engine/RequestTarget.h"
#include "engine/SessionStore.h"
#include "engine/SplitLinks.h"
#include "engine/TailCheck.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <vector>

class Clock;

// Whether another address serves the file a stopped download holds bytes of, before a byte of
// it is stored: the same size, the same version where both sides name one (ETag, else
// Last-Modified), and for every split that holds bytes, its last bytes (up to
// TailCheck::MaxBytes) sent again the same. Only those ranges are asked for, over the
// connections a download uses (TLS, proxy, redirects). Proven, the session file keeps the new
// URL and the download can be resumed; refused, nothing on disk has changed. The session and
// its output stay locked while the check runs.
class AddressProbe final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressProbe)

public:
    enum class Outcome
    {
        Proven,   // the session file holds the new URL now
        Refused,  // another file, or one that could not be checked now (unreachable, in use)
        Unusable, // a URL that must not be sent, or a session file that cannot be read
    };

    explicit AddressProbe(Clock &clock, QObject *parent = nullptr);
    ~AddressProbe() override;

    // Checks url against the session in sessionFile with the settings' proxies, authorities,
    // time-out and agent, and the host's credentials (none: the URL's user information, if
    // any). finished() comes from the event loop, also when it is refused at once.
    void start(const QString &sessionFile, const QString &url, const DownloadSettings &settings,
               const Credentials &credentials = {});
    // Stops a check under way without a word; the session is let go and nothing is written.
    void cancel();
    bool running() const { return m_running; }
    // The session file of the run under way, or of the last one.
    const QString &sessionFile() const { return m_sessionFile; }

    // What one reply says against the session: why its file is not the stored one, in words;
    // empty when it may be (its bytes still to be compared). `from` is the file position (from
    // 1) the request asked to start at.
    static QString ReplyRefusal(const HttpReply::ReplyHeader &reply, const SessionInfo &session,
                                qint64 from);
    // The sum the session keeps once its URL is newUrl: a sum that came with the old URL's
    // fragment is kept on its own, so that it is still checked. Error when the new URL names
    // another sum than the one wanted.
    static FileSum::Parsed CarriedSum(const SessionInfo &session, const QString &newUrl);

Q_SIGNALS:
    // What went out and came back, for the log (split index + 1, as the engine tells them).
    void RequestSent(qint16 PartIndex, const QString &RequestString);
    void ReplyCame(qint16 PartIndex, const QString &ReplyHeader);
    // text says what was found or what differed ("The new address serves another file: ...").
    void finished(AddressProbe::Outcome outcome, const QString &text);

private:
    // One range asked of the new address: a split's last stored bytes, or the first byte of
    // the file when no split holds any (then only the size and version are compared).
    struct Ask
    {
        int Split = 0;
        qint64 From = 1; // file position of the first byte asked
        qint64 Last = 1; // file position of the last byte asked
        RequestTarget Target;
        TailCheck Tail;
        qint64 BodyPos = 0;   // where the next body byte lands; 0 before the header
        qint64 BodyLeft = -1; // body bytes still owed; -1: until the close
        bool Done = false;
    };

    // The asks of a loaded session; why they cannot be made, or empty.
    QString planAsks(const SessionStore::Loaded &loaded);
    void connectAsk(int index);
    void onConnected(int index);
    void onData(int index);
    bool takeHeader(int index, QByteArrayView header);
    void compareBody(int index, QByteArrayView body);
    void askDone(int index);
    void refuse(const QString &text);
    void couldNotCheck(int index, const QString &why);
    // Every ask has passed: the new URL goes into the session file.
    void prove();
    // Told from the event loop, the session let go first.
    void finish(Outcome outcome, const QString &text);

    SplitLinks m_links;
    SessionStore m_store;
    DownloadSettings m_settings;
    Credentials m_credentials;
    QString m_sessionFile;
    QString m_url;
    SessionInfo m_session;
    std::vector<Ask> m_asks;
    // Whether the run under way has not been ended by a host's handler (cancel, start) nor
    // come to its end.
    bool live(quint64 run) const { return run == m_run && !m_over; }

    bool m_running = false;
    bool m_over = false; // the run under way has come to its end
    quint64 m_run = 0;   // bumped by each start and cancel, so a late end of an old run is dropped
};
