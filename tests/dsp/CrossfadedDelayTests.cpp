// The integer delay that moves by crossfade (the network's reflection taps,
// diffusers and loop allpasses). What the network relies on: a move reads
// the old and the new length only, never anything between them (so nothing
// in the loop bends in pitch), weighs them along a smooth step over exactly
// the fade's length, and ends reading the newest length exactly; lengths
// asked for during a fade wait for it to end.

#include "dsp/CrossfadedDelay.h"
#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
/** A line of noise, indexed by absolute sample number. */
struct NoiseLine
{
    std::vector<float> x;
    explicit NoiseLine (int n)
    {
        std::mt19937 rng (21);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        for (int i = 0; i < n; ++i)
            x.push_back (d (rng));
    }
    float at (int32_t index) const { return x[(size_t) index]; }
};

const NoiseLine line (40000);
constexpr int32_t start = 5000; // first base: every length read is behind it

TEST (CrossfadedDelay, JumpReadsTheNewLengthAtOnce)
{
    aur::CrossfadedDelay d;
    d.setFadeSamples (100);
    d.jumpTo (37);
    EXPECT_FALSE (d.fading());
    EXPECT_EQ (d.length(), 37);
    EXPECT_EQ (d.target(), 37);
    for (int32_t base = start; base < start + 10; ++base)
        EXPECT_EQ (d.read (line, base), line.at (base - 37));
}

struct MoveCase
{
    int32_t from, to, fade;
};

// Longer and shorter, by one sample and by many, over the network's fades
// (10 ms at 44.1 and 192 kHz) and a fade of a single sample.
TEST (CrossfadedDelay, AMoveMixesTheTwoLengthsAlongASmoothStepAndEndsOnTheNewOne)
{
    const MoveCase cases[] = { { 10, 200, 441 }, { 200, 10, 441 }, { 50, 51, 1920 }, { 3000, 7, 100 }, { 9, 90, 1 } };
    for (const auto& c : cases)
    {
        aur::CrossfadedDelay d;
        d.setFadeSamples (c.fade);
        d.jumpTo (c.from);
        d.moveTo (c.to);
        EXPECT_TRUE (d.fading());
        EXPECT_EQ (d.length(), c.to) << "length() is where it is going";
        float lastWeight = 0.0f;
        int32_t base = start;
        for (int k = 0; k < c.fade; ++k, ++base)
        {
            const float a = line.at (base - c.from), b = line.at (base - c.to);
            const float y = d.read (line, base);
            if (k == 0)
            {
                EXPECT_EQ (y, a) << "the fade starts on the old read alone";
            }
            // Only the two integer reads: the output lies between them ...
            EXPECT_GE (y, std::min (a, b) - 1.0e-6f);
            EXPECT_LE (y, std::max (a, b) + 1.0e-6f);
            // ... with the weight the smooth step gives this sample.
            const float x = (float) k / (float) c.fade;
            const float weight = x * x * (3.0f - 2.0f * x);
            EXPECT_NEAR (y, a + (b - a) * weight, 1.0e-6f) << c.from << " -> " << c.to << ", sample " << k;
            EXPECT_GE (weight, lastWeight);
            lastWeight = weight;
        }
        EXPECT_FALSE (d.fading()) << "the fade lasts exactly its length";
        for (int k = 0; k < 50; ++k, ++base)
            EXPECT_EQ (d.read (line, base), line.at (base - c.to)) << "then reads the new length exactly";
    }
}

// A knob moved quickly: lengths come in during the fade. The fade runs to
// its end, then the next starts from the single read it reached and goes to
// the newest length; lengths asked for meanwhile and then left are skipped.
TEST (CrossfadedDelay, LengthsAskedForDuringAFadeWaitAndOnlyTheNewestIsTaken)
{
    aur::CrossfadedDelay d;
    const int fade = 64;
    d.setFadeSamples (fade);
    d.jumpTo (10);
    d.moveTo (20);
    int32_t base = start;
    for (int k = 0; k < 10; ++k)
        d.read (line, base++);
    d.moveTo (30);
    d.moveTo (40);
    EXPECT_EQ (d.target(), 40);
    EXPECT_EQ (d.length(), 20) << "the running fade keeps its end";
    for (int k = 10; k < fade; ++k)
        d.read (line, base++);
    EXPECT_TRUE (d.fading()) << "the next fade starts as soon as the first has ended";
    EXPECT_EQ (d.length(), 40);
    EXPECT_EQ (d.read (line, base), line.at (base - 20)) << "from the single read the first fade reached";
    ++base;
    for (int k = 1; k < fade; ++k)
    {
        const float y = d.read (line, base);
        const float a = line.at (base - 20), b = line.at (base - 40);
        EXPECT_GE (y, std::min (a, b) - 1.0e-6f) << "30 is never read";
        EXPECT_LE (y, std::max (a, b) + 1.0e-6f) << "30 is never read";
        ++base;
    }
    EXPECT_FALSE (d.fading());
    EXPECT_EQ (d.read (line, base), line.at (base - 40));

    // Asking for the length it already reads starts nothing.
    d.moveTo (40);
    EXPECT_FALSE (d.fading());
    // No fade is shorter than one sample.
    aur::CrossfadedDelay one;
    one.setFadeSamples (0);
    one.jumpTo (5);
    one.moveTo (6);
    EXPECT_EQ (one.read (line, start), line.at (start - 5));
    EXPECT_FALSE (one.fading());
    EXPECT_EQ (one.read (line, start + 1), line.at (start + 1 - 6));
}

// Held at one length, the moving allpass is the plain Schroeder allpass, to the bit.
TEST (CrossfadedDelay, AMovingAllpassAtRestIsThePlainAllpass)
{
    aur::MovingAllpass moving;
    aur::Allpass plain;
    moving.line.allocate (512);
    plain.line.allocate (512);
    moving.delay.jumpTo (113);
    plain.delay = 113;
    plain.gain = 0.62f;
    for (int i = 0; i < 3000; ++i)
    {
        const float x = line.at (i);
        ASSERT_EQ (moving.process (x, 0.62f), plain.process (x)) << "sample " << i;
    }
}
} // namespace
