/*
 * Lets a test put a FullMainComponent into known states and read back the results without a host
 * or mouse. The accessor forwards to the window's own members, so it holds no state beyond a
 * reference. The statetest helpers supply the rest: repeatable WAV files as input, a processor and
 * window wired together with the timer stopped, and conversions between state blocks and text. A
 * test therefore calls the window's timer callback itself whenever it wants time-driven work to
 * run.
 */
#pragma once

#include "editor/main/FullMainComponent.h"
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/SandboxHome.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

// Reaches the window's state for the UI state and recall tests.
struct MainWindowStateTestAccess
{
    FullMainComponent& w;

    RemixAudioProcessor& engine() { return *w.engine; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    WaveformDisplay& view (int i) { return *w.waveformViews[(size_t) i]; }
    juce::Slider& knob (const char* name) { return w.knobFor (name); }
    juce::ComboBox& styleBox() { return w.styleBox; }
    juce::TextEditor& tempoEditor() { return w.tempoEditor; }
    juce::String status() const { return w.statusLabel.getText(); }
    juce::TextButton& normalizeButton (int i) { return w.normalizeButtons[(size_t) i]; }
    juce::TextButton& autoButton (int i)
    {
        // The array order defines the index: 0 groove, 1 spread, 2 fills, 3 swing. There is no
        // range check.
        juce::TextButton* buttons[] = { &w.autoGrooveButton, &w.autoSpreadButton, &w.autoFillsButton, &w.autoSwingButton };
        return *buttons[i];
    }
    juce::TextButton& useSelectedStyleButton() { return w.useSelectedStyleButton; }
    juce::ToggleButton& toggle (int i)
    {
        juce::ToggleButton* toggles[] = { &w.hostSyncToggle, &w.midiTriggerToggle, &w.autoRemixToggle };
        return *toggles[i];
    }

    // The non-const references below let a test write the field directly; such a write runs no
    // window code.
    float& bpm() { return w.bpm; }
    float& uiScale() { return w.uiScale; }
    int& midiKey() { return w.midiKey; }
    bool& hostSyncEnabled() { return w.hostSyncEnabled; }
    bool& midiTriggerEnabled() { return w.midiTriggerEnabled; }
    bool& autoRemix() { return w.autoRegenerateOnChange; }
    bool& restoringState() { return w.restoringState; }
    bool& fillingEmptyTakes() { return w.fillingEmptyTakes; }
    bool hasRenderedTake() const { return w.hasRenderedTake; }
    double& autoRegenerateAtMs() { return w.autoRegenerateAtMs; }
    const juce::MemoryBlock& renderedWav() const { return w.renderedWav; }
    juce::File lastRenderFile() const { return w.lastRenderFile; }
    const juce::String& lastRenderedControlsXml() const { return w.lastRenderedControlsXml; }
    juce::File sourceFile (int i) const { return w.sourceFiles[(size_t) i]; }
    juce::String sourceInfo (int i) const { return w.sourceInfoLabels[(size_t) i].getText(); }
    double sourceRate (int i) const { return w.sourceSampleRates[(size_t) i]; }
    SourceSelection& selection (int i) { return w.sourceSelections[(size_t) i]; }
    bool normalized (int i) const { return w.normalized[(size_t) i]; }
    quimber::EventCurves& eventCurves() { return w.eventCurves; }
    void setClock (std::function<double()> c) { w.clock = std::move (c); }

    void changeRange (int i, double start, double end) { w.applySourceRange (i, start, end); }
    void normalize (int i) { w.normalizeSource (i); }
    // Calls the handler directly, so it runs before this returns, with no message loop needed.
    void clickCreate() { w.buttonClicked (&w.createButton); }
    // JUCE reserves id 0 for no selection, so index 0 becomes id 1. The synchronous notification
    // runs the listeners before this returns.
    void selectStyle (int index) { w.styleBox.setSelectedId (index + 1, juce::sendNotificationSync); }
};

namespace statetest
{
// Drum-like material: a decaying noise burst every period frames, so the detector finds slices.
inline juce::AudioBuffer<float> burstSource (int frames, int period, float pitch, std::uint32_t seed)
{
    std::mt19937 noise (seed);
    return quimber::test::makeAudio (2, frames, [&] (int c, int i)
    {
        // Restarts at 0 every period, which snaps the envelope back to 1 and gives a sharp onset.
        const int t = i % period;
        // Time constant of 882 frames (20 ms): with a period of 11025 the level has fallen to
        // about exp(-12.5) before the next burst.
        const float envelope = std::exp (-(float) t / (0.02f * 44100.0f));
        // The remainder 0 to 2000 maps to -1 to 1.
        const float n = (float) (noise() % 2001) / 1000.0f - 1.0f;
        // Peaks at 0.9 * 0.9 = 0.81, which stays below full scale.
        return envelope * (0.5f * n + 0.4f * std::sin (pitch * (float) t)) * (c == 0 ? 0.9f : 0.8f);
    });
}

// Two short sources in a folder of their own.
struct Sources
{
    // Only picks an unused name, so the constructor must create the directory. Declared first
    // because a and b are built from it.
    juce::File folder = juce::File::createTempFile ("state-sources");
    juce::File a = folder.getChildFile ("a.wav"), b = folder.getChildFile ("b.wav");

    Sources()
    {
        folder.createDirectory();
        // Four seconds hold 176400 / 11025 = 16 bursts; the second file holds 132300 / 7350 = 18.
        quimber::writeWavFile (a, burstSource (44100 * 4, 11025, 0.05f, 1u), 44100.0, 16);
        quimber::writeWavFile (b, burstSource (44100 * 3, 7350, 0.21f, 2u), 44100.0, 16);
    }
    ~Sources() { folder.deleteRecursively(); }
};

// A processor with its window attached; the test drives every tick.
struct Instance
{
    // Declared before the window so that it is destroyed after it.
    QuimberAudioProcessor processor;
    FullMainComponent window;
    MainWindowStateTestAccess access { window };

    Instance()
    {
        processor.prepareToPlay (44100.0, 512);
        window.attachProcessor (&processor);
        processor.setMainComponent (&window);
        // Stopped after attaching, so ticks come only from explicit calls.
        window.stopTimer();
        window.timerCallback(); // takes the queued (empty) state
    }
    // Runs before the members are destroyed, so the processor doesn't keep a pointer to a dead
    // window.
    ~Instance() { processor.setMainComponent (nullptr); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock document;
        window.saveFullState (document);
        return document;
    }
    // Goes through the processor's host-facing call, whereas save() asks the window directly.
    juce::MemoryBlock chunk()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }
};

inline juce::String textOf (const juce::MemoryBlock& block)
{
    // Passes the size because the block need not end in a null.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
}

inline juce::MemoryBlock blockOf (const juce::String& text)
{
    // The byte count excludes the terminator, so "abc" gives 3 bytes.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace statetest
