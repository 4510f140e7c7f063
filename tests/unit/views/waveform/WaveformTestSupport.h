#pragma once

#include "engine/records/Arrangement.h"
#include "views/waveform/WaveformDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace waveform::test
{
// Buttons held at a press, with key modifiers (juce::ModifierKeys::shiftModifier and so on).
inline juce::ModifierKeys left (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra); }
inline juce::ModifierKeys right (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | extra); }

// Mouse gestures on a component through its handlers, as the framework delivers them: the
// press position and time travel with every event of the gesture.
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& target) : component (target) {}

    void down (float x, float y, juce::ModifierKeys mods = left(), int clicks = 1);
    void drag (float x, float y);
    void up (float x, float y);
    void click (float x, float y, juce::ModifierKeys mods = left());
    void doubleClick (float x, float y, juce::ModifierKeys mods = left());
    void move (float x, float y, juce::ModifierKeys mods = {});
    void enter (float x, float y);
    void wheel (float x, float y, float deltaY);

    // A press, drags through every x in between (one pixel apart) and a release.
    void dragAcross (float fromX, float toX, float y, juce::ModifierKeys mods = left());

private:
    juce::MouseEvent make (float x, float y, juce::ModifierKeys mods, int clicks) const;

    juce::Component& component;
    juce::Point<float> pressPosition;
    juce::Time pressTime;
    juce::ModifierKeys pressMods;
    int pressClicks = 1;
    bool dragged = false;
};

// Listener calls as text, in order: "moved 30000 35200 0", "removed 2 0", "added 50000 0".
struct RecordingListener final : WaveformDisplayListener
{
    std::vector<std::string> calls;

    void sliceMoved (std::int64_t from, std::int64_t to, int source) override;
    void sliceRemoved (int index, int source) override;
    void sliceAdded (std::int64_t position, int source) override;
};

// Records the areas the component asks to repaint (install with setCachedComponentImage).
struct RepaintRecorder final : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>>* areas = nullptr;
    int* wholeRepaints = nullptr;

    explicit RepaintRecorder (std::vector<juce::Rectangle<int>>& a, int& whole) : areas (&a), wholeRepaints (&whole) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++*wholeRepaints; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas->push_back (area); return true; }
    void releaseResources() override {}
};

struct EventSpec
{
    std::int64_t id;
    int start;
    int length;
    float velocity = 0.75f;
};

// A valid arrangement of the given events over frames frames at 48 kHz.
quimber::Arrangement makeArrangement (int frames, const std::vector<EventSpec>& events);

// A mono or stereo buffer whose sample i is fn (i).
juce::AudioBuffer<float> makeSignal (int channels, int samples, float (*fn) (int));

// A painted image of the component (its children included).
juce::Image paintComponent (juce::Component& c);

// Writes an image as PNG into the build's test-artefacts folder; returns the file.
juce::File writeArtefact (const juce::Image& image, const juce::String& name);
} // namespace waveform::test
