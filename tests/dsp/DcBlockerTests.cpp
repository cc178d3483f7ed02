// The output's DC blocker, at the corner the network sets it to. What the
// network relies on: an offset (constant or slowly rising, as one builds up
// in long lines) leaves nothing behind, the audible band from 20 Hz up passes
// untouched, the filter is stable at every rate a host runs, and silence in
// gives silence out with no denormal left in its state.

#include "dsp/DcBlocker.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// The network's corner (AlgoReverb.cpp): 20 Hz loses 0.003 dB, 5 Hz 16 dB.
constexpr float cornerHz = 8.0f;
const float rates[] = { 44100.0f, 48000.0f, 96000.0f, 192000.0f };

aur::DcBlocker blockerAt (float fs)
{
    aur::DcBlocker b;
    b.setCutoff (cornerHz, fs);
    return b;
}

/** Gain in dB of a sine at hz once the blocker has settled: the output's
    amplitude fitted over whole periods, against the input's. */
double gainDb (float hz, float fs)
{
    auto b = blockerAt (fs);
    const double w = 2.0 * M_PI * (double) hz / (double) fs;
    const int settle = (int) (2.0f * fs); // the slowest pole's time constant is about 40 ms
    const int periods = std::max (1, (int) (hz * 0.5f));
    const int span = (int) std::lround (periods * fs / hz);
    double ss = 0.0, sc = 0.0;
    for (int i = 0; i < settle + span; ++i)
    {
        const float y = b.process ((float) std::sin (w * i));
        if (i >= settle)
        {
            ss += y * std::sin (w * i);
            sc += y * std::cos (w * i);
        }
    }
    const double amplitude = 2.0 * std::sqrt (ss * ss + sc * sc) / span;
    return 20.0 * std::log10 (amplitude);
}

TEST (DcBlocker, LeavesNothingOfAConstantOrASlowlyRisingOffset)
{
    for (const float fs : rates)
    {
        auto constant = blockerAt (fs);
        auto rising = blockerAt (fs);
        float lastConstant = 1.0f, lastRising = 1.0f;
        const int n = (int) (4.0f * fs);
        for (int i = 0; i < n; ++i)
        {
            lastConstant = constant.process (0.5f);
            // An offset creeping up by 0.1 per second: a first-order blocker
            // leaves a constant of its own behind, a fourth-order one nothing.
            lastRising = rising.process (0.1f * (float) i / fs);
        }
        EXPECT_LT (std::abs (lastConstant), 1.0e-9f) << fs << " Hz";
        EXPECT_LT (std::abs (lastRising), 1.0e-7f) << fs << " Hz";
    }
}

TEST (DcBlocker, PassesTwentyHertzToTwentyKilohertzWithinAHundredthOfADecibel)
{
    const float bands[] = { 20.0f, 31.5f, 63.0f, 125.0f, 1000.0f, 8000.0f, 20000.0f };
    for (const float fs : rates)
        for (const float hz : bands)
            EXPECT_NEAR (gainDb (hz, fs), 0.0, 0.01) << hz << " Hz at " << fs << " Hz";
}

// Below the corner it does block: 5 Hz loses about 16 dB, 2 Hz over 40.
TEST (DcBlocker, TakesOutTheSubsonicBand)
{
    for (const float fs : { 44100.0f, 192000.0f })
    {
        EXPECT_LT (gainDb (5.0f, fs), -14.0) << fs << " Hz";
        EXPECT_LT (gainDb (2.0f, fs), -40.0) << fs << " Hz";
        EXPECT_NEAR (gainDb (cornerHz, fs), -3.01, 0.05) << "a Butterworth corner, at " << fs << " Hz";
    }
}

// Both sections' poles inside the unit circle (|a2| < 1, |a1| < 1 + a2), and
// an impulse dies away instead of ringing on.
TEST (DcBlocker, IsStableAtEveryRate)
{
    for (const float fs : rates)
    {
        auto b = blockerAt (fs);
        for (const auto& s : b.sections)
        {
            EXPECT_LT (std::abs (s.a2), 1.0) << fs << " Hz";
            EXPECT_LT (std::abs (s.a1), 1.0 + s.a2) << fs << " Hz";
        }
        double late = 0.0;
        const int n = (int) (3.0f * fs);
        for (int i = 0; i < n; ++i)
        {
            const float y = b.process (i == 0 ? 1.0f : 0.0f);
            if (i > n - (int) fs)
                late += (double) y * y;
        }
        EXPECT_LT (late, 1.0e-20) << "energy in the third second after an impulse, at " << fs << " Hz";
    }
}

bool denormal (double x) { return x != 0.0 && std::abs (x) < DBL_MIN; }
bool denormal (float x) { return x != 0.0f && std::abs (x) < FLT_MIN; }

/** Runs one second of a loud tone, then `seconds` of silence, and counts
    the output samples and states that fall below the normal range. */
int denormalsAfterATone (float fs, float seconds)
{
    auto b = blockerAt (fs);
    int count = 0;
    const int tone = (int) fs, n = tone + (int) (seconds * fs);
    for (int i = 0; i < n; ++i)
    {
        const float x = i < tone ? std::sin (0.01f * (float) i) : 0.0f;
        count += denormal (b.process (x));
        for (const auto& s : b.sections)
            count += denormal (s.s1) + denormal (s.s2);
    }
    return count;
}

// Cleared, silence stays exactly silence. After a sound the states decay
// for ever; the audio thread runs with denormals flushed, where they land on
// zero instead of crawling through the denormal range.
TEST (DcBlocker, SilenceGivesSilenceWithoutDenormals)
{
    auto b = blockerAt (48000.0f);
    for (int i = 0; i < 1000; ++i)
        b.process (std::sin (0.3f * (float) i));
    b.clear();
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (b.process (0.0f), 0.0f) << "sample " << i;
    for (const auto& s : b.sections)
        EXPECT_TRUE (s.s1 == 0.0 && s.s2 == 0.0);

#if defined(__SSE__)
    const unsigned int mode = _mm_getcsr();
    _mm_setcsr (mode | 0x8040); // flush to zero, denormals are zero
    EXPECT_EQ (denormalsAfterATone (48000.0f, 60.0f), 0);
    _mm_setcsr (mode);
#endif
}
} // namespace
