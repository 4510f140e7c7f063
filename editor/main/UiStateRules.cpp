/*
 * Reads stored UI state into usable values and builds the control trees it is compared with. Most
 * readers parse strictly, fall back to a default when a property is absent or malformed, and then
 * limit the number to its range. Callers get the controls from controlsOf, which translates the
 * older flat layout when there is no controls child, and pass them to the readers. inTodaysForm
 * brings a stored tree into the shape of a current one, so that differences of type or rounding do
 * not look like edits.
 */
#include "editor/main/UiStateRules.h"

#include "engine/records/StoredValues.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"

#include <algorithm>
#include <cmath>

namespace doc = quimber::uidoc;

namespace quimber::uistate
{
namespace
{
// The shown value where the two differ only by rounding: a knob's step makes -0.8 into
// -0.7999999999999972, and an older release wrote -0.8.
double sameNumberAs (double shown, double stored)
{
    // The tolerance is 1e-9 for stored values up to 1 in size and grows with larger ones: 2e-7 at
    // 200. A stored -0.81 against a shown -0.8 differs by far more, so the stored value is kept.
    return std::abs (shown - stored) <= 1.0e-9 * std::max (1.0, std::abs (stored)) ? shown : stored;
}
} // namespace

float readUiScale (const juce::ValueTree& root)
{
    // Read as the framework reads text: "abc" is 0, which the clamp turns into the smallest size.
    const double scale = readStoredDouble (root[doc::uiScale], 1.0);
    // The finite test comes before the clamp because NaN has no order and would not be limited
    // reliably; it falls back to 1.0.
    return (float) juce::jlimit (0.8, 1.5, std::isfinite (scale) ? scale : 1.0);
}

EditorSize editorSizeFor (float scale)
{
    // Scale 0.8 gives 864 x 696 and scale 1.5 gives 1620 x 1305.
    return { juce::roundToInt (1080.0 * (double) scale), juce::roundToInt (870.0 * (double) scale) };
}

int readMidiKey (const juce::ValueTree& root)
{
    return juce::jlimit (0, 127, strictTruncatedIntOr (root, doc::midiKey, 60));
}

int readSnapMode (const juce::ValueTree& root, int source)
{
    return strictTruncatedIntOr (root, doc::sourceSnapPrefix + juce::String (source), 2);
}

float readBpm (const juce::ValueTree& controls)
{
    return (float) juce::jlimit (60.0, 200.0, strictDoubleOr (controls, doc::bpm, 120.0));
}

int readPreset (const juce::ValueTree& controls, int styleCount)
{
    // The inner max keeps the upper limit from falling to -1, below the lower one, when there are
    // no styles. With 89 styles a stored 100 becomes 88.
    return juce::jlimit (0, std::max (0, styleCount - 1), strictTruncatedIntOr (controls, doc::preset, 0));
}

std::optional<double> readFinite (const juce::ValueTree& tree, const juce::Identifier& name)
{
    double value = 0.0;
    // An absent property and one that does not parse give the same empty result, so the caller
    // cannot tell them apart.
    if (! tree.hasProperty (name) || ! parseStrictDouble (tree[name], value))
        return std::nullopt;
    return value;
}

void readPhrasePresets (const juce::ValueTree& controls, EventCurves& presets)
{
    presets.phraseBars = juce::jlimit (1, 4, strictTruncatedIntOr (controls, doc::phraseBars, 1));
    for (int k = 0; k < 4; ++k)
    {
        const juce::String n (k);
        presets.curveMode[(size_t) k] = juce::jlimit (0, 3, strictTruncatedIntOr (controls, doc::curveModePrefix + n, 0));
        const double amount = strictDoubleOr (controls, doc::curveAmountPrefix + n, 0.0);
        presets.curveAmount[(size_t) k] = (float) juce::jlimit (0.0, 1.0, amount);
    }
}

SourceSelection readSelection (const juce::ValueTree& controls, int source)
{
    const juce::String n (source);
    const double start = strictDoubleOr (controls, doc::rangeStartPrefix + n, 0.0);
    const double end = strictDoubleOr (controls, doc::rangeEndPrefix + n, 1.0);
    const double gain = strictDoubleOr (controls, doc::sourceGainPrefix + n, 1.0);

    SourceSelection selection;
    // Start and end are accepted only as a pair: 0.2 to 1.5 is dropped whole, not trimmed to 0.2
    // to 1.0, and the selection keeps its own default range. An empty range, with start equal to
    // end, is dropped too.
    if (0.0 <= start && start < end && end <= 1.0)
    {
        selection.rangeStart = start;
        selection.rangeEnd = end;
    }
    // Judged apart from the range, so a bad range does not cost a good gain. Zero, negative or too
    // large gains leave the default in place rather than being clamped.
    if (gain > 0.0 && gain <= (double) SourceSelection::maxGain)
        selection.gain = (float) gain;
    return selection;
}

float readSensitivity (const juce::ValueTree& controls)
{
    // Stored in percent, returned as a fraction: 50 becomes 0.5.
    return (float) juce::jlimit (0.0, 1.0, strictDoubleOr (controls, doc::sensitivity, 50.0) / 100.0);
}

juce::ValueTree controlsOf (const juce::ValueTree& root)
{
    auto controls = root.getChildWithName (doc::controls);
    if (controls.isValid())
        return controls;

    // The fallback is in the old unit and is scaled like a stored value: fills 0.4 x 100 = 40
    // percent, sensitivity 0.5 x 100 = 50 percent.
    const auto copy = [&root] (const char* from, double fallback, double factor)
    {
        return strictDoubleOr (root, from, fallback) * factor;
    };
    // A new tree that is not attached to root, so reading an old state does not alter it. Controls
    // without an old counterpart here, such as swing, are left out, and readers then use their
    // fallbacks.
    controls = juce::ValueTree (doc::controls);
    controls.setProperty (doc::bpm, copy (doc::currentBpm, 120.0, 1.0), nullptr);
    controls.setProperty (doc::preset, strictTruncatedIntOr (root, doc::legacyPattern, 0), nullptr);
    controls.setProperty (doc::groove, copy (doc::legacyGroove, 35.0, 1.0), nullptr);
    controls.setProperty (doc::spread, copy (doc::legacySpread, 12.0, 1.0), nullptr);
    controls.setProperty (doc::fills, copy (doc::legacyFills, 0.4, 100.0), nullptr);
    controls.setProperty (doc::timingMin, copy (doc::legacyTimingMin, -0.8, 1.0), nullptr);
    controls.setProperty (doc::timingMax, copy (doc::legacyTimingMax, 0.8, 1.0), nullptr);
    controls.setProperty (doc::silence, copy (doc::legacySilence, 0.0, 1.0), nullptr); // stored in percent already
    controls.setProperty (doc::sensitivity, copy (doc::legacySensitivity, 0.5, 100.0), nullptr);
    return controls;
}

const std::array<StoredKnob, numKnobs>& storedKnobs()
{
    static const std::array<StoredKnob, numKnobs> knobs { {
        { doc::groove, sliceShapeKnob }, { doc::spread, spreadKnob },       { doc::fills, fillsKnob },
        { doc::swing, swingKnob },       { doc::timingMin, timingMinKnob }, { doc::timingMax, timingMaxKnob },
        { doc::silence, silenceKnob },   { doc::sensitivity, sensitivityKnob }, { doc::varietyA, varietyAKnob },
        { doc::varietyB, varietyBKnob },
    } };
    return knobs;
}

juce::ValueTree defaultControls (const juce::String& steps)
{
    juce::ValueTree controls (doc::controls);
    controls.setProperty (doc::bpm, 120.0, nullptr);
    // The value types matter: whole numbers are stored as int, amounts as double and flags as
    // bool, and inTodaysForm picks its parser by the type it finds in a tree.
    controls.setProperty (doc::phraseBars, 1, nullptr);
    for (int k = 0; k < 4; ++k)
        controls.setProperty (doc::curveModePrefix + juce::String (k), 0, nullptr);
    for (int k = 0; k < 4; ++k)
        controls.setProperty (doc::curveAmountPrefix + juce::String (k), 0.0, nullptr);
    controls.setProperty (doc::preset, 0, nullptr);
    controls.setProperty (doc::custom, false, nullptr);
    controls.setProperty (doc::steps, steps, nullptr);

    // Initial values come from the knob table, so a changed knob default needs no edit here.
    for (const auto& stored : storedKnobs())
        controls.setProperty (stored.name, knobTable()[(size_t) stored.knob].initial, nullptr);

    for (int i = 0; i < 2; ++i)
    {
        const juce::String n (i);
        controls.setProperty (doc::rangeStartPrefix + n, 0.0, nullptr);
        controls.setProperty (doc::rangeEndPrefix + n, 1.0, nullptr);
        controls.setProperty (doc::sourceGainPrefix + n, 1.0, nullptr);
    }
    controls.appendChild (createEventCurvesTree (EventCurves()), nullptr);
    return controls;
}

juce::ValueTree inTodaysForm (const juce::ValueTree& stored, const juce::ValueTree& today, const juce::ValueTree& defaults)
{
    // The result takes its property names, their order and its child types from today; properties
    // that only stored has are dropped.
    juce::ValueTree form (today.getType());
    for (int p = 0; p < today.getNumProperties(); ++p)
    {
        const auto name = today.getPropertyName (p);
        const auto& kind = today[name];
        // Today's own value stands in when the defaults lack the property too.
        const auto fallback = defaults.getProperty (name, kind);
        juce::var value = fallback;
        if (stored.hasProperty (name))
        {
            // State restored from XML holds its values as text, so the type of today's value
            // decides how to parse. A stored "120" becomes the double 120.0 where today holds a
            // double.
            if (kind.isBool())
                value = strictBoolOr (stored, name, (bool) fallback);
            else if (kind.isInt() || kind.isInt64())
                value = strictTruncatedIntOr (stored, name, (int) fallback);
            else if (kind.isDouble())
                value = strictDoubleOr (stored, name, (double) fallback);
            else
                value = stored[name].toString();
        }
        // Fallback values pass through here as well, and an int among them becomes a double,
        // matching today's type.
        if (kind.isDouble() && (value.isDouble() || value.isInt() || value.isInt64()))
            value = sameNumberAs ((double) kind, (double) value);
        form.setProperty (name, value, nullptr);
    }

    for (const auto& child : today)
    {
        auto chosen = stored.getChildWithName (child.getType());
        if (! chosen.isValid())
            chosen = defaults.getChildWithName (child.getType());
        // Copied because a ValueTree node can have only one parent; appending the original would
        // interfere with the tree it belongs to. Order of choice: stored, defaults, then today's
        // own child.
        form.appendChild ((chosen.isValid() ? chosen : child).createCopy(), nullptr);
    }
    return form;
}
} // namespace quimber::uistate
