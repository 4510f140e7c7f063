#include "engine/records/Slice.h"

#include "engine/records/StoredValues.h"

#include <algorithm>
#include <array>
#include <cmath>

Slice Slice::spanning (std::int64_t start, std::int64_t end) noexcept
{
    Slice s;
    s.setSpan (start, end);
    return s;
}

void Slice::setSpan (std::int64_t newStart, std::int64_t newEnd) noexcept
{
    start = newStart;
    end = newEnd;
    length = newEnd - newStart;
}

namespace
{
struct SliceIds
{
    const juce::Identifier slices { "Slices" }, slice { "Slice" }, source { "source" },
        start { "start" }, end { "end" }, energy { "energy" }, strength { "strength" },
        density { "density" }, brightness { "brightness" }, crest { "crest" }, low { "low" },
        mid { "mid" }, high { "high" }, volume { "volume" }, pitch { "pitch" },
        reverse { "reverse" }, manual { "manual" }, rangeBoundary { "rangeBoundary" };

    // The properties of a "Slice" element in the order the writer puts them.
    enum Property { startValue, endValue, energyValue, strengthValue, densityValue, brightnessValue, crestValue,
                    lowValue, midValue, highValue, volumeValue, pitchValue, reverseValue, manualValue,
                    rangeBoundaryValue, numProperties };
    const std::array<const juce::Identifier*, numProperties> order { &start, &end, &energy, &strength, &density,
                                                                     &brightness, &crest, &low, &mid, &high, &volume,
                                                                     &pitch, &reverse, &manual, &rangeBoundary };
};

const SliceIds& ids()
{
    static const SliceIds instance;
    return instance;
}

using Pair = juce::NamedValueSet::NamedValue;

const Pair* pairHolding (const juce::var* value) noexcept
{
    static const auto offset = []
    {
        const Pair pair;
        return reinterpret_cast<const char*> (&pair.value) - reinterpret_cast<const char*> (&pair);
    }();
    return reinterpret_cast<const Pair*> (reinterpret_cast<const char*> (value) - offset);
}

// A tree's name-value pairs lie one after another in the framework's array. When the tree holds
// exactly the slice properties in the writer's order, the first of them; otherwise nullptr. Spares
// a search by name per property: a take can hold 131,072 slices.
const Pair* slicePairsInWrittenOrder (const juce::ValueTree& tree) noexcept
{
    const auto& id = ids();
    constexpr auto n = (int) SliceIds::numProperties;

    if (tree.getNumProperties() != n)
        return nullptr;

    const auto* first = tree.getPropertyPointer (*id.order[0]);
    const auto* last = tree.getPropertyPointer (*id.order[n - 1]);

    if (first == nullptr || last == nullptr)
        return nullptr;

    // n pairs, so the first and last name n - 1 apart are at either end of them.
    const auto* pairs = pairHolding (first);

    if (pairHolding (last) - pairs != n - 1)
        return nullptr;

    for (int k = 1; k < n - 1; ++k)
        if (pairs[k].name != *id.order[(std::size_t) k])
            return nullptr;

    return pairs;
}

// Non-finite features are written as the reader's fallback, so the XML never holds
// "nan" or "inf".
double finiteOr (float value, double fallback) noexcept
{
    return std::isfinite (value) ? (double) value : fallback;
}

float readFeature (const juce::var& value, double low, double high, double fallback) noexcept
{
    auto d = quimber::readStoredDouble (value, fallback);

    if (! std::isfinite (d))
        d = fallback;

    return (float) std::clamp (d, low, high);
}
} // namespace

namespace
{
// Every slice element is a copy of one prototype whose values are then replaced in place: the
// names and their order come from the prototype. setProperty would build each name-value pair
// anew and send a change message per property; a take can hold 131,072 slices.
juce::ValueTree slicePrototype()
{
    const auto& id = ids();
    return juce::ValueTree (id.slice,
                            { { id.start, (juce::int64) 0 }, { id.end, (juce::int64) 0 },
                              { id.energy, 0.0 }, { id.strength, 0.0 }, { id.density, 0.0 },
                              { id.brightness, 0.0 }, { id.crest, 0.0 }, { id.low, 0.0 },
                              { id.mid, 0.0 }, { id.high, 0.0 }, { id.volume, 0.0 },
                              { id.pitch, 0.0 }, { id.reverse, false }, { id.manual, false },
                              { id.rangeBoundary, false } });
}

// child is a fresh copy of the prototype: not shared and without listeners, so its values may
// be written directly.
void setSliceValues (juce::ValueTree& child, const Slice& s)
{
    const auto& id = ids();
    const auto end = s.end < 1 ? (std::int64_t) ((std::uint64_t) s.start + (std::uint64_t) s.length) : s.end;

    const auto* pairs = slicePairsInWrittenOrder (child);

    auto set = [&] (SliceIds::Property k, auto value)
    {
        const auto* target = pairs != nullptr ? &pairs[k].value : child.getPropertyPointer (*id.order[k]);
        *const_cast<juce::var*> (target) = value;
    };

    set (SliceIds::startValue, (juce::int64) s.start);
    set (SliceIds::endValue, (juce::int64) end);
    set (SliceIds::energyValue, finiteOr (s.energy, 0.0));
    set (SliceIds::strengthValue, finiteOr (s.strength, 0.0));
    set (SliceIds::densityValue, finiteOr (s.density, 0.0));
    set (SliceIds::brightnessValue, finiteOr (s.brightness, 0.0));
    set (SliceIds::crestValue, finiteOr (s.crest, 0.0));
    set (SliceIds::lowValue, finiteOr (s.low, 0.0));
    set (SliceIds::midValue, finiteOr (s.mid, 0.0));
    set (SliceIds::highValue, finiteOr (s.high, 0.0));
    set (SliceIds::volumeValue, finiteOr (s.volume, 1.0));
    set (SliceIds::pitchValue, finiteOr (s.pitch, 1.0));
    set (SliceIds::reverseValue, s.reverse);
    set (SliceIds::manualValue, s.manual);
    set (SliceIds::rangeBoundaryValue, s.rangeBoundary);
}
} // namespace

namespace quimber
{
juce::ValueTree sliceToValueTree (const Slice& s)
{
    auto child = slicePrototype();
    setSliceValues (child, s);
    return child;
}

juce::ValueTree slicesElement (int source)
{
    const auto& id = ids();
    juce::ValueTree tree (id.slices);
    tree.setProperty (id.source, source, nullptr);
    return tree;
}

std::size_t storedSliceCount (const std::vector<Slice>& slices) noexcept
{
    // The reader skips an element with more children than this, so never write one.
    return std::min (slices.size(), (std::size_t) maxSlicesPerSource);
}

juce::ValueTree slicesToValueTree (const std::vector<Slice>& slices, int source)
{
    auto tree = slicesElement (source);
    const auto count = storedSliceCount (slices);
    const auto prototype = slicePrototype();

    for (std::size_t i = 0; i < count; ++i)
    {
        auto child = prototype.createCopy();
        setSliceValues (child, slices[i]);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

bool sliceFromValueTree (const juce::ValueTree& tree, int source, Slice& out)
{
    const auto& id = ids();
    const auto* pairs = slicePairsInWrittenOrder (tree);

    // Straight from the pairs when they are in the writer's order, by name otherwise.
    auto value = [&] (SliceIds::Property k) -> const juce::var&
    {
        return pairs != nullptr ? pairs[k].value : tree.getProperty (*id.order[k]);
    };

    std::int64_t start = 0, end = 0;

    if (readStoredInt64 (value (SliceIds::startValue), start) == StoredRead::malformed
        || readStoredInt64 (value (SliceIds::endValue), end) == StoredRead::malformed)
        return false;

    if (start < 0 || end < start)
        return false;

    constexpr auto noLimit = 3.4e38;
    auto s = Slice::spanning (start, end);
    s.index = source;
    s.source = source;
    s.energy = readFeature (value (SliceIds::energyValue), 0.0, noLimit, 0.0);
    s.strength = readFeature (value (SliceIds::strengthValue), 0.0, noLimit, 0.0);
    s.density = readFeature (value (SliceIds::densityValue), 0.0, noLimit, 0.0);
    s.crest = readFeature (value (SliceIds::crestValue), 0.0, noLimit, 0.0);
    s.brightness = readFeature (value (SliceIds::brightnessValue), 0.0, 1.0, 0.0);
    s.low = readFeature (value (SliceIds::lowValue), 0.0, 1.0, 0.0);
    s.mid = readFeature (value (SliceIds::midValue), 0.0, 1.0, 0.0);
    s.high = readFeature (value (SliceIds::highValue), 0.0, 1.0, 0.0);
    s.volume = readFeature (value (SliceIds::volumeValue), 0.0, 20.0, 1.0);
    s.pitch = readFeature (value (SliceIds::pitchValue), 0.1, 4.0, 1.0);
    s.reverse = readStoredBool (value (SliceIds::reverseValue), false);
    s.manual = readStoredBool (value (SliceIds::manualValue), false);
    s.rangeBoundary = readStoredBool (value (SliceIds::rangeBoundaryValue), false);
    out = s;
    return true;
}
} // namespace quimber
