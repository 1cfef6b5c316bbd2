#pragma once

#include "manager/DesktopNotices.h"
#include "manager/FileDialogs.h"
#include "manager/FrmHttpMulti.h"
#include "support/RecordingPrompt.h"
#include "support/TestFiles.h"

#include "engine/SessionFile.h"
#include "panel/Vortaq.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Answers the window's file dialogs from a script and records what they were asked.
class ScriptedDialogs final : public FileDialogs
{
public:
    QString openFile(QWidget *, const QString &title, const QString &filters) override
    {
        asked.append({title, filters});
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString saveFile(QWidget *, const QString &title, const QString &filters,
                     const QString &) override
    {
        asked.append({title, filters});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }

    QList<QPair<QString, QString>> asked; // title, filters
    QStringList openAnswers;
    QStringList saveAnswers;
};

// A main window on a settings file and a data folder of its own, with scripted prompts and
// dialogs. Settings go into the store before the window is made (`make`).
class WindowFixture
{
public:
    WindowFixture() : store(dir.filePath(QStringLiteral("settings.ini")))
    {
        dataDir = dir.filePath(QStringLiteral("data"));
        store.save(SettingsStore::ConfigSection, QStringLiteral("Data Dir"), dataDir);
    }
    ~WindowFixture() { stopAll(); }

    void set(const QString &key, const QString &value)
    {
        store.save(SettingsStore::ConfigSection, key, value);
    }

    FrmHttpMulti &make()
    {
        FrmHttpMulti::Services services;
        services.settings = &store;
        services.prompt = &prompt;
        services.dialogs = &dialogs;
        services.notices = useNotices ? useNotices : &notices;
        services.clock = clock;
        services.defaultDataDir = dir.filePath(QStringLiteral("default-data"));
        window = std::make_unique<FrmHttpMulti>(services);
        return *window;
    }

    // Shown and active, so that clicks give focus as they do for a user.
    bool show()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // The user clicks panel `index`, which selects it.
    Vortaq *click(int index)
    {
        Vortaq *panel = window->Vortaq1().at(index);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, 4));
        return panel;
    }

    // Whatever still runs is dropped without a question.
    void stopAll()
    {
        if (!window)
            return;
        prompt.fallbackAnswer = true;
        for (Vortaq *panel : window->Vortaq1())
            panel->StopDownload();
        window.reset();
    }

    QString data(const QString &name = QString()) const
    {
        return name.isEmpty() ? dataDir : dataDir + u'/' + name;
    }
    QString globalList() const { return data(QStringLiteral("DownloadConf/Global.gcf")); }

    QTemporaryDir dir;
    QString dataDir;
    SettingsStore store;
    RecordingPrompt prompt;
    ScriptedDialogs dialogs;
    Clock *clock = nullptr; // the window's and its panels' time; null: the system's
    // No bus: a window test never reaches the desktop of whoever runs it.
    DesktopNotices notices{QDBusConnection(QStringLiteral("no bus"))};
    DesktopNotices *useNotices = nullptr; // when set, the window's notices instead
    std::unique_ptr<FrmHttpMulti> window;
};

// A one-split session file for url whose local file holds `done` of `total` bytes (written
// as such, so the marker check agrees).
inline bool writeSession(const QString &sessionPath, const QString &url, const QString &localFile,
                         qint64 total, const QByteArray &done)
{
    SessionInfo info;
    info.Url = url;
    info.LocalFile = localFile;
    info.TotalSize = total;
    info.Resume = 1;
    info.SplitCount = 1;
    SplitRecord split;
    split.Offset = 0;
    split.CurPos = done.size() + 1;
    split.EndMarker = total;
    QDir().mkpath(QFileInfo(sessionPath).absolutePath());
    return writeFile(localFile, done) &&
           SessionFile::WriteSessionFile(sessionPath, info, SplitTable{split}, 0,
                                         QStringLiteral("today"));
}
