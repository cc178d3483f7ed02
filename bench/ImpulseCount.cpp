// Instruction count of IMPULSE with a 12 s true-stereo response at block 512,
// for callgrind (bench/callgrind-impulse.sh). Whole periods of the longest
// partition's schedule are counted, so the figure per frame is its average.
// No argument (or "chain"): the IMPULSE chain alone. "plugin": the whole processBlock, with
// engine 2 on a silent machine. "blocks N": the chain at block N, one callgrind
// dump per block, and halfway a response change (built here, handed over as the
// loader does), so the spread of the per-block cost, steady and while the new
// response crossfades in, can be read without a clock (bench/callgrind-blocks.sh).
// Two more arguments after the block give the response's seconds and channels
// (12 and 4 unless told): "chain 512 10 2" is a 10 s stereo response.

#include "PluginProcessor.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"
#include "ir/IrResponse.h"

#include <juce_events/juce_events.h>
#include <valgrind/callgrind.h>

#include <random>

using Access = AurevoProcessorTestAccess;

int main (int argc, char** argv)
{
    const bool wholePlugin = argc > 1 && juce::String (argv[1]) == "plugin";
    const bool perBlock = argc > 2 && juce::String (argv[1]) == "blocks";
    juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr double rate = 48000.0;
    const int block = argc > 2 ? juce::String (argv[2]).getIntValue() : 512;
    const int frames = 8 * aur::PartitionedConvolver::largestPartition;
    const int seconds = argc > 3 ? juce::String (argv[3]).getIntValue() : 12;
    const int channels = argc > 4 ? juce::String (argv[4]).getIntValue() : 4;

    testing_support::TempFolder folder;
    const auto file = folder.file ("ts12.wav");
    testing_support::writeAudioFile (file, testing_support::decayingNoise (channels, seconds * (int) rate), rate,
                                     testing_support::AudioFileKind::wav);

    AurevoProcessor p;
    p.prepareToPlay (rate, block);
    testing_support::setParam (p, "e1_type", (float) AurevoProcessor::impulseMachine);
    testing_support::setParam (p, "e1_decay", 1.0f);
    testing_support::setParam (p, "e1_p2", 0.0f);
    testing_support::setParam (p, "e1_pre", 0.0f);
    testing_support::setParam (p, "e2_type", (float) aur::machineIndex ("SPRING"));
    p.setIrFile (0, file);
    Access::tick (p);
    if (! Access::waitForLoad (p, 600000))
        return 1;
    Access::settleImpulse (p, 0);

    std::vector<float> inL (block), inR (block), outL (block), outR (block);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    for (int i = 0; i < block; ++i)
    {
        inL[(size_t) i] = u (rng);
        inR[(size_t) i] = u (rng);
    }

    // A second more input than the response is long first: the convolution
    // skips partitions that have seen no input yet, so only a full history
    // shows the steady cost.
    for (int done = 0; done < (seconds + 1) * (int) rate; done += block)
        Access::processImpulse (p, 0, inL.data(), inR.data(), outL.data(), outR.data(), block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)  // past the fades of the first blocks
        p.processBlock (buffer, midi);

    if (perBlock)
    {
        // A second response to switch to: the same file, shorter.
        auto& e = Access::engine (p, 0);
        const auto other = testing_support::decayingNoise (4, 10 * (int) rate, 9);
        CALLGRIND_START_INSTRUMENTATION;
        int blocks = 0;
        for (int done = 0; done < frames; done += block, ++blocks)
        {
            if (done == frames / 2)
            {
                std::printf ("change %d\n", blocks + 1);
                CALLGRIND_STOP_INSTRUMENTATION;
                e.irHandover.post ({ aur::buildTrueStereoConvolver (other, rate, rate), nullptr });
                CALLGRIND_START_INSTRUMENTATION;
            }
            CALLGRIND_ZERO_STATS;
            Access::processImpulse (p, 0, inL.data(), inR.data(), outL.data(), outR.data(), block);
            CALLGRIND_DUMP_STATS;
        }
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf ("blocks %d\n", blocks);
        return 0;
    }

    CALLGRIND_START_INSTRUMENTATION;
    for (int done = 0; done < frames; done += block)
    {
        if (wholePlugin)
        {
            buffer.copyFrom (0, 0, inL.data(), block);
            buffer.copyFrom (1, 0, inR.data(), block);
            p.processBlock (buffer, midi);
        }
        else
        {
            Access::processImpulse (p, 0, inL.data(), inR.data(), outL.data(), outR.data(), block);
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;

    std::printf ("frames %d\n", frames);
    return 0;
}
