/*
 * Keeps the audio sources of a remix, their slice lists and the groove settings. For each source,
 * savedSlices holds the plain detection result, while slices holds the list in use, with hand
 * edits and the selected range applied. Loading fills both, redetectSlices renews both, and
 * detectSlicesInRange rebuilds slices from savedSlices plus the manual slices. Moving or removing
 * a slice also notes its old position in removedSeconds, so that a rebuild does not bring it back.
 * Selections are fractions and removals are seconds, so neither needs converting when the sample
 * rate changes.
 */
#include "engine/generation/RemixAudioProcessor.h"

#include "engine/records/StoredValues.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"
#include "engine/analysis/TransientDetector.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier rangeDetectionId { quimber::uidoc::rangeDetection }, sourceId { quimber::uidoc::detectionSource },
    indexId { quimber::uidoc::detectionIndex },
    removedId { "Removed" }, secondsId { "seconds" };

constexpr float defaultSensitivity = 0.5f;
constexpr std::int64_t manualSliceLength = 4000;
constexpr double toleranceSeconds = 0.008;

bool byStart (const Slice& a, const Slice& b) noexcept
{
    return a.start < b.start;
}

void sortByStart (std::vector<Slice>& list)
{
    // The stable sort leaves slices with equal starts in the order they were added.
    std::stable_sort (list.begin(), list.end(), byStart);
}

// An end that is not above 0 means the slice only knows its length.
std::int64_t effectiveEnd (const Slice& s) noexcept
{
    return s.end > 0 ? s.end : s.start + s.length;
}

// Nearest integer with halves away from zero, for values that may lie outside the 64-bit range.
std::int64_t roundToInt64 (double value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    // The limit lies just under 2^63 (about 9.22e18), so llround cannot overflow.
    return (std::int64_t) std::llround (std::clamp (value, -9.0e18, 9.0e18));
}

// Detection works on sample positions; the tolerance is 8 ms at the source's rate, at least 1.
std::int64_t toleranceFor (double rate) noexcept
{
    if (! std::isfinite (rate) || rate <= 0.0)
        return 1;
    // At 44100 Hz this is 352.8, rounded to 353 frames.
    return std::max<std::int64_t> (1, roundToInt64 (rate * toleranceSeconds));
}

// A sorted list of positions answering "is anything within tol of x".
class PositionSet
{
public:
    void add (std::int64_t position) { positions.push_back (position); }
    void finish() { std::sort (positions.begin(), positions.end()); }

    // finish() must have run since the last add(), because the binary search needs sorted
    // positions. It finds the first position not below x - tol and checks that it is not past x +
    // tol: with 100 and 900 stored and tol 50, x = 940 lands on 900, which is near. Both limits
    // are inclusive.
    bool hasNear (std::int64_t x, std::int64_t tol) const noexcept
    {
        auto it = std::lower_bound (positions.begin(), positions.end(), x - tol);
        return it != positions.end() && *it <= x + tol;
    }

private:
    std::vector<std::int64_t> positions;
};

bool isNear (std::int64_t a, std::int64_t b, std::int64_t tol) noexcept
{
    return (a > b ? a - b : b - a) <= tol;
}
// A selection [r0, r1) of a source of n frames, in frames: first frame a, end b > a.
struct FrameRange
{
    std::int64_t a = 0, b = 0;
};

// Needs n of at least 1. The result has at least one frame and stays within the source: for n =
// 1000, the selection 0.25 to 0.5 gives [250, 500), and 0.9999 to 1 first rounds to 1000, is held
// at 999 and gives [999, 1000).
FrameRange framesOf (std::int64_t n, double r0, double r1) noexcept
{
    const auto a = std::clamp<std::int64_t> (roundToInt64 ((double) n * r0), 0, n - 1);
    const auto e = roundToInt64 ((double) n * r1);
    return { a, e >= a + 1 ? std::min (n, e) : a + 1 };
}

// Detects the selection again (from one hop before its first frame, without a copy) and appends
// the slices found inside it that lie more than tol from every slice already in work and from
// the one appended before.
void addDetectedInRange (const juce::AudioBuffer<float>& buffer, double rate, float sensitivity, FrameRange range,
                         std::int64_t tol, int index, std::vector<Slice>& work)
{
    const auto [a, b] = range;
    constexpr std::int64_t hop = TransientDetector::hopSize;
    // Steps back to the hop boundary at or before a, then one hop more, so the section stays on
    // the same hop grid as the whole file. For a = 2.5 hops this is 1 hop; for a below one hop it
    // is negative and d becomes 0.
    const std::int64_t w0 = a - (a % hop) - hop;
    const std::int64_t d = std::max<std::int64_t> (w0, 0);

    // This buffer only refers to the source's own samples, hence the cast: nothing may be written
    // through it, and it must not outlive the source buffer.
    const juce::AudioBuffer<float> section (const_cast<float* const*> (buffer.getArrayOfReadPointers()),
                                            buffer.getNumChannels(), (int) d, (int) (b - d));

    TransientDetector detector;
    // The last argument is true exactly when the section begins at the source's first frame,
    // matching the true that detectSlicesForSource passes for a whole file.
    auto found = detector.detectSlices (section, rate, sensitivity, w0 < 1);

    // Written as a negation so that NaN takes this branch too. Like redetectSlices at zero
    // sensitivity, it leaves a single detected slice.
    if (! (sensitivity > 0.0f) && found.size() > 1)
        found.resize (1);

    PositionSet existing;
    for (const auto& s : work)
        existing.add (s.start);
    existing.finish();

    // Found slices arrive in ascending order, so the nearest one appended before is the last.
    bool appended = false;
    std::int64_t lastAppended = 0;

    for (auto s : found)
    {
        // Found positions count from the section's start, so d moves them into source frames: with
        // d = 2000, a slice at 300 of length 400 with no end becomes 2300 to 2700. This has to
        // come before the range test, which compares source frames.
        s.setSpan (s.start + d, d + effectiveEnd (s));
        s.index = index;
        s.source = index;

        if (s.start < a || s.start >= b)
            continue;

        if (existing.hasNear (s.start, tol) || (appended && isNear (s.start, lastAppended, tol)))
            continue;

        work.push_back (s);
        appended = true;
        lastAppended = s.start;
    }
}

// The slices of work that no removed position and no manual slice of current suppresses (one
// per tol), then current's manual slices; sorted by start.
std::vector<Slice> keepUnsuppressed (const std::vector<Slice>& work, const std::vector<Slice>& current,
                                     const std::vector<double>& removedSeconds, double rate, std::int64_t tol)
{
    PositionSet suppressed;
    for (double seconds : removedSeconds)
        if (std::isfinite (rate) && rate > 0.0)
            suppressed.add (roundToInt64 (rate * seconds));

    std::vector<Slice> manual;
    for (const auto& s : current)
    {
        if (s.manual)
        {
            suppressed.add (s.start);
            manual.push_back (s);
            // The flag belongs to the previous selection; fitToRange sets it afresh for the new
            // one.
            manual.back().rangeBoundary = false;
        }
    }
    suppressed.finish();

    std::vector<Slice> kept;
    kept.reserve (work.size() + manual.size() + 1);

    for (const auto& s : work)
        if (! suppressed.hasNear (s.start, tol))
            kept.push_back (s);

    // The thinning below compares each slice with the last one accepted, which works only on
    // ascending starts. With tol 353, starts 1000, 1300 and 1600 leave 1000 and 1600.
    sortByStart (kept);

    std::vector<Slice> result;
    result.reserve (kept.size() + manual.size() + 1);

    for (const auto& s : kept)
        if (result.empty() || ! isNear (s.start, result.back().start, tol))
            result.push_back (s);

    // Manual slices join after the suppression and the thinning, so neither can drop them, even
    // when two of them lie close together or one sits on a removed position.
    result.insert (result.end(), manual.begin(), manual.end());
    sortByStart (result);
    return result;
}

// A slice starts exactly at the selection's first frame (a silent one is made when none does)
// and is flagged as the range boundary; every slice inside the selection ends at the next
// start or at the selection's end.
void fitToRange (std::vector<Slice>& result, FrameRange range, int index)
{
    const auto [a, b] = range;
    // The copy in the capture is needed because a structured binding cannot be captured directly
    // before C++20.
    auto atStart = std::find_if (result.begin(), result.end(), [a = a] (const Slice& s) { return s.start == a; });

    if (atStart == result.end())
    {
        auto boundary = Slice::spanning (a, b);
        // Nothing was measured for this slice, so its measurements are zero, while volume and
        // pitch stay at 1.
        boundary.energy = boundary.strength = boundary.density = boundary.brightness = boundary.crest = 0.0f;
        boundary.low = boundary.mid = boundary.high = 0.0f;
        boundary.volume = 1.0f;
        boundary.pitch = 1.0f;
        boundary.index = index;
        boundary.source = index;
        boundary.rangeBoundary = true;
        boundary.manual = false;
        result.push_back (boundary);
        sortByStart (result);
    }
    else
    {
        atStart->rangeBoundary = true;
    }

    for (size_t k = 0; k < result.size(); ++k)
    {
        auto& s = result[k];
        if (s.start < a || s.start >= b)
            continue;

        const auto next = k + 1 < result.size() ? result[k + 1].start : b;
        // Two slices with the same start would give the first a length of 0; the inner maximum
        // keeps it at one frame.
        s.setSpan (s.start, std::max (s.start + 1, std::min (next, b)));
    }
}
} // namespace

RemixAudioProcessor::RemixAudioProcessor()
{
    const int count = patternLibrary.getNumPatterns();
    patterns.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        patterns.push_back ({ patternLibrary.getPatternString (i).toStdString(), patternLibrary.getPatternName (i).toStdString() });

    patternIndex = 0;
    juce::Logger::writeToLog ("Initialized " + juce::String (count) + " groove patterns from GroovePatternManager");
}

RemixAudioProcessor::~RemixAudioProcessor() = default;

// Fills in fixed measurements for a slice that no detection has measured, such as one added by
// hand. The manual flag is left to the caller.
Slice RemixAudioProcessor::makeDefaultSlice (int index, std::int64_t start, std::int64_t length) noexcept
{
    auto s = Slice::spanning (start, start + length);
    s.index = index;
    s.source = index;
    s.energy = 0.8f;
    s.strength = 0.7f;
    s.density = 0.5f;
    s.brightness = 0.5f;
    s.crest = 2.0f;
    s.low = s.mid = s.high = 0.33f;
    s.volume = 1.0f;
    s.pitch = 1.0f;
    s.reverse = false;
    return s;
}

// Returns 0 when the slot has no buffer, which callers test as "below 1" to refuse work on an
// empty source. decodedFile selects the original buffer instead of the one in use.
std::int64_t RemixAudioProcessor::sourceFrames (int index, bool decodedFile) const noexcept
{
    const auto* buffer = decodedFile ? sources.getOriginalBuffer (index) : sources.getBuffer (index);
    return buffer != nullptr ? buffer->getNumSamples() : 0;
}

//==============================================================================
bool RemixAudioProcessor::loadSource (const juce::File& file, int index, const std::atomic<bool>* cancel)
{
    lastLoadResult = sources.loadFile (file, index, cancel);
    // A failed load leaves this object's slices, removals, selection and generation count as they
    // were; only lastLoadResult records it.
    if (lastLoadResult != SourceSlots::LoadResult::ok)
        return false;

    if (isSourceIndex (index))
    {
        // Whatever these remember belongs to the previous audio, so they are reset before the
        // detection below runs on the new one.
        detections[(size_t) index].forget();
        convertedSlices[(size_t) index].forget();
        convertedSavedSlices[(size_t) index].forget();
    }

    ++sourceGeneration;
    takeSampleRate = sources.getSampleRate (index);

    if (isSourceIndex (index))
    {
        const auto i = (size_t) index;
        settings.sensitivity[i] = defaultSensitivity;
        auto detected = detectSlicesForSource (index, defaultSensitivity);
        // Both lists start out equal; from here on edits change slices, while savedSlices stays as
        // detected.
        savedSlices[i] = detected;
        slices[i] = std::move (detected);
        removedSeconds[i].clear();
        ranges[i] = {};
    }

    sendChangeMessage();
    return true;
}

juce::AudioFormatReader* RemixAudioProcessor::getSourceReader (int index) const noexcept
{
    return sources.getReader (index);
}

// Drops the audio together with everything derived from it, so no slice or removal is left
// pointing into a source that is gone. The stored sensitivity stays until the next load resets it.
void RemixAudioProcessor::clearSource (int index)
{
    if (! isSourceIndex (index))
        return;

    const auto i = (size_t) index;
    sources.clear (index);
    detections[i].forget();
    convertedSlices[i].forget();
    convertedSavedSlices[i].forget();
    slices[i].clear();
    savedSlices[i].clear();
    removedSeconds[i].clear();
    ranges[i] = {};
    ++sourceGeneration;
}

bool RemixAudioProcessor::resampleSource (int index, double newRate)
{
    const double fromRate = sources.getSampleRate (index);

    // The negated comparison also refuses a NaN rate.
    if (sources.getBuffer (index) == nullptr || ! (fromRate > 0.0))
        return false;

    // A difference below 0.01 Hz counts as already converted: it succeeds without touching audio
    // or slices.
    if (std::abs (fromRate - newRate) < 0.01)
        return true;

    const ConvertedSlices::Audio own { sources.getOriginalSampleRate (index), sourceFrames (index, true), true };
    // Rate and length have to be read before convertTo, which may replace the buffer they
    // describe.
    const ConvertedSlices::Audio from { fromRate, sourceFrames (index), ! sources.isConverted (index) };

    const bool converted = sources.convertTo (index, newRate);

    // A conversion that ran out of memory part-way leaves the source at its own rate.
    const bool moved = converted || (! from.isOwn && ! sources.isConverted (index));
    if (moved && isSourceIndex (index))
    {
        const ConvertedSlices::Audio to { sources.getSampleRate (index), sourceFrames (index), ! sources.isConverted (index) };
        const auto i = (size_t) index;
        // Both lists go through the same conversion so that their frame positions address the new
        // audio and still agree with each other in later rebuilds. The remembered detection was
        // made on the old samples and is reset.
        convertedSlices[i].convert (slices[i], own, from, to);
        convertedSavedSlices[i].convert (savedSlices[i], own, from, to);
        detections[i].forget();
    }

    return converted;
}

void RemixAudioProcessor::setSourceSampleRate (int index, double rate) noexcept
{
    sources.setSampleRate (index, rate);
}

//==============================================================================
const std::vector<Slice>& RemixAudioProcessor::getSlices (int index) const noexcept
{
    static const std::vector<Slice> none;
    return isSourceIndex (index) ? slices[(size_t) index] : none;
}

const std::vector<Slice>& RemixAudioProcessor::getSavedSlices (int index) const noexcept
{
    static const std::vector<Slice> none;
    return isSourceIndex (index) ? savedSlices[(size_t) index] : none;
}

const std::vector<double>& RemixAudioProcessor::getRemovedSeconds (int index) const noexcept
{
    static const std::vector<double> none;
    return isSourceIndex (index) ? removedSeconds[(size_t) index] : none;
}

RemixAudioProcessor::SourceRange RemixAudioProcessor::getRange (int index) const noexcept
{
    return isSourceIndex (index) ? ranges[(size_t) index] : SourceRange {};
}

// Replaces the list in use with a take's slices, fitted to the audio now loaded. A source that is
// empty or not marked known keeps its list, and savedSlices is left alone, so a later detection in
// a range starts again from the detected slices.
void RemixAudioProcessor::restoreSlicesFromTake (const std::array<std::vector<Slice>, 2>& takeSlices, const std::array<bool, 2>& known)
{
    for (int index = 0; index < 2; ++index)
    {
        const auto n = sourceFrames (index);
        if (n < 1 || ! known[(size_t) index])
            continue;

        std::vector<Slice> kept;
        kept.reserve (takeSlices[(size_t) index].size());

        for (auto s : takeSlices[(size_t) index])
        {
            if (s.start < 0 || s.start >= n)
                continue;

            // Ends are cut at the source's last frame but leave at least one frame: with n =
            // 10000, a slice from 9500 to 12000 ends at 10000.
            s.setSpan (s.start, std::max (s.start + 1, std::min (n, effectiveEnd (s))));
            s.index = index;
            s.source = index;
            kept.push_back (s);
        }

        slices[(size_t) index] = std::move (kept);
    }
}

std::vector<Slice> RemixAudioProcessor::detectSlicesForSource (int index, float sensitivity)
{
    const auto* buffer = sources.getBuffer (index);
    if (buffer == nullptr)
        return {};

    const double rate = sources.getSampleRate (index);
    // A slot goes through its own detections object, which loading, clearing and rate conversion
    // reset; any other index gets a one-off detector.
    auto found = isSourceIndex (index) ? detections[(size_t) index].detect (*buffer, rate, sensitivity)
                                       : TransientDetector().detectSlices (*buffer, rate, sensitivity, true);

    for (auto& s : found)
    {
        s.index = index;
        s.source = index;
    }

    return found;
}

// Rebuilds the list in use for the selection r0 to r1, given as fractions of the source. It sends
// no change message itself; redetectSlices does so after calling it.
void RemixAudioProcessor::detectSlicesInRange (int index, double r0, double r1)
{
    const auto* buffer = sources.getBuffer (index);

    // A reversed, empty or non-finite selection is refused outright.
    if (! isSourceIndex (index) || buffer == nullptr || ! std::isfinite (r0) || ! std::isfinite (r1)
        || r0 < 0.0 || r1 > 1.0 || r0 >= r1)
        return;

    const auto i = (size_t) index;
    ranges[i] = { r0, r1 };

    const double rate = sources.getSampleRate (index);
    // Exact comparison is enough, as 0 and 1 are the literal ends of the range. For the whole file
    // no boundary slice is made and slices keep the ends they had.
    const bool wholeFile = r0 == 0.0 && r1 == 1.0;
    const auto range = framesOf (buffer->getNumSamples(), r0, r1);
    const auto tol = toleranceFor (rate);

    // Starting from savedSlices rather than slices means that widening a selection brings back
    // what a narrower one had cut short or left out. Only the manual slices are carried over from
    // the current list.
    std::vector<Slice> work = savedSlices[i];
    if (! wholeFile)
        addDetectedInRange (*buffer, rate, settings.sensitivity[i], range, tol, index, work);

    auto result = keepUnsuppressed (work, slices[i], removedSeconds[i], rate, tol);
    if (! wholeFile)
        fitToRange (result, range, index);

    slices[i] = std::move (result);
}

// Renews both lists at a new sensitivity while keeping manual slices, removals and the selection.
// The manual slices are collected first because slices is overwritten further down.
bool RemixAudioProcessor::redetectSlices (int index, float sensitivity)
{
    const auto n = sourceFrames (index);
    if (! isSourceIndex (index) || n < 1)
        return false;

    // The detector reads a non-finite sensitivity as its default; store what it used.
    if (! std::isfinite (sensitivity))
        sensitivity = defaultSensitivity;

    const auto i = (size_t) index;

    std::vector<Slice> manual;
    for (const auto& s : slices[i])
        if (s.manual)
            manual.push_back (s);

    std::vector<Slice> detected;

    if (sensitivity <= 0.0f)
    {
        // At zero sensitivity the detector runs at 0.3 and only its first slice is kept. If it
        // finds nothing, one default slice of up to 4000 frames from the start stands in, so the
        // list is never empty.
        detected = detectSlicesForSource (index, 0.3f);

        if (detected.empty())
        {
            detected.push_back (makeDefaultSlice (index, 0, std::min<std::int64_t> (n, manualSliceLength)));
        }
        else
        {
            detected.resize (1);
            detected.front().manual = false;
        }
    }
    else
    {
        detected = detectSlicesForSource (index, sensitivity);
        // A detected slice flagged manual would be carried through later rebuilds as if placed by
        // hand.
        for (auto& s : detected)
            s.manual = false;
    }

    // The manual slices are put back first because detectSlicesInRange looks for them in slices;
    // savedSlices gets the detected ones alone.
    slices[i] = detected;
    slices[i].insert (slices[i].end(), manual.begin(), manual.end());
    savedSlices[i] = std::move (detected);
    // Must be stored before the next call, which reads it when it detects inside a partial
    // selection.
    settings.sensitivity[i] = sensitivity;

    detectSlicesInRange (index, ranges[i].rangeStart, ranges[i].rangeEnd);
    sendChangeMessage();
    return true;
}

bool RemixAudioProcessor::moveSlice (int index, std::int64_t oldStart, std::int64_t newStart)
{
    const auto n = sourceFrames (index);
    if (! isSourceIndex (index) || n < 1)
        return false;

    auto& list = slices[(size_t) index];
    auto it = std::find_if (list.begin(), list.end(), [oldStart] (const Slice& s) { return s.start == oldStart; });

    // A boundary slice is tied to the selection's first frame, so it can be neither moved nor
    // removed.
    if (it == list.end() || it->rangeBoundary)
        return false;

    const double rate = sources.getSampleRate (index);
    // Noting the old position keeps a rebuild from restoring the detected slice there: frame 24000
    // at 48000 Hz is stored as 0.5 seconds. The moved slice itself is manual and so escapes
    // suppression, even close to its old place.
    if (rate > 0.0)
        removedSeconds[(size_t) index].push_back ((double) it->start / rate);

    const auto start = std::clamp<std::int64_t> (newStart, 0, n - 1);
    // The slice keeps its length unless the source ends first: with n = 10000, a slice of 4000
    // frames moved to 8000 keeps 2000. A length of 0 or less becomes 1.
    const auto length = it->length > 0 ? std::min (n - start, it->length) : std::int64_t (1);

    it->start = start;
    it->length = length;
    it->end = start + length;
    it->manual = true;

    // The iterator may refer to a different slice after sorting, so the fields are written before
    // this.
    sortByStart (list);
    sendChangeMessage();
    return true;
}

bool RemixAudioProcessor::addSlice (int index, std::int64_t position)
{
    const auto n = sourceFrames (index);
    if (! isSourceIndex (index) || n < 1)
        return false;

    auto& list = slices[(size_t) index];

    // A longer list could not be stored with a take.
    if (list.size() >= (size_t) quimber::maxSlicesPerSource)
        return false;

    // A position outside the source is held at its nearest frame, so at least one frame remains.
    // With n = 10000, position 9000 gives a slice of 1000 frames.
    const auto start = std::clamp<std::int64_t> (position, 0, n - 1);
    auto slice = makeDefaultSlice (index, start, std::min (n - start, manualSliceLength));
    slice.manual = true;
    slice.rangeBoundary = false;

    list.push_back (slice);
    sortByStart (list);
    sendChangeMessage();
    return true;
}

// sliceIndex counts in the list as currently sorted, so an index taken before another edit may
// name a different slice. Removing a manual slice also notes its position, which suppresses
// detected slices close to it.
bool RemixAudioProcessor::removeSlice (int index, int sliceIndex)
{
    if (! isSourceIndex (index) || sourceFrames (index) < 1)
        return false;

    auto& list = slices[(size_t) index];
    if (sliceIndex < 0 || (size_t) sliceIndex >= list.size() || list[(size_t) sliceIndex].rangeBoundary)
        return false;

    const double rate = sources.getSampleRate (index);
    if (rate > 0.0)
        removedSeconds[(size_t) index].push_back ((double) list[(size_t) sliceIndex].start / rate);

    list.erase (list.begin() + sliceIndex);
    sendChangeMessage();
    return true;
}

//==============================================================================
juce::ValueTree RemixAudioProcessor::createDetectionState() const
{
    juce::ValueTree tree (rangeDetectionId);

    for (int index = 0; index < 2; ++index)
    {
        juce::ValueTree source (sourceId);
        source.setProperty (indexId, index, nullptr);

        // The reader ignores a source with more entries than a slice list may hold, so only
        // the most recent ones are written.
        const auto& removed = removedSeconds[(size_t) index];
        const auto first = removed.size() > (size_t) quimber::maxSlicesPerSource
                               ? removed.size() - (size_t) quimber::maxSlicesPerSource
                               : size_t (0);

        for (auto k = first; k < removed.size(); ++k)
            source.appendChild (juce::ValueTree (removedId, { { secondsId, removed[k] } }), nullptr);

        tree.appendChild (source, nullptr);
    }

    return tree;
}

// Brings back sensitivity, selections and removals without altering the slices in use. The sources
// should be loaded first, since an empty slot gets no new detection.
void RemixAudioProcessor::restoreDetectionState (const juce::ValueTree& controls, float sensitivity)
{
    for (int index = 0; index < 2; ++index)
    {
        const auto i = (size_t) index;

        if (sources.getBuffer (index) != nullptr && std::abs (settings.sensitivity[i] - sensitivity) > 1.0e-4f)
        {
            // redetectSlices overwrites slices, so the list is set aside and put back; what is
            // wanted is the renewed savedSlices and the stored sensitivity. The selection is reset
            // first so that an old one plays no part.
            const auto current = slices[i];
            ranges[i] = {};
            redetectSlices (index, sensitivity);
            slices[i] = current;
        }

        // Cleared only now, and for both sources, so that removals from before the restore do not
        // mix with the stored ones read below.
        removedSeconds[i].clear();

        double start = 0.0, end = 1.0;
        const auto suffix = juce::String (index);

        if (! quimber::readStrictDouble (controls, quimber::uidoc::rangeStartPrefix + suffix, 0.0, start)
            || ! quimber::readStrictDouble (controls, quimber::uidoc::rangeEndPrefix + suffix, 1.0, end)
            || ! (start >= 0.0 && start < end && end <= 1.0))
        {
            start = 0.0;
            end = 1.0;
        }

        ranges[i] = { start, end };
    }

    const auto state = controls.getChildWithName (rangeDetectionId);

    // If the child is absent, state is an invalid tree without children, and the loop does
    // nothing.
    for (const auto& source : state)
    {
        std::int32_t index = -1;

        if (! source.hasType (sourceId) || ! quimber::readStrictInt (source, indexId, -1, index)
            || ! isSourceIndex (index) || source.getNumChildren() > quimber::maxSlicesPerSource)
            continue;

        auto& removed = removedSeconds[(size_t) index];

        for (const auto& entry : source)
        {
            // The fallback of -1 fails the test below, so an unreadable entry is skipped rather
            // than taken as position 0.
            const double seconds = quimber::readStoredDouble (entry.getProperty (secondsId), -1.0);
            if (std::isfinite (seconds) && seconds >= 0.0)
                removed.push_back (seconds);
        }
    }
}

//==============================================================================
const RemixAudioProcessor::PatternEntry& RemixAudioProcessor::getPattern (int index) const noexcept
{
    static const PatternEntry none;

    if (patterns.empty())
        return none;

    // An index out of range gives the first pattern, and an empty list gives a blank entry, so the
    // returned reference stays valid.
    return index >= 0 && (size_t) index < patterns.size() ? patterns[(size_t) index] : patterns.front();
}

void RemixAudioProcessor::setPatternIndex (int index)
{
    if (index < 0 || (size_t) index >= patterns.size())
        return;

    patternIndex = index;
    // Choosing a library pattern replaces a custom one; an index out of range leaves both as they
    // were.
    customPattern.clear();
}

bool RemixAudioProcessor::setCustomPattern (const std::string& pattern)
{
    // An empty string is accepted and clears the custom pattern. Otherwise it takes 16 characters
    // of 0, 1 or 2, such as 1000200010002000; a refused string leaves the previous pattern in
    // place.
    const bool accepted = pattern.empty()
                          || (pattern.size() == 16
                              && std::all_of (pattern.begin(), pattern.end(), [] (char c) { return c == '0' || c == '1' || c == '2'; }));

    if (accepted)
        customPattern = pattern;

    return accepted;
}

void RemixAudioProcessor::setGrooveAndSpread (float shape, float spreadMs)
{
    // Finiteness is checked first because clamp would let NaN through.
    settings.shape = std::isfinite (shape) ? std::clamp (shape, 0.0f, 100.0f) : 35.0f;
    settings.spread = std::isfinite (spreadMs) ? std::clamp (spreadMs, 0.0f, 100.0f) : 12.0f;
    sendChangeMessage();
}

void RemixAudioProcessor::setTimingRange (float minMs, float maxMs)
{
    if (! std::isfinite (minMs) || ! std::isfinite (maxMs) || minMs > maxMs)
    {
        settings.timingMinMs = -0.8f;
        settings.timingMaxMs = 0.8f;
    }
    else
    {
        // The Timing knobs' ranges; generation turns these into sample counts.
        settings.timingMinMs = std::clamp (minMs, -20.0f, 0.0f);
        settings.timingMaxMs = std::clamp (maxMs, 0.0f, 20.0f);
    }

    sendChangeMessage();
}

void RemixAudioProcessor::setSilenceProbability (float probability)
{
    // Here, as in setFills, a non-finite value keeps the previous setting, whereas setSwing turns
    // it into 0.
    if (std::isfinite (probability))
        settings.silenceProbability = std::clamp (probability, 0.0f, 1.0f);
}

void RemixAudioProcessor::setSwing (float percent)
{
    swing = std::isfinite (percent) ? std::clamp (percent, 0.0f, 100.0f) : 0.0f;
}

void RemixAudioProcessor::setFills (float fills)
{
    if (std::isfinite (fills))
        settings.fills = std::clamp (fills, 0.0f, 1.0f);
}

void RemixAudioProcessor::setVariety (int varietyA, int varietyB)
{
    settings.varietyA = std::clamp (varietyA, 1, 10);
    settings.varietyB = std::clamp (varietyB, 1, 10);
}
