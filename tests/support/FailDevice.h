#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <cstring>

// A device that fails the way a disk does: reads hand out `readable`, then fail; writes are
// taken until `capacity` bytes are held, at most `perWrite` bytes a call (a short write, as
// a disk filling up gives), and the write after that fails with errorText.
class FailDevice final : public QIODevice
{
public:
    explicit FailDevice(QByteArray readable = {}, qint64 capacity = 0, qint64 perWrite = 1 << 30,
                        QString errorText = QStringLiteral("No space left on device"))
        : m_readable(std::move(readable)), m_capacity(capacity), m_perWrite(perWrite),
          m_errorText(std::move(errorText))
    {}

    // What the writes put in.
    const QByteArray &written() const { return m_written; }
    int failedWrites() const { return m_failedWrites; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_readPos >= m_readable.size()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = qMin<qint64>(maxSize, m_readable.size() - m_readPos);
        std::memcpy(data, m_readable.constData() + m_readPos, size_t(n));
        m_readPos += n;
        return n;
    }

    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = qMin(qMin(size, m_perWrite), m_capacity - m_written.size());
        if (n <= 0) {
            ++m_failedWrites;
            setErrorString(m_errorText);
            return -1;
        }
        m_written.append(data, n);
        return n;
    }

private:
    QByteArray m_readable;
    qint64 m_readPos = 0;
    QByteArray m_written;
    qint64 m_capacity;
    qint64 m_perWrite;
    QString m_errorText;
    int m_failedWrites = 0;
};

// A real file that takes `budget` bytes and then fails as a full disk does: what fits is
// written, and the shortfall comes with an error.
class FailingFile final : public QFile
{
public:
    FailingFile(const QString &path, qint64 budget) : QFile(path), m_budget(budget) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        const qint64 n = m_budget > 0 ? QFile::writeData(data, qMin(len, m_budget)) : -1;
        if (n > 0)
            m_budget -= n;
        if (n < len)
            setErrorString(QStringLiteral("No space left on device"));
        return n;
    }

private:
    qint64 m_budget;
};
