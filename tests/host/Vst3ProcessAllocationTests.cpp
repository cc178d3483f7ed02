// The audio thread never allocates, and that holds for the whole of what a host
// calls, not only for processBlock: IAudioProcessor::process() runs the
// framework's wrapper around it (channel mapping, parameter queues, the slicing
// of blocks longer than announced). Each call is counted on its own, on the
// calling thread only, for block sequences that grow and shrink inside the
// announced maximum and beyond it.

#include "AllocationCounter.h"
#include "BareVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace barehost;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int longestBlock = 4096;

std::string bundlePath()
{
    if (auto* env = std::getenv ("AUREVO_VST3"))
        return env;
    return AUREVO_BUILT_VST3;
}

struct Sequence
{
    const char* name;
    int32 announced;          // the maximum block given in setupProcessing
    std::vector<int> blocks;  // after one uncounted block of the announced size
};

const Sequence sequences[] {
    // Growing and shrinking within the announced maximum.
    { "WithinTheMaximum", 4096, { 256, 4096, 100, 4096, 1, 4096, 512, 4095 } },
    { "LongAndShortInTurn", 4096, { 4096, 100, 4096, 100, 4096, 100 } },
    // Longer than announced, so the wrapper slices (16 slices of 256 in a 4096 block).
    { "BeyondTheMaximum", 256, { 256, 4096, 100, 4096, 1, 257, 4096, 512, 3000 } },
};

void PrintTo (const Sequence& s, std::ostream* os) { *os << s.name; }

std::string nameOf (const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; }

// Parameters a block automates: one change at its start, one in its middle, one
// on its last sample, so a sliced block has changes in several slices. The
// wrapper's own Bypass, crossing 0.5 now and then, takes some blocks through
// processBlockBypassed.
const std::u16string automated[] { u"Mix", u"Decay 1", u"Pan 2", u"Bypass" };

/** Everything the host hands over with a call, made and sized before any is counted. */
struct HostBlock
{
    std::vector<float> inL, inR, outL, outR;
    float* inChannels[2] {};
    float* outChannels[2] {};
    Vst::AudioBusBuffers inBus, outBus;
    ParamChanges inChanges, outChanges;
    Vst::ProcessContext context {};
    Vst::ProcessData data;

    HostBlock (const std::vector<Vst::ParamID>& inIds, const std::vector<Vst::ParamID>& outIds)
        : inL (longestBlock), inR (longestBlock), outL (longestBlock), outR (longestBlock)
    {
        inChannels[0] = inL.data();
        inChannels[1] = inR.data();
        outChannels[0] = outL.data();
        outChannels[1] = outR.data();
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels;
        outBus.channelBuffers32 = outChannels;

        for (auto id : inIds)
            inChanges.queues.emplace_back (id);
        // A host keeps a queue ready for each parameter the plug-in may report,
        // so what the wrapper writes back costs the host no allocation either.
        outChanges.queues.reserve (outIds.size());
        for (auto id : outIds)
        {
            outChanges.queues.emplace_back (id);
            outChanges.queues.back().points.reserve (4);
        }
        for (auto& queue : inChanges.queues)
            queue.points.reserve (4);

        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                      | Vst::ProcessContext::kProjectTimeMusicValid;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;

        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &inChanges;
        data.outputParameterChanges = &outChanges;
        data.processContext = &context;
    }

    /** Noise in, silence out, this block's automation queued; now and then offline. */
    void fill (int length, long start, size_t block, uint32_t& seed)
    {
        for (int i = 0; i < length; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            inL[(size_t) i] = (float) (seed >> 8) / (float) (1u << 24) - 0.5f;
            inR[(size_t) i] = -inL[(size_t) i];
        }
        std::fill (outL.begin(), outL.end(), 0.0f);
        std::fill (outR.begin(), outR.end(), 0.0f);

        const int32 offsets[] { 0, length / 2, length - 1 };
        for (size_t q = 0; q < inChanges.queues.size(); ++q)
        {
            auto& points = inChanges.queues[q].points;
            points.clear();
            for (size_t p = 0; p < 3; ++p)
                points.push_back ({ offsets[p], 0.2 + 0.1 * (double) ((q + p + (size_t) start) % 6) });
        }
        for (auto& queue : outChanges.queues)
            queue.points.clear();

        data.processMode = block % 3 == 2 ? Vst::kOffline : Vst::kRealtime;
        context.projectTimeSamples = start;
        context.projectTimeMusic = (double) start / sampleRate * 2.0;
        data.numSamples = length;
    }
};

class Vst3ProcessAllocations : public ::testing::TestWithParam<Sequence>
{
};
} // namespace

TEST_P (Vst3ProcessAllocations, NoCallAllocates)
{
    const auto& sequence = GetParam();
    Module module (bundlePath());
    ASSERT_TRUE (module.error.empty()) << module.error;
    Instance plugin (*module.factory);
    ASSERT_TRUE (plugin.error.empty()) << plugin.error;

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    ASSERT_EQ (plugin.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, sequence.announced, sampleRate };
    ASSERT_EQ (plugin.processor->setupProcessing (setup), kResultTrue);
    ASSERT_EQ (plugin.component->setActive (true), kResultOk);
    ASSERT_EQ (plugin.processor->setProcessing (true), kResultTrue);

    std::vector<Vst::ParamID> inIds, outIds;
    for (const auto& title : automated)
    {
        inIds.push_back (plugin.paramIdByTitle (title));
        ASSERT_NE (inIds.back(), (Vst::ParamID) -1) << std::string (title.begin(), title.end());
    }
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (plugin.controller->getParameterInfo (i, info) == kResultOk)
            outIds.push_back (info.id);
    }

    HostBlock host (inIds, outIds);
    uint32_t seed = 1;
    long start = 0;

    // The first call may warm what the wrapper fills lazily.
    host.fill (sequence.announced, start, 0, seed);
    ASSERT_EQ (plugin.processor->process (host.data), kResultTrue);
    start += sequence.announced;

    double outputEnergy = 0.0;
    for (size_t b = 0; b < sequence.blocks.size(); ++b)
    {
        const auto length = sequence.blocks[b];
        host.fill (length, start, b + 1, seed);

        rtcheck::beginWatch();
        const auto result = plugin.processor->process (host.data);
        const auto counts = rtcheck::endWatch();

        EXPECT_EQ (result, kResultTrue) << "block " << b;
        EXPECT_EQ (counts.allocations, 0) << "block " << b << " of " << length << " samples, announced "
                                          << sequence.announced << " (allocations and frees counted)";
        for (int i = 0; i < length; ++i)
            outputEnergy += std::abs (host.outL[(size_t) i]) + std::abs (host.outR[(size_t) i]);
        start += length;
    }

    // The calls really ran the processor: something came out.
    EXPECT_GT (outputEnergy, 1.0);

    plugin.processor->setProcessing (false);
    plugin.component->setActive (false);
}

INSTANTIATE_TEST_SUITE_P (Wrapper, Vst3ProcessAllocations, ::testing::ValuesIn (sequences), nameOf);
