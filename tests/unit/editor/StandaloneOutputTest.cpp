/*
 * Checks that the window doesn't claim to play when no audio output is running. The fixture joins
 * a real processor and window to a fake output status, and a test switches that status, toggles
 * playback and calls tick() to let the buttons and status line catch up. A separate test builds
 * whole editors to compare the stand-alone app with a plug-in host. The last one drives
 * DeviceOutputStatus through a JUCE device manager with a fake device, so no audio hardware is
 * needed.
 */
#include "editor/QuimberAudioProcessorEditor.h"
#include "editor/main/FullMainComponent.h"
#include "editor/main/TransportTexts.h"
#include "editor/standalone/AudioOutputStatus.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/ScratchFolder.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

// Reaches the window's transport state for the checks below.
struct StandaloneOutputTestAccess
{
    FullMainComponent& w;

    void setClock (std::function<double()> c) { w.clock = std::move (c); }
    // Returned by reference so that a test can set the flag and have a take to play without
    // rendering one.
    bool& hasRenderedTake() { return w.hasRenderedTake; }
    juce::String status() const { return w.statusLabel.getText(); }
    juce::TextButton& play() { return w.playButton; }
    juce::TextButton& sourcePlay (int i) { return w.sourcePlayButtons[(size_t) i]; }
};

namespace
{
// Starts as not running, so a test that expects sound has to switch it on first. The window keeps
// a pointer to it, so a change counts from the next query.
struct FakeOutput : AudioOutputStatus
{
    bool running = false;
    bool isOutputRunning() const override { return running; }
};

// The full status line with the tempo in front. A refused source audition shows the reason alone,
// without this prefix.
const juce::String noOutputLine = juce::String ("120.0 BPM / ") + transport::noAudioOutputText;

// A window attached to a processor, with a take and Source A, its ticks driven by hand.
class StandaloneOutput : public ::testing::Test
{
protected:
    StandaloneOutput()
    {
        window.attachProcessor (&processor);
        processor.setMainComponent (&window);
        // From here on only tick() runs the timer callback, so nothing changes between two checks
        // unless the test asks for it.
        window.stopTimer();
        access.setClock ([this] { return now; });
        window.setAudioOutputStatus (&output);
        access.hasRenderedTake() = true;
        EXPECT_TRUE (window.loadSourceFile (quimber::test::writeDrumSource (folder.get(), "a.wav"), 0));
        // Brings the status line up to date with the state set above, before the first check reads
        // it.
        window.updateStatusLine();
    }
    // The window is declared after the processor and so is destroyed before it. Clearing the
    // pointer first keeps the processor from holding a window that is gone.
    ~StandaloneOutput() override { processor.setMainComponent (nullptr); }

    void tick()
    {
        // The clock moves before the callback, so the callback sees the later time.
        now += 33.0;
        window.timerCallback();
    }

    // The order of these members matters: the processor and the output come before the window that
    // points to them and so outlive it, and access binds to a window that already exists.
    quimber::test::ScratchFolder folder;
    QuimberAudioProcessor processor;
    FakeOutput output;
    FullMainComponent window;
    StandaloneOutputTestAccess access { window };
    double now = 100000.0;
};
} // namespace

TEST_F (StandaloneOutput, WithoutARunningOutputNothingStartsAndTheStatusLineSaysWhy)
{
    tick();
    EXPECT_EQ (access.status(), noOutputLine);

    // The toggle is refused: the processor stays stopped, the button keeps its text, and a further
    // tick must not change that.
    window.togglePlayback();
    EXPECT_FALSE (processor.isPreviewPlaying());
    EXPECT_EQ (access.play().getButtonText(), "PLAY");
    EXPECT_EQ (access.status(), noOutputLine);
    tick();
    EXPECT_EQ (access.play().getButtonText(), "PLAY");
    EXPECT_TRUE (access.play().isEnabled()) << "a click says why nothing plays";

    window.auditionSourceSelection (0);
    // -1 means that no source is being auditioned; 0 would be Source A.
    EXPECT_EQ (processor.getAuditionSource(), -1);
    EXPECT_EQ (access.status(), transport::noAudioOutputText);
    tick();
    EXPECT_EQ (access.sourcePlay (0).getButtonText(), "Play");
}

TEST_F (StandaloneOutput, ARunningOutputPlaysAsBeforeAndOneThatStopsIsNotClaimed)
{
    output.running = true;
    window.togglePlayback();
    EXPECT_TRUE (processor.isPreviewPlaying());
    tick();
    EXPECT_EQ (access.play().getButtonText(), "STOP");
    EXPECT_EQ (access.status(), "120.0 BPM / Auditioning rendered take");

    window.auditionSourceSelection (0);
    EXPECT_EQ (processor.getAuditionSource(), 0);
    tick();
    EXPECT_EQ (access.sourcePlay (0).getButtonText(), "Stop");
    EXPECT_EQ (access.status(), "Source A / Auditioning selection loop - P or Stop to finish");
    // A second call for the same source ends its audition, and the toggle then starts the take
    // again. The steps below depend on the take playing, hence the ASSERT.
    window.auditionSourceSelection (0);
    window.togglePlayback();
    ASSERT_TRUE (processor.isPreviewPlaying());

    // The device goes away while the take plays: nothing says it sounds, and PLAY stops it.
    output.running = false;
    tick();
    EXPECT_EQ (access.play().getButtonText(), "PLAY");
    EXPECT_EQ (access.status(), noOutputLine);
    // This toggle has to stop the take although the button reads PLAY. If the take stayed on, the
    // toggle after the output's return would stop it instead of starting it.
    window.togglePlayback();
    EXPECT_FALSE (processor.isPreviewPlaying());
    EXPECT_EQ (access.status(), noOutputLine);

    // Back again: PLAY plays.
    output.running = true;
    window.togglePlayback();
    EXPECT_TRUE (processor.isPreviewPlaying());
    EXPECT_EQ (access.status(), "120.0 BPM / Auditioning rendered take");
}

TEST (StandaloneOutputEditor, OnlyTheStandaloneAppsWindowAsksItsOutput)
{
    FakeOutput output; // not running
    // Installed before either editor is created and kept for both rounds, so the wrapper type is
    // the only difference between them.
    AudioOutputStatus::ScopedInstall installed (output);

    for (const auto type : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        const bool standalone = type == juce::AudioProcessor::wrapperType_Standalone;
        SCOPED_TRACE (standalone ? "stand-alone" : "host");
        // JUCE reads this setting in the processor's constructor, so it must be set just before.
        // It is reset right after, so that processors created later don't inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        QuimberAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (processor.wrapperType, type);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        FullMainComponent* window = nullptr;
        // The window is a direct child of the editor, so the search doesn't go deeper.
        for (auto* c : editor->getChildren())
            if (auto* main = dynamic_cast<FullMainComponent*> (c))
                window = main;
        ASSERT_NE (window, nullptr);
        StandaloneOutputTestAccess access { *window };
        access.hasRenderedTake() = true;

        window->togglePlayback();
        // With the same stopped output, the stand-alone window refuses to play while the hosted
        // one plays, since the host owns the output there.
        EXPECT_EQ (processor.isPreviewPlaying(), ! standalone);
        EXPECT_EQ (access.status(), standalone ? noOutputLine : juce::String ("120.0 BPM / Auditioning rendered take"));
    }
}

namespace
{
// A device type with one output device, which opens or refuses as told.
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (bool opensIn) : juce::AudioIODevice ("Fake out", "Fake"), opens (opensIn) {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    // By JUCE's convention an empty string means success and any other text is the error. A
    // refused open leaves the device closed with its channels unchanged.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        if (! opens)
            return "The device is busy";
        // Kept so that getActiveOutputChannels reports the channels the manager asked for,
        // including none at all.
        activeOutputs = outputs;
        isOpenNow = true;
        return {};
    }
    void close() override { isOpenNow = playing = false; }
    bool isOpen() override { return isOpenNow; }
    // The callback is ignored, so no audio is ever pulled; only the playing state changes, and
    // only on an open device.
    void start (juce::AudioIODeviceCallback*) override { playing = isOpenNow; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool opens, isOpenNow = false, playing = false;
    juce::BigInteger activeOutputs;
};

// Offers a single output device and no inputs, and passes its flag on to each device it creates,
// so the flag decides whether opening works.
class FakeDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (bool opensIn) : juce::AudioIODeviceType ("Fake"), opens (opensIn) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Fake out");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // -1 is JUCE's answer for a device not in the list, given here for null and for the input
    // side.
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return d != nullptr && ! asInput ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The caller takes ownership of the device returned. A name other than the listed one yields
    // null.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "Fake out" ? new FakeDevice (opens) : nullptr;
    }

private:
    bool opens;
};
} // namespace

TEST (DeviceOutputStatus, RunsOnlyWhileTheManagersDevicePlaysIntoAnOutput)
{
    DeviceOutputStatus status;
    EXPECT_FALSE (status.isOutputRunning()) << "no device manager";

    juce::AudioDeviceManager manager;
    // Added before initialise, so the manager already has a device type and doesn't create the
    // platform's own ones.
    manager.addAudioDeviceType (std::make_unique<FakeDeviceType> (true));
    status.setDeviceManager (&manager);
    EXPECT_FALSE (status.isOutputRunning()) << "no device opened yet";

    // Asks for no inputs and two outputs, with no saved settings and no fallback device. An empty
    // result means that the device opened.
    ASSERT_TRUE (manager.initialise (0, 2, nullptr, false).isEmpty());
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (status.isOutputRunning());

    // Every output channel switched off in the settings.
    auto setup = manager.getAudioDeviceSetup();
    // Must be off, or the manager would put its default channels in place of the cleared set.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    manager.setAudioDeviceSetup (setup, true);
    EXPECT_FALSE (status.isOutputRunning());

    manager.closeAudioDevice();
    EXPECT_FALSE (status.isOutputRunning());

    juce::AudioDeviceManager refusing;
    refusing.addAudioDeviceType (std::make_unique<FakeDeviceType> (false));
    // The error text from the device's open comes back through initialise, so the result isn't
    // empty this time.
    EXPECT_FALSE (refusing.initialise (0, 2, nullptr, false).isEmpty());
    status.setDeviceManager (&refusing);
    EXPECT_FALSE (status.isOutputRunning()) << "the device did not open";
}
