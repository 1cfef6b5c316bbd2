/*
 * Appends entries to a log file and recovers by itself: a line that cannot be written is given up,
 * but the file is reopened so that the next line has a new handle.
 */
#include "manager/ManagerLogFile.h"

#include "platform/TextLines.h"

#include <QDir>

ManagerLogFile::ManagerLogFile(const QString &path) : m_file(path) {}

QString ManagerLogFile::PathIn(const QString &dataFolder)
{
    return dataFolder + QDir::separator() + QStringLiteral("Vortaqlog0.log");
}

void ManagerLogFile::setPath(const QString &path)
{
    m_file.close();
    m_file.setFileName(path);
}

bool ManagerLogFile::open()
{
    m_file.close();
    // Unbuffered, so that a failing write is seen at once and no line waits in memory.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    m_error = m_file.errorString();
    return false;
}

bool ManagerLogFile::write(const QString &dateTime, const QString &text)
{
    const bool dateWritten = writeLine(dateTime);
    // Tried even when the date line failed, since that failure has already reopened the file.
    const bool textWritten = writeLine(text);
    return dateWritten && textWritten;
}

bool ManagerLogFile::writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + TextLines::LineEnd;
    if (m_file.isOpen() && m_file.write(bytes) == bytes.size())
        return true;
    // On a closed file m_error keeps the reason the last open failed.
    if (m_file.isOpen())
        m_error = m_file.errorString();
    open();
    return false;
}
