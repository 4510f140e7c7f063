#include "editor/export/WholeFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Takes only the first `budget` bytes, then fails as a full disk does or claims success for what it dropped.
class ShortStream final : public juce::FileOutputStream
{
public:
    ShortStream (const juce::File& f, size_t budgetBytes, bool claimSuccess)
        : juce::FileOutputStream (f), budget (budgetBytes), claim (claimSuccess) {}

    bool write (const void* data, size_t size) override
    {
        const auto taken = std::min (size, budget);
        budget -= taken;
        juce::FileOutputStream::write (data, taken);
        return taken == size || claim;
    }

private:
    size_t budget;
    bool claim;
};

struct WholeFileWriterTest : ::testing::Test
{
    juce::TemporaryFile root;
    juce::File folder = root.getFile().getChildFile ("made");
    juce::MemoryBlock bytes { 1000, true };

    WholeFileWriterTest() { bytes.fillWith (0x5a); }
    ~WholeFileWriterTest() override { root.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (WholeFileWriterTest, ScratchFilesAreWholeOrGone)
{
    for (auto durability : { FileDurability::durable, FileDurability::scratch })
    {
        const auto file = writeUniqueFile (folder, "quimber_render_", "wav", bytes, {}, durability);
        ASSERT_NE (file, juce::File());
        EXPECT_EQ (file.getParentDirectory(), folder); // the folder is made when missing
        EXPECT_EQ (file.getFileName().length(), 15 + 32 + 4);
        juce::MemoryBlock back;
        ASSERT_TRUE (file.loadFileAsData (back));
        EXPECT_EQ (back, bytes);
    }

    // A stream that fails part way, or drops bytes while claiming success, leaves no file behind.
    for (bool claim : { false, true })
    {
        const auto before = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        const FileStreamOpener opener = [claim] (const juce::File& f) { return std::make_unique<ShortStream> (f, 10, claim); };
        EXPECT_EQ (writeUniqueFile (folder, "quimber_render_", "wav", bytes, opener, FileDurability::scratch), juce::File()) << claim;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), before) << claim;
    }

    EXPECT_EQ (writeUniqueFile (folder, "x_", "wav", juce::MemoryBlock(), {}, FileDurability::scratch), juce::File());
}
