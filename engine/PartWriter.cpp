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
    m_accepted = true;
    return true;
}

PartWriter::Stored PartWriter::write(QByteArrayView chunk, const Range &range)
{
    const ReplyChecks::BodyCut cut =
        ReplyChecks::CutBody(m_placement, chunk.size(), range.CurPos, range.LastPos);
    Stored out;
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
