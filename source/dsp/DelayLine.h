#pragma once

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

/** Float ring buffer whose size is a power of two, so every index wraps with one AND. */
struct DelayLine
{
    std::vector<float> buffer;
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

    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    void write (float x)
    {
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    float at (int32_t index) const { return buffer[(std::size_t) (index & mask)]; }
};

} // namespace aur
