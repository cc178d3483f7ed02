// processBlock must neither allocate nor lock once the first block has run:
// every machine, every routing, send and insert, freeze, the on switches,
// host blocks longer than prepared and a fault reset, under random automation;
// IMPULSE through a response change; falling asleep and waking; and the
// transforms of its convolution.

#include "AllocationCounter.h"
#include "IrTestFiles.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/StagedFft.h"
#include "ProcessorRig.h"
#include "TestAccess.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
struct Scenario
{
    int machine1, machine2, routing;
    bool send, infinite, on1, on2;
};

void apply (ProcessorRig& rig, const Scenario& s)
{
    rig.set ("e1_type", (float) s.machine1);
    rig.set ("e2_type", (float) s.machine2);
    rig.set ("routing", (float) s.routing);
    rig.set ("wet100", s.send ? 1.0f : 0.0f);
    rig.set ("infinite", s.infinite ? 1.0f : 0.0f);
    rig.set ("e1_on", s.on1 ? 1.0f : 0.0f);
    rig.set ("e2_on", s.on2 ? 1.0f : 0.0f);
}

/** One host block, counted. The buffer is made outside the window. */
rtcheck::Counts countedBlock (AurevoProcessor& p, juce::AudioBuffer<float>& buffer, juce::Random& rng)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, rng.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    rtcheck::beginWatch();
    p.processBlock (buffer, midi);
    return rtcheck::endWatch();
}
} // namespace

TEST (RealtimeSafety, CounterSeesAllocationsAndLocks)
{
    // The instrument itself: a window around code that does allocate and lock.
    rtcheck::beginWatch();
    auto* v = new std::vector<float> (100);
    // The pointer escapes, or clang may drop the pair of calls altogether.
    asm volatile ("" : : "r" (v) : "memory");
    delete v;
    juce::CriticalSection cs;
    {
        const juce::ScopedLock sl (cs);
    }
    const auto counts = rtcheck::endWatch();
    EXPECT_GE (counts.allocations, 2);
    EXPECT_GE (counts.locks, 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    ProcessorRig rig (48000.0, 512);
    juce::Random rng (42);
    juce::AudioBuffer<float> first (2, 512);
    countedBlock (rig.processor, first, rng); // the first block may warm caches

    // The IMPULSE chain only runs once a response is ready.
    AurevoProcessorTestAccess::engine (rig.processor, 1).irReady = true;

    const int blockSizes[] = { 1, 64, 511, 512, 513, 1000, 2048 };
    std::vector<juce::AudioBuffer<float>> buffers;
    for (int n : blockSizes)
        buffers.emplace_back (2, n);

    long allocations = 0, locks = 0, blocks = 0;
    for (int m = 0; m < 12; ++m)
        for (int routing = 0; routing < 3; ++routing)
        {
            const Scenario s { m, (m * 5 + routing) % 12, routing, routing == 1, m % 4 == 3, m % 3 != 2, m % 2 == 0 };
            apply (rig, s);
            for (int b = 0; b < 4; ++b)
            {
                // Random automation between blocks, as a validator does it.
                rig.set ("e1_decay", rng.nextFloat());
                rig.set ("e2_pre", rng.nextFloat() * 1500.0f);
                rig.set ("e1_tone", rng.nextFloat());
                rig.set ("mix", rng.nextFloat());
                rig.set ("e2_level", rng.nextFloat() * 36.0f - 30.0f);
                auto& buffer = buffers[(size_t) rng.nextInt ((int) buffers.size())];
                const auto c = countedBlock (rig.processor, buffer, rng);
                allocations += c.allocations;
                locks += c.locks;
                ++blocks;
            }
        }

    // A fault reset clears both engines' reverbs and convolutions inside the callback.
    AlgoReverbTestAccess::poison (AurevoProcessorTestAccess::engine (rig.processor, 0).reverb);
    apply (rig, { 1, 3, 1, false, false, true, true });
    const auto reset = countedBlock (rig.processor, buffers[3], rng);

    EXPECT_EQ (allocations, 0) << "over " << blocks << " blocks";
    EXPECT_EQ (locks, 0) << "over " << blocks << " blocks";
    EXPECT_EQ (reset.allocations, 0);
    EXPECT_EQ (reset.locks, 0);
}

TEST (RealtimeSafety, TransformStepsAllocateNothingAtAnySizeTheConvolutionUses)
{
    // FFTW allocates inside some plans' execution; these split-array,
    // out-of-place plans must not, at every size from the smallest partition's
    // (2 x 64) to the largest's (2 x 4096).
    for (int size = 2 * aur::PartitionedConvolver::tick; size <= 2 * aur::PartitionedConvolver::largestPartition; size *= 2)
    {
        aur::StagedFft fft (size);
        aur::AlignedBuffer re ((size_t) size), im ((size_t) size), zr ((size_t) size), zi ((size_t) size),
            outRe ((size_t) size), outIm ((size_t) size);
        re.get()[1] = 1.0f;

        rtcheck::beginWatch();
        for (int s = 0; s < fft.steps(); ++s)
            fft.forwardStep (s, re.get(), im.get(), zr.get(), zi.get());
        for (int s = 0; s < fft.steps(); ++s)
            fft.inverseStep (s, zr.get(), zi.get(), outRe.get(), outIm.get(), 0);
        const auto c = rtcheck::endWatch();

        EXPECT_EQ (c.allocations, 0) << size;
        EXPECT_EQ (c.locks, 0) << size;
        EXPECT_NEAR (outRe.get()[1], (float) size, 1e-2f * (float) size) << size;  // forward then inverse: size times
    }
}

TEST (RealtimeSafety, ImpulseThroughAResponseChangeNeitherAllocatesNorLocks)
{
    // A true-stereo response loaded and convolving; then a LENGTH change the
    // loader builds on its own thread while blocks run: its hand-over, the
    // crossfade and the return of the old convolvers all fall in the window.
    testing_support::TempFolder folder;
    const auto file = folder.file ("ts.wav");
    ASSERT_TRUE (testing_support::writeAudioFile (file, testing_support::decayingNoise (4, 2 * 48000), 48000.0,
                                                  testing_support::AudioFileKind::wav));
    ProcessorRig rig (48000.0, 256);
    rig.set ("e1_type", 5.0f);
    rig.set ("e1_decay", 1.0f);
    rig.set ("e2_type", 1.0f);
    rig.set ("e2_on", 1.0f);
    rig.processor.setIrFile (0, file);
    AurevoProcessorTestAccess::tick (rig.processor);
    ASSERT_TRUE (AurevoProcessorTestAccess::waitForLoad (rig.processor));

    juce::Random rng (7);
    juce::AudioBuffer<float> buffer (2, 256);
    auto& conv = AurevoProcessorTestAccess::engine (rig.processor, 0).convA;
    for (int i = 0; i < 40; ++i)
        countedBlock (rig.processor, buffer, rng);
    ASSERT_EQ (conv.responseLength(), 2 * 48000);

    rig.set ("e1_decay", 0.0f);  // LENGTH 5 %
    AurevoProcessorTestAccess::tick (rig.processor);
    const int shorter = (int) (2 * 48000 * 0.05f);

    long allocations = 0, locks = 0;
    int blocks = 0;
    for (; blocks < 20000 && (conv.responseLength() != shorter || conv.isFading() || blocks < 8); ++blocks)
    {
        const auto c = countedBlock (rig.processor, buffer, rng);
        allocations += c.allocations;
        locks += c.locks;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    ASSERT_EQ (conv.responseLength(), shorter) << "the new response never arrived";
    EXPECT_EQ (allocations, 0) << "over " << blocks << " blocks";
    EXPECT_EQ (locks, 0) << "over " << blocks << " blocks";

    // A fault resets both engines, the loaded convolutions included.
    AlgoReverbTestAccess::poison (AurevoProcessorTestAccess::engine (rig.processor, 1).reverb);
    const auto reset = countedBlock (rig.processor, buffer, rng);
    EXPECT_EQ (reset.allocations, 0);
    EXPECT_EQ (reset.locks, 0);
}

TEST (RealtimeSafety, FallingAsleepAndWakingNeitherAllocateNorLock)
{
    // Falling asleep clears the machines inside the callback; waking runs them
    // again from the sample that sounds. Both in the window, every routing.
    for (int routing = 0; routing < 3; ++routing)
    {
        ProcessorRig rig (48000.0, 512);
        rig.set ("routing", (float) routing);
        rig.set ("e1_type", (float) (routing == 2 ? 6 : 1));
        rig.set ("e2_on", 1.0f);
        rig.set ("e1_decay", 0.0f);
        rig.set ("e2_decay", 0.0f);
        juce::Random rng (5);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int b = 0; b < 48; ++b)
            countedBlock (rig.processor, buffer, rng);

        long allocations = 0, locks = 0;
        juce::MidiBuffer midi;
        for (int b = 0; b < 8 * 48000 / 512; ++b)
        {
            buffer.clear();
            rtcheck::beginWatch();
            rig.processor.processBlock (buffer, midi);
            const auto c = rtcheck::endWatch();
            allocations += c.allocations;
            locks += c.locks;
        }
        ASSERT_TRUE (AurevoProcessorTestAccess::asleep (rig.processor, 0)) << routing;
        ASSERT_TRUE (AurevoProcessorTestAccess::asleep (rig.processor, 1)) << routing;
        const auto wake = countedBlock (rig.processor, buffer, rng);
        EXPECT_FALSE (AurevoProcessorTestAccess::asleep (rig.processor, 0)) << routing;
        EXPECT_EQ (allocations + wake.allocations, 0) << routing;
        EXPECT_EQ (locks + wake.locks, 0) << routing;
    }
}
