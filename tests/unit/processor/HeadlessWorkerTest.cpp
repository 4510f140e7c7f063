#include <gtest/gtest.h>

#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ThreadStartFailure.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace
{
using Access = ProcessorTestAccess;

// Throws from the log line the remix engine writes when the headless worker creates it, so an
// exception starts on the regeneration path; keeps every other line.
struct ThrowingLogger : juce::Logger
{
    std::mutex lock;
    juce::StringArray lines;
    std::atomic<bool> throwing { true };

    void logMessage (const juce::String& message) override
    {
        if (throwing.load() && message.startsWith ("Initialized "))
            throw std::runtime_error ("log failed");
        const std::lock_guard<std::mutex> l (lock);
        lines.add (message);
    }
    bool saw (const juce::String& text)
    {
        const std::lock_guard<std::mutex> l (lock);
        for (const auto& line : lines)
            if (line.contains (text))
                return true;
        return false;
    }
};

struct ScopedLogger
{
    explicit ScopedLogger (juce::Logger& l) { juce::Logger::setCurrentLogger (&l); }
    ~ScopedLogger() { juce::Logger::setCurrentLogger (nullptr); }
};

template <typename Condition>
bool waitFor (Condition condition, int maxMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return condition();
}

struct HeadlessWorker : ::testing::Test
{
    juce::File folder;
    juce::File source;
    // Declared before the processor: a logger a test installs stays until the worker is gone.
    ThrowingLogger logger;
    std::unique_ptr<ScopedLogger> installedLogger;
    QuimberAudioProcessor p;
    juce::AudioBuffer<float> block { 2, 256 };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        char pattern[] = "/tmp/ostrel-worker-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = juce::File (pattern);
        // Long enough that a regeneration is still running when the test acts on it.
        source = quimber::test::writeDrumSource (folder, "drums.wav", 30.0);
        p.prepareToPlay (48000, 256);
    }
    void TearDown() override { folder.deleteRecursively(); }

    void restoreDocument()
    {
        juce::ValueTree doc ("QuimberFullState");
        doc.setProperty ("sampleAPath", source.getFullPathName(), nullptr);
        juce::ValueTree workflow ("CreativeWorkflow");
        workflow.setProperty ("seed", "5", nullptr);
        doc.appendChild (workflow, nullptr);
        const auto text = doc.toXmlString();
        juce::XmlElement state ("QuimberState");
        state.setAttribute ("mainComponentState", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()).toBase64Encoding());
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // Raises Remix Trigger the way a host does and waits until the worker has taken the request.
    bool triggerAndWaitForWorker()
    {
        auto* trigger = Access::parameter (p, "remixTrigger");
        trigger->setValueNotifyingHost (0.0f);
        p.processBlock (block, midi);
        trigger->setValueNotifyingHost (1.0f);
        p.processBlock (block, midi);
        return waitFor ([this] { return ! Access::regenerateRequested (p).load(); });
    }
};
} // namespace

// The worker consumed the request and is generating when the host saves: the save holds the new take.
TEST_F (HeadlessWorker, SaveDuringARunningRegenerationStoresItsTake)
{
    restoreDocument();
    ASSERT_TRUE (p.getRenderWav().isEmpty());
    ASSERT_TRUE (triggerAndWaitForWorker());
    ASSERT_TRUE (p.getRenderWav().isEmpty()) << "the regeneration finished before the save";

    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    EXPECT_FALSE (p.getRenderWav().isEmpty());

    QuimberAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FALSE (restored.getRenderWav().isEmpty());
    EXPECT_EQ (restored.getRenderWav(), p.getRenderWav());
}

// The window opens while the worker regenerates: the worker's take is dropped, and the window gets
// the request to act on instead of losing it.
TEST_F (HeadlessWorker, RemixTriggerConsumedByARegenerationTheWindowInterruptsGoesToTheWindow)
{
    restoreDocument();
    ASSERT_TRUE (triggerAndWaitForWorker());
    ASSERT_TRUE (p.getRenderWav().isEmpty()) << "the regeneration finished before the window opened";

    juce::Component window;
    p.setMainComponent (&window);
    EXPECT_TRUE (waitFor ([this] { return p.takeRegenerateRequest(); }));
    EXPECT_TRUE (p.getRenderWav().isEmpty());
    p.setMainComponent (nullptr);
}

// An exception on the regeneration path: the worker logs it and lives on, a save logs it and still
// saves; nothing ends the host.
TEST_F (HeadlessWorker, ExceptionsOnTheRegenerationPathAreCaughtAndLogged)
{
    installedLogger = std::make_unique<ScopedLogger> (logger);
    restoreDocument();
    ASSERT_TRUE (triggerAndWaitForWorker());
    EXPECT_TRUE (waitFor ([&] { return logger.saw ("headless regeneration failed"); }));

    Access::regenerateRequested (p) = true;
    juce::MemoryBlock chunk;
    EXPECT_NO_THROW (p.getStateInformation (chunk));
    EXPECT_TRUE (logger.saw ("regenerating before a save failed"));
    QuimberAudioProcessor restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (restored.getMainComponentState().toString().contains (source.getFullPathName()));
}

// No thread can be started: restoring and closing the window log it and go on; the worker starts later.
TEST_F (HeadlessWorker, WorkerThatCannotStartIsLoggedAndStartedLater)
{
    if (! quimber::test::ScopedThreadStartFailure::available())
        GTEST_SKIP() << "a sanitizer runtime owns thread creation in this build";

    installedLogger = std::make_unique<ScopedLogger> (logger);
    juce::Component window;
    {
        quimber::test::ScopedThreadStartFailure noThreads;
        EXPECT_NO_THROW (restoreDocument());
        EXPECT_NO_THROW (p.setMainComponent (&window));
        EXPECT_NO_THROW (p.setMainComponent (nullptr)); // the window's destructor: a throw here ends the host
    }
    EXPECT_TRUE (logger.saw ("starting the regeneration worker failed"));
    EXPECT_TRUE (Access::sampleFilesPresent (p).load());

    p.setMainComponent (&window);
    p.setMainComponent (nullptr);
    logger.throwing = false;
    Access::regenerateRequested (p) = true;
    EXPECT_TRUE (waitFor ([this] { return ! p.getRenderWav().isEmpty(); }));
}
