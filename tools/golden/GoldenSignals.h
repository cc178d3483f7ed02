#pragma once

#include "GoldenSession.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>

namespace golden
{
/** SplitMix64 (Steele, Lea and Flood): the same numbers on every machine and
    library, unlike the standard distributions. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : state (seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** Uniform in [-1, 1), on a grid of 2^-23: exact in a float. */
    float bipolar() { return (float) (next() >> 40) * (1.0f / 8388608.0f) - 1.0f; }

    /** Uniform in [0, n). */
    int below (int n) { return (int) (next() % (std::uint64_t) n); }

private:
    std::uint64_t state;
};

/** The session's input, channel by channel, all of its frames. */
juce::AudioBuffer<float> makeInput (const Session& session);

/** The impulse-response files of IrFile, written as 32-bit float WAV into
    `folder`; empty when one could not be written. */
std::map<IrFile, juce::File> writeResponses (const juce::File& folder);

} // namespace golden
