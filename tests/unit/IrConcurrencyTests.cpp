#include "PluginProcessor.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <array>

#include <atomic>
#include <random>
#include <thread>

using testing_support::setParam;
using testing_support::stateOf;
using Access = AurevoProcessorTestAccess;

namespace
{
constexpr int block = 256;
} // namespace

// The audio thread convolves while the message thread ticks the timer and picks
// files, the host's thread restores states and automates the shaping knobs, and
// the loader loads. Run under ThreadSanitizer this must stay silent.
TEST (IrConcurrency, ProcessingLoadsRestoresAndAutomationOnTheirOwnThreads)
{
    testing_support::TempFolder folder;
    std::vector<juce::File> files;
    for (int ch : { 1, 2, 4 })
    {
        files.push_back (folder.file ("ir" + juce::String (ch) + ".wav"));
        ASSERT_TRUE (testing_support::writeAudioFile (files.back(), testing_support::distinctSamples (ch, 9000),
                                                      48000.0, testing_support::AudioFileKind::wav));
    }
    files.push_back (folder.file ("missing.wav"));

    AurevoProcessor p;
    p.prepareToPlay (48000.0, block);
    setParam (p, "e2_on", 1.0f);
    for (int e = 0; e < 2; ++e)
    {
        setParam (p, AurevoProcessor::pid (e, "type"), (float) AurevoProcessor::impulseMachine);
        p.setIrFile (e, files[(size_t) e]);
    }
    const auto state = stateOf (p);

    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 }, nonFinite { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, u (rng));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        ++nonFinite;
            ++audioBlocks;
        }
    });

    std::thread host ([&]
    {
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> u (0.0f, 1.0f);
        while (! stop.load())
        {
            p.setStateInformation (state.getData(), (int) state.getSize());
            for (int k = 0; k < 5; ++k)
            {
                const int e = k & 1;
                setParam (p, AurevoProcessor::pid (e, "decay"), u (rng));
                setParam (p, AurevoProcessor::pid (e, "p1"), u (rng));
                setParam (p, AurevoProcessor::pid (e, "p2"), u (rng));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        }
    });

    // This thread is the message thread: the timer, file choices and status reads.
    // It runs until every thread has done its share, however slow the machine;
    // the clock only guards against a hang.
    constexpr int ticksWanted = 700, loadsWanted = 11, blocksWanted = 11;
    const auto hangGuard = juce::Time::getMillisecondCounter() + 120000;
    int loadsQueued = 0;
    size_t statusCharacters = 0;
    for (int i = 0; (i < ticksWanted || loadsQueued < loadsWanted || audioBlocks.load() < blocksWanted)
                        && juce::Time::getMillisecondCounter() < hangGuard;
         ++i)
    {
        if (i % 7 == 0)
            p.setIrFile (i % 2, files[(size_t) (i / 7) % files.size()]);
        // A queued load records its request; a small file may be loaded already
        // by the time irLoading could be read.
        const auto before = std::array { Access::irRequest (p, 0).path + juce::String (Access::irRequest (p, 0).shape.length),
                                         Access::irRequest (p, 1).path + juce::String (Access::irRequest (p, 1).shape.length) };
        const bool wasLoading = Access::loading (p);
        Access::tick (p);
        const auto after = std::array { Access::irRequest (p, 0).path + juce::String (Access::irRequest (p, 0).shape.length),
                                        Access::irRequest (p, 1).path + juce::String (Access::irRequest (p, 1).shape.length) };
        loadsQueued += (! wasLoading && (Access::loading (p) || before != after)) ? 1 : 0;
        statusCharacters += p.getIrStatus (i % 2).length();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    stop.store (true);
    audio.join();
    host.join();
    EXPECT_TRUE (Access::waitForLoad (p));

    EXPECT_GT (loadsQueued, 10);
    EXPECT_GT (statusCharacters, 0u);
    EXPECT_GT (audioBlocks.load(), 10);
    EXPECT_EQ (nonFinite.load(), 0);
}
