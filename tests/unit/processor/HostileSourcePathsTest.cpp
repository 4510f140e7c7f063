#include <gtest/gtest.h>

#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/TestAudio.h"
#include "processor/QuimberAudioProcessor.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::MemoryBlock chunkWithDocument (const juce::ValueTree& document)
{
    const auto text = document.toXmlString();
    const juce::MemoryBlock doc (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::XmlElement state ("QuimberState");
    state.setAttribute ("bpm", "150");
    state.setAttribute ("performanceBase", "40");
    state.setAttribute ("mainComponentState", doc.toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

// Opens the pipe's other end and closes it, so a reader blocked in open or read gets going again.
void releasePipe (const juce::File& pipe)
{
    const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close (fd);
}

struct Outcome
{
    bool finished = false; // before the deadline
    float bpm = 0.0f;
    int performanceBase = 0;
    bool sourcesPresent = true;
    bool regenerated = true;
    bool renderLoaded = true;
    juce::String storedPath;
};

struct HostileSourcePaths : ::testing::Test
{
    juce::File folder;
    juce::File drums;

    void SetUp() override
    {
        char pattern[] = "/tmp/ostrel-hostile-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = juce::File (pattern);
        drums = quimber::test::writeDrumSource (folder, "drums.wav");
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Restore, ask for a take and close the plug-in, all on a thread of its own: a hang shows up
    // as a missed deadline instead of a stuck test run.
    Outcome restoreAndClose (const juce::ValueTree& document, const std::vector<juce::File>& pipes)
    {
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        const auto chunk = chunkWithDocument (document);
        std::thread ([outcome, done, chunk]
        {
            {
                QuimberAudioProcessor p;
                p.prepareToPlay (48000, 256);
                p.setStateInformation (chunk.getData(), (int) chunk.getSize());
                outcome->bpm = p.getParameterValue ("bpm");
                outcome->performanceBase = p.getPerformanceControls().performanceBase.load();
                outcome->sourcesPresent = ProcessorTestAccess::sampleFilesPresent (p).load();
                outcome->renderLoaded = ! p.getRenderWav().isEmpty();
                auto xml = juce::parseXML (p.getMainComponentState().toString());
                outcome->storedPath = xml != nullptr ? xml->getStringAttribute ("sampleAPath") : juce::String();
                ProcessorTestAccess::regenerateRequested (p) = true;
                outcome->regenerated = ProcessorTestAccess::regenerateHeadless (p);
                ProcessorTestAccess::regenerateRequested (p) = true; // and one for the worker while the plug-in closes
            }
            outcome->finished = true;
            done->set_value();
        }).detach();

        if (future.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
            return *outcome;
        for (const auto& pipe : pipes)
            releasePipe (pipe);
        future.wait_for (std::chrono::seconds (10));
        return {};
    }
};
} // namespace

// A chunk names sources that are not plain local files: nothing is read, nothing hangs, and the
// rest of the state is restored.
TEST_F (HostileSourcePaths, NoHangNoReadRestOfStateRestored)
{
    const auto pipe = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto directory = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (directory.createDirectory());
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (drums.createSymbolicLink (link, true));
    const auto unreadable = folder.getChildFile ("unreadable.wav");
    ASSERT_TRUE (drums.copyFileTo (unreadable));
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0);

    struct Case { const char* what; juce::String path; };
    const Case cases[] = {
        { "named pipe", pipe.getFullPathName() },
        { "directory", directory.getFullPathName() },
        { "device file", "/dev/zero" },
        { "symbolic link to a file elsewhere", link.getFullPathName() },
        { "relative path", "drums.wav" },
        { "missing file", folder.getChildFile ("gone.wav").getFullPathName() },
        { "unreadable file", unreadable.getFullPathName() },
        { "network path", "//server/share/drums.wav" },
    };
    for (const auto& c : cases)
    {
        if (juce::String (c.what) == "unreadable file" && ::geteuid() == 0)
            continue; // root reads it anyway

        juce::ValueTree doc ("QuimberFullState");
        doc.setProperty ("autoRegenerateOnChange", true, nullptr);
        doc.setProperty ("sampleAPath", c.path, nullptr);
        const auto outcome = restoreAndClose (doc, { pipe });
        ASSERT_TRUE (outcome.finished) << c.what << ": hung";
        EXPECT_FALSE (outcome.sourcesPresent) << c.what;
        EXPECT_FALSE (outcome.regenerated) << c.what;
        EXPECT_FLOAT_EQ (outcome.bpm, 150.0f) << c.what;
        EXPECT_EQ (outcome.performanceBase, 40) << c.what;
        EXPECT_EQ (outcome.storedPath, c.path) << c.what;
    }

    // The same file by its own path is used: the refusals above are about the path, not the audio.
    juce::ValueTree doc ("QuimberFullState");
    doc.setProperty ("sampleAPath", drums.getFullPathName(), nullptr);
    const auto outcome = restoreAndClose (doc, {});
    ASSERT_TRUE (outcome.finished);
    EXPECT_TRUE (outcome.sourcesPresent);
    EXPECT_TRUE (outcome.regenerated);
}

// An older chunk's "lastRemixPath" names a pipe (or a link) that looks like our own render file.
TEST_F (HostileSourcePaths, LegacyRenderPathThatIsNoRegularFileIsNotRead)
{
    const auto temporary = QuimberAudioProcessor::temporaryFolder();
    ASSERT_NE (temporary, juce::File());
    const auto pipe = temporary.getChildFile ("quimber_render_0123456789abcdef0123456789abcdef.wav");
    const auto link = temporary.getChildFile ("quimber_render_fedcba9876543210fedcba9876543210.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto wav = quimber::test::makeWav (quimber::test::makeAudio (2, 4800, [] (int, int i) { return (float) (i % 100) / 200.0f; }), 48000);
    const auto elsewhere = folder.getChildFile ("render.wav");
    ASSERT_TRUE (elsewhere.replaceWithData (wav.getData(), wav.getSize()));
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));

    for (const auto& path : { pipe, link })
    {
        juce::ValueTree doc ("QuimberFullState");
        doc.setProperty ("lastRemixPath", path.getFullPathName(), nullptr);
        const auto outcome = restoreAndClose (doc, { pipe });
        ASSERT_TRUE (outcome.finished) << path.getFileName() << ": hung";
        EXPECT_FALSE (outcome.renderLoaded) << path.getFileName();
        EXPECT_FLOAT_EQ (outcome.bpm, 150.0f);
    }
    pipe.deleteFile();
    link.deleteFile();
}
