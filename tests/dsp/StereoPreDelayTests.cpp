// The pre-delay in front of the network and the IMPULSE chain. What the
// engines rely on: an integer delay is exact (a sample comes out bit for bit,
// d samples later, on each side), a new delay is reached by a crossfade that
// never steps and ends on the new delay exactly, the result does not depend
// on the blocks, and clear() silences the lines without stopping a fade.

#include "dsp/PreDelayFade.h"
#include "dsp/StereoPreDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr float fs = 48000.0f;
const int fadeSamples = aur::preDelayFadeSamples (fs);

struct Stereo
{
    std::vector<float> L, R;
};

Stereo tone (int n, float hz)
{
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.L[(size_t) i] = std::sin (6.2831853f * hz * (float) i / fs);
        s.R[(size_t) i] = 0.5f * std::cos (6.2831853f * hz * (float) i / fs);
    }
    return s;
}

Stereo noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.L[(size_t) i] = d (rng);
        s.R[(size_t) i] = d (rng);
    }
    return s;
}

/** A pre-delay with room for 1.6 s at 48 kHz, sitting on `delay`. */
aur::StereoPreDelay preDelayAt (float delay)
{
    aur::StereoPreDelay p;
    p.setFadeSamples (fadeSamples);
    p.setTarget (delay);
    p.allocate ((int) (1.6f * fs) + 16);
    return p;
}

/** Runs `in` through in blocks of the given sizes in turn; at sample
    `changeAt` (a block starts there) the target becomes `newDelay`. */
Stereo run (aur::StereoPreDelay& p, const Stereo& in, std::vector<int> blocks, int changeAt = -1, float newDelay = 0.0f)
{
    const int n = (int) in.L.size();
    Stereo out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int pos = 0, b = 0; pos < n; ++b)
    {
        if (pos == changeAt)
            p.setTarget (newDelay);
        int len = std::min (blocks[(size_t) b % blocks.size()], n - pos);
        if (changeAt > pos)
            len = std::min (len, changeAt - pos);
        p.process (in.L.data() + pos, in.R.data() + pos, out.L.data() + pos, out.R.data() + pos, len);
        pos += len;
    }
    return out;
}

/** Samples in [from, to) (to the end by default) where out is not exactly
    in delayed by d, silence before the input. */
int notDelayedBy (const Stereo& in, const Stereo& out, int d, int from, int to = -1)
{
    const int end = to < 0 ? (int) in.L.size() : to;
    int wrong = 0;
    for (int i = from; i < end; ++i)
    {
        const float l = i >= d ? in.L[(size_t) (i - d)] : 0.0f, r = i >= d ? in.R[(size_t) (i - d)] : 0.0f;
        wrong += out.L[(size_t) i] != l || out.R[(size_t) i] != r;
    }
    return wrong;
}

// None, one sample (the read next to the write), a few, a fade's length and
// the longest pre-delay, 1.5 s.
TEST (StereoPreDelay, AnIntegerDelayIsExactOnBothSides)
{
    const Stereo in = noise (80000, 3);
    for (const int d : { 0, 1, 2, 7, 2400, 72000 })
    {
        auto p = preDelayAt ((float) d);
        EXPECT_EQ (p.delaySamples(), (float) d);
        EXPECT_EQ (notDelayedBy (in, run (p, in, { 512 }), d, 0), 0) << d << " samples";
    }
}

TEST (StereoPreDelay, AFractionalDelayReadsBetweenTheTwoSamplesAroundIt)
{
    Stereo in { std::vector<float> (32, 0.0f), std::vector<float> (32, 0.0f) };
    in.L[4] = 1.0f;
    in.R[4] = -2.0f;
    auto p = preDelayAt (2.25f);
    const auto out = run (p, in, { 32 });
    EXPECT_FLOAT_EQ (out.L[6], 0.75f);
    EXPECT_FLOAT_EQ (out.L[7], 0.25f);
    EXPECT_FLOAT_EQ (out.R[6], -1.5f);
    EXPECT_FLOAT_EQ (out.R[7], -0.5f);
    for (const int i : { 4, 5, 8 })
        EXPECT_EQ (out.L[(size_t) i], 0.0f) << i;
}

// A move, short and long, and one to half a period of the tone away, where
// a cut would jump by up to twice the amplitude: the output moves by no more
// than the tone's steepest slope (with the fade's level swing) from sample to
// sample, and from the end of the fade on is exactly the input at the new delay.
TEST (StereoPreDelay, ANewDelayIsReachedByACrossfadeWithoutAStep)
{
    const float hz = 220.0f;
    const float steepest = 6.2831853f * hz / fs; // a unit sine's largest step
    const int changeAt = 10000;
    const Stereo in = tone (changeAt + fadeSamples + 20000, hz);
    const float moves[][2] = { { 100.0f, 209.0f }, { 100.0f, 101.0f }, { 0.0f, 72000.0f }, { 4800.0f, 10.0f } };
    for (const auto& m : moves)
    {
        auto p = preDelayAt (m[0]);
        const auto out = run (p, in, { 256 }, changeAt, m[1]);
        EXPECT_EQ (p.delaySamples(), m[1]);
        EXPECT_EQ (notDelayedBy (in, out, (int) m[0], 0, changeAt), 0) << "untouched before the move";
        float largest = 0.0f;
        for (int i = changeAt; i < changeAt + fadeSamples + 1; ++i)
            largest = std::max (largest, std::abs (out.L[(size_t) i] - out.L[(size_t) i - 1]));
        EXPECT_LT (largest, 2.0f * steepest) << m[0] << " -> " << m[1] << " samples";
        EXPECT_EQ (notDelayedBy (in, out, (int) m[1], changeAt + fadeSamples), 0) << "ends exactly on " << m[1];
    }
}

// The fade runs on the samples, not on the calls: blocks of one sample, odd
// sizes and in-place processing give the same output to the bit.
TEST (StereoPreDelay, TheOutputDoesNotDependOnTheBlocks)
{
    const Stereo in = noise (30000, 5);
    auto reference = preDelayAt (300.0f);
    const auto expected = run (reference, in, { 4096 }, 8192, 1700.5f);
    const std::vector<int> blockings[] = { { 1 }, { 7, 300, 1 }, { 512 } };
    for (const auto& blocks : blockings)
    {
        auto p = preDelayAt (300.0f);
        const auto out = run (p, in, blocks, 8192, 1700.5f);
        EXPECT_EQ (out.L, expected.L);
        EXPECT_EQ (out.R, expected.R);
    }
    auto inPlace = preDelayAt (300.0f);
    Stereo io = in;
    for (int pos = 0; pos < 30000; pos += 1000)
    {
        if (pos == 8000)
            inPlace.setTarget (1700.5f);
        inPlace.process (io.L.data() + pos, io.R.data() + pos, io.L.data() + pos, io.R.data() + pos, 1000);
    }
    auto outOfPlace = preDelayAt (300.0f);
    const auto separate = run (outOfPlace, in, { 1000 }, 8000, 1700.5f);
    EXPECT_EQ (io.L, separate.L);
    EXPECT_EQ (io.R, separate.R);
    EXPECT_EQ (inPlace.leftLine().writeIndex, inPlace.rightLine().writeIndex) << "both sides in step";
}

// Targets that come during a fade wait for it; the last one is where it ends.
TEST (StereoPreDelay, MovesDuringAFadeEndOnTheNewestDelay)
{
    const Stereo in = noise (60000, 9);
    auto p = preDelayAt (100.0f);
    Stereo out { std::vector<float> (60000), std::vector<float> (60000) };
    for (int pos = 0; pos < 60000; pos += 100)
    {
        if (pos == 1000)
            p.setTarget (500.0f);
        if (pos == 1500)
            p.setTarget (900.0f);
        if (pos == 2000)
            p.setTarget (1300.0f);
        p.process (in.L.data() + pos, in.R.data() + pos, out.L.data() + pos, out.R.data() + pos, 100);
    }
    EXPECT_EQ (p.delaySamples(), 1300.0f);
    EXPECT_EQ (notDelayedBy (in, out, 1300, 40000), 0);
}

// clear() leaves nothing of the past in either line, and a fade under way
// goes on to its end.
TEST (StereoPreDelay, ClearSilencesTheLinesAndLetsAFadeFinish)
{
    const Stereo past = noise (20000, 11);
    auto p = preDelayAt (1000.0f);
    run (p, past, { 512 });
    p.setTarget (3000.0f);
    Stereo some = noise (1000, 12);
    run (p, some, { 512 });
    p.clear();
    for (const float x : p.leftLine().buffer)
        ASSERT_EQ (x, 0.0f);
    for (const float x : p.rightLine().buffer)
        ASSERT_EQ (x, 0.0f);

    // 1000 samples of the fade ran before the clear.
    const Stereo after = noise (20000, 13);
    const auto out = run (p, after, { 512 });
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (out.L[(size_t) i] == 0.0f && out.R[(size_t) i] == 0.0f) << "nothing of the past comes out, sample " << i;
    EXPECT_EQ (notDelayedBy (after, out, 3000, fadeSamples - 1000), 0) << "the fade ran to its end, on 3000 samples";
}
} // namespace
