// The interleaved bank the network keeps its lines, loop allpasses and
// diffusers in: every lane must read exactly as a DelayLine of its own would,
// at every distance and across the wrap, since the network's reference form
// is written with separate lines.

#include "dsp/DelayLine.h"
#include "dsp/LockstepLines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
/** Writes the same random samples into a bank and into one DelayLine per lane
    for `rounds` times the bank's length, and after every frame compares each
    lane with its line at a spread of distances, the longest the bank holds
    included. Returns the number of reads that differed. */
template <int numLines>
int lanesDifferFromSeparateLines (int frames, int rounds)
{
    aur::LockstepLines<numLines> bank;
    bank.allocate (frames);
    std::vector<aur::DelayLine> separate (numLines);
    for (auto& line : separate)
        line.allocate (frames);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    const int size = bank.mask + 1;
    const int32_t distances[] = { 1, 2, 3, size / 2, size - 1, size };
    int differ = 0;
    for (int i = 0; i < rounds * size; ++i)
    {
        float* frame = bank.nextFrame();
        for (int k = 0; k < numLines; ++k)
        {
            const float x = sample (rng);
            frame[k] = x;
            separate[(size_t) k].write (x);
        }
        bank.advance();
        for (int k = 0; k < numLines; ++k)
            for (const int32_t d : distances)
            {
                const auto& line = separate[(size_t) k];
                differ += bank.at (k, bank.writeIndex - d) != line.at (line.writeIndex - d);
                differ += bank.lane (k).at (bank.writeIndex - d) != line.at (line.writeIndex - d);
            }
    }
    return differ;
}

// The banks the network uses (16 lines and loop allpasses, 8 diffuser
// stages), with lengths that are and are not powers of two and one that
// wraps every few samples.
TEST (LockstepLines, EveryLaneReadsAsItsOwnDelayLineAcrossTheWrap)
{
    EXPECT_EQ (lanesDifferFromSeparateLines<16> (5, 40), 0);
    EXPECT_EQ (lanesDifferFromSeparateLines<16> (64, 4), 0);
    EXPECT_EQ (lanesDifferFromSeparateLines<16> (1000, 3), 0);
    EXPECT_EQ (lanesDifferFromSeparateLines<8> (100, 3), 0);
    EXPECT_EQ (lanesDifferFromSeparateLines<1> (33, 3), 0);
}

TEST (LockstepLines, AllocatesAPowerOfTwoOfZeroedFramesAndWrapsItsIndex)
{
    const int cases[][2] = { { 1, 1 }, { 5, 8 }, { 64, 64 }, { 65, 128 }, { 9601, 16384 } };
    for (const auto& c : cases)
    {
        aur::LockstepLines<16> bank;
        bank.allocate (c[0]);
        EXPECT_EQ (bank.mask + 1, c[1]) << c[0] << " frames asked";
        EXPECT_EQ (bank.buffer.size(), (size_t) c[1] * 16);
        EXPECT_EQ (bank.writeIndex, 0);
        for (const float x : bank.buffer)
            ASSERT_EQ (x, 0.0f);
        for (int i = 0; i < c[1]; ++i)
            bank.advance();
        EXPECT_EQ (bank.writeIndex, 0) << "a whole round of frames comes back to the start";
    }
}

// One frame is one contiguous store: sample i of every line sits together.
TEST (LockstepLines, AFrameIsContiguousAndClearKeepsTheIndex)
{
    aur::LockstepLines<8> bank;
    bank.allocate (16);
    for (int i = 0; i < 5; ++i)
    {
        float* frame = bank.nextFrame();
        EXPECT_EQ (frame, bank.buffer.data() + (size_t) bank.writeIndex * 8);
        for (int k = 0; k < 8; ++k)
            frame[k] = (float) (100 * i + k + 1);
        bank.advance();
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (bank.at (k, bank.writeIndex - 1), (float) (400 + k + 1)) << "line " << k;

    bank.clear();
    EXPECT_EQ (bank.writeIndex, 5);
    for (const float x : bank.buffer)
        ASSERT_EQ (x, 0.0f);
}
} // namespace
