/*
 * Tests a new URL by asking it for ranges of the file and comparing the replies with the stopped
 * download's session and part files. start() takes the locks, loads the session and plans the
 * asks; each then goes through connectAsk, onConnected and onData, where takeHeader judges the
 * header and compareBody the bytes. One refusal ends the whole run, while prove() needs every ask
 * done. Both ways meet in finish(), which reports once through the event loop. m_run and m_over
 * tell code that has just called out to a host whether its run still goes on.
 */
#include "engine/AddressProbe.h"

#include "engine/Clock.h"
#include "engine/FileSum.h"
#include "engine/FinalReply.h"
#include "engine/HttpRequest.h"
#include "engine/PartFiles.h"
#include "engine/ReplyChecks.h"
#include "engine/Url.h"

#include <QFile>
#include <QMetaObject>

namespace {

const QString kRefused = QStringLiteral("The new address serves another file: ");

// The split's last `count` stored bytes, read without touching the part; why not, or empty.
QString readTail(const QString &part, qint64 stored, qint64 count, QByteArray *tail)
{
    // The part holds only this split's bytes, so the offset is counted within the part: with 1000
    // stored and a count of 100, bytes 900 to 999 are read.
    QFile file(part);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read part file ") + part + QStringLiteral(": ") +
               file.errorString();
    // A short read need not set a file error, so that case gets its own wording instead of an
    // errorString() that would explain nothing.
    if (!file.seek(stored - count) || (*tail = file.read(count)).size() != count)
        return QStringLiteral("Cannot read part file ") + part + QStringLiteral(": ") +
               (file.error() == QFileDevice::NoError
                    ? QStringLiteral("it is shorter than its marker")
                    : file.errorString());
    return QString();
}

} // namespace

// Except for retryDue, which asks again, each way a connection can go wrong is turned into words
// and led to couldNotCheck, so no lost connection leaves the run without an end.
AddressProbe::AddressProbe(Clock &clock, QObject *parent)
    : QObject(parent), m_links(clock, {}),
      m_store([](QString *) { return true; }) // it writes no part
{
    connect(&m_links, &SplitLinks::connected, this, &AddressProbe::onConnected);
    connect(&m_links, &SplitLinks::dataArrived, this, &AddressProbe::onData);
    connect(&m_links, &SplitLinks::retryDue, this, &AddressProbe::connectAsk);
    connect(&m_links, &SplitLinks::closedByPeer, this, [this](int index) {
        couldNotCheck(index, QStringLiteral("the server closed the connection"));
    });
    connect(&m_links, &SplitLinks::failed, this, &AddressProbe::couldNotCheck);
    connect(&m_links, &SplitLinks::tlsFailed, this, [this](int index, const QString &reason) {
        couldNotCheck(index, QStringLiteral("Secure connection failed: ") + reason);
    });
    connect(&m_links, &SplitLinks::timedOut, this, [this](int index, SplitConnection::Wait) {
        couldNotCheck(index, QStringLiteral("no answer within ") +
                                 QString::number(m_settings.ConnectTimeout) + QStringLiteral(" s"));
    });
}

AddressProbe::~AddressProbe()
{
    // m_links is declared first and so destroyed last, after m_asks; halting it here keeps its
    // signals from reaching asks that are already gone.
    m_links.haltAll();
}

// The checks run from the general to the particular: status, size, version, then the range. The
// first that fails gives the text, so an error page is told by its status and not by its size.
QString AddressProbe::ReplyRefusal(const HttpReply::ReplyHeader &reply, const SessionInfo &session,
                                   qint64 from)
{
    if (!ReplyChecks::IsSuccess(reply))
        return QStringLiteral("The new address cannot be used: ") +
               FinalReply::Told(reply.StatusCode, reply.StatusText);
    const qint64 total = ReplyChecks::StatedTotal(reply);
    if (total < 0)
        return kRefused + QStringLiteral("it states no size (the download's is ") +
               QString::number(session.TotalSize) + u')';
    if (total != session.TotalSize)
        return kRefused + QStringLiteral("size ") + QString::number(total) +
               QStringLiteral(" instead of ") + QString::number(session.TotalSize);
    if (ReplyChecks::ChangedVersion(reply, session.ETag, session.LastModified)) {
        const ReplyChecks::Validators now = ReplyChecks::ValidatorsOf(reply);
        // Only picks the wording: the ETags are told when both sides have one, otherwise the dates
        // must be what differed.
        const bool byTag = !now.ETag.isEmpty() && !session.ETag.isEmpty();
        return kRefused + (byTag ? QStringLiteral("ETag ") + now.ETag +
                                       QStringLiteral(" instead of ") + session.ETag
                                 : QStringLiteral("Last-Modified ") + now.LastModified +
                                       QStringLiteral(" instead of ") + session.LastModified);
    }
    const ReplyChecks::Acceptance acceptance = ReplyChecks::Accept(reply, from);
    if (acceptance.Result != ReplyChecks::Verdict::Store)
        return QStringLiteral("The new address cannot be used: ") + acceptance.Text;
    // A whole file to a range request: the download could only go on by reading it from its
    // start, and a resume would start it over.
    if (acceptance.Body.BodyPos != from)
        return QStringLiteral("The new address cannot be used: it sends no byte ranges");
    return QString();
}

// The sum already wanted wins, and one named by the new URL is taken up only when the session has
// none. With neither, the value comes back unset and without an error. The two are compared as
// text.
FileSum::Parsed AddressProbe::CarriedSum(const SessionInfo &session, const QString &newUrl)
{
    const FileSum::Parsed wanted = FileSum::Wanted(session.Checksum, session.Url);
    const FileSum::Parsed named = FileSum::FromUrl(newUrl);
    if (!named.Error.isEmpty())
        return named;
    if (wanted.Value.isSet() && named.Value.isSet() &&
        FileSum::Text(wanted.Value) != FileSum::Text(named.Value))
        return {{},
                QStringLiteral("The new address names another sum (") + FileSum::Text(named.Value) +
                    QStringLiteral(") than the download's (") + FileSum::Text(wanted.Value) + u')'};
    return {wanted.Value.isSet() ? wanted.Value : named.Value, QString()};
}

void AddressProbe::start(const QString &sessionFile, const QString &url,
                         const DownloadSettings &settings, const Credentials &credentials)
{
    // Ends an earlier run first: its connections stop, its locks go and its queued report, if any,
    // no longer matches m_run.
    cancel();
    m_running = true;
    m_over = false;
    m_sessionFile = sessionFile;
    m_url = url.trimmed();
    m_settings = settings;
    m_credentials = credentials;
    // Checked before the session is locked or read, so a URL that must not be sent costs no file
    // access.
    if (const QString refusal = FileSum::StartRefusal(QString(), m_url); !refusal.isEmpty())
        return finish(Outcome::Unusable, refusal);
    QString refusal;
    // The session is locked before it is loaded; the output can be locked only afterwards, since
    // its name comes out of the session.
    if (!m_store.lock(sessionFile, &refusal))
        return finish(Outcome::Refused, refusal);
    const SessionStore::Loaded loaded = SessionStore::load(sessionFile, nullptr);
    if (loaded.Error != 0)
        return finish(Outcome::Unusable,
                      QStringLiteral("Error occured while loading config file: ") + sessionFile +
                          QStringLiteral(": ") + loaded.Why);
    if (!m_store.lockOutput(loaded.Info.LocalFile, &refusal))
        return finish(Outcome::Refused, refusal);
    m_session = loaded.Info;
    // A contradiction between the sums is settled here, before any connection is opened.
    if (const FileSum::Parsed sum = CarriedSum(m_session, m_url); !sum.Error.isEmpty())
        return finish(Outcome::Refused, sum.Error);
    if (const QString why = planAsks(loaded); !why.isEmpty())
        return finish(Outcome::Refused, why);
    if (m_asks.empty())
        return prove(); // no size known: nothing on disk is trusted, nothing to compare
    // connectAsk can fail at once and end the run, which is why m_over is tested before each
    // further ask.
    for (int i = 0; i < int(m_asks.size()) && !m_over; ++i)
        connectAsk(i);
}

void AddressProbe::cancel()
{
    // The new number makes live() false for handlers still on the stack and drops a queued end, so
    // a cancelled run reports nothing.
    ++m_run;
    m_links.haltAll();
    m_asks.clear();
    m_store.unlock();
    m_running = false;
}

QString AddressProbe::planAsks(const SessionStore::Loaded &loaded)
{
    m_asks.clear();
    if (loaded.Info.TotalSize <= 0)
        return QString();
    for (int i = 0; i < loaded.Splits.size(); ++i) {
        const SplitRecord &split = loaded.Splits.at(i);
        // Offset counts from 0 and CurPos is the next position to write, counted from 1. With
        // Offset 1000 and CurPos 1501, 500 bytes are stored, at positions 1001 to 1500; a count of
        // 100 then asks for 1401 to 1500.
        const qint64 stored = split.CurPos - split.Offset - 1;
        if (stored <= 0)
            continue;
        Ask ask;
        ask.Split = i;
        const qint64 count = TailCheck::OverlapFor(stored);
        ask.From = split.CurPos - count;
        ask.Last = split.CurPos - 1;
        QByteArray tail;
        const QString part = PartFiles::PartFileName(loaded.Info.LocalFile, i);
        // An unreadable part stops the plan, so start() refuses before anything is sent.
        if (const QString why = readTail(part, stored, count, &tail); !why.isEmpty())
            return why;
        ask.Tail.expect(ask.From, std::move(tail));
        m_asks.push_back(std::move(ask));
    }
    if (m_asks.empty()) {
        // Nothing stored: the first bytes are asked for their reply's size and version alone.
        Ask ask;
        // Expecting no bytes is what lets takeHeader finish this ask at the header.
        ask.Tail.expect(1, QByteArray());
        m_asks.push_back(std::move(ask));
    }
    // Each ask has a target of its own, so the asks follow redirects independently of one another.
    for (Ask &ask : m_asks) {
        ask.Target.setCredentials(m_credentials);
        ask.Target.aim(m_url);
    }
    return QString();
}

// Runs once for each ask from start(), and again on retryDue after a redirect, when the target's
// reach may be another host or proxy.
void AddressProbe::connectAsk(int index)
{
    Ask &ask = m_asks.at(size_t(index));
    const RequestTarget::Reach reach = ask.Target.reach(m_settings.Proxies);
    if (!reach.Error.isEmpty())
        return couldNotCheck(index, reach.Error);
    // Zero makes compareBody ignore body bytes until the header of this new connection has been
    // accepted.
    ask.BodyPos = 0;
    m_links.attempt(index, reach.Target, m_settings);
}

void AddressProbe::onConnected(int index)
{
    const Ask &ask = m_asks.at(size_t(index));
    // No If-Range: the validators are compared here, so that another version is told as such.
    // A last byte of 0 would ask for the whole file: the range then takes one byte more.
    const SplitConnection &connection = m_links.connection(index);
    // Positions in an ask count from 1, those in the request from 0: 1401 to 1500 is asked as 1400
    // to 1499.
    const QString request =
        ask.Target.request(connection.sendsToProxy(), ask.From - 1, qMax<qint64>(ask.Last - 1, 1),
                           m_settings.AgentID, QString(), {}, connection.proxy());
    // A host's handler may call cancel() or start(), so the number is kept from before the signal
    // and nothing is sent for a run that has ended.
    const quint64 run = m_run;
    Q_EMIT RequestSent(qint16(ask.Split + 1), HttpRequest::WithoutSecrets(request));
    if (live(run))
        m_links.connection(index).send(HttpRequest::toWire(request));
}

void AddressProbe::onData(int index)
{
    SplitConnection &connection = m_links.connection(index);
    const qint64 count = connection.readable();
    if (count <= 0)
        return;
    const SplitConnection::Chunk chunk = connection.read(count);
    switch (chunk.Kind) {
    case SplitConnection::Arrival::HeaderPending:
        return;
    case SplitConnection::Arrival::NoReply:
    case SplitConnection::Arrival::Broken:
        return couldNotCheck(index, chunk.Problem);
    case SplitConnection::Arrival::Header:
        // False means there is no body to compare: the ask is done, redirected or refused, or a
        // handler ended the run.
        if (!takeHeader(index, chunk.header()))
            return;
        // The chunk that completes the header may already carry body bytes, so it goes on to the
        // comparison too.
        break;
    case SplitConnection::Arrival::Body:
        break;
    }
    const quint64 run = m_run;
    compareBody(index, chunk.body());
    // Once the ask is settled, the way its reply ends no longer matters and must not be told as a
    // failure.
    if (!live(run) || m_asks.at(size_t(index)).Done)
        return;
    if (chunk.End == SplitConnection::BodyEnd::Broken)
        couldNotCheck(index, chunk.Problem);
    else if (chunk.End == SplitConnection::BodyEnd::Done)
        couldNotCheck(index, QStringLiteral("the reply ended before the bytes asked for"));
}

bool AddressProbe::takeHeader(int index, QByteArrayView header)
{
    Ask &ask = m_asks.at(size_t(index));
    const QString text = HttpReply::fromWire(header);
    const quint64 run = m_run;
    Q_EMIT ReplyCame(qint16(ask.Split + 1), text);
    // cancel() empties m_asks, so the reference taken above may be used again only after this
    // test.
    if (!live(run))
        return false;
    const HttpReply::ReplyHeader reply = HttpReply::ReadReplyHeader(text);
    if (HttpReply::IsRedirect(reply)) {
        const Url::Hop hop =
            ask.Target.follow(HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Location"), 1));
        if (!hop.Refusal.isEmpty()) {
            refuse(QStringLiteral("The new address cannot be used: ") + hop.Refusal);
            return false;
        }
        // The old connection is dropped and the ask comes back through retryDue to connectAsk, now
        // aimed at the next hop.
        m_links.halt(index);
        m_links.connection(index).retryLater(0);
        return false;
    }
    if (const QString refusal = ReplyRefusal(reply, m_session, ask.From); !refusal.isEmpty()) {
        refuse(refusal);
        return false;
    }
    // ReplyRefusal has passed this same reply, so the body is known to start at ask.From; the call
    // is repeated for the position and length.
    const ReplyChecks::Acceptance acceptance = ReplyChecks::Accept(reply, ask.From);
    ask.BodyPos = acceptance.Body.BodyPos;
    ask.BodyLeft = acceptance.Body.BodyLeft;
    if (ask.Tail.result() == TailCheck::Result::Same) {
        askDone(index); // nothing stored to compare: the size and version were the proof
        return false;
    }
    return true;
}

void AddressProbe::compareBody(int index, QByteArrayView body)
{
    Ask &ask = m_asks.at(size_t(index));
    if (ask.BodyPos <= 0 || ask.Done)
        return;
    // Bytes beyond the length the reply owes are cut off: with 100 owed and 150 arrived, the first
    // 100 are compared.
    if (ask.BodyLeft >= 0)
        body = body.first(qMin<qsizetype>(body.size(), qsizetype(ask.BodyLeft)));
    const TailCheck::Result result = ask.Tail.compare(ask.BodyPos, body);
    // Moves on by the trimmed size, so the next piece is compared at its own place in the tail.
    ask.BodyPos += body.size();
    if (ask.BodyLeft >= 0)
        ask.BodyLeft -= body.size();
    // For an ask ending at 1500 in split 0, the text speaks of the bytes before byte 1501 and of
    // part 1.
    if (result == TailCheck::Result::Different)
        return refuse(QStringLiteral("The new address serves other bytes: those before byte ") +
                      QString::number(ask.Last + 1) + QStringLiteral(" differ from part ") +
                      QString::number(ask.Split + 1) + QStringLiteral(" on disk"));
    if (result == TailCheck::Result::Same)
        return askDone(index);
    // Neither the same nor different yet, and nothing more is owed: the reply was too short to
    // prove anything.
    if (ask.BodyLeft == 0)
        couldNotCheck(index, QStringLiteral("the reply ended before the bytes asked for"));
}

// Stops only this ask's connection; the others go on, and the last one to finish leads to prove().
void AddressProbe::askDone(int index)
{
    if (m_over)
        return;
    m_links.halt(index);
    m_asks.at(size_t(index)).Done = true;
    for (const Ask &ask : m_asks) {
        if (!ask.Done)
            return;
    }
    prove();
}

// The first refusal decides the run and its text; later ones from other connections are dropped.
void AddressProbe::refuse(const QString &text)
{
    if (m_over)
        return;
    m_links.haltAll();
    finish(Outcome::Refused, text);
}

void AddressProbe::couldNotCheck(int index, const QString &why)
{
    // A connection may fail after its ask has passed, which takes nothing from the proof. The
    // bounds are tested first because m_asks may be empty by then.
    if (index >= 0 && index < int(m_asks.size()) && m_asks.at(size_t(index)).Done)
        return;
    refuse(QStringLiteral("The new address could not be checked: ") + why);
}

// Writes the session while m_store still holds its locks, as they are released only in finish().
// CarriedSum has already passed in start() with the same session and URL. A failed write is
// reported as Refused.
void AddressProbe::prove()
{
    m_links.haltAll();
    const QString error = SessionStore::changeUrl(m_sessionFile, m_url,
                                                  FileSum::Text(CarriedSum(m_session, m_url).Value),
                                                  m_settings.ConnectTimeout);
    if (!error.isEmpty())
        return finish(Outcome::Refused, error);
    finish(Outcome::Proven, QStringLiteral("The new address serves the same file: ") + m_url);
}

void AddressProbe::finish(Outcome outcome, const QString &text)
{
    if (m_over)
        return; // one end a run
    // Set before anything else, so whatever halting the links sets off finds the run over.
    m_over = true;
    m_links.haltAll();
    m_store.unlock();
    const quint64 run = m_run;
    // From the event loop: a host may start the probe from inside one of its own handlers,
    // and hears the end after start() has returned, as a probe over the network ends.
    QMetaObject::invokeMethod(
        this,
        [this, run, outcome, text] {
            // A start() or cancel() between the queuing and this call has changed m_run, and the
            // old result is dropped.
            if (run != m_run)
                return;
            // Cleared before the signal, so a handler sees running() as false and may start the
            // next check at once.
            m_running = false;
            m_asks.clear();
            Q_EMIT finished(outcome, text);
        },
        Qt::QueuedConnection);
}
