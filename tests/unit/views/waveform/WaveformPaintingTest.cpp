#include "WaveformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace waveform::test;

namespace
{
const juce::Colour background (0xff000000u);
const juce::Colour wave (0xff3060ffu);
const juce::Colour accent (0xfff8701cu);

float distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen())
           + std::abs (a.getFloatBlue() - b.getFloatBlue());
}

bool isBackground (const juce::Image& image, int x, int y)
{
    return distance (image.getPixelAt (x, y), background) < 0.02f;
}

// Pixels in the rectangle that differ from the background.
int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isBackground (image, x, y) ? 0 : 1;
    return count;
}

// The accent at alpha 0.5 or more over a dark ground (the range tint at 0.14 is not): far more
// red than green; grey, white and blue are not.
bool isAccentish (juce::Colour c)
{
    return c.getFloatRed() > 2.0f * c.getFloatGreen() && c.getFloatRed() > 0.45f;
}

float loud (int i) { return std::sin ((float) i * 0.01f) * 0.4f; }

struct Source
{
    explicit Source (int width = 1028, int height = 239, int samples = 480000)
        : audio (makeSignal (2, samples, loud))
    {
        view.setSourceIndex (0);
        view.setColours (wave, background);
        // The window hands out the source only once one is loaded.
        view.getFullResolutionBuffer = [this] { return loaded ? &audio : nullptr; };
        view.onFileRequested = [] {};
        view.enableSourceControls();
        view.setBounds (0, 0, width, height);
    }

    void load()
    {
        loaded = true;
        view.setSliceMarkers ({}, 48000.0, {});
        view.setBuffer (&audio, 48000.0);
    }

    juce::AudioBuffer<float> audio;
    bool loaded = false;
    WaveformDisplay view;
};

struct Take
{
    explicit Take (int width = 1028, int height = 239) : audio (makeSignal (2, 96000, loud))
    {
        view.setTakeView (true);
        view.setSourceIndex (2);
        view.setColours (wave, background);
        view.setPatternColours (juce::Colour (0xff00ff00u), juce::Colour (0xff0000ffu));
        view.setBounds (0, 0, width, height);
    }

    juce::AudioBuffer<float> audio;
    WaveformDisplay view;
};
} // namespace

TEST (WaveformPainting, EmptyViewsShowTheirPromptAndTheHighlightOnlyWhenHovered)
{
    Source s (600, 160);
    const auto idle = paintComponent (s.view);
    MouseDriver (s.view).enter (300, 80);
    const auto hovered = paintComponent (s.view);
    writeArtefact (idle, "waveform-empty-source");
    writeArtefact (hovered, "waveform-empty-source-hovered");

    // The accent outline inset by one pixel, only while hovered.
    EXPECT_TRUE (isBackground (idle, 1, 80));
    EXPECT_GT (hovered.getPixelAt (1, 80).getRed(), 60);
    EXPECT_GT (hovered.getPixelAt (1, 80).getRed(), 2 * hovered.getPixelAt (1, 80).getGreen());
    EXPECT_GT (paintedPixels (idle, { 200, 70, 200, 20 }), 50);   // the prompt is drawn
    EXPECT_EQ (paintedPixels (idle, { 0, 0, 600, 40 }), 0);       // no overview without audio

    Take t (600, 160);
    const auto take = paintComponent (t.view);
    writeArtefact (take, "waveform-empty-take");
    EXPECT_GT (paintedPixels (take, { 100, 70, 400, 20 }), 50);
    // Different prompts: the take's is longer.
    EXPECT_GT (paintedPixels (take, { 100, 70, 100, 20 }), paintedPixels (idle, { 100, 70, 100, 20 }));
}

TEST (WaveformPainting, SourceWithRangeMarkersAndOverview)
{
    Source s;
    s.load();
    s.view.setSliceMarkers ({ 48000, 96000, 144000, 300000, 480000 - 1 }, 48000.0, { 144000 });
    s.view.setRange (0.25, 0.75);
    s.view.showWholeFile();
    const auto image = paintComponent (s.view);
    writeArtefact (image, "waveform-source-range-markers");

    const auto detail = waveform::detailArea (1028, 239);
    const int centre = detail.getY() + detail.getHeight() / 2;

    // Outside the range the waveform is darkened, inside tinted with the accent.
    const auto outside = image.getPixelAt (50, centre), inside = image.getPixelAt (500, centre);
    EXPECT_LT (outside.getBrightness(), 0.5f * inside.getBrightness());
    EXPECT_GT (inside.getFloatRed(), wave.getFloatRed());

    // IN and OUT lines at x 257 and 771, boxes inside the range.
    EXPECT_TRUE (isAccentish (image.getPixelAt (257, centre + 40)));
    EXPECT_TRUE (isAccentish (image.getPixelAt (771, centre + 40)));
    EXPECT_TRUE (isAccentish (image.getPixelAt (257 + 20, detail.getY() + 8)));   // IN box right of its line
    EXPECT_TRUE (isAccentish (image.getPixelAt (771 - 20, detail.getY() + 8)));   // OUT box left of its line

    // 480,000 samples over 1028 pixels (467 per pixel): full-height marker lines with dots.
    const int markerX = (int) (48000.0 / 480000.0 * 1028.0);
    // Outside the range at 0.35 of the accent, inside at 0.67.
    const auto dim = image.getPixelAt (markerX, detail.getBottom() - 10);
    const auto bright = image.getPixelAt ((int) (300000.0 / 480000.0 * 1028.0), detail.getBottom() - 10);
    EXPECT_NEAR (dim.getRed(), 0.35 * 0xf8, 4);
    EXPECT_GT (dim.getRed(), 2 * dim.getGreen());
    EXPECT_TRUE (isAccentish (bright));
    EXPECT_GT (bright.getRed(), dim.getRed() + 60);
    // The boundary start at 144,000 is never drawn: only the dimmed waveform there.
    const int boundaryX = (int) std::floor (144000.0 / 480000.0 * 1028.0);
    EXPECT_EQ (image.getPixelAt (boundaryX, detail.getY() + 6), image.getPixelAt (boundaryX + 4, detail.getY() + 6));
    EXPECT_NE (image.getPixelAt (markerX, detail.getY() + 6), image.getPixelAt (markerX + 4, detail.getY() + 6));

    // The overview shows the file and the whole-file window.
    EXPECT_GT (paintedPixels (image, { 60, 2, 880, 22 }), 5000);
    EXPECT_GT (paintedPixels (image, { 0, 2, 57, 22 }), 20);   // "OVERVIEW"
    // Info strip texts left of the snap box.
    EXPECT_GT (paintedPixels (image, { 0, 216, 800, 22 }), 100);
}

TEST (WaveformPainting, MarkersThinOutWithZoom)
{
    // 4,800,000 samples over 1000 pixels: 4,800 per pixel zoomed out, 42 at zoom 112.
    juce::AudioBuffer<float> audio (1, 4800000);
    audio.clear();
    WaveformDisplay view;
    view.setColours (wave, background);
    view.getFullResolutionBuffer = [&audio] { return &audio; };
    view.enableSourceControls();
    view.setBounds (0, 0, 1000, 200);
    view.setBuffer (&audio, 48000.0);

    // A marker every 1,200 samples: four per pixel zoomed out.
    std::vector<std::int64_t> markers;
    for (std::int64_t m = 1200; m < 4800000; m += 1200)
        markers.push_back (m);
    view.setSliceMarkers (markers, 48000.0, {});
    view.setRange (0.0, 1.0);

    const auto detail = waveform::detailArea (1000, 200);
    auto columnsWithTicks = [&] (const juce::Image& image, int y)
    {
        int n = 0;
        for (int x = 5; x < 995; ++x)   // clear of the IN and OUT lines
            n += isAccentish (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    };

    const auto out = paintComponent (view);
    writeArtefact (out, "waveform-markers-zoomed-out");
    EXPECT_LE (columnsWithTicks (out, detail.getY() + 5), 2 * (1000 / 15 + 1));   // one per 15 pixels
    EXPECT_GT (columnsWithTicks (out, detail.getY() + 5), 1000 / 15 - 2);
    EXPECT_EQ (columnsWithTicks (out, detail.getY() + 30), 0);                   // 8-pixel ticks only

    view.setRange (0.5, 0.5 + 1.0 / 112.0 / 1.1);   // about 42 samples per pixel
    const auto in = paintComponent (view);
    writeArtefact (in, "waveform-markers-zoomed-in");
    EXPECT_GT (columnsWithTicks (in, detail.getY() + 60), 20);                   // full-height lines
}

TEST (WaveformPainting, WaveformColumnsFromThePeaksAndFromTheFullBuffer)
{
    // A click of 0.5 at sample 100,000 in silence, and a whisper below the floor at 300,000.
    juce::AudioBuffer<float> audio (1, 480000);
    audio.clear();
    audio.setSample (0, 100000, 0.5f);
    audio.setSample (0, 300000, 0.000005f);

    // No source controls: the waveform fills the view, with no range drawn over it.
    WaveformDisplay view;
    view.setColours (wave, background);
    view.getFullResolutionBuffer = [&audio] { return &audio; };
    view.setBounds (0, 0, 1000, 142);
    view.setBuffer (&audio, 48000.0);
    view.setSliceMarkers ({}, 48000.0, {});

    const int centre = 71;
    const auto image = paintComponent (view);
    writeArtefact (image, "waveform-peaks-zoomed-out");

    // The click's column reaches 0.5 x (142 - 2) / 2 = 35 pixels each way.
    EXPECT_EQ (image.getPixelAt (208, centre - 34), wave);
    EXPECT_EQ (image.getPixelAt (208, centre + 34), wave);
    EXPECT_TRUE (isBackground (image, 208, centre - 36));
    // Silence and the whisper draw nothing but the centre line.
    for (const int x : { 400, 625 })
    {
        EXPECT_TRUE (isBackground (image, x, centre - 1)) << x;
        EXPECT_TRUE (isBackground (image, x, centre + 1)) << x;
        EXPECT_FALSE (isBackground (image, x, centre)) << x;
    }

    // Any audible column is at least 1.3 pixels tall.
    audio.setSample (0, 300000, 0.0001f);
    view.setBuffer (&audio, 48000.0);
    const auto quiet = paintComponent (view);
    EXPECT_FALSE (isBackground (quiet, 625, centre - 1));

    // Zoomed in to 10 samples per pixel: the full buffer is read and the click is one column.
    view.setRange (100000.0 / 480000.0 - 0.0095, 100000.0 / 480000.0 + 0.0095);
    const auto zoomed = paintComponent (view);
    writeArtefact (zoomed, "waveform-full-resolution-zoomed-in");
    int loudColumns = 0;
    for (int x = 0; x < 1000; ++x)
        loudColumns += zoomed.getPixelAt (x, centre - 30) == wave ? 1 : 0;
    EXPECT_EQ (loudColumns, 1);
}

TEST (WaveformPainting, TakeEventsSelectionPatternAndPlayhead)
{
    Take t (1000, 200);
    t.view.setBuffer (&t.audio, 48000.0);
    t.view.setArrangement (makeArrangement (96000, { { 1, 0, 24000 }, { 2, 48000, 4800, 0.0f }, { 3, 72000, 24000, 0.0f },
                                                     { 4, 60000, 40 }, { 5, 30000, 2000, 0.0f } }));
    t.view.setPattern ("10201020");
    auto plain = paintComponent (t.view);
    writeArtefact (plain, "waveform-take-events-pattern");

    // Below the waveform (rows 60..140): steps of 125 pixels, '1' green, '2' blue, separators between.
    EXPECT_GT (plain.getPixelAt (60, 190).getGreen(), plain.getPixelAt (190, 190).getGreen() + 20);
    EXPECT_GT (plain.getPixelAt (300, 190).getBlue(), plain.getPixelAt (440, 190).getBlue() + 20);
    EXPECT_GT (plain.getPixelAt (375, 190).getBrightness(), plain.getPixelAt (380, 190).getBrightness() + 0.05f);

    // Event 2 is drawn over x 500..550, where a click selects it: start over the take's length.
    EXPECT_TRUE (isAccentish (plain.getPixelAt (500, 190)) || plain.getPixelAt (500, 190).getRed() > 60);
    EXPECT_LT (plain.getPixelAt (496, 190).getRed(), 30);
    // The 40-frame event at x 625 is drawn 3 pixels wide, not 0.4.
    for (const int x : { 625, 626, 627 })
        EXPECT_GT (plain.getPixelAt (x, 190).getRed(), 10) << x;
    EXPECT_LT (plain.getPixelAt (630, 190).getRed(), 5);

    // "MUTED" only in a muted box at least 42 pixels wide.
    auto brightPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return n;
    };
    EXPECT_GT (brightPixels (plain, { 760, 4, 230, 15 }), 30);
    EXPECT_GT (brightPixels (plain, { 504, 4, 42, 15 }), 10);
    EXPECT_EQ (brightPixels (plain, { 314, 4, 18, 15 }), 0);
    EXPECT_EQ (brightPixels (plain, { 40, 4, 170, 15 }), 0);   // not muted

    MouseDriver mouse (t.view);
    mouse.enter (100, 100);
    mouse.click (100, 100);
    mouse.move (800, 100);
    t.view.setPlayheadPosition (0.4);
    const auto selected = paintComponent (t.view);
    writeArtefact (selected, "waveform-take-selection-playhead");

    // Selected: the yellow outline; hovered: the full base colour instead of 0.45 of it.
    EXPECT_GT (selected.getPixelAt (100, 1).getGreen(), 150);
    EXPECT_LT (plain.getPixelAt (100, 1).getGreen(), 100);
    EXPECT_GT (selected.getPixelAt (870, 198).getRed(), plain.getPixelAt (870, 198).getRed() + 25);

    // The playhead: a near-white line and its triangle at the top.
    auto whitish = [] (juce::Colour c) { return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 170; };
    EXPECT_TRUE (whitish (selected.getPixelAt (400, 170)));
    EXPECT_TRUE (whitish (selected.getPixelAt (401, 2)));
    EXPECT_FALSE (whitish (plain.getPixelAt (400, 170)));

    // A playhead at either end is drawn; outside 0..1 it is not.
    for (const auto& [position, x, drawn] : { std::tuple { 0.0, 0, true }, std::tuple { 1.0, 999, true },
                                              std::tuple { 1.5, 999, false }, std::tuple { -1.0, 0, false } })
    {
        t.view.setPlayheadPosition (position);
        const auto image = paintComponent (t.view);
        EXPECT_EQ (whitish (image.getPixelAt (x, 170)), drawn) << position;
    }
}

TEST (WaveformPainting, NarrowRangePutsTheBoxesOutsideAndASourceNeverShowsThePattern)
{
    Source s (1000, 200, 100000);
    s.load();
    s.view.setPattern ("1111");
    s.view.setRange (0.5, 0.53);
    s.view.showWholeFile();   // IN at 500, OUT at 530: narrower than 56 pixels
    const auto image = paintComponent (s.view);
    writeArtefact (image, "waveform-source-narrow-range");

    EXPECT_TRUE (isAccentish (image.getPixelAt (500 - 20, 37)));   // IN box left of its line
    EXPECT_TRUE (isAccentish (image.getPixelAt (530 + 20, 37)));   // OUT box right of its line
    EXPECT_FALSE (isAccentish (image.getPixelAt (515, 37)));
    EXPECT_LT (image.getPixelAt (100, 35).getGreen(), 0x30);       // no '1' tint
}
