#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTest>

// handover_window (tests/handover), the window without a window, started by a test:
// `FakeWindow({FOLDER, URL...})` claims the instance in FOLDER as the program does and
// prints what it became and every link it takes, a line each.
class FakeWindow
{
public:
    explicit FakeWindow(const QStringList &args)
    {
        m_process.setProgram(QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("handover_window")));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~FakeWindow()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    FakeWindow(const FakeWindow &) = delete;
    FakeWindow &operator=(const FakeWindow &) = delete;

    QProcess &process() { return m_process; }
    void start() { m_process.start(); }
    QStringList lines()
    {
        m_seen += QString::fromUtf8(m_process.readAllStandardOutput());
        QStringList all = m_seen.split(u'\n');
        all.removeLast(); // what follows the last line end is not a line yet
        return all;
    }
    bool waitFor(const QString &line)
    {
        return QTest::qWaitFor([&] { return lines().contains(line); }, 20000);
    }
    bool waitForEnd()
    {
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 20000);
    }

private:
    QProcess m_process;
    QString m_seen;
};
