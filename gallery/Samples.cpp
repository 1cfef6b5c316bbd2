/*
 * Hands out the sample renderers as plain function pointers, in their rendering order.
 */
#include "gallery/Samples.h"

namespace Gallery {

QList<SampleSet> sampleSets()
{
    return {
        renderActiveLabelSamples, renderControlsSamples, renderLoggerSamples,
        renderPanelSamples,       renderDialogSamples,   renderMainWindowSamples,
    };
}

} // namespace Gallery
