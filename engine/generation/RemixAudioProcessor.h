#pragma once

#include "engine/analysis/SourceDetection.h"
#include "engine/generation/ConvertedSlices.h"
#include "engine/records/Arrangement.h"
#include "engine/curves/EventCurves.h"
#include "engine/styles/GroovePatternManager.h"
#include "engine/generation/RemixSettings.h"
#include "engine/records/Slice.h"
#include "engine/generation/SourceSelection.h"
#include "engine/generation/SourceSlots.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The remix engine: two sources (A = 0, B = 1) with their audio, slice lists and selected
// ranges, the generation controls and phrase presets, and the pattern list. Take generation
// and slice regeneration are members too and live in files of their own.
// Runs on its owner's thread; it has no lock.
class RemixAudioProcessor : public juce::ChangeBroadcaster
{
public:
    struct PatternEntry
    {
        std::string roles; // 16 of '0' rest, '1' Source A, '2' Source B
        std::string name;
    };

    struct SourceRange
    {
        double rangeStart = 0.0; // fractions of the source
        double rangeEnd = 1.0;
    };

    RemixAudioProcessor();
    ~RemixAudioProcessor() override;

    // The phrase presets and curves; the owner writes them before each generation.
    quimber::EventCurves eventCurves;

    //==============================================================================
    // Sources

    // Loads the file into slot index (0..2). On success the source's slices are detected
    // over the whole file; on failure nothing changes. The read is abandoned, failing the load,
    // once cancel (when given) becomes true.
    bool loadSource (const juce::File& file, int index, const std::atomic<bool>* cancel = nullptr);

    // What the last loadSource did: ok, or why the file was refused.
    SourceSlots::LoadResult getLastLoadResult() const noexcept { return lastLoadResult; }

    // The slot's reader; null when the slot is empty (the test for a loaded source).
    juce::AudioFormatReader* getSourceReader (int index) const noexcept;

    void clearSource (int index);

    // Brings the source to newRate and moves its slices with it. The audio is always converted
    // from the decoded file and the slices from their positions in it, so a source back at its
    // own rate is its decoded samples and slices again, bit for bit. False, with nothing changed,
    // for an empty slot or a refused rate.
    bool resampleSource (int index, double newRate);

    void setSourceSampleRate (int index, double rate) noexcept;

    const SourceSlots& getSources() const noexcept { return sources; }

    // Counts successful loads and clears.
    std::uint64_t getSourceGeneration() const noexcept { return sourceGeneration; }

    //==============================================================================
    // Slices

    // The current list of source 0 or 1; an empty list for any other index.
    const std::vector<Slice>& getSlices (int index) const noexcept;

    // The whole-file detection result, the removed positions (seconds) and the selected range.
    const std::vector<Slice>& getSavedSlices (int index) const noexcept;
    const std::vector<double>& getRemovedSeconds (int index) const noexcept;
    SourceRange getRange (int index) const noexcept;

    // Takes the slice lists stored with a take (Source A, Source B) for every loaded source; a
    // source whose list the take does not know (known false) keeps its own.
    void restoreSlicesFromTake (const std::array<std::vector<Slice>, 2>& takeSlices, const std::array<bool, 2>& known = { true, true });

    std::vector<Slice> detectSlicesForSource (int index, float sensitivity);

    // Rebuilds the source's slices for the selection [rangeStart, rangeEnd) (fractions).
    void detectSlicesInRange (int index, double rangeStart, double rangeEnd);

    bool redetectSlices (int index, float sensitivity);

    bool moveSlice (int index, std::int64_t oldStart, std::int64_t newStart);
    bool addSlice (int index, std::int64_t position);
    bool removeSlice (int index, int sliceIndex);

    // The "RangeDetection" tree (removed positions) and its reader, which takes the whole
    // "Controls" tree (ranges and the "RangeDetection" child).
    juce::ValueTree createDetectionState() const;
    void restoreDetectionState (const juce::ValueTree& controls, float sensitivity);

    //==============================================================================
    // Patterns and controls

    int getNumPatterns() const noexcept { return (int) patterns.size(); }
    const PatternEntry& getPattern (int index) const noexcept;
    int getPatternIndex() const noexcept { return patternIndex; }
    const std::string& getCustomPattern() const noexcept { return customPattern; }

    void setPatternIndex (int index);
    bool setCustomPattern (const std::string& pattern);
    void setGrooveAndSpread (float shape, float spreadMs);
    void setTimingRange (float minMs, float maxMs);
    void setSilenceProbability (float probability);
    void setSwing (float percent);
    void setFills (float fills);
    void setVariety (int varietyA, int varietyB);

    const RemixSettings& getSettings() const noexcept { return settings; }
    float getSwing() const noexcept { return swing; }

    //==============================================================================
    // Take generation (RemixGeneration.cpp and its neighbours) reads the members below and
    // writes arrangement and takeSampleRate; its declarations belong here.

    // Generates and renders one take from the loaded sources, their slices, the selected style,
    // the controls and the phrase presets: a stereo buffer at getTakeSampleRate(), and the take's
    // events in getArrangement(). The same state, tempo, seed and selections always give the same
    // take, sample for sample. Null when the tempo is outside 40..300, no source is loaded, a
    // source cannot be converted to the take rate or the pattern index is bad; a silent buffer
    // (arrangement untouched) when no source has a slice to play. May resample a source whose
    // rate differs from the first loaded one. Not re-entrant.
    std::unique_ptr<juce::AudioBuffer<float>> createRemix (double bpm, std::uint32_t seed,
                                                           const std::array<SourceSelection, 2>& selections);

    // The arrangement of the last generated take.
    const quimber::Arrangement& getArrangement() const noexcept { return arrangement; }

    // The rate of the last generated take, or of the last loaded source.
    double getTakeSampleRate() const noexcept { return takeSampleRate; }

    // Slice regeneration (SliceRegeneration.cpp). Both operations change a take in place: the
    // arrangement's selected events and the two-channel take audio (exactly `frames` long). Take
    // samples outside the edit windows of the events they change keep their bits. Both return
    // false and change nothing when the arrangement is invalid or the audio does not fit it.

    // Gives each selected event another slice of its source's saved list (within the take's
    // selection), in an order shuffled from the event's id and revision and the seed, and adds
    // the difference of its audio to the take. True when at least one event got a new slice.
    // False with nothing changed when a selected event's source is not loaded; when a re-render
    // fails part-way it stops and reports whether earlier events changed.
    bool replaceEventSlice (quimber::Arrangement& takeArrangement, juce::AudioBuffer<float>& takeAudio,
                            const std::set<std::int64_t>& selectedIds,
                            const std::array<std::vector<Slice>, 2>& takeSlices,
                            const std::array<SourceSelection, 2>& selections, std::uint32_t seed);

    // Applies the phrase timing, accent and density curves to the selected events again, from
    // their generated positions and levels, moving each only inside its edit window and never
    // across a neighbour. True when at least one event was moved, re-weighted or muted.
    bool rerenderChangedEvents (quimber::Arrangement& takeArrangement, juce::AudioBuffer<float>& takeAudio,
                                const std::set<std::int64_t>& selectedIds,
                                double timingMinMs, double timingMaxMs);

    // Recomputes the event's audio from the loaded source, as generation does. False, with the
    // event untouched, when the source is not loaded or the event's bounds do not fit it.
    bool renderEventAudio (quimber::Event& event) const;

    // How far the phrase timing curve moves an event on the given step, in frames.
    std::int64_t timingOffsetSamples (int step, double rate, double timingMinMs, double timingMaxMs) const noexcept;

    // Slice features of a slice made without analysis (manual adds, re-detection without onsets).
    static Slice makeDefaultSlice (int index, std::int64_t start, std::int64_t length) noexcept;

private:
    static bool isSourceIndex (int index) noexcept { return index == 0 || index == 1; }

    // Frames of the source's current audio (or of the decoded file), 0 when it has none.
    std::int64_t sourceFrames (int index, bool decodedFile = false) const noexcept;

    SourceSlots sources;
    std::array<SourceDetection, 2> detections; // whole-file detection of each source, kept for the next sensitivity
    std::array<ConvertedSlices, 2> convertedSlices, convertedSavedSlices; // positions in the decoded files
    std::array<std::vector<Slice>, 2> slices;
    GroovePatternManager patternLibrary;
    std::vector<PatternEntry> patterns;
    int patternIndex = 0;
    std::string customPattern;
    std::uint64_t sourceGeneration = 0;
    SourceSlots::LoadResult lastLoadResult = SourceSlots::LoadResult::ok;
    quimber::Arrangement arrangement;
    std::array<std::vector<Slice>, 2> savedSlices;
    std::array<std::vector<double>, 2> removedSeconds;
    std::array<SourceRange, 2> ranges;
    RemixSettings settings;
    float swing = 0.0f;
    double takeSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RemixAudioProcessor)
};
