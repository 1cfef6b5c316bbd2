#include "Samples.h"

namespace Gallery {

QList<SampleSet> sampleSets()
{
    return {
    };
}

} // namespace Gallery
