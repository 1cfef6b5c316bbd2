#include "engine/ReplyChecks.h"

#include "engine/FinalReply.h"
#include "engine/RetryAfter.h"
#include "engine/Url.h"

namespace ReplyChecks {

using HttpReply::ReplyHeader;

bool IsSuccess(const ReplyHeader &reply)
{
    return reply.StatusCode >= 200 && reply.StatusCode <= 299;
}

bool RetryCannotHelp(int statusCode)
{
    switch (statusCode) {
    case 401:
    case 407:
    case 414:
        return true;
    default:
        return false;
    }
}

QString StatusWords(const ReplyHeader &reply, const QString &proxy)
{
    const QString text = FinalReply::Told(reply.StatusCode, reply.StatusText);
    if (IsSuccess(reply) || proxy.isEmpty())
        return text;
    return text + QStringLiteral(" (through proxy ") + proxy + u')';
}

QString CredentialsAsked(const ReplyHeader &reply)
{
    const QString code = QString::number(reply.StatusCode) + reply.StatusText;
    if (reply.StatusCode == 401)
        return QStringLiteral("the server asks for a user name and password (") + code + u')';
    if (reply.StatusCode == 407)
        return QStringLiteral("the proxy asks for a user name and password (") + code + u')';
    return QString();
}

qint64 StatedTotal(const ReplyHeader &reply)
{
    if (!IsSuccess(reply))
        return -1;
    if (reply.Range.Valid && reply.Range.Total > 0)
        return reply.Range.Total;
    // With a transfer coding the Content-Length is no size of the file's bytes.
    if (reply.StatusCode == 200 && !reply.Range.Present && reply.ContentLength >= 0 &&
        reply.Coding.Result == ChunkedBody::Coding::Kind::Identity)
        return reply.ContentLength;
    return -1;
}

FileSize FileSizeOf(const ReplyHeader &reply)
{
    if (reply.EmptyFile)
        return {0, true};
    if (reply.Range.Valid && reply.Range.Total > 0)
        return {reply.Range.Total, true};
    const qint64 stated = StatedTotal(reply);
    if (stated >= 0)
        return {stated, true};
    return {};
}

bool StatesOtherFile(const ReplyHeader &reply, qint64 knownTotal)
{
    const qint64 stated = StatedTotal(reply);
    return stated >= 0 && stated != knownTotal;
}

Validators ValidatorsOf(const ReplyHeader &reply)
{
    if (!IsSuccess(reply))
        return {};
    return {HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("ETag"), 1).trimmed(),
            HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Last-Modified"), 1).trimmed()};
}

void TakeValidators(const ReplyHeader &reply, QString &eTag, QString &lastModified)
{
    if (!eTag.isEmpty() || !lastModified.isEmpty())
        return;
    const Validators version = ValidatorsOf(reply);
    eTag = version.ETag;
    lastModified = version.LastModified;
}

namespace {

// A weak ETag names the same version as its strong form, for telling a change apart.
QStringView opaqueTag(const QString &eTag)
{
    QStringView tag(eTag);
    return tag.startsWith(QLatin1String("W/")) ? tag.sliced(2) : tag;
}

} // namespace

bool ChangedVersion(const ReplyHeader &reply, const QString &knownETag,
                    const QString &knownLastModified)
{
    const Validators now = ValidatorsOf(reply);
    if (!now.ETag.isEmpty() && !knownETag.isEmpty())
        return opaqueTag(now.ETag) != opaqueTag(knownETag);
    return !now.LastModified.isEmpty() && !knownLastModified.isEmpty() &&
           now.LastModified != knownLastModified;
}

bool IsWholeFile(const ReplyHeader &reply)
{
    return reply.StatusCode == 200 && !reply.Range.Present;
}

bool ProvesSameVersion(const ReplyHeader &reply, const QString &knownETag,
                       const QString &knownLastModified)
{
    const Validators now = ValidatorsOf(reply);
    if (!now.ETag.isEmpty() && !knownETag.isEmpty())
        return opaqueTag(now.ETag) == opaqueTag(knownETag);
    return !now.LastModified.isEmpty() && now.LastModified == knownLastModified;
}

QString IfRangeValue(const QString &eTag, const QString &lastModified)
{
    // A weak ETag may not be sent in If-Range; a value that would break the request line is
    // not sent at all.
    QString value = !eTag.isEmpty() && !eTag.startsWith(QLatin1String("W/")) ? eTag : lastModified;
    return Url::HasControlChars(value) ? QString() : value;
}

Acceptance Accept(const ReplyHeader &reply, qint64 curPos)
{
    Acceptance out;
    if (reply.EmptyFile && curPos == 1) {
        // The file has no bytes: nothing of this reply is its data.
        out.Body.BodyLeft = 0;
    } else if (!IsSuccess(reply)) {
        out.Result = Verdict::ErrorStatus;
    } else if (reply.Coding.Result == ChunkedBody::Coding::Kind::Refused) {
        // Stored as it came, a body in a coding nobody asked for is no file's bytes.
        out.Result = Verdict::UnsupportedCoding;
        out.Text = QStringLiteral("Unsupported reply: transfer coding ") + reply.Coding.Named;
    } else if (reply.ContentLengthBad && !reply.chunked()) {
        // Read as no length, it made the body run until the close and be called complete.
        out.Result = Verdict::BadContentLength;
        out.Text = QStringLiteral("Invalid Content-Length: ") +
                   HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Content-Length"), 1);
    } else if (reply.Range.Present && !reply.Range.Valid) {
        out.Result = Verdict::BadContentRange;
        out.Text = QStringLiteral("Invalid Content-Range: ") +
                   HttpReply::GetHTTP_Var(reply.Table, QStringLiteral("Content-Range"), 1);
    } else if (!reply.Range.Present && reply.StatusCode != 200) {
        out.Result = Verdict::PartialNoRange;
        out.Text = QStringLiteral("Invalid reply: partial content without Content-Range");
    } else {
        out.Body.BodyPos = reply.Range.Present ? reply.Range.First + 1 : 1;
        // A chunked body without a range ends with its last chunk; its Content-Length, if any,
        // counts nothing.
        out.Body.BodyLeft = reply.Range.Present ? reply.Range.Last - reply.Range.First + 1
                            : reply.chunked()   ? -1
                                                : reply.ContentLength;
        out.Body.EndsAtLastChunk = reply.chunked();
        if (out.Body.BodyPos > curPos) {
            out.Result = Verdict::StartsPastRequest;
            out.Text = QStringLiteral("Invalid reply: it starts past the requested byte");
        }
    }
    return out;
}

Meaning Judge(const ReplyHeader &reply, const Known &known, const QDateTime &nowUtc)
{
    Meaning m;
    if (HttpReply::IsRedirect(reply)) {
        m.What = Meaning::Kind::Redirect;
        return m;
    }
    // A busy server is waited out as long as it asks: a wait, no failure of the file.
    if (const RetryAfter::Answer busy =
            RetryAfter::ForReply(reply.StatusCode, reply.StatusText, reply.Table, nowUtc);
        busy.Busy) {
        m.What = busy.TooLong.isEmpty() ? Meaning::Kind::Wait : Meaning::Kind::Refuse;
        m.Text = busy.TooLong;
        m.WaitMs = busy.WaitMs;
        return m;
    }
    // Only other credentials can change this answer.
    if (const QString asked = CredentialsAsked(reply); !asked.isEmpty()) {
        m.What = Meaning::Kind::Refuse;
        m.Text = asked;
        m.RetryCanHelp = false;
        return m;
    }
    if (known.Planned && (StatesOtherFile(reply, known.Total) ||
                          ChangedVersion(reply, known.ETag, known.LastModified))) {
        m.What = Meaning::Kind::OtherFile;
        return m;
    }
    // The server ignores ranges, and nothing says the file is the version the parts hold: what
    // follows the stored bytes may be another version's.
    if (known.TailDue && IsWholeFile(reply) &&
        !ProvesSameVersion(reply, known.ETag, known.LastModified)) {
        m.What = Meaning::Kind::StartOver;
        m.Text = QStringLiteral("Whole file sent to a resumed request, not proven the same "
                                "version: starting over from byte 0..");
        return m;
    }
    m.Accepted = Accept(reply, known.CurPos);
    m.FormRefused =
        m.Accepted.Result != Verdict::Store && m.Accepted.Result != Verdict::ErrorStatus;
    m.RetryCanHelp = !m.FormRefused && !RetryCannotHelp(reply.StatusCode);
    m.EndsForGood = m.Accepted.Result == Verdict::ErrorStatus &&
                    (!FinalReply::Words(reply.StatusCode).isEmpty() || !m.RetryCanHelp);
    m.WholeFile = m.Accepted.Result == Verdict::Store && reply.StatusCode == 200 &&
                  !reply.Range.Present && known.Planned && known.Splits > 1;
    const bool first = known.Split == 0;
    // A chunked reply without a size is read to its last chunk, which tells its end; one that
    // ends only when the server closes could be cut off unseen.
    const bool sizeUnknown =
        !known.SizeKnown && !known.Planned && !FileSizeOf(reply).Known && !reply.chunked();
    m.Reported =
        !reply.EmptyFile && (first ? sizeUnknown || reply.StatusCode > 299 : !IsSuccess(reply));
    m.Names = first && !m.FormRefused && (IsSuccess(reply) || reply.EmptyFile);
    return m;
}

BodyCut CutBody(Placement &placement, qint64 size, qint64 curPos, qint64 lastPos)
{
    qint64 body = size;
    if (placement.BodyLeft >= 0) {
        body = qMin(body, placement.BodyLeft);
        placement.BodyLeft -= body;
    }
    BodyCut cut;
    if (placement.BodyPos < curPos)
        cut.Drop = qMin(body, curPos - placement.BodyPos);
    placement.BodyPos += body;
    cut.Keep = body - cut.Drop;
    if (lastPos > 0)
        cut.Keep = qMin(cut.Keep, qMax<qint64>(lastPos - curPos + 1, 0));
    return cut;
}

} // namespace ReplyChecks
