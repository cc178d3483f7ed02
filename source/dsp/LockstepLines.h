#pragma once

#include "BlockMemory.h"
#include "DelayLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace aur
{

/** A bank of equally long ring buffers that are all written every sample, stored
    interleaved: frame i holds sample i of every line. One write index then serves
    them all, a frame is written with one contiguous store, and reads that sit
    near each other in time sit near each other in memory. Each line behaves
    exactly like its own DelayLine of the same size. */
template <int numLines>
struct LockstepLines
{
    std::vector<float, BlockAllocator<float>> buffer;
    int32_t mask = 0; // frames - 1; the frame count is a power of two
    int32_t writeIndex = 0;

    /** Zero-filled, write index 0. Allocates: never call on the audio thread. */
    void allocate (int frames)
    {
        const int n = nextPow2 (frames);
        buffer.assign ((std::size_t) n * numLines, 0.0f);
        mask = n - 1;
        writeIndex = 0;
    }

    /** Zeroes the contents; the write index stays where it is. */
    void clear() { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    /** Sample `frame` of one line. */
    float at (int line, int32_t frame) const { return buffer[(std::size_t) (frame & mask) * numLines + (std::size_t) line]; }

    /** One of the lines, seen as a line of its own. */
    struct Lane
    {
        const LockstepLines& lines;
        int line;
        float at (int32_t frame) const { return lines.at (line, frame); }
    };
    Lane lane (int line) const { return { *this, line }; }

    /** The frame the next samples of every line go to: fill it, then advance(). */
    float* nextFrame() { return buffer.data() + (std::size_t) writeIndex * numLines; }
    void advance() { writeIndex = (writeIndex + 1) & mask; }
};

} // namespace aur
