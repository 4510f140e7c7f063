#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "engine/records/StoredBlocks.h"
#include "processor/QuimberAudioProcessor.h"

namespace
{
// A chunk made almost entirely of its UI document, whose bulk (the document's copy of the last
// render) the processor keeps but never decodes on restore.
juce::MemoryBlock chunkWithLargeDocument (std::size_t opaqueBytes, juce::MemoryBlock& documentOut)
{
    juce::MemoryBlock opaque (opaqueBytes);
    auto* bytes = static_cast<juce::uint8*> (opaque.getData());
    for (std::size_t i = 0; i < opaqueBytes; ++i)
        bytes[i] = (juce::uint8) (i * 2654435761u >> 13);
    juce::XmlElement document ("QuimberFullState");
    document.setAttribute ("hostSyncEnabled", "0");
    document.setAttribute ("sampleAPath", "/nonexistent/drums.wav");
    document.setAttribute ("renderWav", quimber::encodeMemoryBlock (opaque));
    document.createNewChildElement ("Controls")->setAttribute ("preset", 4);
    const auto text = document.toString();
    documentOut = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());

    juce::XmlElement state ("QuimberState");
    state.setAttribute ("bpm", "133");
    state.setAttribute ("mainComponentState", quimber::encodeMemoryBlock (documentOut));
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}
} // namespace

// Restore parses the document once and keeps one copy of it, however many holders share it.
TEST (RestoreMemory, PeakStaysUnderTwiceTheChunk)
{
    juce::MemoryBlock document;
    const auto chunk = chunkWithLargeDocument (24u << 20, document);
    QuimberAudioProcessor p;
    p.prepareToPlay (48000, 256);

    int64_t peak = 0;
    {
        quimber::test::AllocationCounter counter;
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        peak = counter.peakBytes();
    }
    RecordProperty ("peakBytes", std::to_string (peak));
    EXPECT_LT (peak, 2 * (int64_t) chunk.getSize()) << "chunk of " << chunk.getSize() << " bytes, counted by "
                                                     << quimber::test::allocationCountingMethod();
    EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 133.0f);
    EXPECT_EQ (p.getMainComponentState(), document);
    EXPECT_FALSE (p.isHostSync());
    juce::MemoryBlock pending;
    ASSERT_TRUE (p.takePendingEditorState (pending));
    EXPECT_EQ (pending, document);
}
