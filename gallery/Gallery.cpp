/*
 * Grabs widgets into PNG files and runs the sample sets one after another. A failed picture does
 * not stop the run: the failures are summed, and any sum but 0 becomes exit code 1.
 */
#include "gallery/Gallery.h"
#include "gallery/Samples.h"

#include <QDir>
#include <QImage>
#include <QWidget>
#include <cstdio>

namespace Gallery {

bool save(QWidget &widget, const QString &dir, const QString &name)
{
    // A widget never shown may not have its final style and font yet.
    widget.ensurePolished();
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().toImage().save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int renderAll(const QString &dir)
{
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }
    int failures = 0;
    for (const SampleSet &set : sampleSets())
        failures += set(dir);
    return failures == 0 ? 0 : 1;
}

} // namespace Gallery
