/*
 * Looks up the values a style suggests from its list index and words them as tooltips. The index
 * space has two parts: the built-in patterns first, the style profiles directly after them. A
 * built-in pattern takes its fills from the table here and the rest from the pattern manager's
 * parameters; a profile takes its values from its own record, except the swing, which is found by
 * id.
 */
#include "editor/main/StyleDefaults.h"

#include "engine/styles/GroovePatternManager.h"
#include "engine/styles/StyleProfiles.h"

#include <cmath>
#include <cstring>

namespace
{
// Fills percent of each built-in pattern, by list index.
constexpr double builtInFillsTable[GroovePatternManager::numBuiltInPatterns] = {
    25, 30, 18, 32, 12, 24, 18, 24, 20, 23, 22, 28, 26, 22, 20, 15, 22, 18, 20, 18, 14, 16, 24, 20, 20, 22, 26, 20, 24,
};

struct ProfileSwing
{
    const char* id;
    int swing;
};

// Matched by id text, so the order here is free and need not follow the profile table. A profile
// without an entry gets 0.
constexpr ProfileSwing profileSwings[] = {
    { "garage.uk.3", 42 },    { "garage.twostep.3", 42 }, { "house.jackin.3", 28 }, { "breaks.brokenbeat.3", 28 },
    { "house.deep.2", 20 },   { "house.disco.3", 20 },    { "bass.uk.3", 20 },      { "house.tribal.3", 12 },
    { "house.afro.3", 12 },   { "jungle.ragga.3", 12 },
};

// A fraction kept as a float (0.3 is the float nearest 0.3) as the percent the table means:
// the float's noise, far below a thousandth of a percent, is dropped.
double percentOf (float fraction) noexcept
{
    // 0.3f is about 0.300000012; times 100000 that is 30000.0012, which rounds to 30000 and gives
    // exactly 30. Three decimals of a percent survive.
    return std::round ((double) fraction * 100000.0) / 1000.0;
}
} // namespace

int profileSwingDefault (const StyleProfile& profile)
{
    // strcmp must not be given a null pointer.
    if (profile.id == nullptr)
        return 0;
    for (const auto& entry : profileSwings)
        if (std::strcmp (entry.id, profile.id) == 0)
            return entry.swing;
    return 0;
}

namespace quimber::styledefaults
{
double builtInFills (int index) noexcept
{
    // The clamp keeps the read inside the table: -1 reads entry 0, and an index past the end reads
    // the last entry.
    return builtInFillsTable[juce::jlimit (0, GroovePatternManager::numBuiltInPatterns - 1, index)];
}

StyleDefaults forStyle (int index, const GroovePatternManager& patterns)
{
    constexpr int first = GroovePatternManager::numBuiltInPatterns;
    StyleDefaults d;
    if (index >= first && index < first + numStyleProfiles)
    {
        const auto& profile = styleProfiles[index - first];
        d.shape = profile.defaultShape;
        d.spread = profile.defaultSpread;
        d.fills = percentOf (profile.defaultFills);
        d.swing = profileSwingDefault (profile);
        return d;
    }

    // Reached by built-in indices and by those outside both ranges. A negative index becomes
    // pattern 0 and one beyond the last profile becomes the last built-in pattern, so the lookups
    // below get a valid index.
    const int builtIn = juce::jlimit (0, first - 1, index);
    const auto& block = patterns.getPatternParameters (builtIn);
    d.shape = block.defaultShape;
    d.spread = block.defaultSpread;
    d.fills = builtInFills (builtIn);
    d.swing = block.defaultSwing;
    return d;
}

AutoTooltips autoTooltips (const StyleDefaults& d, const juce::String& styleName)
{
    const auto line = [&styleName] (const char* description, double value, const char* unit)
    {
        return juce::String (description) + ". Auto sets " + juce::String (value) + unit + " for " + styleName + ".";
    };
    return { line ("Shape slice lengths", d.shape, "%"), line ("Vary slice lengths", d.spread, " ms"),
             line ("Add fills in eligible style gaps", d.fills, "%"), line ("Delay the second eighth note", d.swing, "%") };
}
} // namespace quimber::styledefaults
