#pragma once

#include <cstdint>

// One of the constant style records. Plain literals only, so the table is constant data
// with no start-up code.
struct StyleProfile
{
    const char* id;              // family.style.generation, stored as the arrangement's profile id
    const char* category;        // menu heading
    const char* name;            // menu text and pattern name
    const char* roles;           // 16 steps of '0' rest, '1' Source A, '2' Source B
    const char* accents;         // 16 digits '0'..'9', one gain contour value per step
    float microTimingMs;         // offset of every step that is not on a quarter note
    std::int32_t accentCycle;    // 3, 4, 5 or 7
    std::int32_t fillPeriodBars; // 1, 2 or 4
    std::uint16_t fillStepMask;  // bit k = step k may take a fill
    float defaultShape;          // Slice Shape, percent
    float defaultSpread;         // Spread, milliseconds
    float defaultFills;          // Fills, fraction 0..1
};

constexpr int numStyleProfiles = 60;

// The style profiles in menu order; list index of profile k is 29 + k.
extern const StyleProfile styleProfiles[numStyleProfiles];

// The profile at index 0..59, or nullptr.
const StyleProfile* getStyleProfile (int index) noexcept;
