/*
 * Converts a take to a value tree for storage and builds one back from such a tree. The writer
 * leaves out optional parts that are missing or that the reader would not accept. The reader
 * treats the audio, seed, rates and pattern as essential and returns null when one is bad, while a
 * faulty slice or slice list is just dropped. Both directions share one set of identifiers, so a
 * name changed there changes what is written and what is recognised together.
 */
#include "engine/records/RenderedTake.h"

#include "engine/records/StoredBlocks.h"
#include "engine/records/StoredValues.h"
#include "engine/records/TakeOverview.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
struct TakeIds
{
    const juce::Identifier take { "Take" }, wav { "wav" }, takeId { "takeId" }, seed { "seed" },
        styleName { "styleName" }, rate { "rate" }, pattern { "pattern" }, rateA { "rateA" }, rateB { "rateB" },
        controls { "Controls" }, liveCurves { "LiveCurves" }, arrangement { "Arrangement" },
        slices { "Slices" }, source { "source" };
};

// Built on first use and kept, so the identifiers are not looked up again for each take.
const TakeIds& ids()
{
    static const TakeIds instance;
    return instance;
}

bool isUsableRate (double rate) noexcept
{
    return quimber::isUsableSampleRate (rate);
}

// Testing the count before the character stops the scan at a seventeenth one, however long the
// text is.
bool isRolePattern (const juce::String& text) noexcept
{
    const auto* p = text.toRawUTF8();
    int count = 0;

    for (; *p != 0; ++p, ++count)
        if (count == 16 || (*p != '0' && *p != '1' && *p != '2'))
            return false;

    return count == 16;
}

// The reader's own limit on the event audio of one arrangement. A valid arrangement can
// exceed it, and a take must never store what its reader would drop.
bool fitsStoredAudio (const quimber::Arrangement& arrangement) noexcept
{
    // Each frame takes 8 bytes, a four-byte float for each of two channels. The length is widened
    // before the multiplication so that it cannot overflow 32 bits. The limit of 134217728 bytes
    // comes to 16777216 frames over all events.
    std::int64_t total = 0;

    for (const auto& e : arrangement.events)
        total += (std::int64_t) e.length * 8;

    return total <= quimber::Arrangement::maxTotalAudioBytes;
}

// Appends to what the list already holds. A child that sliceFromValueTree rejects is left out and
// the rest are kept.
void readSlices (const juce::ValueTree& element, std::vector<Slice>& list, int source)
{
    const auto count = element.getNumChildren();
    list.reserve (list.size() + (std::size_t) count);

    for (int i = 0; i < count; ++i)
    {
        Slice s;

        if (quimber::sliceFromValueTree (element.getChild (i), source, s))
            list.push_back (s);
    }
}
} // namespace

namespace quimber
{
// With deferred given, slice lists are not written here but noted for the caller. The notes point
// into the take, so it must outlive them and its lists must stay in place.
juce::ValueTree RenderedTake::toValueTree (const RenderedTake& take, DeferredSliceLists* deferred)
{
    const auto& id = ids();
    juce::ValueTree tree (id.take);
    tree.setProperty (id.wav, encodeMemoryBlock (take.wav), nullptr);

    if (take.takeId.isNotEmpty())
        tree.setProperty (id.takeId, take.takeId, nullptr);

    // Stored as unsigned decimal text, so a seed of 4294967295 does not turn into -1.
    tree.setProperty (id.seed, juce::String ((juce::uint32) take.seed), nullptr);
    tree.setProperty (id.styleName, take.styleName, nullptr);
    tree.setProperty (id.rate, take.rate, nullptr);
    tree.setProperty (id.pattern, juce::String (take.pattern.c_str()), nullptr);
    tree.setProperty (id.rateA, take.rateA, nullptr);
    tree.setProperty (id.rateB, take.rateB, nullptr);

    // Copied because a tree node can have only one parent, and the take must keep its own.
    if (take.liveCurves.isValid())
        tree.appendChild (take.liveCurves.createCopy(), nullptr);

    if (take.controls.isValid())
        tree.appendChild (take.controls.createCopy(), nullptr);

    // A take whose arrangement is left out still loads, with an arrangement that is not valid.
    if (take.arrangement.isValid() && fitsStoredAudio (take.arrangement))
        tree.appendChild (take.arrangement.toValueTree(), nullptr);

    for (int source = 0; source < 2; ++source)
    {
        const auto& slices = take.slices[(std::size_t) source];

        // Leaving the element out records that the slices are unknown, which differs from an
        // element with no slices in it.
        if (! take.slicesKnown[(std::size_t) source])
            continue;

        if (deferred == nullptr)
        {
            tree.appendChild (slicesToValueTree (slices, source), nullptr);
            continue;
        }

        // The tree and the deferred entry refer to the same node, so slices added to it later show
        // up in the tree.
        auto element = slicesElement (source);
        tree.appendChild (element, nullptr);
        deferred->push_back ({ element, &slices });
    }

    return tree;
}

std::shared_ptr<RenderedTake> RenderedTake::fromValueTree (const juce::ValueTree& tree, bool allowEmptyWav)
{
    const auto& id = ids();

    if (! tree.hasType (id.take))
        return nullptr;

    try
    {
        const auto& wavValue = tree.getProperty (id.wav);

        // A missing value passes here and counts as empty audio. Other types are refused, since
        // toString would turn a number into text to decode.
        if (! wavValue.isVoid() && ! wavValue.isString())
            return nullptr;

        // The character pointer below belongs to this string, which must live until the decoding
        // is done.
        const auto wavText = wavValue.toString();
        const auto* wavChars = wavText.toRawUTF8();
        const auto wavLength = std::strlen (wavChars);

        if (wavLength > maxWavTextLength)
            return nullptr;

        auto take = std::make_shared<RenderedTake>();

        if (wavLength > 0 && ! decodeMemoryBlock (wavChars, wavLength, take->wav, maxWavBytes))
            return nullptr;

        // Covers both a missing value and text that decodes to nothing.
        if (take->wav.isEmpty() && ! allowEmptyWav)
            return nullptr;

        std::int64_t seed = 0;

        // Seeds are only ever written as 32-bit decimals: one that overflows 64 bits is damage.
        if (readStoredInt64 (tree.getProperty (id.seed), seed) == StoredRead::malformed)
            return nullptr;

        take->styleName = tree.getProperty (id.styleName, "Saved take").toString();
        // Going through the unsigned type keeps the low 32 bits, so -1 becomes 4294967295.
        take->seed = (std::uint32_t) ((std::uint64_t) seed & 0xffffffffu);
        // Read before the two source rates, which fall back to it when they are not stored.
        take->rate = readStoredDouble (tree.getProperty (id.rate), 44100.0);
        take->rateA = readStoredDouble (tree.getProperty (id.rateA), take->rate);
        take->rateB = readStoredDouble (tree.getProperty (id.rateB), take->rate);
        const auto pattern = tree.getProperty (id.pattern).toString();

        if (! isUsableRate (take->rate) || ! isUsableRate (take->rateA) || ! isUsableRate (take->rateB)
            || ! isRolePattern (pattern))
            return nullptr;

        take->pattern = pattern.toStdString();
        // The copies detach the take from the tree it was read from. A missing child gives an
        // invalid tree, which the writer skips.
        take->controls = tree.getChildWithName (id.controls).createCopy();
        take->takeId = tree.getProperty (id.takeId).toString().substring (0, maxTakeIdLength);
        take->liveCurves = tree.getChildWithName (id.liveCurves).createCopy();
        take->arrangement = Arrangement::fromValueTree (tree.getChildWithName (id.arrangement));
        take->slicesKnown = { false, false };

        for (const auto& child : tree)
        {
            if (! child.hasType (id.slices))
                continue;

            std::int32_t source = -1;

            // A source that is missing or unreadable becomes -1, so the element is skipped and not
            // taken for source 0.
            if (readStoredInt32 (child.getProperty (id.source), source) != StoredRead::ok)
                source = -1;

            if (source != 0 && source != 1)
                continue;

            // Two elements of one source append, but never past the limit every other
            // holder of a slice list keeps to.
            auto& list = take->slices[(std::size_t) source];

            // An element that does not fit is passed over whole, not cut short, and does not mark
            // its source as known. The count includes children that readSlices may still reject.
            if (child.getNumChildren() > maxSlicesPerSource - (int) list.size())
                continue;

            readSlices (child, list, source);
            take->slicesKnown[(std::size_t) source] = true;
        }

        // Derived from the decoded audio and not stored, and computed last so that a refused take
        // does not pay for it.
        take->overview = computeTakeOverview (take->wav);
        return take;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace quimber
