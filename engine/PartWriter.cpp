#include "engine/PartWriter.h"

#include "engine/PartFiles.h"
#include "platform/FileHelpers.h"

#include <QFile>

PartWriter::PartWriter(FileMaker makeFile) : m_makeFile(std::move(makeFile)) {}

PartWriter::~PartWriter() = default;

bool PartWriter::open(const QString &path, QString *error, qint32 *code)
{
    close();
    std::unique_ptr<QFile> file = m_makeFile ? m_makeFile(path) : std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        *error = file->errorString();
        *code = file->error();
        return false;
    }
    m_file = std::move(file);
    return true;
}

void PartWriter::close()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_placement = ReplyChecks::Placement();
    m_tail.clear();
    m_accepted = false;
}

QString PartWriter::path() const
{
    return m_file ? m_file->fileName() : QString();
}

bool PartWriter::accept(const ReplyChecks::Placement &placement, qint64 stored, QString *error)
{
    if (m_file && !PartFiles::Cut(*m_file, stored, error))
        return false;
    m_placement = placement;
    m_tail.clear();
    m_accepted = true;
    return true;
}

bool PartWriter::expectTail(qint64 fromPos, qint64 bytes, qint64 splitOffset, QString *error)
{
    QByteArray tail;
    if (bytes > 0) {
        if (m_file && m_file->seek(fromPos - splitOffset - 1))
            tail = m_file->read(bytes);
        if (tail.size() != bytes) {
            *error = QStringLiteral("Cannot read part file ") + path() + QStringLiteral(": ") +
                     (m_file ? m_file->errorString() : QStringLiteral("it is not open"));
            return false;
        }
    }
    m_tail.expect(fromPos, std::move(tail));
    return true;
}

PartWriter::Stored PartWriter::write(QByteArrayView chunk, const Range &range)
{
    const qint64 at = m_placement.BodyPos;
    const ReplyChecks::BodyCut cut =
        ReplyChecks::CutBody(m_placement, chunk.size(), range.CurPos, range.LastPos);
    Stored out;
    // The bytes before the split's position were stored already: those asked again are the
    // proof that the part holds the server's.
    out.Tail = m_tail.compare(at, chunk.first(qsizetype(cut.Drop)));
    // Bytes for the split's position before the whole tail came again prove nothing.
    if (out.Tail == TailCheck::Result::Pending && cut.Keep > 0)
        out.Tail = TailCheck::Result::Different;
    if (out.Tail == TailCheck::Result::Different)
        return out;
    out.Kept = cut.Keep;
    if (cut.Keep <= 0)
        return out;
    // Chunks mostly follow one another: seek only when the position moves.
    const qint64 offset = range.CurPos - range.Offset - 1;
    if (!m_file || (m_file->pos() != offset && !m_file->seek(offset))) {
        out.Written = -1;
        return out;
    }
    // A short write (a disk filling up) sets no error: WriteFully goes on, so that the write
    // that fails gives the system's reason instead of "Unknown error".
    out.Written = FileHelpers::WriteFully(*m_file, chunk.data() + cut.Drop, cut.Keep);
    return out;
}

bool PartWriter::flush(QString *error)
{
    if (!m_file || m_file->flush())
        return true;
    *error = m_file->errorString();
    return false;
}

QString PartWriter::errorString() const
{
    return m_file ? m_file->errorString() : QString();
}

qint32 PartWriter::error() const
{
    return m_file ? qint32(m_file->error()) : 0;
}

bool PartWriter::acceptFor(const ReplyChecks::Placement &placement, const SplitRecord &split,
                           qint64 overlap, QString *error)
{
    return accept(placement, qMax<qint64>(split.CurPos - split.Offset - 1, 0), error) &&
           (overlap <= 0 || expectTail(split.CurPos - overlap, overlap, split.Offset, error));
}
