// Instruction count of the whole VST3 module as a host runs it, for callgrind
// (bench/callgrind-engines.sh): IAudioProcessor::process() on the bare VST3
// interfaces, the framework's wrapper included (its parameter queues, bus
// mapping and copies), with nothing automated. One case per run:
//
//   aurevo_vst3_count vst3-default@BLOCK   the plug-in in its default state
//   aurevo_vst3_count vst3-single@BLOCK    one HALL engine: engine 2 off, mix 100 %
//
// The host announces BLOCK in setupProcessing and sends blocks of it, noise in,
// an empty parameter-change list every block (a host with nothing to automate)
// and a transport that moves. As bench/EngineCount.cpp does: 3 s of warm-up
// with callgrind's instrumentation off (valgrind --instr-atstart=no), 2.7 s
// instrumented that fill the simulated caches and are then zeroed, then the
// measured frames; "frames N" is printed, so the total divided by N is the cost
// per stereo frame.

#include "BareVst3Host.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace barehost;

namespace
{
constexpr double rate = 48000.0;
constexpr int warmUpFrames = 6 * 24576;
constexpr int cacheFillFrames = 131072;
constexpr int measuredFrames = 24576;
// A whole number of every block size counted, so a block never straddles the wrap.
constexpr int noiseFrames = 49152;

struct Host
{
    std::vector<float> noiseL, noiseR, outL, outR;
    float* inChannels[2] {};
    float* outChannels[2] {};
    Vst::AudioBusBuffers inBus, outBus;
    ParamChanges inChanges, outChanges;
    Vst::ProcessContext context {};
    Vst::ProcessData data;

    explicit Host (int block) : noiseL ((size_t) noiseFrames), noiseR ((size_t) noiseFrames), outL ((size_t) block), outR ((size_t) block)
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> u (-0.25f, 0.25f);
        for (auto* side : { &noiseL, &noiseR })
            for (auto& x : *side)
                x = u (rng);
        outChannels[0] = outL.data();
        outChannels[1] = outR.data();
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels;
        outBus.channelBuffers32 = outChannels;

        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = rate;
        context.tempo = 120.0;

        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &inChanges;
        data.outputParameterChanges = &outChanges;
        data.processContext = &context;
    }

    /** Blocks of `block` frames from frame `from` on; the host's own work per block
        is a few pointer stores. */
    bool run (Vst::IAudioProcessor& processor, int from, int frames, int block)
    {
        for (int done = 0; done < frames; done += block)
        {
            const auto at = (size_t) ((from + done) % noiseFrames);
            inChannels[0] = noiseL.data() + at;
            inChannels[1] = noiseR.data() + at;
            context.projectTimeSamples = from + done;
            if (processor.process (data) != kResultTrue)
                return false;
            inChanges.queues.clear();
        }
        return true;
    }
};

bool parseCase (const std::string& s, std::string& what, int& block)
{
    const std::string prefix = "vst3-";
    const auto at = s.find ('@');
    if (s.compare (0, prefix.size(), prefix) != 0 || at == std::string::npos)
        return false;
    what = s.substr (prefix.size(), at - prefix.size());
    block = std::atoi (s.c_str() + at + 1);
    return (what == "default" || what == "single") && block > 0 && noiseFrames % block == 0;
}
} // namespace

int main (int argc, char** argv)
{
    std::string what;
    int block = 0;
    if (argc != 2 || ! parseCase (argv[1], what, block))
    {
        std::fprintf (stderr, "usage: %s vst3-default|vst3-single@BLOCK   (BLOCK divides %d)\n"
                              "       the module: AUREVO_VST3, else the build's bundle\n",
                      argv[0], noiseFrames);
        return 2;
    }

    const char* bundle = std::getenv ("AUREVO_VST3");
    Module module (bundle != nullptr ? bundle : AUREVO_BUILT_VST3);
    if (! module.error.empty())
    {
        std::fprintf (stderr, "%s\n", module.error.c_str());
        return 1;
    }
    Instance plugin (*module.factory);
    if (! plugin.error.empty())
    {
        std::fprintf (stderr, "%s\n", plugin.error.c_str());
        return 1;
    }

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    plugin.processor->setBusArrangements (&stereo, 1, &stereo, 1);
    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
    if (plugin.processor->setupProcessing (setup) != kResultTrue || plugin.component->setActive (true) != kResultOk)
    {
        std::fprintf (stderr, "the module refused the setup\n");
        return 1;
    }
    plugin.processor->setProcessing (true);

    Host host (block);
    if (what == "single")
    {
        // The first block's automation, as a host that loaded a session sends it.
        const auto mix = plugin.paramIdByTitle (u"Mix");
        if (mix == (Vst::ParamID) -1)
        {
            std::fprintf (stderr, "no parameter Mix\n");
            return 1;
        }
        host.inChanges.queues.emplace_back (mix);
        host.inChanges.queues.back().points.push_back ({ 0, 1.0 });
    }

    bool ok = host.run (*plugin.processor, 0, warmUpFrames, block);
    CALLGRIND_START_INSTRUMENTATION;
    ok = ok && host.run (*plugin.processor, warmUpFrames, cacheFillFrames, block);
    CALLGRIND_ZERO_STATS;
    ok = ok && host.run (*plugin.processor, warmUpFrames + cacheFillFrames, measuredFrames, block);
    CALLGRIND_STOP_INSTRUMENTATION;

    plugin.processor->setProcessing (false);
    plugin.component->setActive (false);
    if (! ok)
    {
        std::fprintf (stderr, "process() failed\n");
        return 1;
    }
    std::printf ("frames %d\n", measuredFrames);
    return host.outL[0] == 12345.0f ? 1 : 0; // keeps the work observable
}
