#include "dsp/WetLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float fs = 48000.0f;
const float attack = 1.0f - std::exp (-1.0f / (0.001f * fs));
const float release = 1.0f - std::exp (-1.0f / (0.35f * fs));

float peakOf (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

// A step from quiet to 12 dB over full scale, held, then back to quiet.
TEST (WetLimiter, PullsATransientToTheCeilingWithinMillisecondsAndReleasesSlowly)
{
    const std::size_t ms = 48;
    std::vector<float> L (1000 * ms), R (1000 * ms);
    for (std::size_t i = 0; i < L.size(); ++i)
    {
        const float level = (i >= 100 * ms && i < 300 * ms) ? 4.0f : 0.1f;
        L[i] = (i % 2 ? 1.0f : -1.0f) * level;
        R[i] = 0.5f * L[i];
    }
    float env = 0.0f;
    ASSERT_FALSE (aur::limitWet (L.data(), R.data(), (int) L.size(), env, attack, release));

    EXPECT_FLOAT_EQ (peakOf (L, 50 * ms, 100 * ms), 0.1f);          // quiet passes untouched
    EXPECT_GT (peakOf (L, 100 * ms, 101 * ms), 0.708f);             // the first millisecond gets through
    EXPECT_LE (peakOf (L, 105 * ms, 300 * ms), 0.708f * 1.01f);     // 5 ms on, at the ceiling
    EXPECT_GE (peakOf (L, 105 * ms, 300 * ms), 0.708f * 0.999f);
    EXPECT_LE (peakOf (R, 105 * ms, 300 * ms), 0.5f * 0.708f * 1.01f); // both sides by one gain

    // Released: the gain recovers with a 350 ms time constant, so 350 ms after the
    // transient the quiet level is still held down, after 2 s it is back.
    const float at350 = peakOf (L, 650 * ms, 651 * ms);
    EXPECT_LT (at350, 0.1f);
    EXPECT_GT (at350, 0.1f * 0.708f / (4.0f * 0.5f));
}

TEST (WetLimiter, SilencesNonFiniteSamplesAndReportsThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> L { 0.5f, nan, 0.5f, 0.5f }, R { 0.5f, 0.5f, -inf, 0.5f };
    float env = 0.3f;
    EXPECT_TRUE (aur::limitWet (L.data(), R.data(), 4, env, attack, release));
    EXPECT_EQ (L[1], 0.0f);
    EXPECT_EQ (R[1], 0.0f);
    EXPECT_EQ (L[2], 0.0f);
    EXPECT_EQ (R[2], 0.0f);
    EXPECT_EQ (L[3], 0.5f);
    EXPECT_NEAR (env, 0.5f * attack, 1e-6f); // restarted from 0 at the bad sample
}
