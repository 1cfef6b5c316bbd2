/*
 * Gathers the gallery's sample renderers into one list, in display order.
 */
#include "Samples.h"

namespace Gallery {

QList<SampleSet> sampleSets()
{
    return {
        renderActiveLabelSamples,
    };
}

} // namespace Gallery
