#pragma once

#include "Acoustics.h"
#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <random>

namespace testing_support
{
using acoustics::Signal;
using acoustics::maxAbsDiff;

struct Stereo
{
    Signal L, R;
    std::size_t size() const { return L.size(); }
};

inline Stereo silence (std::size_t n) { return { Signal (n, 0.0f), Signal (n, 0.0f) }; }

inline Stereo impulse (std::size_t n, std::size_t at, float amplitude = 1.0f)
{
    auto s = silence (n);
    s.L[at] = s.R[at] = amplitude;
    return s;
}

inline Signal noise (std::size_t n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal s (n);
    for (auto& x : s)
        x = dist (rng);
    return s;
}

inline Stereo stereoNoise (std::size_t n, float amplitude, unsigned seed = 1)
{
    return { noise (n, amplitude, seed), noise (n, amplitude, seed + 100) };
}

inline Stereo concat (const Stereo& a, const Stereo& b)
{
    Stereo s = a;
    s.L.insert (s.L.end(), b.L.begin(), b.L.end());
    s.R.insert (s.R.end(), b.R.begin(), b.R.end());
    return s;
}

/** A prepared processor fed like a host feeds it: consecutive blocks of one
    buffer whose channel count is the larger side of the bus layout. */
class ProcessorRig
{
public:
    static constexpr double defaultRate = 48000.0;

    explicit ProcessorRig (double sampleRate = defaultRate, int blockSize = 512, int inputs = 2, int outputs = 2)
        : rate (sampleRate)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        processor.setBusesLayout (layout);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& id, float realValue) { setParam (processor, id, realValue); }

    /** Only engine 1 is heard: engine 2 keeps running but at level "-inf". */
    void engine1Alone()
    {
        set ("e2_level", -30.0f);
        set ("mix", 1.0f);
    }

    /** Runs the input through in blocks of blockSize (or the given sizes in turn). */
    Stereo render (const Stereo& in, int blockSize = 512) { return render (in, std::vector<int> { blockSize }); }

    Stereo render (const Stereo& in, const std::vector<int>& blockSizes)
    {
        const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        Stereo out = silence (in.size());
        std::size_t pos = 0;
        for (std::size_t b = 0; pos < in.size(); ++b)
        {
            const int n = (int) std::min<std::size_t> ((std::size_t) blockSizes[b % blockSizes.size()], in.size() - pos);
            juce::AudioBuffer<float> buffer (channels, n);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, in.L[pos + (std::size_t) i]);
                if (channels > 1)
                    buffer.setSample (1, i, in.R[pos + (std::size_t) i]);
            }
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                out.L[pos + (std::size_t) i] = buffer.getSample (0, i);
                out.R[pos + (std::size_t) i] = channels > 1 ? buffer.getSample (1, i) : buffer.getSample (0, i);
            }
            pos += (std::size_t) n;
        }
        return out;
    }

    /** Lets the first-preparation fades (30 ms mix, 50 ms engines) finish. */
    void settle() { render (silence (samples (0.2))); }

    std::size_t samples (double seconds) const { return (std::size_t) (seconds * rate); }

    double rate;
    AurevoProcessor processor;
};
} // namespace testing_support
