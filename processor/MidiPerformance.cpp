#include "processor/MidiPerformance.h"

namespace quimber
{
void MidiPerformance::AssetSet::rebuildSliceGroups (const std::set<int64_t>&)
{
    for (auto& g : groups)
        g.clear();
}

MidiPerformance::MidiPerformance() = default;
MidiPerformance::~MidiPerformance() = default;

void MidiPerformance::prepare (double rate) { deviceRate = rate; resetVoices(); }

void MidiPerformance::process (juce::AudioBuffer<float>& out, const juce::MidiBuffer&, bool, float)
{
    out.clear();
    triggeredThisBlock = false;
}

void MidiPerformance::install (const AssetSet&) {}

void MidiPerformance::resetVoices()
{
    activeVoices = 0;
    position = -1.0;
}

void MidiPerformance::freeReturnedSets() {}

std::shared_ptr<const MidiPerformance::Asset> MidiPerformance::buildAsset (const juce::MemoryBlock&,
                                                                          std::shared_ptr<const Arrangement>, double)
{
    return nullptr;
}

std::shared_ptr<const MidiPerformance::Asset> MidiPerformance::prepareAsset (std::shared_ptr<const Asset>, double)
{
    return nullptr;
}
} // namespace quimber
