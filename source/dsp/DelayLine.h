#pragma once

#include "BlockMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace aur
{

/** Smallest power of two >= x (1 when x <= 1). */
inline int nextPow2 (int x)
{
    int p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

/** Float ring buffer whose size is a power of two, so every index wraps with one AND.
    Its samples come from BlockMemory: a long line (a pre-delay is up to 1 MB)
    is given back to the system with its processor. */
struct DelayLine
{
    std::vector<float, BlockAllocator<float>> buffer;
    int32_t mask = 0;
    int32_t writeIndex = 0;

    /** Zero-filled, write index 0. Allocates: never call on the audio thread. */
    void allocate (int size)
    {
        const int n = nextPow2 (size);
        buffer.assign ((std::size_t) n, 0.0f);
        mask = n - 1;
        writeIndex = 0;
    }

    /** Zeroes the contents; the write index stays where it is. */
    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    void write (float x)
    {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    float at (int32_t index) const { return buffer[(std::size_t) (index & mask)]; }

    /** Linear interpolation between the samples d + 1 and d + 2 behind the write
        index. Straight after a write, d = 0 returns the sample just written; before
        the write, the read lags one sample more. d must be >= 0. */
    float readFractional (float d) const
    {
        const auto m = (int32_t) d;
        const float f = d - (float) m;
        const float a = at (writeIndex - m - 1);
        const float b = at (writeIndex - m - 2);
        return a + (b - a) * f;
    }
};

/** Schroeder allpass on a DelayLine; lossless at every frequency for |gain| < 1. */
struct Allpass
{
    DelayLine line;
    int32_t delay = 1;
    float gain = 0.6f;

    float process (float x)
    {
        const float v = line.at (line.writeIndex - delay);
        const float w = gain * v + x;
        line.write (w);
        return v - gain * w;
    }
};

} // namespace aur
