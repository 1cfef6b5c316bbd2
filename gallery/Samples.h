#pragma once

#include <QList>
#include <QString>

namespace Gallery {

// Renders one family of samples into dir; returns how many could not be written.
using SampleSet = int (*)(const QString &dir);

// Every family, in the order they are rendered. Add a family here and in Samples.cpp.
QList<SampleSet> sampleSets();

int renderActiveLabelSamples(const QString &dir);
int renderControlsSamples(const QString &dir);
int renderLoggerSamples(const QString &dir);
int renderPanelSamples(const QString &dir);
int renderDialogSamples(const QString &dir);
int renderMainWindowSamples(const QString &dir);

} // namespace Gallery
