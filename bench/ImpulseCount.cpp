// Instruction count of IMPULSE with a 12 s true-stereo response at block 512,
// for callgrind (bench/callgrind-impulse.sh). Whole periods of the longest
// partition's schedule are counted, so the figure per frame is its average.
// No argument: the IMPULSE chain alone. "plugin": the whole processBlock, with
// engine 2 on a silent machine.

#include "PluginProcessor.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <juce_events/juce_events.h>
#include <valgrind/callgrind.h>

#include <random>

using Access = AurevoProcessorTestAccess;

int main (int argc, char** argv)
{
    const bool wholePlugin = argc > 1 && juce::String (argv[1]) == "plugin";
    juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const int frames = 8 * aur::PartitionedConvolver::largestPartition;

    testing_support::TempFolder folder;
    const auto file = folder.file ("ts12.wav");
    testing_support::writeAudioFile (file, testing_support::decayingNoise (4, 12 * (int) rate), rate,
                                     testing_support::AudioFileKind::wav);

    AurevoProcessor p;
    p.prepareToPlay (rate, block);
    testing_support::setParam (p, "e1_type", (float) AurevoProcessor::impulseMachine);
    testing_support::setParam (p, "e1_decay", 1.0f);
    testing_support::setParam (p, "e1_p2", 0.0f);
    testing_support::setParam (p, "e1_pre", 0.0f);
    testing_support::setParam (p, "e2_type", 4.0f);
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

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 40; ++i)  // past the fades of the first blocks
        p.processBlock (buffer, midi);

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
