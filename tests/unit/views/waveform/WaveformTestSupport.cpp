/*
 * Drives a component without a window or real input: synthetic mouse events go straight into its
 * mouse callbacks, and its painting is captured in an image that can be saved as PNG. A press
 * stores its position, time, modifiers and click count, and later drags and releases are built
 * from that stored state, so a press must come first. Listener callbacks are flattened into
 * strings in call order, so a test can compare a whole sequence at once.
 */
#include "WaveformTestSupport.h"

namespace waveform::test
{
juce::MouseEvent MouseDriver::make (float x, float y, juce::ModifierKeys mods, int clicks) const
{
    // The event is stamped 10 ms after the stored press, however long the test really takes.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, pressTime + juce::RelativeTime::milliseconds (10),
                             pressPosition, pressTime, clicks, dragged);
}

void MouseDriver::down (float x, float y, juce::ModifierKeys mods, int clicks)
{
    pressPosition = { x, y };
    pressTime = juce::Time::getCurrentTime();
    pressMods = mods;
    pressClicks = clicks;
    // Must be cleared before make() reads it, or the new press would inherit the previous
    // gesture's drag.
    dragged = false;
    component.mouseDown (make (x, y, mods, clicks));
}

// Once set, the dragged flag lasts until the next press, so moving back to the start still
// releases as a drag. Exactly 4 pixels does not count.
void MouseDriver::drag (float x, float y)
{
    // The framework counts a press as dragged once it has travelled more than a few pixels.
    if (pressPosition.getDistanceFrom ({ x, y }) > 4.0f)
        dragged = true;
    component.mouseDrag (make (x, y, pressMods, pressClicks));
}

void MouseDriver::up (float x, float y)
{
    component.mouseUp (make (x, y, pressMods, pressClicks));
}

void MouseDriver::click (float x, float y, juce::ModifierKeys mods)
{
    down (x, y, mods);
    up (x, y);
}

void MouseDriver::doubleClick (float x, float y, juce::ModifierKeys mods)
{
    click (x, y, mods);
    down (x, y, mods, 2);
    component.mouseDoubleClick (make (x, y, mods, 2));
    up (x, y);
}

void MouseDriver::move (float x, float y, juce::ModifierKeys mods)
{
    // Built without make(), so a hover carries its own position as the press position and no
    // leftover drag flag.
    component.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods, 0.0f, 0.0f,
                                           0.0f, 0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), { x, y },
                                           juce::Time::getCurrentTime(), 0, false));
}

void MouseDriver::enter (float x, float y)
{
    component.mouseEnter (make (x, y, {}, 0));
}

void MouseDriver::wheel (float x, float y, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    component.mouseWheelMove (make (x, y, {}, 0), details);
}

void MouseDriver::dragAcross (float fromX, float toX, float y, juce::ModifierKeys mods)
{
    down (fromX, y, mods);
    const float step = toX >= fromX ? 1.0f : -1.0f;
    // From 10 to 12.5 this drags at 11 and 12, then releases at 12.5. Equal ends give no drag at
    // all.
    for (float x = fromX + step; step > 0 ? x <= toX : x >= toX; x += step)
        drag (x, y);
    up (toX, y);
}

void RecordingListener::sliceMoved (std::int64_t from, std::int64_t to, int source)
{
    calls.push_back ("moved " + std::to_string (from) + " " + std::to_string (to) + " " + std::to_string (source));
}

void RecordingListener::sliceRemoved (int index, int source)
{
    calls.push_back ("removed " + std::to_string (index) + " " + std::to_string (source));
}

void RecordingListener::sliceAdded (std::int64_t position, int source)
{
    calls.push_back ("added " + std::to_string (position) + " " + std::to_string (source));
}

quimber::Arrangement makeArrangement (int frames, const std::vector<EventSpec>& specs)
{
    quimber::Arrangement a;
    a.frames = frames;
    a.rate = 48000.0;
    a.bpm = 120.0;

    for (const auto& spec : specs)
    {
        quimber::Event e;
        e.id = spec.id;
        e.start = spec.start;
        e.length = spec.length;
        e.in = 0;
        e.out = spec.length;
        e.velocity = spec.velocity;
        e.gain = 1.0f;
        // Two values per frame: a length of 4800 gives 9600.
        e.audio.assign (2 * (size_t) spec.length, 0.1f);
        a.events.push_back (std::move (e));
    }

    return a;
}

juce::AudioBuffer<float> makeSignal (int channels, int samples, float (*fn) (int))
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // fn sees only the sample index, so all channels are identical.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, fn (i));
    return buffer;
}

juce::Image paintComponent (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // True ignores the component's own alpha, so a translucent component is captured at full
    // strength.
    c.paintEntireComponent (g, true);
    return image;
}

juce::File writeArtefact (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("test-artefacts");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // An output stream on an existing file appends, which would leave the old image in front.
    file.deleteFile();

    juce::PNGImageFormat png;
    if (auto stream = file.createOutputStream())
        png.writeImageToStream (image, *stream);
    // Returned even if the stream could not be opened, so the file may not exist.
    return file;
}
} // namespace waveform::test
