#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A home of the test's own for the programs themselves (vortaq, vortaq-browser-host): the
// user's runtime folder, the settings and the data folder, and an environment that points
// every program started with it there, offscreen. A window that runs in it when the test
// ends is ended then.
class ProgramHome
{
public:
    ProgramHome();
    ~ProgramHome();
    ProgramHome(const ProgramHome &) = delete;
    ProgramHome &operator=(const ProgramHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString runtime() const { return m_dir.path() + QStringLiteral("/run"); }
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    // Where a download without a destination lands.
    QString downloaded(const QString &name) const
    {
        return data() + QStringLiteral("/tmpDownloads/") + name;
    }
    QProcessEnvironment environment() const;

    // A setting of the window, section "Config"; the data folder is set from the start.
    bool set(const QString &key, const QString &value);
    // Links start at once, each download in one split.
    bool autostart();

    // The process id of the window that holds this home's instance lock; 0 when none.
    qint64 windowPid() const;
    // Ends that window (SIGTERM) and waits until it is gone; false when it would not go.
    bool endWindow();

    // A program of the build (VORTAQ_BIN_DIR).
    static QString program(const QString &name);

private:
    QTemporaryDir m_dir;
};
