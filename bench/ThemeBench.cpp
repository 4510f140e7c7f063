// What opening a window costs the theme: a look-and-feel plus the first paint of one knob and
// one fader. The first instance of a process decodes the film strips; a second must not.
#include "views/FilmStrips.h"
#include "views/ModernLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
void createThemeAndPaintKnobAndFader()
{
    ModernLookAndFeel lookAndFeel;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    juce::Slider fader (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    knob.setSize (80, 80);
    fader.setSize (240, 32);

    juce::Image image (juce::Image::ARGB, 240, 120, true);
    juce::Graphics g (image);
    for (auto* slider : { &knob, &fader })
    {
        slider->setValue (0.4, juce::dontSendNotification);
        slider->setLookAndFeel (&lookAndFeel);
        slider->paintEntireComponent (g, true);
        slider->setLookAndFeel (nullptr);
    }
    benchmark::DoNotOptimize (image.getPixelAt (40, 40));
}

// The pictures live as long as the framework does; each benchmark holds it for its run.
// Runs once: only the first instance pays for decoding (and for the font scan).
void BM_ThemeFirstInstance (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    for (auto _ : state)
        createThemeAndPaintKnobAndFader();
}
BENCHMARK (BM_ThemeFirstInstance)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_ThemeSecondInstance (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    createThemeAndPaintKnobAndFader();   // the first window
    for (auto _ : state)
        createThemeAndPaintKnobAndFader();
}
BENCHMARK (BM_ThemeSecondInstance)->Unit (benchmark::kMicrosecond);
} // namespace
