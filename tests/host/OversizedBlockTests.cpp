// A host announces a maximum block in setupProcessing and then sends longer ones
// (some do when bouncing or rendering offline). The wrapper must neither write past
// the buffers it sized for the announced maximum nor change the sound: a long
// block sounds exactly as the same audio sent in blocks of the announced size,
// with each parameter change landing in the same place.

#include "BareVst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace barehost;

namespace
{
constexpr int32 announcedBlock = 256;
constexpr double sampleRate = 48000.0;
constexpr int streamLength = 6 * 4096;
// Whatever the host leaves in its output buffers; a sample the wrapper does not
// write keeps it, and no reverb produces it.
constexpr float untouched = 1234.5f;

std::string bundlePath()
{
    if (auto* env = std::getenv ("AUREVO_VST3"))
        return env;
    return AUREVO_BUILT_VST3;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Two noise bursts and then silence, so the end is the reverb's tail alone.
Stereo burstsThenTail()
{
    Stereo s { std::vector<float> (streamLength), std::vector<float> (streamLength) };
    uint32_t state = 12345;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / (float) (1u << 24) - 0.5f;
    };
    for (int i = 0; i < streamLength; ++i)
    {
        const bool burst = i < 3000 || (i >= 9000 && i < 10000);
        s.left[(size_t) i] = burst ? noise() : 0.0f;
        s.right[(size_t) i] = burst ? noise() : 0.0f;
    }
    return s;
}

/** A change at an absolute sample of the stream, by parameter title. */
struct Change
{
    std::u16string param;
    int at;
    Vst::ParamValue value;
};

// Two engines in parallel with a longer hall and more reverb than the defaults.
const std::vector<Change> setReverb {
    { u"On 2", 0, 1.0 },
    { u"Decay 1", 0, 0.8 },
    { u"Mix", 0, 0.7 },
};

// Changes inside long blocks: on a slice boundary of every long size (1280), in the
// short second slice of a 300 block (2070) and on the one-sample second slice of a
// 257 block (2312), on the last sample of a 4096 block (4095), two in one slice of
// one parameter (3000 and 3010: the later one counts), and an engine switched off
// and on again.
std::vector<Change> automation()
{
    auto changes = setReverb;
    changes.insert (changes.end(), {
        { u"Mix", 700, 0.2 },
        { u"Mix", 1280, 0.9 },
        { u"Mix", 2070, 0.4 },
        { u"Pan 2", 2312, 0.8 },
        { u"Decay 2", 3000, 0.3 },
        { u"Decay 2", 3010, 0.95 },
        { u"Pan 1", 4095, 0.1 },
        { u"On 1", 5000, 0.0 },
        { u"On 1", 6500, 1.0 },
        { u"Tone 1", 9001, 0.9 },
    });
    return changes;
}

std::vector<int> blocksOf (int length)
{
    std::vector<int> plan;
    for (int done = 0; done < streamLength; done += length)
        plan.push_back (std::min (length, streamLength - done));
    return plan;
}

/** The same stream cut further, so no block exceeds the announced maximum. */
std::vector<int> cutToAnnounced (const std::vector<int>& plan)
{
    std::vector<int> cut;
    for (auto length : plan)
        for (int done = 0; done < length; done += announcedBlock)
            cut.push_back (std::min<int> (announcedBlock, length - done));
    return cut;
}

enum class Buffers
{
    separate,
    inPlace
};

/** Stereo in and out, set up for the announced block, active and processing. */
bool startProcessing (Instance& plugin)
{
    if (! plugin.error.empty())
    {
        ADD_FAILURE() << plugin.error;
        return false;
    }

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    EXPECT_EQ (plugin.processor->setBusArrangements (&stereo, 1, &stereo, 1), kResultTrue);
    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup { Vst::kOffline, Vst::kSample32, announcedBlock, sampleRate };
    EXPECT_EQ (plugin.processor->setupProcessing (setup), kResultTrue);
    EXPECT_EQ (plugin.component->setActive (true), kResultOk);
    EXPECT_EQ (plugin.processor->setProcessing (true), kResultTrue);
    return true;
}

void stopProcessing (Instance& plugin)
{
    plugin.processor->setProcessing (false);
    plugin.component->setActive (false);
}

/** Runs a fresh instance over the stream in the given blocks, as a bare host does. */
Stereo render (IPluginFactory& factory, const Stereo& input, const std::vector<int>& plan,
               const std::vector<Change>& changes, Buffers buffers)
{
    Instance plugin (factory);
    if (! startProcessing (plugin))
        return {};

    std::vector<Vst::ParamID> ids;
    for (const auto& change : changes)
    {
        ids.push_back (plugin.paramIdByTitle (change.param));
        if (ids.back() == (Vst::ParamID) -1)
        {
            ADD_FAILURE() << "no parameter titled " << std::string (change.param.begin(), change.param.end());
            return {};
        }
    }

    Stereo output;
    int start = 0;
    for (const auto length : plan)
    {
        // The host's buffers are exactly one block long, so the sanitizer also sees
        // a read or a write past the block the host handed over.
        std::vector<float> inL (input.left.begin() + start, input.left.begin() + start + length);
        std::vector<float> inR (input.right.begin() + start, input.right.begin() + start + length);
        std::vector<float> outL ((size_t) length, untouched), outR ((size_t) length, untouched);
        float* inChannels[] = { inL.data(), inR.data() };
        float* outChannels[] = { outL.data(), outR.data() };

        Vst::AudioBusBuffers inBus;
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels;
        Vst::AudioBusBuffers outBus;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = buffers == Buffers::inPlace ? inChannels : outChannels;

        ParamChanges blockChanges;
        for (size_t i = 0; i < changes.size(); ++i)
        {
            if (changes[i].at < start || changes[i].at >= start + length)
                continue;
            int32 index = 0;
            blockChanges.addParameterData (ids[i], index)->addPoint (changes[i].at - start, changes[i].value, index);
        }

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying;
        context.sampleRate = sampleRate;
        context.projectTimeSamples = start;

        Vst::ProcessData data;
        data.processMode = Vst::kOffline;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = length;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &blockChanges;
        data.processContext = &context;
        EXPECT_EQ (plugin.processor->process (data), kResultTrue);

        const auto& resultL = buffers == Buffers::inPlace ? inL : outL;
        const auto& resultR = buffers == Buffers::inPlace ? inR : outR;
        output.left.insert (output.left.end(), resultL.begin(), resultL.end());
        output.right.insert (output.right.end(), resultR.begin(), resultR.end());
        start += length;
    }

    stopProcessing (plugin);
    return output;
}

/** Index of the first sample where the two differ (either channel), or -1. */
long firstDifference (const Stereo& a, const Stereo& b)
{
    if (a.left.size() != b.left.size() || a.right.size() != b.right.size())
        return 0;
    for (size_t i = 0; i < a.left.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return (long) i;
    return -1;
}

std::string describe (const Stereo& longBlocks, const Stereo& reference, long at)
{
    std::ostringstream text;
    text.precision (9);
    if (at < 0 || (size_t) at >= longBlocks.left.size() || (size_t) at >= reference.left.size())
        text << "lengths " << longBlocks.left.size() << " and " << reference.left.size();
    else
        text << "at sample " << at << ": long blocks " << longBlocks.left[(size_t) at] << ", " << longBlocks.right[(size_t) at]
             << "; announced size " << reference.left[(size_t) at] << ", " << reference.right[(size_t) at];
    return text.str();
}

double tailRms (const Stereo& s)
{
    double sum = 0.0;
    const size_t from = s.left.size() - 4000;
    for (size_t i = from; i < s.left.size(); ++i)
        sum += (double) s.left[i] * s.left[i] + (double) s.right[i] * s.right[i];
    return std::sqrt (sum / 8000.0);
}

struct Case
{
    int hostBlock;
    Buffers buffers;
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.hostBlock << (c.buffers == Buffers::inPlace ? " in place" : " separate");
}

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return std::to_string (info.param.hostBlock) + (info.param.buffers == Buffers::inPlace ? "InPlace" : "Separate");
}

class OversizedHostBlocks : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        module = std::make_unique<Module> (bundlePath());
        ASSERT_TRUE (module->error.empty()) << module->error;
    }

    void TearDown() override { module.reset(); }

    std::unique_ptr<Module> module;
    const Stereo input = burstsThenTail();
};
} // namespace

// The processor keeps every state across its calls, so with the settings fixed the
// cut of the stream does not matter: the long blocks equal plain 256-sample blocks.
TEST_P (OversizedHostBlocks, SoundAsTheAnnouncedBlockSize)
{
    const auto [hostBlock, buffers] = GetParam();
    const auto reference = render (*module->factory, input, blocksOf (announcedBlock), setReverb, buffers);
    const auto longBlocks = render (*module->factory, input, blocksOf (hostBlock), setReverb, buffers);

    ASSERT_EQ (reference.left.size(), (size_t) streamLength);
    EXPECT_GT (tailRms (reference), 1.0e-3) << "the comparison needs a reverb tail to compare";
    const auto at = firstDifference (longBlocks, reference);
    EXPECT_EQ (at, -1) << describe (longBlocks, reference, at);
}

// A change reaches the processor at the start of the slice its sample offset falls
// in, as it would at the start of the host's own shorter block holding it.
TEST_P (OversizedHostBlocks, ChangesLandInTheirSlice)
{
    const auto [hostBlock, buffers] = GetParam();
    const auto plan = blocksOf (hostBlock);
    const auto reference = render (*module->factory, input, cutToAnnounced (plan), automation(), buffers);
    const auto longBlocks = render (*module->factory, input, plan, automation(), buffers);

    ASSERT_EQ (reference.left.size(), (size_t) streamLength);
    const auto at = firstDifference (longBlocks, reference);
    EXPECT_EQ (at, -1) << describe (longBlocks, reference, at);
}

INSTANTIATE_TEST_SUITE_P (Wrapper, OversizedHostBlocks,
                          ::testing::Values (Case { 257, Buffers::separate },
                                             Case { 300, Buffers::separate },
                                             Case { 512, Buffers::separate },
                                             Case { 1024, Buffers::separate },
                                             Case { 4096, Buffers::separate },
                                             Case { 512, Buffers::inPlace },
                                             Case { 4096, Buffers::inPlace }),
                          caseName);

// A count below zero would be taken as a huge one by every copy.
TEST (HostBlockCount, BelowZeroIsRefusedAndWritesNothing)
{
    Module module (bundlePath());
    ASSERT_TRUE (module.error.empty()) << module.error;
    Instance plugin (*module.factory);
    ASSERT_TRUE (startProcessing (plugin));

    std::vector<float> in (announcedBlock, 0.25f), outL (announcedBlock, untouched), outR (announcedBlock, untouched);
    float* inChannels[] = { in.data(), in.data() };
    float* outChannels[] = { outL.data(), outR.data() };
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inChannels;
    outBus.channelBuffers32 = outChannels;

    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = -1;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    EXPECT_NE (plugin.processor->process (data), kResultTrue);
    EXPECT_EQ (outL, std::vector<float> (announcedBlock, untouched));
    EXPECT_EQ (outR, std::vector<float> (announcedBlock, untouched));

    // And the next proper block is processed as usual.
    data.numSamples = announcedBlock;
    EXPECT_EQ (plugin.processor->process (data), kResultTrue);
    EXPECT_NE (outL, std::vector<float> (announcedBlock, untouched));
    stopProcessing (plugin);
}

// A long block from a host that also gets the buses wrong (two input buses where
// the plug-in has one) cannot be sliced into the prepared storage: the whole block
// comes out silent, and nothing is read or written past the host's buffers.
TEST (HostBlockLayout, ExtraBusesInALongBlockGiveSilence)
{
    Module module (bundlePath());
    ASSERT_TRUE (module.error.empty()) << module.error;
    Instance plugin (*module.factory);
    ASSERT_TRUE (startProcessing (plugin));

    constexpr int length = 2 * announcedBlock;
    std::vector<float> in (length, 0.25f), outL (length, untouched), outR (length, untouched);
    float* inChannels[] = { in.data(), in.data() };
    float* outChannels[] = { outL.data(), outR.data() };
    Vst::AudioBusBuffers inBuses[2], outBus;
    for (auto& bus : inBuses)
    {
        bus.numChannels = 2;
        bus.channelBuffers32 = inChannels;
    }
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outChannels;

    Vst::ProcessData data;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = length;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inBuses;
    data.outputs = &outBus;
    plugin.processor->process (data);
    EXPECT_EQ (outL, std::vector<float> (length, 0.0f));
    EXPECT_EQ (outR, std::vector<float> (length, 0.0f));
    stopProcessing (plugin);
}
