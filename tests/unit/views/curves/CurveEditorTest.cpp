/*
 * Drives the curve editor through its buttons, snap box and setters, then checks the curve record,
 * the info line, the background peaks and the order of the logged callbacks. The painting tests
 * render the editor to an image and sample pixels at known curve positions. Button handlers are
 * called directly through onClick, and takeLog() empties the log between steps. The painted images
 * are also written out as PNGs, which are for viewing and are not compared with stored ones.
 */
#include "tests/unit/views/curves/CurveEditorFixture.h"

using namespace quimber;

namespace
{
// Child IDs of the controls that must be enabled and disabled together with the take.
const char* const toolbarIds[] = { "curve-tab-0", "curve-tab-1", "curve-tab-2", "curve-pointer",
                                   "curve-draw", "curve-reset", "curve-live", "curve-snap" };

juce::File artefactFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("test-artefacts");
    folder.createDirectory();
    return folder;
}

void writeArtefact (const juce::Image& image, const juce::String& name)
{
    const auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    // ASSERT_TRUE leaves only this helper: the test is marked as failed, but the caller carries
    // on.
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

using CurveEditorPanel = CurveEditorFixture;

TEST_F (CurveEditorPanel, TakeStateClampsTheBeatsAndGatesTheToolbar)
{
    struct Case { double beats; double stored; };
    // Beats are held to 1 to 16: 0.5 is raised to 1, 20 is cut to 16, and 6 passes unchanged.
    for (const auto& c : { Case { 0.5, 1.0 }, Case { 20.0, 16.0 }, Case { 6.0, 6.0 } })
    {
        editor->setTakeState (true, c.beats);
        EXPECT_EQ (editor->getTakeBeats(), c.stored) << c.beats;
    }
    for (auto* id : toolbarIds)
        EXPECT_TRUE (editor->findChildWithID (id)->isEnabled()) << id;
    EXPECT_EQ (editor->getInfoText(), "Event level and MIDI velocity");

    // One non-zero sample and a playhead give the editor something to lose, so the checks after
    // the take is removed can't pass on an editor that was blank all along.
    juce::AudioBuffer<float> audio (1, 1000);
    audio.clear();
    audio.setSample (0, 10, 0.5f);
    editor->setBackgroundWaveform (&audio);
    editor->setPlayheadPosition (0.3);
    EXPECT_EQ (editor->getPlayheadPosition(), 0.3);

    editor->setTakeState (false, 4.0);
    for (auto* id : toolbarIds)
        EXPECT_FALSE (editor->findChildWithID (id)->isEnabled()) << id;
    EXPECT_EQ (editor->getInfoText(), "");
    // -1 means no playhead; 0 would be a real position at the start of the take.
    EXPECT_EQ (editor->getPlayheadPosition(), -1.0);
    for (auto peak : editor->getBackgroundPeaks())
        ASSERT_EQ (peak, 0.0f);
}

TEST_F (CurveEditorPanel, SnapBoxStoresAndShowsTheSnap)
{
    auto& box = child<juce::ComboBox> ("curve-snap");
    ASSERT_EQ (box.getNumItems(), 5);
    // Item IDs equal the stored snap value except for the first: ComboBox reserves ID 0 for no
    // selection, so off is ID 1 and is stored as 0.
    const std::pair<int, const char*> items[] = { { 1, "SNAP OFF" }, { 4, "SNAP 1/4" }, { 8, "SNAP 1/8" }, { 16, "SNAP 1/16" }, { 32, "SNAP 1/32" } };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (box.getItemId (i), items[i].first);
        EXPECT_EQ (box.getItemText (i), items[i].second);
    }
    EXPECT_EQ (box.getSelectedId(), 16);

    // The synchronous notification runs the change handler before setSelectedId() returns, so the
    // record and the log can be checked straight away.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (curves.snap, 0);
    box.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (curves.snap, 8);
    EXPECT_EQ (takeLog(), (Log { "begin", "end", "begin", "end" })); // the curves themselves did not change

    // The opposite direction: a value written by the owner must reach the box without being
    // reported back as an edit.
    curves.snap = 0;
    editor->updateControls();
    EXPECT_EQ (box.getText(), "SNAP OFF");
    EXPECT_TRUE (takeLog().empty());
}

TEST_F (CurveEditorPanel, LiveSwitchesTheBypassAndResetTouchesOnlyTheActiveCurve)
{
    auto& live = child<juce::TextButton> ("curve-live");
    EXPECT_EQ (live.getButtonText(), "LIVE");
    EXPECT_TRUE (live.getToggleState());

    // Calling the handler directly skips the button's own click handling, so the text and toggle
    // state checked here must come from the editor.
    live.onClick();
    EXPECT_TRUE (curves.bypass);
    EXPECT_EQ (live.getButtonText(), "BYPASS");
    EXPECT_FALSE (live.getToggleState());
    live.onClick();
    EXPECT_FALSE (curves.bypass);
    EXPECT_EQ (live.getButtonText(), "LIVE");
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end", "begin", "changed", "end" }));

    // Gives each curve an extra point between its first and last, keeping the points in x order.
    // Afterwards the untouched curves must still have 3 points, while the active one must match a
    // newly built timing curve.
    for (auto& c : curves.curves)
        c.points.insert (c.points.begin() + 1, { 0.5, 0.25 });
    child<juce::TextButton> ("curve-tab-1").onClick();
    child<juce::TextButton> ("curve-reset").onClick();
    EXPECT_EQ (curves.curves[1].points, Curve (Curve::timingType, true).points);
    EXPECT_EQ (curves.curves[0].points.size(), 3u);
    EXPECT_EQ (curves.curves[2].points.size(), 3u);
    // One group of three entries covers both clicks, so switching the tab logged nothing and the
    // reset was a single edit.
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));
}

TEST_F (CurveEditorPanel, TabsAndToolsFollowTheirButtons)
{
    auto& pointer = child<juce::TextButton> ("curve-pointer");
    auto& draw = child<juce::TextButton> ("curve-draw");
    EXPECT_TRUE (pointer.getToggleState());
    EXPECT_FALSE (draw.getToggleState());

    draw.onClick();
    EXPECT_TRUE (editor->isDrawToolSelected());
    EXPECT_FALSE (pointer.getToggleState());
    EXPECT_TRUE (draw.getToggleState());
    EXPECT_EQ (graph().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    pointer.onClick();
    EXPECT_EQ (graph().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    for (int tab = 0; tab < 3; ++tab)
    {
        child<juce::TextButton> ("curve-tab-" + juce::String (tab)).onClick();
        EXPECT_EQ (editor->getActiveTab(), tab);
        // Checks all three buttons after each click, so a tab that stays lit next to the new one
        // is caught.
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ (child<juce::TextButton> ("curve-tab-" + juce::String (other)).getToggleState(), other == tab);
    }
    EXPECT_EQ (child<juce::TextButton> ("curve-tab-0").getButtonText(), "ACCENT / VELOCITY");

    // Pointing the editor away from the owner's record falls back to its own curves.
    editor->setLiveCurves (nullptr);
    // Compares addresses, not contents, since two records could hold equal curves.
    EXPECT_NE (&editor->getLiveCurves(), &curves);
    EXPECT_TRUE (takeLog().empty());
}

TEST_F (CurveEditorPanel, TimingRangeRefreshesTheInfoLineOnlyOnTheTimingTab)
{
    // The first tab is active here, so the range is stored but the info line keeps the text of
    // that tab.
    editor->setTimingRange (-1.0, 1.5);
    EXPECT_EQ (editor->getTimingRange().minMs, -1.0);
    EXPECT_EQ (editor->getTimingRange().maxMs, 1.5);
    EXPECT_EQ (editor->getInfoText(), "Event level and MIDI velocity");

    child<juce::TextButton> ("curve-tab-1").onClick();
    EXPECT_EQ (editor->getInfoText(), "Advanced range  -1.0 to 1.5 ms");
    editor->setTimingRange (-2.0, 0.4);
    EXPECT_EQ (editor->getInfoText(), "Advanced range  -2.0 to 0.4 ms");

    editor->setUpdating (true);
    EXPECT_EQ (editor->getInfoText(), "Updating live audio");
    // Switches tab while the updating text is showing; once updating ends, the line must show the
    // text of the new tab, not of the one that was active when updating began.
    child<juce::TextButton> ("curve-tab-2").onClick();
    editor->setUpdating (false);
    EXPECT_EQ (editor->getInfoText(), "100% keeps every event in this take");
}

TEST_F (CurveEditorPanel, BackgroundPeaksOnePerColumn)
{
    // 1080 samples: column i covers samples 2i and 2i + 1, the largest magnitude of any channel.
    juce::AudioBuffer<float> stereo (2, 1080);
    stereo.clear();
    // Samples 4 and 5 both belong to column 2, on different channels and with different signs, so
    // its peak is max(0.25, |-0.75|) = 0.75. Sample 1079 is the last one and falls in column 539.
    stereo.setSample (1, 5, -0.75f);
    stereo.setSample (0, 4, 0.25f);
    stereo.setSample (0, 1079, 0.5f);
    editor->setBackgroundWaveform (&stereo);
    EXPECT_EQ (editor->getBackgroundPeaks()[2], 0.75f);
    EXPECT_EQ (editor->getBackgroundPeaks()[3], 0.0f);
    EXPECT_EQ (editor->getBackgroundPeaks()[539], 0.5f);

    // Fewer samples than columns: each column reads at least one sample.
    juce::AudioBuffer<float> shortBuffer (1, 100);
    // With 100 samples over 540 columns, columns 0 to 5 all start at sample 0 (5 * 100 / 540 = 0).
    // Taken literally, most columns would span no samples and show a peak of 0.
    juce::FloatVectorOperations::fill (shortBuffer.getWritePointer (0), 0.5f, 100);
    editor->setBackgroundWaveform (&shortBuffer);
    for (auto peak : editor->getBackgroundPeaks())
        ASSERT_EQ (peak, 0.5f);

    // Long takes: column bounds past 2^31 when multiplied out.
    const int longLength = 4'000'000;
    juce::AudioBuffer<float> longBuffer (1, longLength);
    longBuffer.clear();
    // 539 * 4,000,000 is 2,156,000,000, above the int limit of 2,147,483,647, hence the LL. The
    // last column starts at sample 3,992,592, so the sample just before it must count for column
    // 538.
    const auto lastStart = (int) (539LL * longLength / 540);
    longBuffer.setSample (0, lastStart - 1, 0.25f);
    longBuffer.setSample (0, longLength - 1, 0.5f);
    editor->setBackgroundWaveform (&longBuffer);
    EXPECT_EQ (editor->getBackgroundPeaks()[538], 0.25f);
    EXPECT_EQ (editor->getBackgroundPeaks()[539], 0.5f);

    // Null, empty and cleared buffers clear the peaks.
    juce::AudioBuffer<float> empty;
    juce::AudioBuffer<float> cleared (2, 1000);
    cleared.clear();
    // The casts give the list elements one common type, which the range-for needs to deduce the
    // list.
    for (const juce::AudioBuffer<float>* buffer : { (const juce::AudioBuffer<float>*) nullptr, (const juce::AudioBuffer<float>*) &empty, (const juce::AudioBuffer<float>*) &cleared })
    {
        // Restores non-zero peaks before each case, so the zeros must come from the buffer under
        // test and not from the case before.
        editor->setBackgroundWaveform (&stereo);
        editor->setBackgroundWaveform (buffer);
        for (auto peak : editor->getBackgroundPeaks())
            ASSERT_EQ (peak, 0.0f);
    }
}

// Adds rendering and pixel checks to the fixture. Positions go from curve units through at() to
// graph pixels and then to editor pixels, which match the image one to one because paint() makes
// it the size of the editor.
class CurveEditorPainting : public CurveEditorFixture
{
protected:
    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff141416)); // the owner's panel
        editor->paintEntireComponent (g, false);
        return image;
    }

    // The editor-space pixel of a curve position.
    juce::Point<int> pixelAt (double x, double value)
    {
        // at() is relative to the graph, while the image covers the whole editor, so the graph's
        // offset is added before rounding.
        return (at (x, value) + graph().getPosition().toFloat()).roundToInt();
    }

    static bool isAccent (juce::Colour c)
    {
        // Accepts each channel up to 7 steps from the accent colour, so dimmed or strongly blended
        // pixels do not count; alpha is ignored.
        return std::abs (c.getRed() - 0xf8) < 8 && std::abs (c.getGreen() - 0x70) < 8 && std::abs (c.getBlue() - 0x1c) < 8;
    }

    int countAccentPixels (const juce::Image& image)
    {
        int count = 0;
        const auto area = graph().getBounds();
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += isAccent (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    void giveTheTakeContent()
    {
        juce::AudioBuffer<float> audio (1, 4 * 11025);
        // The modulo restarts the decay every 11025 samples, giving four hits, one for each beat
        // of the fixture's take. Each falls to about 37% after 2000 samples and has nearly died
        // away before the next.
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, (float) (std::exp (-(i % 11025) / 2000.0) * std::sin (i * 0.05)));
        editor->setBackgroundWaveform (&audio);
        editor->setPlayheadPosition (0.3);
        // Each curve gets its own set of points, and the second and third also get the smooth and
        // step shapes, so the three tabs paint visibly different lines. These are direct writes,
        // so updateControls() has to follow.
        curves.curves[0].points = { { 0.0, 0.6 }, { 0.25, 1.6 }, { 0.5, 1.0 }, { 0.75, 0.3 }, { 1.0, 1.2 } };
        curves.curves[1].points = { { 0.0, 0.0 }, { 0.35, 0.7 }, { 0.6, -0.5 }, { 1.0, 0.2 } };
        curves.curves[1].shape = Curve::smoothShape;
        curves.curves[2].points = { { 0.0, 1.0 }, { 0.4, 0.5 }, { 0.7, 0.9 }, { 1.0, 1.0 } };
        curves.curves[2].shape = Curve::stepShape;
        editor->updateControls();
    }
};

TEST_F (CurveEditorPainting, EachTabAndToolIsPaintedAndKept)
{
    giveTheTakeContent();
    const char* tools[] = { "pointer", "draw" };
    for (int tab = 0; tab < 3; ++tab)
    {
        for (auto* tool : tools)
        {
            SCOPED_TRACE (testing::Message() << "tab " << tab << " " << tool);
            child<juce::TextButton> ("curve-tab-" + juce::String (tab)).onClick();
            child<juce::TextButton> (juce::String ("curve-") + tool).onClick();
            const auto image = paint();
            writeArtefact (image, "curve-editor-tab" + juce::String (tab) + "-" + tool);

            // Every point of the active curve is an accent dot.
            for (const auto& p : active().points)
                EXPECT_TRUE (isAccent (image.getPixelAt (pixelAt (p.x, p.y).x, pixelAt (p.x, p.y).y))) << p.x;
        }
    }

    // The playhead line: bright, below its marker.
    const auto image = paint();
    // Takes the brightest of three neighbouring columns, since rounding or smoothing can move the
    // line a pixel to either side.
    float brightest = 0.0f;
    for (int dx = -1; dx <= 1; ++dx)
        brightest = std::max (brightest, image.getPixelAt (pixelAt (0.3, 0.0).x + dx, graph().getY() + 110).getBrightness());
    EXPECT_GT (brightest, 0.75f);
}

TEST_F (CurveEditorPainting, BypassDimsTheCurveAndNoTakeShowsOnlyTheHint)
{
    giveTheTakeContent();
    graph().mouseMove (event (at (0.25, 1.6), {})); // hovered: a larger dot with an outline
    const auto hovered = paint();
    writeArtefact (hovered, "curve-editor-hover");

    // A different point from the hovered one, so its colour shows the plain dot, and the
    // comparison with bypass is not disturbed by the hover highlight.
    const auto point = pixelAt (0.5, 1.0);
    const auto live = hovered.getPixelAt (point.x, point.y);

    child<juce::TextButton> ("curve-live").onClick();
    const auto bypassed = paint();
    writeArtefact (bypassed, "curve-editor-bypass");
    const auto dimmed = bypassed.getPixelAt (point.x, point.y);
    EXPECT_TRUE (isAccent (live));
    // An accent dot has a red of about 248, so the bypassed one must fall below about 208. That is
    // also outside the range of isAccent(), which is why the accent count drops as well.
    EXPECT_LT (dimmed.getRed(), live.getRed() - 40);
    EXPECT_GT (countAccentPixels (hovered), countAccentPixels (bypassed));

    editor->setTakeState (false, 4.0);
    const auto empty = paint();
    writeArtefact (empty, "curve-editor-no-take");
    EXPECT_EQ (countAccentPixels (empty), 0);
    // A spot near the plot's lower left must have exactly the background colour, so no waveform,
    // curve or grid line may be painted there without a take.
    const auto plotCorner = pixelAt (0.1, 0.1);
    EXPECT_EQ (empty.getPixelAt (plotCorner.x, plotCorner.y), juce::Colour (0xff09090a));
    // Searches 17 rows around the height of value 1.0 over the full width. The panel and plot
    // backgrounds have a brightness below 0.1, so the 0.4 limit leaves them out and counts only
    // bright pixels such as text.
    int hintPixels = 0;
    const auto middleRow = pixelAt (0.5, 1.0).y;
    for (int x = 0; x < empty.getWidth(); ++x)
        for (int y = middleRow - 8; y <= middleRow + 8; ++y)
            hintPixels += empty.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
    EXPECT_GT (hintPixels, 50); // the hint text is there
}
