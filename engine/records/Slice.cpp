#include "engine/records/Slice.h"

#include "engine/records/StoredValues.h"

#include <algorithm>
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
};

const SliceIds& ids()
{
    static const SliceIds instance;
    return instance;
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

    auto set = [&child] (const juce::Identifier& name, auto value)
    {
        *const_cast<juce::var*> (child.getPropertyPointer (name)) = value;
    };

    set (id.start, (juce::int64) s.start);
    set (id.end, (juce::int64) end);
    set (id.energy, finiteOr (s.energy, 0.0));
    set (id.strength, finiteOr (s.strength, 0.0));
    set (id.density, finiteOr (s.density, 0.0));
    set (id.brightness, finiteOr (s.brightness, 0.0));
    set (id.crest, finiteOr (s.crest, 0.0));
    set (id.low, finiteOr (s.low, 0.0));
    set (id.mid, finiteOr (s.mid, 0.0));
    set (id.high, finiteOr (s.high, 0.0));
    set (id.volume, finiteOr (s.volume, 1.0));
    set (id.pitch, finiteOr (s.pitch, 1.0));
    set (id.reverse, s.reverse);
    set (id.manual, s.manual);
    set (id.rangeBoundary, s.rangeBoundary);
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
    std::int64_t start = 0, end = 0;

    if (readStoredInt64 (tree.getProperty (id.start), start) == StoredRead::malformed
        || readStoredInt64 (tree.getProperty (id.end), end) == StoredRead::malformed)
        return false;

    if (start < 0 || end < start)
        return false;

    constexpr auto noLimit = 3.4e38;
    auto s = Slice::spanning (start, end);
    s.index = source;
    s.source = source;
    s.energy = readFeature (tree.getProperty (id.energy), 0.0, noLimit, 0.0);
    s.strength = readFeature (tree.getProperty (id.strength), 0.0, noLimit, 0.0);
    s.density = readFeature (tree.getProperty (id.density), 0.0, noLimit, 0.0);
    s.crest = readFeature (tree.getProperty (id.crest), 0.0, noLimit, 0.0);
    s.brightness = readFeature (tree.getProperty (id.brightness), 0.0, 1.0, 0.0);
    s.low = readFeature (tree.getProperty (id.low), 0.0, 1.0, 0.0);
    s.mid = readFeature (tree.getProperty (id.mid), 0.0, 1.0, 0.0);
    s.high = readFeature (tree.getProperty (id.high), 0.0, 1.0, 0.0);
    s.volume = readFeature (tree.getProperty (id.volume), 0.0, 20.0, 1.0);
    s.pitch = readFeature (tree.getProperty (id.pitch), 0.1, 4.0, 1.0);
    s.reverse = readStoredBool (tree.getProperty (id.reverse), false);
    s.manual = readStoredBool (tree.getProperty (id.manual), false);
    s.rangeBoundary = readStoredBool (tree.getProperty (id.rangeBoundary), false);
    out = s;
    return true;
}
} // namespace quimber
