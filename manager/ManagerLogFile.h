#pragma once

#include <QFile>
#include <QString>

// The main window's log file "Vortaqlog0.log" in the data folder: opened for appending at
// start-up (created when missing) and kept open; every entry is a line with the date and
// time, then a line with the text, each ending in CR LF.
class ManagerLogFile final
{
public:
    explicit ManagerLogFile(const QString &path = QString());
    ManagerLogFile(const ManagerLogFile &) = delete;
    ManagerLogFile &operator=(const ManagerLogFile &) = delete;

    // DataFolder + separator + "Vortaqlog0.log".
    static QString PathIn(const QString &dataFolder);

    // openLogfile: a new handle on the file, for appending. False when it cannot be opened.
    // errorString() says why the last open or write failed.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    // Another file; the current handle is closed.
    void setPath(const QString &path);
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

    // Writes the entry's two lines. A line that cannot be written is lost and a new handle
    // is opened for the next one; false when a line was lost.
    bool write(const QString &dateTime, const QString &text);

private:
    bool writeLine(const QString &line);

    QFile m_file;
    QString m_error;
};
