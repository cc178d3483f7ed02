// processBlock must neither allocate nor lock once the first block has run:
// every machine, every routing, send and insert, freeze, the on switches,
// host blocks longer than prepared and a fault reset, under random automation.

#include "AllocationCounter.h"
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
