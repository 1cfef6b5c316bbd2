#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include "controls/FlatCheckBox.h"
#include "manager/FrmDir.h"
#include "manager/FrmOpt.h"
#include "platform/SettingsStore.h"
#include "platform/UserPrompt.h"

#include <QDir>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>

namespace Gallery {

int renderDialogSamples(const QString &dir)
{
    int failures = 0;
    // A store of its own, so that looking at the dialog never touches the user's settings.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 4;
    SettingsStore settings(scratch.filePath(QStringLiteral("options.ini")));
    SilentPrompt prompt;

    FrmOpt options(settings, prompt, 16761087u);
    options.setDataFolder(QStringLiteral("/home/user/.local/share/Vortaq"));
    options.Slider1(0)->setValue(120);
    options.Check1(1)->setValue(1);
    options.Sl_PROG()->setValue(5);
    const char *tabs[] = {"options-performance", "options-paths", "options-misc"};
    for (int k = 0; k < 3; ++k) {
        options.TabStrip1()->setCurrentIndex(k);
        failures += save(options, dir, QString::fromLatin1(tabs[k])) ? 0 : 1;
    }

    // A small tree of its own, so that the picture does not depend on this machine's folders.
    const QString base = scratch.filePath(QStringLiteral("Vortaq"));
    for (const char *sub : {"DownloadConf", "tmpDownloads", "Archives", "Music", ".cache"})
        QDir().mkpath(base + u'/' + QLatin1String(sub));
    FrmDir selector(prompt);
    selector.setPath(base);
    failures += save(selector, dir, QStringLiteral("dirselector")) ? 0 : 1;
    return failures;
}

} // namespace Gallery
