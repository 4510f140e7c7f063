/*
 * Tests the two allocation instruments against known heap traffic. Counter scopes are opened just
 * around the measured calls, because everything the thread allocates while one lives is counted,
 * and results go through a volatile pointer so that the calls survive optimisation. The audio path
 * test runs a processor that allocates in each block beside the plain one, both prepared and
 * warmed up beforehand. The failure test then checks where refusal begins, what callers see of it,
 * and that it stays on its own thread.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/AllocationFailure.h"
#include "processor/QuimberAudioProcessor.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <new>
#include <thread>

namespace
{
// Keeps the compiler from removing an allocation whose result is never used.
void* volatile sink = nullptr;

// A processor whose audio path allocates the way a careless change would: a scratch buffer per block.
struct AllocatingProcessor : QuimberAudioProcessor
{
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // The real processing runs first; the scratch buffer after it is freed on return, so a
        // call adds both an allocation and a free.
        QuimberAudioProcessor::processBlock (buffer, midi);
        juce::AudioBuffer<float> scratch (buffer.getNumChannels(), buffer.getNumSamples());
        sink = scratch.getWritePointer (0);
    }
};
} // namespace

TEST (AllocationCounter, CatchesEveryKindOfHeapAllocation)
{
    // Only the rows that go through an aligned form set the flag; the others must be counted in
    // any build.
    struct Case { const char* what; std::function<void()> allocate; bool aligned = false; };
    const Case cases[] = {
        { "operator new", [] { auto* p = new int (3); sink = p; delete p; } },
        { "malloc", [] { sink = std::malloc (64); std::free (sink); } },
        { "calloc", [] { sink = std::calloc (16, 4); std::free (sink); } },
        { "realloc", [] { void* p = std::malloc (16); sink = p; p = std::realloc (p, 1 << 16); sink = p; std::free (p); } },
        { "aligned_alloc", [] { sink = std::aligned_alloc (64, 256); std::free (sink); }, true },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 256) == 0) { sink = p; std::free (p); } }, true },
        { "memalign", [] { sink = memalign (64, 256); std::free (sink); }, true },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> h (128); sink = h.get(); } },
        { "juce::AudioBuffer", [] { juce::AudioBuffer<float> b (2, 512); sink = b.getWritePointer (0); } },
        { "juce::MemoryBlock", [] { juce::MemoryBlock m (1000, true); sink = m.getData(); } },
    };
    for (const auto& c : cases)
    {
        // Skipping is per case: GTEST_SKIP would return from the whole test and drop the rows that
        // follow.
        if (c.aligned && ! quimber::test::alignedAllocationsCounted())
        {
            std::cout << "[ SKIPPED  ] " << c.what << ": this build's sanitizer runtime does not report aligned allocations\n";
            continue;
        }
        quimber::test::AllocationCounter counter;
        c.allocate();
        // A lower bound, since a library type may allocate more than once for one object.
        EXPECT_GE (counter.allocations(), 1) << c.what << " (" << quimber::test::allocationCountingMethod() << ")";
        EXPECT_GE (counter.frees(), 1) << c.what;
    }
}

TEST (AllocationCounter, PeakBytesSeesMemoryHeldAtOnce)
{
    quimber::test::AllocationCounter counter;
    {
        // Both blocks of 1 MiB are alive together, so the peak reaches 2 MiB. They are freed at
        // the brace, and the later 512 KiB must not lower the recorded peak.
        juce::HeapBlock<char> a (1 << 20), b (1 << 20);
        sink = a.get();
        sink = b.get();
    }
    juce::HeapBlock<char> c (1 << 19);
    sink = c.get();
    EXPECT_GE (counter.peakBytes(), 2 << 20);
    EXPECT_LT (counter.peakBytes(), 3 << 20);
}

// The proof the real-time checks rest on: a block that allocates is caught, one that does not passes.
TEST (AllocationCounter, CatchesAnAllocationPlantedOnTheAudioPath)
{
    AllocatingProcessor careless;
    QuimberAudioProcessor careful;
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // The cast gives both list elements one type. The calls are virtual, so the careless override
    // also runs here, outside any counter.
    for (auto* p : { (QuimberAudioProcessor*) &careless, &careful })
    {
        p->prepareToPlay (48000, 256);
        p->processBlock (block, midi); // first block adopts whatever is pending
    }

    {
        quimber::test::AllocationCounter counter;
        careless.processBlock (block, midi);
        EXPECT_GE (counter.allocations(), 1);
        EXPECT_GE (counter.frees(), 1);
    }
    {
        quimber::test::AllocationCounter counter;
        careful.processBlock (block, midi);
        // Exactly zero is required: a single allocation in the block fails the test.
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
}

TEST (AllocationFailure, RefusesLargeAllocationsOfTheCallingThreadOnly)
{
    if (! quimber::test::ScopedAllocationFailure::available())
        GTEST_SKIP() << "a sanitizer runtime owns the allocation functions";

    quimber::test::ScopedAllocationFailure failing (1 << 20);
    // One byte under the limit still succeeds, because refusal starts at the limit itself.
    sink = std::malloc ((1 << 20) - 1);
    EXPECT_NE (sink, nullptr) << "below the limit";
    std::free (sink);
    EXPECT_EQ (std::malloc (1 << 20), nullptr);
    // 1024 elements of 1024 bytes are exactly 1 MiB, so calloc has to be judged by the product.
    EXPECT_EQ (std::calloc (1 << 10, 1 << 10), nullptr);
    void* kept = std::malloc (64);
    sink = std::realloc (kept, 1 << 21);
    EXPECT_EQ (sink, nullptr);
    std::free (sink != nullptr ? sink : kept); // a refused realloc leaves the block as it was
    // Two channels of 262144 four-byte floats need at least 2 MiB, which is over the limit.
    EXPECT_THROW ((juce::AudioBuffer<float> (2, 1 << 18)), std::bad_alloc);
    EXPECT_THROW (sink = new char[1 << 20], std::bad_alloc);
    // The five are malloc, calloc, realloc, the audio buffer and the array new; the two small
    // mallocs do not count.
    EXPECT_EQ (failing.refusals(), 5);

    std::thread other ([] { sink = std::malloc (1 << 20); std::free (sink); });
    other.join();
    EXPECT_EQ (failing.refusals(), 5) << "another thread allocates as usual";
}
