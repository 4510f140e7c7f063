#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The film-strip pictures of the knob and the horizontal fader: their geometry (the artwork
// generator draws to it), the shared decoded pictures, and a fader and a knob painted from them.
namespace FilmStrips
{
// Knob strip: knobFrameCount square frames stacked top to bottom, frame n at rows 250 n ..
constexpr int knobFrameSize = 250;
constexpr int knobFrameCount = 128;

// Fader strip: one row of faderRowHeight per thumb position; the thumb of row n is centred at
// x = faderThumbFirstX + faderThumbTravel * n / (faderFrameCount - 1) and, row-locally, at
// y = faderCentreY, which lands on the slider's centre line.
constexpr int faderWidth = 522;
constexpr int faderRowHeight = 102;
constexpr int faderFrameCount = 150;
constexpr int faderThumbFirstX = 57;
constexpr int faderThumbTravel = 400;
constexpr int faderThumbWidth = 70;
constexpr int faderCentreY = 41;

// The track is cut from a band of the middle row in three pieces: a left cap, a middle piece
// stretched to length and a right cap. Every row draws its track in the same row-local band.
constexpr int faderBandY = 7568;
constexpr int faderBandHeight = 42;
constexpr int faderLeftCapX = 31;
constexpr int faderMiddleX = 100;
constexpr int faderMiddleWidth = 100;
constexpr int faderRightCapX = 469;
constexpr int faderCapWidth = 18;

// The scale ring drawn behind a knob.
constexpr int scaleRingSize = 302;

// The decoded pictures. Each is decoded once, on first use, and then shared by every window of
// the process until the framework shuts down: opening a second window decodes nothing.
juce::Image knobStrip();
juce::Image faderStrip();
juce::Image scaleRing();

// Frame selection, rounded as the framework's roundToInt does (halves to even).
int faderFrame (float sliderPos, int x, int width);
int knobFrame (float sliderPosProportional);
juce::Rectangle<int> faderThumbSource (int frame);
juce::Rectangle<int> knobSource (int frame);

// A fader or a knob painted from the given pictures; an invalid fader strip draws nothing.
void drawFader (juce::Graphics&, const juce::Image& strip, int x, int y, int width, int height, float sliderPos,
                juce::Slider&, juce::Colour valueColour);
void drawKnob (juce::Graphics&, const juce::Image& strip, const juce::Image& ring, int x, int y, int width,
               int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
               juce::Slider&);
} // namespace FilmStrips
