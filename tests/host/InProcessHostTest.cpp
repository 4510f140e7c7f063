// Loads the built VST3 bundle through JUCE's own VST3 hosting and checks what a DAW sees.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/unit/common/WindowManagerAtoms.h"

#include <atomic>
#include <cmath>
#include <malloc.h>
#include <thread>

namespace juce
{
// The framework's single-step dispatcher: pumps the host's messages without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The build defines the macro. It has to be an absolute path, as juce::File expects one.
juce::String bundlePath() { return juce::File (OSTREL_VST3_BUNDLE).getFullPathName(); }

// Gives the id as decimal text, the form in which findParameter compares it. A hash of 0x80000005,
// for example, becomes "5".
juce::String vst3ParamId (const char* id)
{
    // The wrapper derives a parameter's VST3 id from the hash of its string id, top bit cleared.
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

// A transport that the test moves by hand. The tests that run an AudioThread set it up before the
// thread starts and leave it alone afterwards, so the field needs no lock.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// Scans the bundle once for the whole suite and keeps the descriptions in a static list. Each test
// then creates instances of its own from the first description, so no plug-in state passes from
// one test to the next.
struct Host : ::testing::Test
{
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (types, bundlePath());
    }
    // Frees the descriptions while the suite ends, ahead of the destruction of static objects.
    static void TearDownTestSuite() { types.clear(); }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        // After a scan that found nothing this returns null without an error of its own. The
        // callers assert on the pointer before they use it.
        if (types.isEmpty())
            return nullptr;
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::OwnedArray<juce::PluginDescription> types;
};

juce::OwnedArray<juce::PluginDescription> Host::types;

// Looks a parameter up by the plug-in's own string id, hashed the way the wrapper does it. Returns
// null when no parameter has that id, so callers assert on the result first.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const char* id)
{
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (withId->getParameterID() == vst3ParamId (id))
                return param;
    return nullptr;
}

// A looping take for the instance, carried the only way VST3 allows: inside a state chunk.
juce::MemoryBlock toneWav (double rate, int frames, float level)
{
    // Both channels hold the same 220 Hz sine. The callers' lengths are two seconds, which is 440
    // whole cycles, so the loop joins without a step at its end.
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate));
    juce::MemoryBlock block;
    {
        // The writer owns the stream and completes the WAV header when it is destroyed. This scope
        // ends it before the block is returned; without that the caller could get an unfinished
        // file.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), rate, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return block;
}

// What a JUCE host hands a hosted VST3 instance: the plug-in's own chunk as its component state.
juce::MemoryBlock asHostedState (const juce::MemoryBlock& pluginChunk)
{
    // JUCE's VST3 hosting expects this XML wrapper around a base64 copy of the component's state.
    // A bare plug-in chunk handed to setStateInformation would lack the element it looks for.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginChunk.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (state, hosted);
    return hosted;
}

// Builds a saved project that already contains a take. The WAV travels as base64 text because an
// XML attribute cannot hold raw bytes. With midiTrigger set the take waits for notes; without it,
// the tests let it follow the host's transport.
juce::MemoryBlock chunkWithTake (const juce::MemoryBlock& wav, bool midiTrigger)
{
    juce::XmlElement state ("QuimberState");
    state.setAttribute ("hostSync", "1");
    state.setAttribute ("midiEnabled", midiTrigger ? "1" : "0");
    state.setAttribute ("renderWav", wav.toBase64Encoding());
    state.setAttribute ("renderBPM", 120.0);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return asHostedState (chunk);
}

// Runs blocks of a playing host transport and returns the peak of the last one.
float playBlocks (juce::AudioPluginInstance& p, HostPlayHead& head, int blocks, int blockSize, double rate,
                  juce::MidiBuffer midiForFirst = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    float peak = 0.0f;
    for (int i = 0; i < blocks; ++i)
    {
        // The buffer is cleared for each block, so the measured level cannot be left over from the
        // block before.
        buffer.clear();
        juce::MidiBuffer midi;
        // The MIDI goes out with the first block alone. The following blocks show the state it
        // leaves behind.
        if (i == 0)
            midi = midiForFirst;
        p.processBlock (buffer, midi);
        // Overwritten in each round, so the result describes the last block and gives a change at
        // the start time to settle. With no blocks the result is 0.
        peak = buffer.getMagnitude (0, blockSize);
        const double seconds = (double) blockSize / rate;
        head.info.setTimeInSamples (head.info.getTimeInSamples().orFallback (0) + blockSize);
        // Two quarter notes per second is 120 BPM: a block of 512 at 48000 lasts 0.01067 s and
        // moves the position by 0.0213. The head keeps its position between calls, so successive
        // calls continue one timeline.
        head.info.setPpqPosition (head.info.getPpqPosition().orFallback (0.0) + seconds * 2.0);
    }
    return peak;
}
} // namespace

TEST_F (Host, DescribesThePlugin)
{
    // Stops the test here when the scan failed, because the next line takes the first description.
    ASSERT_EQ (types.size(), 1) << "no plug-in found in " << bundlePath();
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Ostrel");
    EXPECT_EQ (d.manufacturerName, "TREMWICK");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.pluginFormatName, "VST3");
    for (auto category : { "Instrument", "Sampler", "Generator" })
        EXPECT_TRUE (d.category.contains (category)) << d.category;
}

TEST_F (Host, ExposesFourParametersWithRangesAndDefaults)
{
    auto p = instantiate();
    ASSERT_NE (p, nullptr);

    // The ranges are in the plug-in's own units, whereas a VST3 host sees values from 0 to 1. The
    // default is therefore compared after scaling: for bpm (120 - 60) / (200 - 60) = 0.4286, for
    // gain 0.5.
    struct Expected { const char* id; const char* name; float min, max, def; int steps; };
    const Expected expected[] = { { "bpm", "BPM", 60, 200, 120, 0 }, { "gain", "Gain", 0, 2, 1, 0 },
                                  { "pattern", "Pattern", 0, 100, 0, 101 }, { "remixTrigger", "Remix Trigger", 0, 1, 0, 2 } };
    for (const auto& e : expected)
    {
        auto* param = findParameter (*p, e.id);
        ASSERT_NE (param, nullptr) << e.id;
        EXPECT_EQ (param->getName (100), e.name);
        EXPECT_NEAR (param->getDefaultValue(), (e.def - e.min) / (e.max - e.min), 1e-6) << e.id;
        // The host has no direct access to the range, so the test asks for the text at the ends, 0
        // and 1, and reads the number back from it.
        EXPECT_NEAR (param->getText (0.0f, 32).getFloatValue(), e.min, 1e-3) << e.id;
        // A switch may name its states in words. "Off" reads as 0 and passes the check above, but
        // "On" would read as 0 as well, so the upper end is not compared.
        if (e.steps == 2)
            EXPECT_TRUE (param->isBoolean() || param->getNumSteps() == 2) << e.id;
        else
            EXPECT_NEAR (param->getText (1.0f, 32).getFloatValue(), e.max, 1e-3) << e.id;
    }
}

TEST_F (Host, AcceptsMonoAndStereoRefusesSurround)
{
    auto p = instantiate();
    ASSERT_NE (p, nullptr);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);

    for (auto [set, ok] : { std::pair { juce::AudioChannelSet::stereo(), true }, { juce::AudioChannelSet::mono(), true },
                            { juce::AudioChannelSet::create5point1(), false } })
    {
        // The input buses stay empty, in line with the zero input channels expected above. The
        // call asks about a layout without applying it.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (p->checkBusesLayoutSupported (layout), ok) << set.getDescription();
    }
}

TEST_F (Host, SilentBeforeAnyTakeAtSeveralRatesAndBlockSizes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 32, 256, 1024, 4096 })
            for (bool withPlayHead : { false, true })
            {
                // A new instance for each of the 24 combinations, so that a rate or block size
                // cannot profit from an earlier preparation.
                auto p = instantiate (rate, blockSize);
                ASSERT_NE (p, nullptr);
                HostPlayHead playHead;
                playHead.info.setBpm (128.0);
                playHead.info.setIsPlaying (true);
                p->setPlayHead (withPlayHead ? &playHead : nullptr);
                p->prepareToPlay (rate, blockSize);

                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                // A held note is sent too: without a take, neither the transport nor a key may
                // produce sound.
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                for (int i = 0; i < 8; ++i)
                {
                    buffer.clear();
                    // The position moves a quarter beat per block whatever the block size, so
                    // eight blocks cover two beats even at 32 samples.
                    playHead.info.setPpqPosition (i * 0.25);
                    playHead.info.setTimeInSamples ((juce::int64) i * blockSize);
                    p->processBlock (buffer, midi);
                    for (int c = 0; c < 2; ++c)
                        for (int s = 0; s < blockSize; ++s)
                            ASSERT_EQ (buffer.getSample (c, s), 0.0f) << rate << " " << blockSize;
                    // The note belongs to the first block; without this it would start again in
                    // each of the following ones.
                    midi.clear();
                }
                p->releaseResources();
            }
}

TEST_F (Host, SavedTakePlaysAgainInANewInstance)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto first = instantiate (rate, blockSize);
    ASSERT_NE (first, nullptr);
    HostPlayHead head;
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (0.0);
    head.info.setTimeInSamples (0);
    first->setPlayHead (&head);
    first->prepareToPlay (rate, blockSize);

    // The take is recorded at 44100 while the host runs at 48000, so this also covers a take whose
    // rate differs from the host's.
    const auto chunk = chunkWithTake (toneWav (44100.0, 88200, 0.5f), false);
    first->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // A block of 512 at 48000 holds more than two cycles of the 220 Hz tone, so the last block
    // contains a full crest and its peak can be compared with the take's level of 0.5.
    EXPECT_NEAR (playBlocks (*first, head, 8, blockSize, rate), 0.5f, 0.02f);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    // A low bound that rules out an empty state; the comparison of samples below checks the
    // content.
    ASSERT_GT (saved.getSize(), 100u);

    auto second = instantiate (rate, blockSize);
    ASSERT_NE (second, nullptr);
    HostPlayHead head2;
    // Copies the transport as the first instance left it, so both start from the same tempo,
    // position and playing flag.
    head2.info = head.info;
    second->setPlayHead (&head2);
    second->prepareToPlay (rate, blockSize);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    // The same loop at the same host position: the same samples.
    head.info.setPpqPosition (1.0);
    head2.info.setPpqPosition (1.0);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    first->processBlock (a, midi);
    second->processBlock (b, midi);
    // Two silent buffers would pass the comparison below, so the first one must be audible.
    EXPECT_GT (a.getMagnitude (0, blockSize), 0.1f);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (a.getSample (0, i), b.getSample (0, i), 1e-6f) << i;
}

TEST_F (Host, SustainPedalAndAllNotesOffReachThePerformance)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    auto p = instantiate (rate, blockSize);
    ASSERT_NE (p, nullptr);
    HostPlayHead head;
    // With the transport stopped, the sound measured below has to come from the MIDI messages.
    head.info.setIsPlaying (false);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);
    const auto chunk = chunkWithTake (toneWav (48000.0, 96000, 0.5f), true); // MIDI Trigger armed
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Wraps one message in a buffer at sample 0. playBlocks sends it with its first block and
    // measures its last, so the checks below see the state after the message has taken effect.
    auto midiOf = [] (const juce::MidiMessage& m) { juce::MidiBuffer b; b.addEvent (m, 0); return b; };

    EXPECT_EQ (playBlocks (*p, head, 4, blockSize, rate), 0.0f); // nothing held: silent
    // The steps from here on build on one another: the key pressed here is still held when the
    // pedal goes down, and its release two checks later is what the pedal has to bridge.
    EXPECT_GT (playBlocks (*p, head, 4, blockSize, rate, midiOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127))), 0.1f);

    // Pedal down, key up: the loop keeps sounding until the pedal is released.
    EXPECT_GT (playBlocks (*p, head, 2, blockSize, rate, midiOf (juce::MidiMessage::controllerEvent (1, 64, 127))), 0.1f);
    EXPECT_GT (playBlocks (*p, head, 4, blockSize, rate, midiOf (juce::MidiMessage::noteOff (1, 60))), 0.1f);
    // Controller 64 is the sustain pedal and 0 releases it. Three blocks, 16 ms, pass before the
    // one that must be exactly silent.
    EXPECT_EQ (playBlocks (*p, head, 4, blockSize, rate, midiOf (juce::MidiMessage::controllerEvent (1, 64, 0))), 0.0f);

    // All notes off stops a held note at once.
    EXPECT_GT (playBlocks (*p, head, 4, blockSize, rate, midiOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127))), 0.1f);
    // Just one block, about 5 ms, lies between the message and the measured block.
    EXPECT_EQ (playBlocks (*p, head, 2, blockSize, rate, midiOf (juce::MidiMessage::allNotesOff (1))), 0.0f);
}

TEST_F (Host, RemixTriggerMakesATakeWithTheWindowClosed)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // A source file on disk, named by the stored UI state.
    juce::TemporaryFile sourceFile (".wav");
    juce::AudioBuffer<float> drums (2, 88200);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 88200; ++i)
        {
            // Noise computed from the frame and channel numbers, so each run gets the same source.
            // The unsigned product wraps by definition. The low 16 bits map to -1 up to just below
            // 1, and the decay restarts every 11025 frames: eight hits, a quarter of a second
            // apart.
            uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c;
            x ^= x >> 13;
            drums.setSample (c, i, 0.8f * ((float) (x & 0xffff) / 32768.0f - 1.0f) * std::exp (-(float) (i % 11025) / 900.0f));
        }
    {
        // Destroying the writer at the end of this scope completes the header and closes the file,
        // which must happen before the plug-in opens it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (sourceFile.getFile().createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (drums, 0, drums.getNumSamples());
    }

    // The source path sits in an XML document of its own. Its UTF-8 text is base64-encoded into an
    // attribute of the plug-in's state, and that state is wrapped once more for the host.
    juce::XmlElement document ("QuimberFullState");
    document.setAttribute ("sampleAPath", sourceFile.getFile().getFullPathName());
    document.createNewChildElement ("Controls")->setAttribute ("preset", 2);
    document.createNewChildElement ("CreativeWorkflow")->setAttribute ("seed", "11");
    const auto documentText = document.toString();
    juce::XmlElement state ("QuimberState");
    state.setAttribute ("hostSync", "1");
    state.setAttribute ("mainComponentState", juce::MemoryBlock (documentText.toRawUTF8(), documentText.getNumBytesAsUTF8()).toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    const auto hosted = asHostedState (chunk);

    auto p = instantiate (rate, blockSize);
    ASSERT_NE (p, nullptr);
    HostPlayHead head;
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (0.0);
    head.info.setTimeInSamples (0);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);
    p->setStateInformation (hosted.getData(), (int) hosted.getSize());
    // The stored state names a source but holds no take, so the playing transport has to stay
    // silent. This also shows that sound heard later comes from the trigger.
    EXPECT_EQ (playBlocks (*p, head, 4, blockSize, rate), 0.0f); // no take yet

    auto* trigger = findParameter (*p, "remixTrigger");
    ASSERT_NE (trigger, nullptr);
    // The parameter's default is 0, so this is a rise from 0 to 1.
    trigger->setValueNotifyingHost (1.0f);

    float peak = 0.0f;
    // The take is made in the background, so the test polls, sleeping up to 400 times 10 ms before
    // it gives up. Blocks keep running meanwhile, because a VST3 processor receives parameter
    // changes through its process call.
    for (int attempt = 0; attempt < 400 && peak == 0.0f; ++attempt)
    {
        peak = playBlocks (*p, head, 2, blockSize, rate);
        if (peak == 0.0f)
            juce::Thread::sleep (10);
    }
    ASSERT_GT (peak, 0.0f) << "no take arrived";
    // The first block with sound may catch no more than the quiet start of the take. Another 32
    // blocks, about 0.34 s, give its louder part time to arrive.
    for (int i = 0; i < 32; ++i)
        peak = std::max (peak, playBlocks (*p, head, 1, blockSize, rate));
    EXPECT_GT (peak, 0.01f);
}

//==============================================================================
// The plug-in's window through the VST3 view, in a real top-level window.
namespace
{
// Keeps the message queue moving for the given time on the calling thread, which must be the
// message thread. The argument makes the dispatcher return when nothing is waiting, and the short
// sleep then keeps the loop from spinning.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Delivers the messages of the next milliseconds, then whatever is still queued. The framework's
// X11 embedding answers a configure event of the embedded view with an asynchronous call to
// itself that must run before the embedding is destroyed, so a window settles before it closes.
void settle (int milliseconds)
{
    pumpMessages (milliseconds);
    // The limit ends the loop even when handling one message keeps posting the next.
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// Without a display the window tests skip themselves. The query needs the GUI initialiser that
// main creates.
bool haveDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// What a DAW does with a plug-in window: a top-level window of its own holding the view.
struct HostWindow : juce::Component
{
    // Takes its size from the editor before going on the desktop, so the native window opens at
    // the size the plug-in asked for. The editor is borrowed, not owned, and must outlive this
    // object.
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    ~HostWindow() override
    {
        // Settling comes first, while the view is still embedded. The editor is then detached, and
        // its owner deletes it after the window has gone.
        settle (50);
        removeChildComponent (&editor);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void resized() override { editor.setBounds (getLocalBounds()); }

    // A host resize: the view checks the size, the host takes what it allows.
    juce::Rectangle<int> resizeTo (int w, int h)
    {
        // Returns the editor's size, not the window's, since the view may settle on another size
        // than the one requested. The messages in between let that correction take effect.
        setSize (w, h);
        pumpMessages (10);
        return editor.getLocalBounds();
    }

    juce::AudioProcessorEditor& editor;
};

// Counts the bytes in allocated blocks, not what the process holds from the system, so freed
// memory that the allocator keeps for reuse does not look like a leak. mallinfo2 belongs to glibc.
std::size_t heapInUse() { return mallinfo2().uordblks; }

// Opens the plug-in's window, lets it run and closes it again, as often as asked.
void openAndCloseWindow (juce::AudioPluginInstance& p, int times, int runMilliseconds, bool resize)
{
    for (int i = 0; i < times; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        // A fatal assertion in a helper leaves just the helper; the test that called it goes on.
        ASSERT_NE (editor, nullptr);
        {
            // This scope destroys the window before the editor is reset below, the order
            // HostWindow relies on.
            HostWindow window (*editor);
            pumpMessages (runMilliseconds);
            // The size changes with each round, from 1620 x 1305 in the first to 1277 x 1060 in
            // the fiftieth, so anything kept per window size would add up and show in the heap.
            if (resize)
                window.resizeTo (1620 - 7 * i, 1305 - 5 * i);
        }
        editor.reset();
        // Gives clean-up that was posted as messages a chance to run before the next round or a
        // heap reading.
        pumpMessages (2);
    }
}

// Runs the audio callback on its own thread, as a host does, until stopped.
struct AudioThread
{
    // The thread starts in the constructor's body, after the flag and the peak it uses have been
    // initialised.
    AudioThread (juce::AudioPluginInstance& p, double rate, int blockSize) : instance (p)
    {
        thread = std::thread ([this, rate, blockSize]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                buffer.clear();
                instance.processBlock (buffer, midi);
                // A separate load and store are enough here, because this thread is the sole
                // writer of the peak. Other threads just read it.
                peak.store (std::max (peak.load(), buffer.getMagnitude (0, blockSize)));
                // Waits a quarter of the block's duration, 2.67 ms for 512 samples at 48000, so
                // callbacks come faster than in real time and overlap more often with the window's
                // work.
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / rate / 4)));
            }
        });
    }
    ~AudioThread()
    {
        // The flag has to be set before the join, or the join would not return. After it no
        // callback runs, so the instance must live until then; the tests ensure this by declaring
        // this object after it.
        stop = true;
        thread.join();
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::atomic<float> peak { 0.0f };
    std::thread thread;
};
} // namespace

TEST_F (Host, OpensTheWindowThroughTheViewAndResizesItWithinLimits)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto p = instantiate();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        HostWindow window (*editor);
        pumpMessages (100);
        // The framework's VST3 wrapper checks sizes in float and rounds the derived side up:
        // one pixel of slack on it.
        EXPECT_EQ (editor->getWidth(), 1080);
        EXPECT_NEAR (editor->getHeight(), 870, 1);

        // The limits are 0.8 and 1.5 times the default size: 864 x 696 and 1620 x 1305. The list
        // has both limits, a request above and one below them, one too wide for the aspect ratio
        // and one too tall.
        struct Case { int w, h; };
        for (auto c : { Case { 1620, 1305 }, Case { 864, 696 }, Case { 3000, 2000 }, Case { 400, 300 }, Case { 1300, 870 },
                        Case { 1000, 1200 } })
        {
            const auto got = window.resizeTo (c.w, c.h);
            EXPECT_GE (got.getWidth(), 864) << c.w << " x " << c.h;
            EXPECT_LE (got.getWidth(), 1621) << c.w << " x " << c.h;
            EXPECT_GE (got.getHeight(), 696) << c.w << " x " << c.h;
            EXPECT_LE (got.getHeight(), 1306) << c.w << " x " << c.h;
            // 1080 / 870 is about 1.241. The tolerance leaves room for the rounded side.
            EXPECT_NEAR ((double) got.getWidth() / got.getHeight(), 1080.0 / 870.0, 0.01) << got.toString();
        }
        // After the corrected requests, both limits themselves must still be granted, so the
        // constraint does not shrink or grow a size that is already allowed.
        for (auto c : { Case { 1620, 1305 }, Case { 864, 696 } })
        {
            const auto got = window.resizeTo (c.w, c.h);
            EXPECT_NEAR (got.getWidth(), c.w, 1);
            EXPECT_NEAR (got.getHeight(), c.h, 1);
        }
    }
    editor.reset();
    pumpMessages (10);
}

TEST_F (Host, OpeningTheWindowWritesNoParameter)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto p = instantiate();
    ASSERT_NE (p, nullptr);

    // The project's style differs from the one the window shows first.
    auto* pattern = findParameter (*p, "pattern");
    ASSERT_NE (pattern, nullptr);
    // The pattern runs from 0 to 100, so 0.05 selects pattern 5.
    pattern->setValueNotifyingHost (5.0f / 100.0f);
    // Lets the notifications of this deliberate change arrive before counting starts; otherwise
    // they would be blamed on the window.
    pumpMessages (20);

    // Everything the plug-in tells the host about its parameters from here on.
    struct Counter : juce::AudioProcessorListener
    {
        // Gestures count as well, since a host may record automation from a gesture even when the
        // value stays the same.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++changes; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int> changes { 0 };
    } counter;
    p->addListener (&counter);

    // The second round covers reopening, where the window starts from a processor that has already
    // had one.
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (*editor);
            pumpMessages (300); // the controls' first notifications and several timer ticks
        }
        editor.reset();
        pumpMessages (20);
    }
    // The counter is destroyed before the instance, so it has to be unregistered. Doing it after
    // the last messages includes what closing the window sends.
    p->removeListener (&counter);

    EXPECT_EQ (counter.changes.load(), 0);
    EXPECT_NEAR (pattern->getValue(), 0.05f, 1e-6f);
}

TEST_F (Host, OpensAndClosesTheWindowFiftyTimesWithoutLeakingIdleOrPlaying)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    auto p = instantiate (rate, blockSize);
    ASSERT_NE (p, nullptr);
    HostPlayHead head;
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);

    // Idle: the heap after fifty more windows is where it was after the first few, give or
    // take a small fraction of what one open window holds.
    openAndCloseWindow (*p, 5, 20, true);
    std::size_t windowBytes = 0;
    {
        // Measures what one open window holds, as the difference between the heap before the
        // editor exists and while it is showing. This gives the limit below a scale that follows
        // the window's real size.
        const auto closed = heapInUse();
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        {
            HostWindow window (*editor);
            pumpMessages (20);
            windowBytes = heapInUse() - closed;
        }
        editor.reset();
        pumpMessages (2);
    }
    const auto before = heapInUse();
    openAndCloseWindow (*p, 50, 20, true);
    const auto after = heapInUse();
    // The readings are unsigned, so a heap that shrank is counted as 0 and not as a huge number. A
    // growth of 100000 bytes over the fifty windows gives 2000 per window.
    const auto growthPerWindow = after > before ? (after - before) / 50 : 0;
    std::cout << "open window: " << windowBytes << " bytes; heap growth per window: " << growthPerWindow << " bytes" << std::endl;
    EXPECT_LT (growthPerWindow, windowBytes / 10) << "a window leaves memory behind";

    // While a take plays on the audio thread.
    const auto chunk = chunkWithTake (toneWav (rate, 96000, 0.5f), false);
    // The take is in place before the audio thread starts, so its first callbacks can already play
    // it.
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    AudioThread audio (*p, rate, blockSize);
    openAndCloseWindow (*p, 50, 20, true);
    // The peak is the highest level since the thread started.
    EXPECT_GT (audio.peak.load(), 0.1f) << "the take kept playing";
}

TEST_F (Host, OpensAndClosesTheWindowWhileTheProcessorRegeneratesInTheBackground)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    // A source named by the stored UI state, so that each Remix Trigger pulse with the window
    // closed starts a regeneration on the processor's worker; the window opens while it runs.
    juce::TemporaryFile sourceFile (".wav");
    {
        // This scope ends the writer, and with it the file, before the path is handed to the
        // plug-in.
        juce::AudioBuffer<float> drums (2, 88200);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 88200; ++i)
                drums.setSample (c, i, 0.8f * std::sin (0.05f * (float) i) * std::exp (-(float) (i % 11025) / 900.0f));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (sourceFile.getFile().createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        // The reference to the file goes into the state further down, so a source that could not
        // be created ends the test here.
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (drums, 0, drums.getNumSamples());
    }
    juce::XmlElement document ("QuimberFullState");
    document.setAttribute ("sampleAPath", sourceFile.getFile().getFullPathName());
    document.createNewChildElement ("Controls")->setAttribute ("preset", 2);
    const auto documentText = document.toString();
    juce::XmlElement state ("QuimberState");
    state.setAttribute ("hostSync", "1");
    state.setAttribute ("mainComponentState", juce::MemoryBlock (documentText.toRawUTF8(), documentText.getNumBytesAsUTF8()).toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    const auto hosted = asHostedState (chunk);

    auto p = instantiate (rate, blockSize);
    ASSERT_NE (p, nullptr);
    HostPlayHead head;
    head.info.setBpm (120.0);
    head.info.setIsPlaying (true);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, blockSize);
    p->setStateInformation (hosted.getData(), (int) hosted.getSize());
    auto* trigger = findParameter (*p, "remixTrigger");
    ASSERT_NE (trigger, nullptr);

    // Besides adding load, the running callbacks carry the trigger's values to the processor.
    // Declared after the instance and the play head, the thread is joined before either is
    // destroyed.
    AudioThread audio (*p, rate, blockSize);
    for (int i = 0; i < 50; ++i)
    {
        // The return to 0 makes the next 1 a new pulse; a second 1 in a row would be no change.
        // The 25 ms that follow are longer than the worker's 20 ms cycle, so the 0 can be seen.
        trigger->setValueNotifyingHost (0.0f);
        pumpMessages (25);
        trigger->setValueNotifyingHost (1.0f);
        // The wait goes through 5 to 24 ms as i advances, which moves the opening across the
        // worker's whole cycle.
        pumpMessages (5 + i % 20); // the worker wakes every 20 ms: open before, during and after
        // The loop compares no results. It passes when each editor is created and the run ends
        // without a crash or a hang.
        openAndCloseWindow (*p, 1, 10, false);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    // Makes this thread JUCE's message thread, the one the tests pump. It has to exist before the
    // first test and last until the tests have finished.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
