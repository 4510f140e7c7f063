/*
 * Builds the style list once in the constructor and answers lookups by index from then on.
 * Built-in patterns come first and style profiles follow, so one index selects the name, the role
 * string and the default values alike. The name lookup reads a separate list kept in the same
 * order, while the others read the pattern entries. An index outside the list yields an empty
 * string or a fixed parameter block.
 */
#include "engine/styles/GroovePatternManager.h"

#include "engine/styles/StyleProfiles.h"

namespace
{
// Row order is the list index, so inserting or moving a row renumbers the styles behind it.
// Removing a row without lowering numBuiltInPatterns still compiles and leaves a zeroed last row
// with null strings. The roles hold one digit per step: "1002100210021002" has '1' on steps 0, 4,
// 8 and 12 and '2' on steps 3, 7, 11 and 15.
struct BuiltInPattern
{
    const char* name;
    const char* roles;
    float shape;
    float spread;
    float swing;
};

// name, roles, shape %, spread ms, swing %.
constexpr BuiltInPattern builtInPatterns[GroovePatternManager::numBuiltInPatterns] = {
    { "Four on the Floor", "1020102010201020", 25.0f, 8.0f, 0.0f },
    { "House Beat", "1020102010201020", 30.0f, 10.0f, 0.0f },
    { "Techno Drive", "1002100210021002", 15.0f, 5.0f, 0.0f },
    { "Break Beat", "1020001010200010", 45.0f, 18.0f, 5.0f },
    { "Minimal Tech", "1000100010001000", 10.0f, 3.0f, 0.0f },
    { "Deep House", "1020002010200020", 35.0f, 12.0f, 2.0f },
    { "Progressive", "1020102010201020", 28.0f, 9.0f, 0.0f },
    { "Acid House", "1020102010201020", 32.0f, 11.0f, 3.0f },
    { "Detroit Techno", "1002100210021002", 20.0f, 7.0f, 0.0f },
    { "UK Garage", "1020001010200010", 40.0f, 15.0f, 8.0f },
    { "Drum & Bass", "1020001010200010", 50.0f, 20.0f, 0.0f },
    { "Breakbeat", "1020001010200010", 48.0f, 19.0f, 3.0f },
    { "Tribal House", "1020102010201020", 42.0f, 16.0f, 0.0f },
    { "Tech House", "1020102010201020", 33.0f, 11.0f, 1.0f },
    { "Electro", "1002100210021002", 25.0f, 8.0f, 0.0f },
    { "Dubstep", "1020001010200010", 35.0f, 14.0f, 0.0f },
    { "Trap", "1020001010200010", 55.0f, 22.0f, 0.0f },
    { "Future Bass", "1020102010201020", 38.0f, 13.0f, 0.0f },
    { "Hardstyle", "1002100210021002", 18.0f, 6.0f, 0.0f },
    { "Trance", "1020102010201020", 22.0f, 7.0f, 0.0f },
    { "Reggae", "0020002000200020", 70.0f, 28.0f, 15.0f },
    { "Bossa Nova", "1020100210201002", 65.0f, 25.0f, 12.0f },
    { "Samba", "1212102112121021", 75.0f, 30.0f, 8.0f },
    { "Cumbia", "1020102010201020", 60.0f, 24.0f, 10.0f },
    { "Baile Funk", "1000100010001000", 45.0f, 18.0f, 0.0f },
    { "Gqom", "1000020010000200", 65.0f, 26.0f, 5.0f },
    { "Amapiano", "1020001020100020", 55.0f, 22.0f, 8.0f },
    { "Tarraxinha", "1002001010020010", 50.0f, 20.0f, 12.0f },
    { "Moombahton", "1020002010200020", 45.0f, 17.0f, 6.0f },
};

// Has static storage, so getPatternParameters can return a reference to it.
constexpr GroovePatternParameters outOfRangeParameters { 35.0f, 12.0f, 0.0f };
} // namespace

GroovePatternManager::GroovePatternManager()
{
    patterns.clear();
    patterns.reserve ((size_t) (numBuiltInPatterns + numStyleProfiles));

    // Parameters stay at their zero defaults here and are filled in by index below, which relies
    // on this order of insertion.
    for (const auto& p : builtInPatterns)
        patterns.push_back ({ juce::String (p.name), juce::String (p.roles), {} });

    // Profile k lands at numBuiltInPatterns + k, so profile 5 has index 34.
    for (const auto& profile : styleProfiles)
        patterns.push_back ({ juce::String (profile.name), juce::String (profile.roles), {} });

    names.clear();
    names.reserve (patterns.size());
    // Runs after both groups are in, so that names and patterns have equal length and matching
    // indices.
    for (const auto& p : patterns)
        names.push_back (p.name);

    for (int i = 0; i < numBuiltInPatterns; ++i)
        patterns[(size_t) i].parameters = { builtInPatterns[i].shape, builtInPatterns[i].spread, builtInPatterns[i].swing };

    // Profiles carry their own Swing choice in the window; their block keeps Swing 0.
    for (int k = 0; k < numStyleProfiles; ++k)
        patterns[(size_t) (numBuiltInPatterns + k)].parameters = { styleProfiles[k].defaultShape, styleProfiles[k].defaultSpread, 0.0f };
}

int GroovePatternManager::getNumPatterns() const noexcept
{
    return (int) patterns.size();
}

bool GroovePatternManager::isValidIndex (int index) const noexcept
{
    return index >= 0 && (size_t) index < patterns.size();
}

juce::String GroovePatternManager::getPatternName (int index) const
{
    if (index < 0 || (size_t) index >= names.size())
        return {};
    return names[(size_t) index];
}

juce::String GroovePatternManager::getPatternString (int index) const
{
    if (! isValidIndex (index))
        return {};
    return patterns[(size_t) index].pattern;
}

// The reference points into the manager's own list and is valid only as long as the manager lives.
const GroovePatternParameters& GroovePatternManager::getPatternParameters (int index) const noexcept
{
    if (! isValidIndex (index))
        return outOfRangeParameters;
    return patterns[(size_t) index].parameters;
}
