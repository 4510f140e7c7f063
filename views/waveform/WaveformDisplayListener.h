#pragma once

#include <cstdint>

// Marker edits of a source view, reported as they happen. Positions are at the view's marker
// sample rate; sliceIndex is the marker's index in the view's list at the moment of removal.
class WaveformDisplayListener
{
public:
    virtual ~WaveformDisplayListener() = default;

    virtual void sliceMoved (std::int64_t oldStartSample, std::int64_t newStartSample, int sourceIndex) = 0;
    virtual void sliceRemoved (int sliceIndex, int sourceIndex) = 0;
    virtual void sliceAdded (std::int64_t samplePosition, int sourceIndex) = 0;
};
