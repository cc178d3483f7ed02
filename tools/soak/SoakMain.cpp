// A soak of many processors in one process, as a busy session would run them:
// instances processed on worker threads with random block sizes and random
// automation of every parameter (NaN and extremes included), state saves and
// restores from a host thread, and impulse-response changes from the message
// thread. It counts bad output samples and prints the resident memory over
// time, then after every instance has been destroyed.
//
//   aurevo_soak <instances> <threads> <seconds> [--blocks N] [--report S]
//
// --blocks N bounds the run by work instead of time: every worker processes N
// blocks per instance, then the run ends (the smoke test in ctest uses it).
// The exit code is 0 when no bad sample was seen.

#include "PluginProcessor.h"
#include "IrTestFiles.h"
#include "ResidentMemory.h"

#include <juce_events/juce_events.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// ---- memory figures ---------------------------------------------------------

double residentMb()
{
    return (double) testing_support::residentBytes() / (1024.0 * 1024.0);
}

double peakResidentMb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

/** What the allocator hands out now (from its arenas and its own mappings),
    and what it keeps free in its arenas. */
struct HeapFigures
{
    double inUseKb, freeHeldMb;
};

HeapFigures heapFigures()
{
    const auto m = mallinfo2();
    return { (double) (m.uordblks + m.hblkhd) / 1024.0, (double) m.fordblks / (1024.0 * 1024.0) };
}

// ---- the responses ----------------------------------------------------------

struct ResponseSpec
{
    const char* name;
    int channels;
    double seconds, rate;
    testing_support::AudioFileKind kind;
};

/** Responses of different lengths, rates, channel counts and formats: seven
    that read, so the cache of seven fills and is emptied by the eighth. The
    12 s four-channel kind is the largest block the loader holds. */
const ResponseSpec responseSpecs[] = {
    { "hall 12s ts.wav",   4, 12.0,  48000.0, testing_support::AudioFileKind::wav },
    { "church 8s ts.flac", 4,  8.0,  44100.0, testing_support::AudioFileKind::flac },
    { "wide 6s st.wav",    2,  6.0,  96000.0, testing_support::AudioFileKind::wav },
    { "room 3s st.flac",   2,  3.0,  44100.0, testing_support::AudioFileKind::flac },
    { "plate 1s mono.wav", 1,  1.0,  96000.0, testing_support::AudioFileKind::wav },
    { "box 05s 3ch.aif",   3,  0.5,  48000.0, testing_support::AudioFileKind::aiff },
    { "click.wav",         1,  0.001, 48000.0, testing_support::AudioFileKind::wav },
};

std::vector<juce::File> writeResponses (const testing_support::TempFolder& folder)
{
    std::vector<juce::File> files;
    unsigned seed = 11;
    for (const auto& s : responseSpecs)
    {
        auto f = folder.file (s.name);
        const int length = std::max (1, (int) (s.seconds * s.rate));
        if (! testing_support::writeAudioFile (f, testing_support::decayingNoise (s.channels, length, seed++), s.rate, s.kind))
            std::fprintf (stderr, "could not write %s\n", s.name);
        files.push_back (f);
    }
    // Two that never read: a missing file and one of noise with a WAV name.
    files.push_back (folder.file ("missing.wav"));
    auto noise = folder.file ("noise.wav");
    juce::MemoryBlock bytes (3000);
    juce::Random (5).fillBitsRandomly (bytes.getData(), bytes.getSize());
    noise.replaceWithData (bytes.getData(), bytes.getSize());
    files.push_back (noise);
    return files;
}

// ---- instances and workers --------------------------------------------------

struct Instance
{
    std::unique_ptr<juce::AudioProcessor> processor;
    AurevoProcessor* aurevo = nullptr;
    int maxBlock = 512;
};

struct Counters
{
    std::atomic<std::uint64_t> blocks { 0 }, samples { 0 }, nonFinite { 0 }, outOfRange { 0 },
                               stateRoundTrips { 0 }, irChanges { 0 };
};

/** A normalised value as a host might send one: mostly ordinary, sometimes
    the ends, outside them, infinite or NaN. */
float hostileNormalised (std::mt19937& rng)
{
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    const float pick = u (rng);
    if (pick < 0.06f) return std::numeric_limits<float>::quiet_NaN();
    if (pick < 0.09f) return std::numeric_limits<float>::infinity();
    if (pick < 0.12f) return -std::numeric_limits<float>::infinity();
    if (pick < 0.20f) return 0.0f;
    if (pick < 0.28f) return 1.0f;
    if (pick < 0.32f) return u (rng) < 0.5f ? -0.5f : 1.5f;
    if (pick < 0.34f) return u (rng) < 0.5f ? -1.0e30f : 1.0e30f;
    return u (rng);
}

void automate (Instance& in, std::mt19937& rng)
{
    const auto& params = in.processor->getParameters();
    std::uniform_int_distribution<int> which (0, params.size() - 1);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    const int changes = 1 + (int) (u (rng) * 3.0f);
    for (int k = 0; k < changes; ++k)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[which (rng)]);
        if (param == nullptr)
            continue;
        // The machine goes to IMPULSE more often than chance, so responses load.
        if (param->getParameterID().endsWith ("_type") && u (rng) < 0.6f)
            param->setValueNotifyingHost (param->convertTo0to1 ((float) AurevoProcessor::impulseMachine));
        else
            param->setValueNotifyingHost (hostileNormalised (rng));
    }
}

void fillInput (juce::AudioBuffer<float>& buffer, int n, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const float level = u (rng) < -0.8f ? 0.0f : 0.5f + 0.5f * std::abs (u (rng));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = level * u (rng);
    }
    // Now and then the host sends garbage: the output must stay clean anyway.
    if (u (rng) > 0.99f)
    {
        std::uniform_int_distribution<int> at (0, n - 1);
        buffer.setSample (0, at (rng), std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, at (rng), 1.0e6f);
    }
}

void countBad (const juce::AudioBuffer<float>& buffer, int n, Counters& counters)
{
    std::uint64_t nonFinite = 0, outOfRange = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            if (! std::isfinite (x[i]))
                ++nonFinite;
            else if (std::abs (x[i]) > 1.0f)
                ++outOfRange;
        }
    }
    counters.samples += (std::uint64_t) n * (std::uint64_t) buffer.getNumChannels();
    counters.nonFinite += nonFinite;
    counters.outOfRange += outOfRange;
}

/** One audio thread, running its share of the instances round-robin. */
void runWorker (std::vector<Instance>& instances, int first, int stride, unsigned seed,
                std::int64_t blocksPerInstance, const std::atomic<bool>& stop, Counters& counters)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (std::int64_t round = 0; ! stop.load() && (blocksPerInstance <= 0 || round < blocksPerInstance); ++round)
    {
        for (size_t i = (size_t) first; i < instances.size(); i += (size_t) stride)
        {
            auto& in = instances[i];
            if (u (rng) < 0.3f)
                automate (in, rng);
            std::uniform_int_distribution<int> size (1, in.maxBlock);
            const int n = u (rng) < 0.1f ? in.maxBlock : size (rng);
            buffer.setSize (2, n, false, false, true);
            fillInput (buffer, n, rng);
            in.processor->processBlock (buffer, midi);
            countBad (buffer, n, counters);
            ++counters.blocks;
        }
    }
}

/** The host's own thread: saves one instance's state and restores it into
    another (or the same), as a session copy or an undo would. */
void runStateThread (std::vector<Instance>& instances, const std::atomic<bool>& stop, Counters& counters)
{
    std::mt19937 rng (99);
    std::uniform_int_distribution<size_t> pick (0, instances.size() - 1);
    while (! stop.load())
    {
        juce::MemoryBlock state;
        instances[pick (rng)].processor->getStateInformation (state);
        instances[pick (rng)].processor->setStateInformation (state.getData(), (int) state.getSize());
        ++counters.stateRoundTrips;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

/** On the message thread, as the menu does: a new file for a random engine. */
class ResponseChanger : private juce::Timer
{
public:
    ResponseChanger (std::vector<Instance>& i, const std::vector<juce::File>& f, Counters& c)
        : instances (i), files (f), counters (c)
    {
        startTimer (25);
    }
    ~ResponseChanger() override { stopTimer(); }

private:
    void timerCallback() override
    {
        std::uniform_int_distribution<size_t> instance (0, instances.size() - 1), file (0, files.size() - 1);
        std::uniform_int_distribution<int> engine (0, AurevoProcessor::numEngines - 1);
        instances[instance (rng)].aurevo->setIrFile (engine (rng), files[file (rng)]);
        ++counters.irChanges;
    }

    std::vector<Instance>& instances;
    const std::vector<juce::File>& files;
    Counters& counters;
    std::mt19937 rng { 7 };
};

struct Options
{
    int instances = 32, threads = 4;
    double seconds = 600.0, reportSeconds = 10.0;
    std::int64_t blocks = 0;
};

bool parse (int argc, char** argv, Options& o)
{
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if ((a == "--blocks" || a == "--report") && i + 1 < argc)
        {
            if (a == "--blocks")
                o.blocks = std::stoll (argv[++i]);
            else
                o.reportSeconds = std::stod (argv[++i]);
        }
        else
            plain.push_back (a);
    }
    if (plain.size() != 3)
        return false;
    o.instances = std::stoi (plain[0]);
    o.threads = std::stoi (plain[1]);
    o.seconds = std::stod (plain[2]);
    return o.instances >= 1 && o.threads >= 1 && o.seconds >= 0.0;
}

void printLine (const char* what, double seconds, const Counters& c)
{
    const auto heap = heapFigures();
    std::printf ("%-8s t=%6.0f s  rss=%7.1f MB  peak=%7.1f MB  heap in use=%9.0f kB  heap free held=%7.1f MB"
                 "  blocks=%" PRIu64 "  samples=%" PRIu64 "  non-finite=%" PRIu64 "  over 1=%" PRIu64
                 "  states=%" PRIu64 "  ir changes=%" PRIu64 "\n",
                 what, seconds, residentMb(), peakResidentMb(), heap.inUseKb, heap.freeHeldMb,
                 c.blocks.load(), c.samples.load(), c.nonFinite.load(), c.outOfRange.load(),
                 c.stateRoundTrips.load(), c.irChanges.load());
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    try
    {
        if (! parse (argc, argv, options))
            throw std::invalid_argument ("usage");
    }
    catch (const std::exception&)
    {
        std::fprintf (stderr, "usage: %s <instances> <threads> <seconds> [--blocks N] [--report S]\n", argv[0]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Counters counters;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0; };

    int exitCode = 0;
    {
        testing_support::TempFolder folder;
        const auto files = writeResponses (folder);
        printLine ("start", elapsed(), counters);

        std::vector<Instance> instances ((size_t) options.instances);
        {
            std::mt19937 rng (3);
            const double rates[] = { 44100.0, 48000.0, 96000.0 };
            const int blocks[] = { 64, 128, 256, 512, 1024, 2048 };
            for (auto& in : instances)
            {
                in.processor.reset (createPluginFilter());
                in.aurevo = dynamic_cast<AurevoProcessor*> (in.processor.get());
                in.maxBlock = blocks[rng() % std::size (blocks)];
                in.processor->setPlayConfigDetails (2, 2, rates[rng() % std::size (rates)], in.maxBlock);
                in.processor->prepareToPlay (in.processor->getSampleRate(), in.maxBlock);
                for (int e = 0; e < AurevoProcessor::numEngines; ++e)
                    in.aurevo->setIrFile (e, files[rng() % files.size()]);
            }
        }
        printLine ("created", elapsed(), counters);

        std::atomic<bool> stop { false };
        std::atomic<int> workersRunning { options.threads };
        std::vector<std::thread> workers;
        for (int t = 0; t < options.threads; ++t)
            workers.emplace_back ([&, t]
            {
                runWorker (instances, t, options.threads, 1000u + (unsigned) t, options.blocks, stop, counters);
                --workersRunning;
            });
        std::thread host ([&] { runStateThread (instances, stop, counters); });

        {
            ResponseChanger changer (instances, files, counters);
            double nextReport = options.reportSeconds;
            auto finished = [&]
            {
                return options.blocks > 0 ? workersRunning.load() == 0 : elapsed() >= options.seconds;
            };
            while (! finished())
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                if (elapsed() >= nextReport)
                {
                    printLine ("running", elapsed(), counters);
                    nextReport += options.reportSeconds;
                }
            }
        }
        stop = true;
        for (auto& w : workers)
            w.join();
        host.join();
        printLine ("stopped", elapsed(), counters);

        // Destroyed on the message thread, as a host does; tasks they posted
        // run (and find them gone) before the last figures.
        instances.clear();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        printLine ("deleted", elapsed(), counters);
        // AUREVO_SOAK_MALLOC_INFO=file: the allocator's own account, arena by
        // arena, of what it still holds.
        if (const char* infoFile = std::getenv ("AUREVO_SOAK_MALLOC_INFO"))
            if (std::FILE* f = std::fopen (infoFile, "w"))
            {
                malloc_info (0, f);
                std::fclose (f);
            }
        exitCode = counters.nonFinite.load() == 0 && counters.outOfRange.load() == 0 ? 0 : 1;
    }
    std::printf ("bad samples: %" PRIu64 " non-finite, %" PRIu64 " over 1 in %" PRIu64 "\n",
                 counters.nonFinite.load(), counters.outOfRange.load(), counters.samples.load());
    return exitCode;
}
