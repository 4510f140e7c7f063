#pragma once

#include "engine/records/Arrangement.h"
#include "engine/curves/LiveCurves.h"
#include "engine/records/RenderedTake.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

// A take bent by its live curves, at the take's own sample rate. Empty (no WAV bytes, a null
// arrangement, a buffer without channels) when the curves could not be applied.
struct LiveRenderResult
{
    juce::MemoryBlock wav;                                 // a complete 24-bit stereo WAV file
    std::shared_ptr<const quimber::Arrangement> arrangement;
    juce::AudioBuffer<float> audio;                        // 2 channels, the take's frames
};

// Moves, drops and re-weights the take's events with the timing, density and accent/velocity
// curves, re-mixing only the events that change. Always starts again from the take as it was
// generated; the take is only read. The timing range is in milliseconds (clamped to -20..0 and
// 0..20). When the curves change nothing the result holds the take's WAV bytes unchanged and
// shares its arrangement. Safe to call from several threads at once; takes no locks.
LiveRenderResult applyLiveCurves (const std::shared_ptr<const quimber::RenderedTake>& take,
                                  const quimber::LiveCurves& curves,
                                  double timingMinMs,
                                  double timingMaxMs);
