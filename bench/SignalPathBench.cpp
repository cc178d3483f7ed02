// Real-time factor = seconds of audio rendered per second of CPU, at 48 kHz
// stereo. "rtf" is reported as a rate, so Google Benchmark divides the audio
// seconds by the CPU time.
//
//   aurevo_bench                       all benchmarks
//   aurevo_bench --frames=N            renders N frames of one HALL engine at
//                                      block 512 and exits (for callgrind: run
//                                      twice with different N and subtract)

#include "PluginProcessor.h"
#include "dsp/AlgoReverb.h"

#include <juce_events/juce_events.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
// The input loops over this much noise: a whole number of every benchmarked
// block, so a block of 1 sees noise too, not the same sample over and over.
constexpr std::size_t noiseFrames = 8192;
// Runs first at every block size: past the first fill of the lines and every fade.
constexpr int warmUpFrames = 200 * 512;

std::vector<float> noise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void reportRealTime (benchmark::State& state, int block)
{
    const double audioSeconds = (double) state.iterations() * block / fs;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

/** One engine's network, fed and asked for settings once per block as the engine does. */
struct NetworkRun
{
    NetworkRun (int machine, int blockSize)
        : size (blockSize), inL (noise (noiseFrames, 1)), inR (noise (noiseFrames, 2)),
          outL ((std::size_t) blockSize), outR ((std::size_t) blockSize)
    {
        reverb.prepare (fs);
        settings.machine = machine;
        settings.decay = 0.55f;
        settings.mod = 0.45f;
    }

    void block()
    {
        reverb.setSettings (settings);
        reverb.process (inL.data() + position, inR.data() + position, outL.data(), outR.data(), size);
        position = (position + (std::size_t) size) % noiseFrames;
    }

    int size;
    std::size_t position = 0;
    aur::AlgoReverb reverb;
    aur::AlgoReverb::Settings settings;
    std::vector<float> inL, inR, outL, outR;
};

void oneEngine (benchmark::State& state)
{
    const int machine = (int) state.range (0), block = (int) state.range (1);
    juce::ScopedNoDenormals noDenormals;
    NetworkRun run (machine, block);
    for (int done = 0; done < warmUpFrames; done += block)
        run.block();
    for (auto _ : state)
    {
        run.block();
        benchmark::DoNotOptimize (run.outL.data());
    }
    reportRealTime (state, block);
}

void setParam (AurevoProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void wholePlugIn (benchmark::State& state, int routing, bool bothOn, bool silentTail = false)
{
    const int block = (int) state.range (0);
    const juce::ScopedJuceInitialiser_GUI juce;
    AurevoProcessor processor;
    if (routing >= 0)
        setParam (processor, "routing", (float) routing);
    if (bothOn)
        setParam (processor, "e2_on", 1.0f);
    processor.prepareToPlay (fs, block);

    const auto sourceL = noise (noiseFrames, 3), sourceR = noise (noiseFrames, 4);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::size_t position = 0;
    auto refill = [&]
    {
        std::memcpy (buffer.getWritePointer (0), sourceL.data() + position, sizeof (float) * (std::size_t) block);
        std::memcpy (buffer.getWritePointer (1), sourceR.data() + position, sizeof (float) * (std::size_t) block);
        position = (position + (std::size_t) block) % noiseFrames;
    };
    for (int done = 0; done < warmUpFrames; done += block)
    {
        refill();
        processor.processBlock (buffer, midi);
    }
    if (silentTail)
    {
        // After a minute of silence the tail is far below -200 dBFS: a denormal
        // slowdown would show here as a lower factor than the busy plug-in's.
        for (int i = 0; i < (int) (60.0 * fs) / block; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }
    for (auto _ : state)
    {
        if (silentTail)
            buffer.clear();
        else
            refill();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state, block);
}

void bothEnginesSerie (benchmark::State& s) { wholePlugIn (s, 0, true); }
void bothEnginesParallelo (benchmark::State& s) { wholePlugIn (s, 1, true); }
void bothEnginesSplit (benchmark::State& s) { wholePlugIn (s, 2, true); }
void defaultState (benchmark::State& s) { wholePlugIn (s, -1, false); }
void defaultStateSilentTail (benchmark::State& s) { wholePlugIn (s, -1, false, true); }

/** The callgrind mode: a fixed amount of work and nothing else. */
int renderFixedFrames (long frames)
{
    NetworkRun run (aur::machineIndex ("HALL"), 512);
    for (long done = 0; done < frames; done += 512)
        run.block();
    return run.outL[0] == 12345.0f ? 1 : 0; // keeps the work observable
}

/** The machine indices that run the network: ROOM, HALL, CHAMBER, PLATE, CLOUD. */
std::vector<int64_t> networkMachines()
{
    std::vector<int64_t> machines;
    for (int32_t m = 0; m < aur::machineCount; ++m)
        if (aur::runsNetwork (m))
            machines.push_back (m);
    return machines;
}
} // namespace

// Blocks of 1 show what runs per block (settings, fades) when a host hands over
// one sample at a time; 64 and 512 are common host blocks.
BENCHMARK (oneEngine)->ArgNames ({ "machine", "block" })->ArgsProduct ({ networkMachines(), { 1, 64, 512 } });
BENCHMARK (bothEnginesSerie)->ArgName ("block")->Arg (1)->Arg (64)->Arg (512);
BENCHMARK (bothEnginesParallelo)->ArgName ("block")->Arg (1)->Arg (64)->Arg (512);
BENCHMARK (bothEnginesSplit)->ArgName ("block")->Arg (1)->Arg (64)->Arg (512);
BENCHMARK (defaultState)->ArgName ("block")->Arg (1)->Arg (64)->Arg (512);
BENCHMARK (defaultStateSilentTail)->ArgName ("block")->Arg (1)->Arg (64)->Arg (512);

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], "--frames=", 9) == 0)
        {
            juce::ScopedNoDenormals noDenormals;
            return renderFixedFrames (std::atol (argv[i] + 9));
        }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
