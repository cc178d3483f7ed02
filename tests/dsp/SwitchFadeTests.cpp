// The machine fade: a raised cosine between exact ends. The engine counts on
// its length (a change is over when samplesToSilence says), on 1 passing the
// signal bit for bit and 0 silencing it, and on a reversal mid-way carrying
// on from where the gain stands.

#include "dsp/SwitchFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float pi = 3.14159265f;

/** The gains of `count` steps. */
std::vector<float> steps (aur::SwitchFade& fade, int count)
{
    std::vector<float> g;
    for (int i = 0; i < count; ++i)
        g.push_back (fade.next());
    return g;
}

// One sample (the shortest the fade takes), a few, and the engine's lengths:
// 5 ms at 44.1 kHz and the 384-sample ceiling it keeps at high rates.
const int lengths[] = { 1, 2, 3, 7, 220, 384 };

TEST (SwitchFade, RisesOverItsLengthAndLandsOnExactlyOne)
{
    for (const int length : lengths)
    {
        aur::SwitchFade fade;
        fade.setLength (length);
        fade.snap (false);
        fade.moveTowards (true);
        const auto g = steps (fade, length + 3);
        for (int i = 0; i < length - 1; ++i)
        {
            EXPECT_GT (g[(size_t) i], 0.0f) << "length " << length << ", step " << i;
            EXPECT_LT (g[(size_t) i], 1.0f) << "length " << length << ", step " << i;
            EXPECT_GT (g[(size_t) i + 1], g[(size_t) i]) << "length " << length << ": rises throughout";
        }
        for (int i = length - 1; i < length + 3; ++i)
            EXPECT_EQ (g[(size_t) i], 1.0f) << "length " << length << ": the last step is exactly 1, and stays there";
        EXPECT_TRUE (fade.isUp());
    }
}

TEST (SwitchFade, FallsToExactlyZeroInTheSamplesItAnnounces)
{
    for (const int length : lengths)
    {
        aur::SwitchFade fade;
        fade.setLength (length);
        fade.snap (true);
        fade.moveTowards (false);
        EXPECT_FALSE (fade.isUp());
        const int announced = fade.samplesToSilence();
        EXPECT_EQ (announced, length);
        const auto g = steps (fade, announced + 2);
        for (int i = 0; i < announced - 1; ++i)
            EXPECT_GT (g[(size_t) i], 0.0f) << "length " << length << ": still sounding at step " << i;
        for (int i = announced - 1; i < announced + 2; ++i)
            EXPECT_EQ (g[(size_t) i], 0.0f) << "length " << length << ": silent from the announced sample on";
        EXPECT_TRUE (fade.isDown());
        EXPECT_EQ (fade.samplesToSilence(), 0);
    }
}

// The curve itself: 0.5 - 0.5 cos (pi k / L), the fall the rise backwards,
// flat at both ends (the first step is of the order (pi / L)^2 / 4, not 1 / L).
TEST (SwitchFade, FollowsARaisedCosineThatStartsAndEndsFlat)
{
    const int length = 240;
    aur::SwitchFade up, down;
    up.setLength (length);
    up.snap (false);
    up.moveTowards (true);
    down.setLength (length);
    down.snap (true);
    down.moveTowards (false);
    for (int k = 1; k <= length; ++k)
    {
        const float expected = 0.5f - 0.5f * std::cos (pi * (float) k / (float) length);
        const float rising = up.next(), falling = down.next();
        EXPECT_NEAR (rising, expected, 1.0e-6f) << "step " << k;
        EXPECT_NEAR (falling, 1.0f - expected, 1.0e-6f) << "step " << k;
    }
    aur::SwitchFade first;
    first.setLength (length);
    first.snap (false);
    first.moveTowards (true);
    EXPECT_LT (first.next(), 0.5f * (pi / length) * (pi / length)) << "the fade starts flat";
}

// A change of mind mid-fade turns back from the gain reached: no step larger
// than the curve's steepest, pi / (2 L) per sample.
TEST (SwitchFade, ReversesMidWayWithoutAJump)
{
    const int length = 100;
    for (const int turnAt : { 1, 30, 50, 99 })
    {
        aur::SwitchFade fade;
        fade.setLength (length);
        fade.snap (false);
        fade.moveTowards (true);
        auto g = steps (fade, turnAt);
        fade.moveTowards (false);
        EXPECT_EQ (fade.samplesToSilence(), turnAt) << "falls back over the samples it rose";
        const auto back = steps (fade, turnAt + 1);
        g.insert (g.end(), back.begin(), back.end());
        float previous = 0.0f;
        for (size_t i = 0; i < g.size(); ++i)
        {
            EXPECT_LE (std::abs (g[i] - previous), pi / (2.0f * length) + 1.0e-6f) << "turn at " << turnAt << ", step " << i;
            previous = g[i];
        }
        EXPECT_EQ (g.back(), 0.0f);
        EXPECT_TRUE (fade.isDown());
    }
}

TEST (SwitchFade, SnapAndNewLengthsLandOnAnEnd)
{
    aur::SwitchFade fade;
    fade.setLength (64);
    fade.snap (true);
    EXPECT_TRUE (fade.isUp());
    EXPECT_EQ (fade.next(), 1.0f);
    fade.snap (false);
    EXPECT_TRUE (fade.isDown());
    EXPECT_EQ (fade.next(), 0.0f);
    EXPECT_EQ (fade.samplesToSilence(), 0);

    // A length set mid-fade lands on the end the fade was heading for.
    fade.moveTowards (true);
    steps (fade, 10);
    fade.setLength (32);
    EXPECT_TRUE (fade.isUp());
    EXPECT_EQ (fade.next(), 1.0f);

    // No length is shorter than one sample.
    for (const int bad : { 0, -5 })
    {
        aur::SwitchFade f;
        f.setLength (bad);
        f.snap (true);
        f.moveTowards (false);
        EXPECT_EQ (f.samplesToSilence(), 1);
        EXPECT_EQ (f.next(), 0.0f);
    }
}

// At 1 a signal passes bit for bit, at 0 nothing does: a gain of 1 - 1e-8
// would still change the last bit of every sample.
TEST (SwitchFade, EndsPassAndSilenceBitForBit)
{
    aur::SwitchFade fade;
    fade.setLength (10);
    fade.snap (false);
    fade.moveTowards (true);
    steps (fade, 10);
    const float samples[] = { 0.3f, -1.0f, 1.0e-30f, 12345.678f, -0.0f };
    for (const float x : samples)
        EXPECT_EQ (x * fade.next(), x);
    fade.moveTowards (false);
    steps (fade, 10);
    for (const float x : samples)
        EXPECT_EQ (x * fade.next(), 0.0f);
}
} // namespace
