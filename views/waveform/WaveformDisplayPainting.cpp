// Painting of the waveform display.
#include "views/waveform/WaveformDisplay.h"

#include "views/ModernLookAndFeel.h"
#include "views/waveform/WaveformPeaks.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour accent (0xfff8701cu);
const juce::Colour dimText (0xffa0a0a6u);
const juce::Colour text (0xfff4f5f6u);
const juce::Colour overviewFill (0xff151517u);
const juce::Colour handleLabel (0xff170c06u);
const juce::Colour selectedOutline (0xffffcf4du);
const juce::Colour stepSeparator (0xff808080u);

// A column whose peak is at or below this gets no line, which leaves just the centre line showing
// there.
constexpr float silentPeak = 0.00001f;
// Half a line's height in pixels for quiet but audible columns, so they stay visible instead of
// shrinking to nothing.
constexpr float minimumHalfHeight = 0.65f;
// Around the centre at 12.5, a full-scale peak spans y 2.61 to 22.39, which stays inside the view
// box that paintOverview draws from y 1 to 24.
constexpr float overviewHalfHeight = 9.89f;
constexpr float overviewCentre = 12.5f;
// Pixel distance between IN and OUT below which their labels flip to the outside. Two labels of 27
// px need 54 px, so from 56 px up both fit between the lines without touching.
constexpr double narrowRange = 56.0;
constexpr int handleWidth = 27;
constexpr int handleHeight = 16;
constexpr int mutedLabelMinWidth = 42;

juce::Font uiFont (float height, bool bold)
{
    return ModernLookAndFeel::themeFont (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Thin lines sit on whole pixel columns so that they stay crisp.
int pixelColumn (double x)
{
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined, and a high zoom can push positions far off the view. Flooring instead of
    // truncating puts -0.5 in column -1, not in column 0.
    return (int) std::floor (std::clamp (x, -1.0e6, 1.0e6));
}

juce::String secondsText (const char* label, double seconds)
{
    return juce::String (label) + " " + juce::String (seconds, 3) + " s";
}
} // namespace

// Layers go from back to front, so the order of calls matters: the range shading must follow the
// waveform it dims, and the markers must follow the shading to keep their own brightness. The
// playhead comes last and covers everything else.
void WaveformDisplay::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const bool loaded = getDurationSeconds() > 0.0;
    auto area = getLocalBounds();

    if (hasSourceControls && loaded)
    {
        // From here on, the waveform, range, markers and playhead are confined to the detail area.
        // Without source controls, or with nothing loaded, they use the full bounds.
        area = waveform::detailArea (getWidth(), getHeight());
        paintOverview (g);
    }

    if (peaks.empty())
        paintEmpty (g);
    else
        paintWaveform (g, area);

    if (hasSourceControls && loaded)
    {
        paintRange (g, area);
        paintInfoStrip (g);
    }

    if (isTakeView)
        paintEvents (g);

    paintMarkers (g, area);

    if (! hasSourceControls && loaded && ! pattern.empty())
        paintPattern (g);

    if (playheadVisible)
        paintPlayhead (g, area);
}

void WaveformDisplay::paintOverview (juce::Graphics& g)
{
    const auto strip = waveform::overviewStrip (getWidth());
    const auto label = waveform::overviewLabelCell();
    // Label and strip are tested together, so a repaint that touches neither, such as one lower in
    // the view, costs nothing here.
    if (! g.getClipBounds().intersects (label.getUnion (strip)))
        return;

    g.setColour (dimText);
    g.setFont (uiFont (11.0f, true));
    g.drawText ("OVERVIEW", label, juce::Justification::centredLeft, false);

    const int n = strip.getWidth();
    if (n <= 0)
        return;

    g.setColour (overviewFill);
    g.fillRoundedRectangle (strip.toFloat(), 3.0f);

    g.setColour (text.withAlpha (0.64f));
    // One peak per pixel column. Both limits are needed because the peak list may be longer or
    // shorter than the strip is wide; columns without a peak stay blank.
    for (size_t i = 0; i < overviewPeaks.size() && (int) i < n; ++i)
    {
        // The vertical zoom is applied before the cap, so a peak of 0.5 at zoom 3 is drawn at full
        // height and not beyond the strip.
        const float c = std::min (overviewPeaks[i] * verticalZoom, 1.0f) * overviewHalfHeight;
        if (c > 0.05f)
            g.drawVerticalLine (strip.getX() + (int) i, overviewCentre - c, overviewCentre + c);
    }

    const auto view = getViewWindow();
    // The box showing the visible part is at least 5 px wide, or the whole strip if that is
    // narrower, and never wider than the strip. With 400 px and 0.5% of the source in view, 2 px
    // becomes 5.
    const double c = std::max (std::min ((double) n, 5.0), std::min (view.width() * n, (double) n));
    // Since c never exceeds n, the upper limit cannot fall below the lower one, as std::clamp
    // requires. A widened box near the end is pushed left to stay in the strip: a start at 399 of
    // 400 px becomes 395.
    const double x = std::clamp (strip.getX() + view.start * n, (double) strip.getX(), strip.getX() + n - c);

    g.setColour (accent.withAlpha (0.16f));
    g.fillRoundedRectangle ((float) x, 1.0f, (float) c, 23.0f, 3.0f);
    g.setColour (accent.withAlpha (0.7f));
    // The half-pixel offset and the width reduced by one keep the 1 px outline within the filled
    // box.
    g.drawRoundedRectangle ((float) x + 0.5f, 1.5f, (float) std::max (c - 1.0, 0.0), 22.0f, 3.0f, 1.0f);
}

void WaveformDisplay::paintEmpty (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    // The highlight appears only when a file request would be handled, and on keyboard focus as
    // well as hover. Passing false counts focus on this component itself, not on its children.
    if (isEmptySourceView() && onFileRequested && (hovered || hasKeyboardFocus (false)))
    {
        const auto box = bounds.toFloat().reduced (1.0f);
        g.setColour (accent.withAlpha (0.07f));
        g.fillRoundedRectangle (box, 5.0f);
        g.setColour (accent.withAlpha (0.65f));
        g.drawRoundedRectangle (box, 5.0f, 1.0f);
    }

    g.setColour (dimText);
    g.setFont (uiFont (12.0f, false));
    if (isTakeView || emptyNote.isEmpty())
    {
        g.drawText (isTakeView ? "Generate a take, then drag it into your DAW" : "Click or drop audio here", bounds,
                    juce::Justification::centred, true);
        return;
    }

    // A long path gets up to three lines of the view's width, above the prompt.
    auto area = bounds.reduced (12, 0);
    // The lower half holds the prompt at its top and the upper half holds the note at its bottom,
    // so the two texts meet at the middle whatever the height.
    auto prompt = area.removeFromBottom (area.getHeight() / 2);
    g.drawText ("Click or drop audio here", prompt.removeFromTop (20), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffe8e8ec));
    g.setFont (uiFont (13.0f, false));
    g.drawFittedText (emptyNote, area.removeFromBottom (54), juce::Justification::centredBottom, 3, 0.9f);
}

// Draws one line per pixel column, mirrored about the centre, with its height taken from the
// loudest magnitude the column covers. Only columns inside the clip region are computed, so a
// small repaint stays cheap on a long source.
void WaveformDisplay::paintWaveform (juce::Graphics& g, juce::Rectangle<int> area)
{
    const int centre = area.getY() + area.getHeight() / 2;
    g.setColour (dimText.withAlpha (0.25f));
    g.drawHorizontalLine (centre, 0.0f, (float) getWidth());

    const auto columns = g.getClipBounds().getIntersection (area);
    if (columns.isEmpty())
        return;

    const auto view = getViewWindow();
    // Width in pixels of the entire source at the current zoom, not just of the visible part. The
    // minimum of 1 avoids a division by zero below.
    const double pixels = (double) std::max (getWidth(), 1) * zoom;
    const auto peakCount = (std::int64_t) peaks.size();
    const double peaksPerPixel = (double) peakSourceSamples / (pixels * samplesPerPeak);
    const double firstPeak = view.start * peakSourceSamples / samplesPerPeak;

    // Zoomed in so far that a pixel covers less than a cache block: read the source itself.
    const auto* full = fullBuffer();
    const std::int64_t fullSamples = full != nullptr ? full->getNumSamples() : 0;
    // With 480000 samples, 256 per peak and a view 800 px wide, zoom 2 gives 300 samples per pixel
    // and reads the cache; zoom 4 gives 150 and reads the source. Without a source buffer,
    // fullSamples is 0 and the cache is used at every zoom.
    const bool fullResolution = fullSamples > 0 && (double) samplesPerPeak > (double) fullSamples / pixels;
    const double samplesPerPixel = (double) fullSamples / pixels;
    const double firstSample = view.start * (double) fullSamples;

    // Leaves a pixel free above and below a full-scale line.
    const float halfRange = (float) (area.getHeight() - 2) / 2.0f;
    g.setColour (waveformColour);

    for (int m = columns.getX(); m < columns.getRight(); ++m)
    {
        const float v = fullResolution
                          ? waveform::largestMagnitude (*full, waveform::sampleSpanForColumn (m, samplesPerPixel, firstSample, fullSamples))
                          : waveform::largestPeak (peaks, waveform::peakSpanForColumn (m, peaksPerPixel, firstPeak, peakCount));

        // Silence is judged before the vertical zoom, so raising that zoom cannot turn a silent
        // column into a line.
        if (v > silentPeak)
        {
            // With a halfRange of 50 and zoom 1, a peak of 0.5 gives 25 px, while 0.001 gives 0.05
            // and is raised to 0.65.
            const float h = std::max (std::min (v * verticalZoom, 1.0f) * halfRange, minimumHalfHeight);
            g.drawVerticalLine (m, (float) centre - h, (float) centre + h);
        }
    }
}

void WaveformDisplay::paintRange (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto left = (double) area.getX(), right = (double) area.getRight();
    const auto top = (float) area.getY(), h = (float) area.getHeight();
    const double tIn = xOfFraction (rangeStart), tOut = xOfFraction (rangeEnd);
    // The clamped positions serve the shading; the unclamped tIn and tOut are kept to tell whether
    // a handle is off the view and how far apart the two really are.
    const auto xIn = (float) std::clamp (tIn, left, right), xOut = (float) std::clamp (tOut, left, right);

    if (g.getClipBounds().intersects (area))
    {
        g.setColour (juce::Colours::black.withAlpha (0.62f));
        g.fillRect ((float) left, top, std::max (xIn - (float) left, 0.0f), h);
        g.fillRect (xOut, top, std::max ((float) right - xOut, 0.0f), h);

        g.setColour (accent.withAlpha (0.14f));
        g.fillRect (std::min (xIn, xOut), top, std::max (xOut - xIn, 0.0f), h);

        g.setColour (accent.withAlpha (0.5f));
        g.drawHorizontalLine ((int) (top + h - 1.0f), xIn, xOut);
    }

    const int width = getWidth();
    const bool narrow = tOut - tIn < narrowRange;
    g.setFont (uiFont (11.0f, true));

    for (const bool isIn : { true, false })
    {
        const double t = isIn ? tIn : tOut;
        // Half a pixel of tolerance keeps a handle that rounding has put just past the edge, such
        // as OUT at the very end of the source.
        if (t < -0.5 || t > width + 0.5)
            continue;

        // Keeps the 2 px line wholly visible at either edge: in a view 800 px wide, k stays within
        // 1 to 799.
        const double k = std::clamp (t, 1.0, std::max ((double) width - 1.0, 1.0));
        g.setColour (accent);
        g.fillRect ((float) pixelColumn (k) - 1.0f, top, 2.0f, h);

        // Labels normally sit inside the range, IN to the right of its line and OUT to the left.
        // When narrow they swap: lines at 100 and 140 put IN at 73 to 100 and OUT at 140 to 167.
        const bool boxLeftOfLine = isIn ? narrow : ! narrow;
        const double boxX = std::clamp (boxLeftOfLine ? k - handleWidth : k, 0.0, (double) std::max (width - handleWidth, 0));
        const juce::Rectangle<float> box ((float) boxX, (float) waveform::detailTopInset, (float) handleWidth, (float) handleHeight);

        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (handleLabel);
        g.drawText (isIn ? "IN" : "OUT", box, juce::Justification::centred, false);
    }
}

void WaveformDisplay::paintInfoStrip (juce::Graphics& g)
{
    const auto strip = waveform::infoStrip (getWidth(), getHeight());
    if (! g.getClipBounds().intersects (strip))
        return;

    const int w = getWidth();
    // The right end is reserved first, 110 px for the snap cell and then up to 40 for its label.
    // The minimums keep e from going negative in a small view; at 600 px, e is 450 and each time
    // gets 150.
    const int snapCell = std::min (w, 110);
    const int snapLabel = std::min (w - snapCell, 40);
    const int e = w - snapCell - snapLabel;

    g.setColour (dimText);
    g.setFont (uiFont (11.0f, true));
    g.drawText ("SNAP", juce::Rectangle<int> (e, strip.getY(), snapLabel, strip.getHeight()), juce::Justification::centred, false);

    const double duration = getDurationSeconds();
    // Range limits are fractions of the duration: 0.25 to 0.75 of 4 s reads IN 1.000, LEN 2.000
    // and OUT 3.000.
    const juce::String texts[] = { secondsText ("IN", rangeStart * duration),
                                   secondsText ("LEN", (rangeEnd - rangeStart) * duration),
                                   secondsText ("OUT", rangeEnd * duration) };

    g.setColour (text);
    g.setFont (uiFont (12.0f, false));
    const double column = e / 3.0;
    for (int i = 0; i < 3; ++i)
    {
        const int x = (int) (i * column);
        g.drawFittedText (texts[i], juce::Rectangle<int> (x + 2, strip.getY(), (int) column - 4, strip.getHeight()),
                          juce::Justification::centredLeft, 1);
    }
}

void WaveformDisplay::paintEvents (juce::Graphics& g)
{
    if (arrangementLength <= 0)
        return;

    const auto length = (double) arrangementLength;
    const auto bounds = getLocalBounds().toFloat();
    const float height = (float) getHeight() - 2.0f;

    for (const auto& e : events)
    {
        const double x = xOfFraction ((double) e.start / length);
        // Short events are widened to 3 px so they remain visible when zoomed out.
        const double w = std::max (xOfFraction (((double) e.start + (double) e.length) / length) - x, 3.0);
        const juce::Rectangle<float> box ((float) x, 1.0f, (float) w, height);

        if (! (w > 0.0) || ! (height > 0.0f) || ! box.intersects (bounds))
            continue;

        const bool selected = selectedEventIds.count (e.id) != 0;
        const auto base = e.muted ? dimText : accent;

        g.setColour (base.withAlpha (selected ? 0.2f : 0.055f));
        g.fillRoundedRectangle (box, 4.0f);

        // Selection overrides both the hover and the muted colour of the outline.
        const auto outline = selected ? selectedOutline : base.withAlpha (e.id == hoveredEventId ? 1.0f : 0.45f);
        g.setColour (outline);
        g.drawRoundedRectangle (box, 4.0f, selected ? 2.0f : 1.0f);

        if (e.muted && w >= mutedLabelMinWidth)
        {
            g.setFont (uiFont (10.0f, true));
            g.drawText ("MUTED",
                        juce::Rectangle<float> ((float) x + 3.0f, 4.0f, (float) std::max (w - 6.0, 0.0),
                                                std::min (std::max ((float) getHeight() - 8.0f, 0.0f), 15.0f)),
                        juce::Justification::centred, true);
        }
    }
}

// Draws at most one marker per cell of a few pixels, so the cost depends on the width painted and
// not on how many markers there are.
void WaveformDisplay::paintMarkers (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (isTakeView)
        return;

    const auto total = getTotalSamples();
    const auto visible = g.getClipBounds().getIntersection (area);
    if (total < 1 || ! (getDurationSeconds() > 0.0) || visible.isEmpty())
        return;

    const double perPixel = (double) total / ((double) std::max (getWidth(), 1) * zoom);
    // Cells widen as more samples fall on a pixel: 4800000 samples over 800 px give 6000 per pixel
    // and 15 px cells at zoom 1, 300 and 8 px at zoom 20, 60 and 3 px at zoom 100.
    const int spacing = perPixel > 600.0 ? 15 : (perPixel > 80.0 ? 8 : 3);
    const double firstSample = getViewWindow().start * (double) total;
    const float top = (float) area.getY(), bottom = (float) area.getBottom();
    const bool dragging = snappedMarkerTarget >= 0;

    // Cells are aligned to multiples of the spacing in the view, not to the clip's left edge. A
    // partial repaint from x 100 thus starts at 90 and picks the same markers as a full one.
    for (int cell = (visible.getX() / spacing) * spacing; cell < visible.getRight(); cell += spacing)
    {
        const auto low = (std::int64_t) std::ceil (cell * perPixel + firstSample);
        const double high = (cell + spacing) * perPixel + firstSample;

        // The binary search needs sliceStarts in ascending order. The lower limit is inclusive and
        // the upper exclusive, so a marker on a cell border belongs to one cell only.
        for (auto it = std::lower_bound (sliceStarts.begin(), sliceStarts.end(), low);
             it != sliceStarts.end() && (double) *it < high; ++it)
        {
            const auto position = *it;
            // Skipping moves on to the next marker in the same cell, so a boundary or the dragged
            // marker does not hide a neighbour.
            if (boundaryStarts.count (position) != 0 || (dragging && position == dragMarkerOriginal))
                continue;

            const double fraction = (double) position / (double) total;
            const bool inRange = fraction >= rangeStart && fraction < rangeEnd;
            const auto x = pixelColumn (xOfSample (position));

            g.setColour (accent.withAlpha (inRange ? 0.67f : 0.35f));
            // At the coarsest spacing, markers shrink to short ticks at the top so they don't
            // cover the waveform.
            if (spacing == 15)
            {
                g.drawVerticalLine (x, top + 1.0f, top + 9.0f);
            }
            else
            {
                g.drawVerticalLine (x, top + 1.0f, bottom - 1.0f);
                g.fillEllipse ((float) x - 1.5f, top + 4.0f, 4.0f, 4.0f);
            }
            break;
        }
    }

    if (dragging)
    {
        g.setColour (accent);
        g.drawVerticalLine (pixelColumn (xOfSample (snappedMarkerTarget)), top, bottom);
    }
}

// Steps divide the view's width evenly and ignore zoom and scroll. Characters other than '1' and
// '2' leave their step untinted.
void WaveformDisplay::paintPattern (juce::Graphics& g)
{
    const auto steps = (int) pattern.size();
    const float step = (float) getWidth() / (float) steps;
    const float height = (float) getHeight();

    for (int i = 0; i < steps; ++i)
    {
        if (pattern[(size_t) i] == '1' || pattern[(size_t) i] == '2')
        {
            g.setColour ((pattern[(size_t) i] == '1' ? patternColourA : patternColourB).withAlpha (0.16f));
            g.fillRect ((float) i * step, 0.0f, step, height);
        }
    }

    g.setColour (stepSeparator.withAlpha (0.3f));
    // Starts at 1 because separators go between steps: 16 steps over 800 px give lines at 50, 100
    // and so on up to 750.
    for (int i = 1; i < steps; ++i)
        g.drawVerticalLine ((int) ((float) i * step), 0.0f, height);
}

void WaveformDisplay::paintPlayhead (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto column = pixelColumn (xOfFraction (playheadPosition));
    // The middle of the pixel column, so the triangle's tip lines up with the centre of the 3 px
    // bar.
    const auto x = (float) column + 0.5f;
    const auto top = (float) area.getY();

    g.setColour (text.withAlpha (0.8f));
    g.fillRect ((float) column - 1.0f, top, 3.0f, (float) area.getHeight());

    juce::Path triangle;
    triangle.addTriangle (x - 4.0f, top, x + 4.0f, top, x, top + 8.0f);
    g.setColour (text);
    g.fillPath (triangle);
}
