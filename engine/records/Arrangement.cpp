/*
 * Writes an Arrangement to a juce ValueTree, reads it back and checks its rules. Reading is all or
 * nothing: fromValueTree returns either an arrangement that passed isValid or a
 * default-constructed one. readEvent checks each event's length and the running audio total before
 * it takes memory for samples, while isValid runs last, because ids and the relations between
 * fields can only be judged once everything is read. toValueTree makes no such check and writes
 * what it holds.
 */
#include "engine/records/Arrangement.h"

#include "engine/audio/FiniteSamples.h"

#include "engine/records/StoredBlocks.h"
#include "engine/records/StoredValues.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

namespace
{
// Writer and reader share these names, so they can't drift apart. Changing a string makes the
// property read as missing in trees stored under the old name.
struct ArrangementIds
{
    const juce::Identifier arrangement { "Arrangement" }, event { "Event" }, version { "version" },
        frames { "frames" }, rate { "rate" }, bpm { "bpm" }, seed { "seed" }, profileId { "profileId" },
        id { "id" }, revision { "revision" }, start { "start" }, length { "length" }, source { "source" },
        in { "in" }, out { "out" }, fade { "fade" }, velocity { "velocity" }, gain { "gain" },
        ghost { "ghost" }, gridStep { "gridStep" }, baseStart { "baseStart" }, baseLength { "baseLength" },
        baseVelocity { "baseVelocity" }, editStart { "editStart" }, editLength { "editLength" },
        fadeMode { "fadeMode" }, fadeAmount { "fadeAmount" }, audio { "audio" };
};

const ArrangementIds& ids()
{
    // Built on the first call, not during static initialisation, and only once even when several
    // threads arrive together.
    static const ArrangementIds instance;
    return instance;
}

// Reads an integer property; a missing one reads as the fallback, one that is not an
// integer of 32 bits refuses the whole arrangement.
bool readInt (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t fallback, std::int32_t& out)
{
    const auto result = quimber::readStoredInt32 (tree.getProperty (name), out);

    if (result == quimber::StoredRead::missing)
        out = fallback;

    return result != quimber::StoredRead::malformed;
}

// Has no way to report a refusal, so the ranges of the values read here are left to isValid.
// Reading goes through double because toValueTree stores floats widened to double.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    return quimber::toStoredFloat (quimber::readStoredDouble (tree.getProperty (name), fallback));
}

// Both bounds are included; NaN and infinities are out of range.
bool inRange (double value, double low, double high) noexcept
{
    return std::isfinite (value) && value >= low && value <= high;
}

// The text holds the samples as little-endian 32-bit floats on every platform, so a tree written
// on one byte order reads back on the other.
juce::String encodeAudio (const std::vector<float>& audio)
{
    if (audio.empty())
        return quimber::encodeMemoryBlock (nullptr, 0);

   #if JUCE_LITTLE_ENDIAN
    return quimber::encodeMemoryBlock (audio.data(), audio.size() * sizeof (float));
   #else
    juce::MemoryBlock bytes (audio.size() * sizeof (float));
    auto* dest = static_cast<char*> (bytes.getData());

    for (std::size_t i = 0; i < audio.size(); ++i)
    {
        std::uint32_t bits;
        // Copies the bit pattern through memcpy, as reading a float through an integer pointer is
        // undefined behaviour.
        std::memcpy (&bits, &audio[i], sizeof (bits));
        juce::ByteOrder::writeLittleEndianInt (dest + 4 * i, bits);
    }

    return quimber::encodeMemoryBlock (bytes);
   #endif
}

#if ! JUCE_LITTLE_ENDIAN
// The inverse of encodeAudio's byte swap, needed only on big-endian machines. The division would
// drop a trailing partial sample, so the caller checks the exact byte count first.
void bytesToSamples (const juce::MemoryBlock& bytes, std::vector<float>& samples)
{
    samples.resize (bytes.getSize() / sizeof (float));

    if (samples.empty())
        return;

    const auto* src = static_cast<const char*> (bytes.getData());

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (src + 4 * i);
        std::memcpy (&samples[i], &bits, sizeof (bits));
    }
}
#endif

// Fills e from one child and adds its audio to totalAudioBytes, which runs across all events of
// the tree. On false, e may be partly filled and the caller discards the whole arrangement.
bool readEvent (const juce::ValueTree& child, std::int32_t frames, std::int64_t& totalAudioBytes, quimber::Event& e)
{
    const auto& id = ids();

    if (quimber::readStoredInt64 (child.getProperty (id.id), e.id) == quimber::StoredRead::malformed)
        return false;

    // The fallback -1 for gridStep, baseStart and editStart is the value isValid accepts as not
    // set. The chain stops at the first malformed property.
    if (! (readInt (child, id.revision, 0, e.revision) && readInt (child, id.start, 0, e.start)
           && readInt (child, id.length, 0, e.length) && readInt (child, id.source, 0, e.source)
           && readInt (child, id.in, 0, e.in) && readInt (child, id.out, 0, e.out)
           && readInt (child, id.fade, 0, e.fade) && readInt (child, id.fadeMode, 0, e.fadeMode)
           && readInt (child, id.gridStep, -1, e.gridStep) && readInt (child, id.baseStart, -1, e.baseStart)
           && readInt (child, id.baseLength, 0, e.baseLength) && readInt (child, id.editStart, -1, e.editStart)
           && readInt (child, id.editLength, 0, e.editLength)))
        return false;

    e.velocity = readFloat (child, id.velocity, 0.0);
    e.gain = readFloat (child, id.gain, 0.0);
    e.fadeAmount = readFloat (child, id.fadeAmount, 0.0);
    e.baseVelocity = readFloat (child, id.baseVelocity, -1.0);
    e.ghost = quimber::readStoredBool (child.getProperty (id.ghost), false);

    // Must come before the audio, because the length read from the tree decides how much memory is
    // taken below.
    if (e.length < 1 || e.length > frames || e.length > quimber::Arrangement::maxFrames)
        return false;

    // Two samples of 4 bytes per frame: 44100 frames make 352800 bytes. The cast comes first so
    // that the product is computed in 64 bits.
    const auto audioBytes = (std::int64_t) e.length * 8;
    totalAudioBytes += audioBytes;

    if (totalAudioBytes > quimber::Arrangement::maxTotalAudioBytes)
        return false;

    const auto& audio = child.getProperty (id.audio);

    // A missing property is not a string either, so an event without audio is refused.
    if (! audio.isString())
        return false;

    const auto text = audio.toString();
    const auto* chars = text.toRawUTF8();
    const auto length = std::strlen (chars);

    // Bounds the text before decoding: 16 characters per frame are two for each of its 8 bytes,
    // plus 32 to spare. An event of 100 frames may have at most 1632 characters.
    if ((std::int64_t) length > 16 * ((std::int64_t) e.length + 2))
        return false;

   #if JUCE_LITTLE_ENDIAN
    // Straight into the samples: the stored bytes are the floats' own.
    e.audio.resize (2 * (std::size_t) e.length);
    return decodeMemoryBlockInto (chars, length, e.audio.data(), (std::size_t) audioBytes);
   #else
    juce::MemoryBlock bytes;

    // The decoded size must match exactly, as bytesToSamples takes its sample count from it.
    if (! decodeMemoryBlock (chars, length, bytes, (std::size_t) audioBytes) || (std::int64_t) bytes.getSize() != audioBytes)
        return false;

    bytesToSamples (bytes, e.audio);
    return true;
   #endif
}
} // namespace

namespace quimber
{
juce::ValueTree Arrangement::toValueTree() const
{
    const auto& id = ids();
    // The seed is written as text because its unsigned 32-bit range goes beyond a signed 32-bit
    // property; fromValueTree reads it back through 64 bits.
    juce::ValueTree tree (id.arrangement,
                          { { id.version, version },
                            { id.frames, frames },
                            { id.rate, rate },
                            { id.bpm, bpm },
                            { id.seed, juce::String ((juce::uint32) seed) },
                            { id.profileId, profileId } });

    // Children keep the order of events. Ids go out as text and floats as double, which holds
    // every float value exactly; the null argument means no undo manager records the additions.
    for (const auto& e : events)
    {
        tree.appendChild (juce::ValueTree (id.event,
                                           { { id.id, juce::String ((juce::int64) e.id) },
                                             { id.revision, e.revision },
                                             { id.start, e.start },
                                             { id.length, e.length },
                                             { id.source, e.source },
                                             { id.in, e.in },
                                             { id.out, e.out },
                                             { id.fade, e.fade },
                                             { id.velocity, (double) e.velocity },
                                             { id.gain, (double) e.gain },
                                             { id.ghost, e.ghost },
                                             { id.gridStep, e.gridStep },
                                             { id.baseStart, e.baseStart },
                                             { id.baseLength, e.baseLength },
                                             { id.baseVelocity, (double) e.baseVelocity },
                                             { id.editStart, e.editStart },
                                             { id.editLength, e.editLength },
                                             { id.fadeMode, e.fadeMode },
                                             { id.fadeAmount, (double) e.fadeAmount },
                                             { id.audio, encodeAudio (e.audio) } }),
                          nullptr);
    }

    return tree;
}

Arrangement Arrangement::fromValueTree (const juce::ValueTree& tree)
{
    const auto& id = ids();

    // The child count is limited before events is sized from it.
    if (! tree.hasType (id.arrangement) || tree.getNumChildren() > maxEvents)
        return {};

    try
    {
        Arrangement a;
        std::int64_t seed = 0;

        // A missing version reads as 1, but missing frames read as 0, which isValid refuses.
        if (! readInt (tree, id.version, 1, a.version) || ! readInt (tree, id.frames, 0, a.frames)
            || readStoredInt64 (tree.getProperty (id.seed), seed) == StoredRead::malformed)
            return {};

        a.rate = readStoredDouble (tree.getProperty (id.rate), 44100.0);
        a.bpm = readStoredDouble (tree.getProperty (id.bpm), 120.0);
        // Keeps the low 32 bits, so a stored -1 becomes 4294967295.
        a.seed = (std::uint32_t) ((std::uint64_t) seed & 0xffffffffu);
        // Only an absent property becomes "legacy"; one that is present but empty stays empty.
        a.profileId = tree.hasProperty (id.profileId) ? tree.getProperty (id.profileId).toString() : juce::String ("legacy");

        std::int64_t totalAudioBytes = 0;
        // Sized once up front, so each event is read in place and no audio moves while the list
        // grows.
        a.events.resize ((std::size_t) tree.getNumChildren());

        for (int i = 0; i < tree.getNumChildren(); ++i)
            if (! readEvent (tree.getChild (i), a.frames, totalAudioBytes, a.events[(std::size_t) i]))
                return {};

        if (! a.isValid())
            return {};

        return a;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

bool Arrangement::isValid() const
{
    // An arrangement needs at least one event. The limits checked while reading are repeated here,
    // since isValid can also be called on an arrangement that did not come from a tree.
    if (version != 1 || frames < 1 || frames > maxFrames || ! inRange (rate, minSampleRate, maxSampleRate)
        || ! inRange (bpm, 40.0, 300.0) || events.size() > (std::size_t) maxEvents || events.empty())
        return false;

    std::unordered_set<std::uint64_t> seen;
    seen.reserve (events.size());

    for (const auto& e : events)
    {
        // Zero is not a usable id, and insert reports false in second when the id was seen before.
        if (e.id == 0 || ! seen.insert ((std::uint64_t) e.id).second)
            return false;

        // Widened to 64 bits so that the sum can't overflow: two values of 2,000,000,000 would not
        // fit in 32 bits.
        const auto start = (std::int64_t) e.start, length = (std::int64_t) e.length;

        if (start < 0 || length < 1 || start + length > frames)
            return false;

        // A fade may take up the whole event but no more.
        if (e.fade < 0 || e.fade > e.length || e.fadeMode < 0 || e.fadeMode > 3 || ! inRange (e.fadeAmount, 0.0, 1.0))
            return false;

        // The source range must hold at least one frame; its end is not compared with the source's
        // length, which is not known here.
        if ((e.source != 0 && e.source != 1) || e.in < 0 || e.out <= e.in)
            return false;

        // Velocity may be 0, but gain must be above 0 and has no upper limit beyond being finite.
        if (! inRange (e.velocity, 0.0, 1.0) || ! std::isfinite (e.gain) || e.gain <= 0.0f)
            return false;

        if (e.gridStep < -1 || e.gridStep > 63)
            return false;

        // With baseStart at -1 the base length is not looked at.
        if (e.baseStart != -1 && ! (e.baseStart >= 0 && e.baseStart < frames && e.baseLength >= 1 && e.baseLength <= frames))
            return false;

        if (e.editStart != -1)
        {
            const auto editStart = (std::int64_t) e.editStart, editLength = (std::int64_t) e.editLength;

            // The edit span must lie inside the arrangement and contain the event. A span from
            // 1000 to 5000 admits an event at 1200 of length 3000, ending at 4200, but not one of
            // length 4000, ending at 5200.
            if (editStart < 0 || editLength < 1 || editStart + editLength > frames || editStart > start
                || start + length > editStart + editLength)
                return false;
        }

        // Comparing with -1.0f exactly works because -1 has an exact float form and survives being
        // stored as double.
        if (! std::isfinite (e.baseVelocity) || ! (e.baseVelocity == -1.0f || (e.baseVelocity >= 0.0f && e.baseVelocity <= 1.0f)))
            return false;

        // The size is compared first; then one NaN or infinite sample is enough to refuse the
        // arrangement.
        if (e.audio.size() != 2 * (std::size_t) e.length || ! allFinite (e.audio.data(), (std::int64_t) e.audio.size()))
            return false;
    }

    return true;
}
} // namespace quimber
