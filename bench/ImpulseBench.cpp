// IMPULSE: the cost of convolving with a 12 s true-stereo response, the time a
// load takes (cold, cached, reshaped), and what a load running on the loader
// thread does to the audio thread's block times.

#include "PluginProcessor.h"
#include "dsp/PartitionedConvolver.h"
#include "ir/IrShaping.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

using Access = AurevoProcessorTestAccess;

namespace
{
constexpr double rate = 48000.0;

/** A 12 s four-channel response at 48 kHz: decaying noise, written once per run. */
const juce::File& twelveSecondTrueStereo()
{
    static testing_support::TempFolder folder;
    static const juce::File file = []
    {
        auto f = folder.file ("Hall 12s.wav");
        testing_support::writeAudioFile (f, testing_support::decayingNoise (4, 12 * (int) rate), rate,
                                         testing_support::AudioFileKind::wav);
        return f;
    }();
    return file;
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** Engine 1 on IMPULSE with the 12 s response, its chain prepared for `block`. */
struct ImpulseRig
{
    AurevoProcessor p;
    int block;
    std::vector<float> inL, inR, outL, outR;

    explicit ImpulseRig (int blockSize) : block (blockSize), inL ((size_t) blockSize), inR ((size_t) blockSize),
                                          outL ((size_t) blockSize), outR ((size_t) blockSize)
    {
        p.prepareToPlay (rate, block);
        load (1.0f);
        Access::settleImpulse (p, 0);
        std::mt19937 rng (4);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        for (int i = 0; i < block; ++i)
        {
            inL[(size_t) i] = u (rng);
            inR[(size_t) i] = u (rng);
        }
        // The convolution skips partitions that have seen no input yet: 13 s of
        // input fill the history, so what is measured is the steady cost.
        for (int done = 0; done < 13 * (int) rate; done += block)
            processOne();
    }

    /** Queues a load with the given LENGTH and returns the milliseconds until it is done. */
    double load (float decay)
    {
        testing_support::setParam (p, "e1_type", (float) AurevoProcessor::impulseMachine);
        testing_support::setParam (p, "e1_decay", decay);
        testing_support::setParam (p, "e1_p1", 0.0f);
        testing_support::setParam (p, "e1_p2", 0.0f);
        p.setIrFile (0, twelveSecondTrueStereo());
        const auto start = nowMs();
        Access::tick (p);
        Access::waitForLoad (p, 60000);
        return nowMs() - start;
    }

    void processOne() { Access::processImpulse (p, 0, inL.data(), inR.data(), outL.data(), outR.data(), block); }
};

void setRealTimeFactor (benchmark::State& state, int block)
{
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / rate,
                                                       benchmark::Counter::kIsRate);
}

// ---- convolution cost -------------------------------------------------------

void BM_ImpulseChainTrueStereo12s (benchmark::State& state)
{
    ImpulseRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        rig.processOne();
        benchmark::DoNotOptimize (rig.outL.data());
    }
    setRealTimeFactor (state, rig.block);
}
BENCHMARK (BM_ImpulseChainTrueStereo12s)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

/** One stereo pair of the 12 s response: our partitioned convolver (head -1)
    against the framework's convolution, uniform (head 0) or two-stage with the
    given head, the forms this plug-in used before. */
void BM_ConvolutionForm (benchmark::State& state)
{
    const int head = (int) state.range (0), block = (int) state.range (1);
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (twelveSecondTrueStereo().createInputStream().release(), true));
    juce::AudioBuffer<float> ir (2, (int) reader->lengthInSamples);
    reader->read (&ir, 0, ir.getNumSamples(), 0, true, true);

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    if (head < 0)
    {
        aur::PartitionedConvolver conv (ir.getReadPointer (0), ir.getReadPointer (1), ir.getNumSamples());
        for (auto _ : state)
        {
            conv.process (buffer.getReadPointer (0), buffer.getReadPointer (1),
                          buffer.getWritePointer (0), buffer.getWritePointer (1), block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        setRealTimeFactor (state, block);
        return;
    }

    auto conv = head == 0 ? std::make_unique<juce::dsp::Convolution>()
                          : std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { head });
    conv->loadImpulseResponse (std::move (ir), rate, juce::dsp::Convolution::Stereo::yes,
                               juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    conv->prepare ({ rate, (juce::uint32) block, 2 });
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> b (buffer);
        conv->process (juce::dsp::ProcessContextReplacing<float> (b));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealTimeFactor (state, block);
}
BENCHMARK (BM_ConvolutionForm)
    ->ArgNames ({ "head", "block" })
    ->ArgsProduct ({ { -1, 0, 8192 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);

// ---- load times -------------------------------------------------------------

/** 0: cold (decoded from the file), 1: from the cache, 2: reshaped (LENGTH 1 to
    0.5), 3: the same, until the audio thread has crossfaded to it (blocks keep
    running), 4: reshaped to the whole file (LENGTH 0.5 to 1), the longest build. */
void BM_IrLoad12sFourChannels (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    for (auto _ : state)
    {
        ImpulseRig rig (512);  // loads once: the file is in the cache from here on
        double ms = 0.0;
        if (kind == 0)
        {
            Access::clearCache (rig.p);
            ms = rig.load (0.5f);
        }
        else if (kind == 1)
        {
            const auto block = testing_support::stateOf (rig.p);  // a restore reloads the same request
            rig.p.setStateInformation (block.getData(), (int) block.getSize());
            const auto start = nowMs();
            Access::tick (rig.p);
            Access::waitForLoad (rig.p, 60000);
            ms = nowMs() - start;
        }
        else if (kind == 2)
        {
            ms = rig.load (0.5f);
        }
        else if (kind == 4)
        {
            rig.load (0.5f);
            ms = rig.load (1.0f);
        }
        else
        {
            const auto start = nowMs();
            rig.load (0.5f);
            const int expected = (int) ((float) (12 * (int) rate) * aur::IrShape::fromKnobs (0.5f, 0.0f, 0.0f).length);
            auto& conv = Access::engine (rig.p, 0).convA;
            while ((conv.responseLength() != expected || conv.isFading()) && nowMs() - start < 10000.0)
                rig.processOne();
            ms = nowMs() - start;
        }
        state.SetIterationTime (ms / 1000.0);
    }
}
BENCHMARK (BM_IrLoad12sFourChannels)
    ->ArgName ("cold0_cached1_reshape2_convolving3_whole4")->DenseRange (0, 4)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

// ---- the audio thread during a load ------------------------------------------

/** Block times of the chain while reloads run back to back on the loader thread
    (each one crossfaded in on the audio thread), against the same number of
    blocks with the loader idle. A new response starts with no history, so the
    blocks while loads run are cheaper than idle ones on the whole: the worst
    of them is compared with the idle median. Five runs; the median of their
    figures is the one to read. Blocks are also summed per 8192 samples, twice
    the longest partition, the period over which all scheduled work repeats. */
void BM_BlockTimesDuringLoads (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int perPeriod = 2 * aur::PartitionedConvolver::largestPartition / block;
    const int periods = 24;
    ImpulseRig rig (block);

    // Each block is timed twice: by the wall clock, and by this thread's own CPU
    // time, which leaves out the time other processes on the machine take from
    // it (a preempted block looks slow by the wall clock only).
    struct Times
    {
        std::vector<double> wall, cpu;
    };
    auto threadCpuUs = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1e6 + (double) t.tv_nsec * 1e-3;
    };
    auto run = [&] (bool loading)
    {
        Times times;
        float attack = 0.0f;
        for (int i = 0; i < periods * perPeriod; ++i)
        {
            if (loading && ! Access::loading (rig.p))
            {
                // A new ATTACK keeps the whole 12 s: every load is a full build.
                attack = attack == 0.0f ? 0.2f : 0.0f;
                testing_support::setParam (rig.p, "e1_p1", attack);
                Access::tick (rig.p);
            }
            const double c0 = threadCpuUs();
            const auto t0 = std::chrono::steady_clock::now();
            rig.processOne();
            times.wall.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count());
            times.cpu.push_back (threadCpuUs() - c0);
        }
        Access::waitForLoad (rig.p, 60000);
        return times;
    };
    auto median = [] (std::vector<double> v) { std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end()); return v[v.size() / 2]; };
    auto worst = [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); };
    // The schedule repeats every period: the median of each block position
    // over the periods is what the schedule costs there, with the machine's
    // noise (interrupts, other processes, a virtual machine's neighbours)
    // left out; its worst is the schedule's worst block.
    auto worstPositionMedian = [&] (const std::vector<double>& v)
    {
        double w = 0.0;
        for (int at = 0; at < perPeriod; ++at)
        {
            std::vector<double> same;
            for (size_t i = (size_t) at; i < v.size(); i += (size_t) perPeriod)
                same.push_back (v[i]);
            w = std::max (w, median (same));
        }
        return w;
    };
    auto perPeriodSums = [&] (const std::vector<double>& v)
    {
        std::vector<double> sums;
        for (size_t i = 0; i + (size_t) perPeriod <= v.size(); i += (size_t) perPeriod)
            sums.push_back (std::accumulate (v.begin() + (long) i, v.begin() + (long) i + perPeriod, 0.0));
        return sums;
    };

    for (auto _ : state)
    {
        const auto idle = run (false);
        const auto busy = run (true);
        // AUREVO_BLOCK_TIMES=file writes every block's CPU time, idle and during
        // loads, to tell a pattern of the schedule from the machine's noise.
        if (const char* dump = std::getenv ("AUREVO_BLOCK_TIMES"))
        {
            juce::String text;
            for (size_t i = 0; i < idle.cpu.size(); ++i)
                text << (int) i << " " << idle.cpu[i] << " " << busy.cpu[i] << "\n";
            juce::File (dump).replaceWithText (text);
        }
        state.counters["idle_median_us"] = median (idle.wall);
        state.counters["idle_worst_us"] = worst (idle.wall);
        state.counters["load_median_us"] = median (busy.wall);
        state.counters["load_worst_us"] = worst (busy.wall);
        state.counters["load_worst_over_idle_median"] = worst (busy.wall) / median (idle.wall);
        state.counters["idle_worst_over_median_cpu"] = worst (idle.cpu) / median (idle.cpu);
        state.counters["load_worst_over_idle_median_cpu"] = worst (busy.cpu) / median (idle.cpu);
        state.counters["idle_schedule_worst_over_median_cpu"] = worstPositionMedian (idle.cpu) / median (idle.cpu);
        state.counters["load_schedule_worst_over_idle_median_cpu"] = worstPositionMedian (busy.cpu) / median (idle.cpu);
        state.counters["load_worst_period_over_idle_median_period"] = worst (perPeriodSums (busy.wall)) / median (perPeriodSums (idle.wall));
    }
}
BENCHMARK (BM_BlockTimesDuringLoads)->Arg (64)->Arg (512)->Iterations (1)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
