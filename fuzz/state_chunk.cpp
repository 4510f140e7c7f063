// Feeds host state chunks to setStateInformation, then saves again: every chunk must be either
// refused or restored into a processor that still saves and plays.
// An input whose first byte is odd is a UI document instead: it is wrapped into a chunk (with
// "@SOURCE@" replaced by the path of a real source file), restored, and a Remix Trigger then makes
// the save regenerate a take from it, so the headless readers of the document are reached too.
#include "FuzzTarget.h"
#include "engine/audio/WavEncoding.h"
#include "engine/records/StoredBlocks.h"
#include "processor/QuimberAudioProcessor.h"
#include "processor/TemporaryFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Half a second of noise bursts in a private folder of this run; mono at 8 kHz, so that the takes
// made from it (and the documents and chunks holding them) stay small and each run quick.
juce::String writeSource()
{
    char pattern[] = "/tmp/ostrel-fuzz-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        std::abort();
    const juce::File folder (made);
    quimber::setTemporaryFolderParentForTesting (folder);

    juce::AudioBuffer<float> audio (1, 4000);
    for (int c = 0; c < 1; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c * 40503u;
            x ^= x >> 13;
            audio.setSample (c, i, 0.8f * ((float) (x & 0xffff) / 32768.0f - 1.0f) * std::exp (-(float) (i % 1000) / 120.0f));
        }
    const auto wav = quimber::encodeWav (audio, 8000.0, 16);
    const auto file = folder.getChildFile ("source.wav");
    if (! file.replaceWithData (wav.getData(), wav.getSize()))
        std::abort();
    return file.getFullPathName();
}

juce::RangedAudioParameter* parameter (QuimberAudioProcessor& p, const juce::String& id)
{
    for (auto* candidate : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::String sourcePath = writeSource();
    static QuimberAudioProcessor* processor = []
    {
        auto* p = new QuimberAudioProcessor();
        p->prepareToPlay (8000.0, 256); // the source's rate: takes are installed without conversion
        return p;
    }();

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    if (size > 0 && (data[0] & 1) != 0)
    {
        // The document's bytes as they come: the framework's String would read past the end of
        // invalid UTF-8 here, in the harness, before the plug-in ever sees it.
        std::string document (reinterpret_cast<const char*> (data + 1), size - 1);
        const std::string marker ("@SOURCE@"), path (sourcePath.toRawUTF8());
        for (auto at = document.find (marker); at != std::string::npos; at = document.find (marker, at + path.size()))
            document.replace (at, marker.size(), path);
        juce::XmlElement state ("QuimberState");
        state.setAttribute ("mainComponentState", quimber::encodeMemoryBlock (document.data(), document.size()));
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (state, chunk);
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

        auto* trigger = parameter (*processor, "remixTrigger");
        trigger->setValueNotifyingHost (0.0f);
        processor->processBlock (block, midi);
        trigger->setValueNotifyingHost (1.0f);
        processor->processBlock (block, midi);
    }
    else
    {
        processor->setStateInformation (data, (int) size);
    }

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    processor->processBlock (block, midi);
    return 0;
}
