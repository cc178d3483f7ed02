// The idle watch decides when an engine may stop running its machine. What
// the engine relies on: it never rests while the input or the output still
// sounds, it rests on the first step of its own clock once the machine has
// been quiet for the hold, whatever blocks arrive, and waking starts the
// count again.

#include "dsp/IdleWatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int step = aur::IdleWatch::step;

/** Feeds a quiet machine (silent input, silent output) in blocks of
    `block` samples the way the engine does, each cut short by runLength, and
    returns how many samples ran before the watch said it may rest; -1 if it
    never did within `limit`. */
long samplesUntilRest (int hold, int block, long limit)
{
    aur::IdleWatch watch;
    watch.prepare();
    const std::vector<float> quiet ((size_t) block, 0.0f);
    long total = 0;
    while (total < limit)
    {
        const int len = watch.runLength (block, hold);
        EXPECT_GE (len, 1);
        EXPECT_LE (len, block);
        const bool rest = watch.ran (-1, quiet.data(), quiet.data(), len, hold);
        total += len;
        if (rest)
        {
            EXPECT_EQ (total % step, 0) << "rests only on a step of its clock";
            return total;
        }
    }
    return -1;
}

// The hold rounded up to the next step: one sample less than a step, a step,
// one more, the network's 2.5 s at 48 kHz and IMPULSE's 12 s response plus
// pre-delay. Hosts send blocks of any size, the engine cuts them at
// runLength: the sample it rests on must not depend on them.
TEST (IdleWatch, RestsOnTheFirstStepAfterTheHoldWhateverTheBlocks)
{
    const int holds[] = { 1, step - 1, step, step + 1, 1000, 120000, 657600 };
    const int blocks[] = { 1, 37, 64, 512, 4096 };
    for (const int hold : holds)
    {
        const long expected = (hold + step - 1) / step * step;
        for (const int block : blocks)
            EXPECT_EQ (samplesUntilRest (hold, block, 2L * hold + 4096), expected) << "hold " << hold << ", blocks of " << block;
    }
}

struct SoundCase
{
    const char* what;
    int soundAt;       // index in each block of 64 that sounds
    bool inInput;      // the input sounds there (else the output does)
    float level;       // of the output sample
};

// Every block carries a sound at one place: the watch must never say the
// machine may rest, however long it goes on. An output just above the rest
// level counts as sound; one below it does not, so a machine left at -160
// dBFS does rest.
TEST (IdleWatch, NeverRestsWhileTheInputOrTheOutputSounds)
{
    const float above = aur::IdleWatch::restLevel * 1.01f;
    const SoundCase cases[] = {
        { "input on the last sample", 63, true, 0.0f },
        { "input on the first sample", 0, true, 0.0f },
        { "output on the last sample, just above the rest level", 63, false, above },
        { "output on the last sample, negative", 63, false, -above },
    };
    const int hold = 256;
    for (const auto& c : cases)
    {
        aur::IdleWatch watch;
        watch.prepare();
        std::vector<float> l (step, 0.0f), r (step, 0.0f);
        bool rested = false;
        for (int block = 0; block < 100 && ! rested; ++block)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            if (! c.inInput)
                r[(size_t) c.soundAt] = c.level; // the right side alone is enough
            const int len = watch.runLength (step, hold);
            rested = watch.ran (c.inInput ? c.soundAt : -1, l.data(), r.data(), len, hold);
        }
        EXPECT_FALSE (rested) << c.what;
    }

    aur::IdleWatch watch;
    watch.prepare();
    std::vector<float> faint (step, aur::IdleWatch::restLevel * 0.3f);
    bool rested = false;
    for (int block = 0; block < 100 && ! rested; ++block)
        rested = watch.ran (-1, faint.data(), faint.data(), watch.runLength (step, hold), hold);
    EXPECT_TRUE (rested) << "an output below the rest level is quiet";
}

// The quiet run counts from the last sound: input at sample i of a chunk of
// n leaves n - 1 - i quiet samples, and the hold runs on from there.
TEST (IdleWatch, CountsTheHoldFromTheLastSound)
{
    const int hold = 3 * step;
    aur::IdleWatch watch;
    watch.prepare();
    std::vector<float> zeros (4 * step, 0.0f);
    // Input at sample 10 of the first step: 53 quiet samples by its end.
    EXPECT_FALSE (watch.ran (10, zeros.data(), zeros.data(), step, hold));
    EXPECT_EQ (watch.runLength (4 * step, hold), 3 * step) << "53 + 128 < 192: the rest can only come at the third step from here";
    EXPECT_FALSE (watch.ran (-1, zeros.data(), zeros.data(), 2 * step, hold));
    EXPECT_TRUE (watch.ran (-1, zeros.data(), zeros.data(), step, hold));

    // The same with the last sound in the output.
    aur::IdleWatch out;
    out.prepare();
    std::vector<float> l (step, 0.0f);
    l[20] = 0.5f;
    EXPECT_FALSE (out.ran (-1, l.data(), zeros.data(), step, hold));
    EXPECT_FALSE (out.ran (-1, zeros.data(), zeros.data(), 2 * step, hold)) << "43 + 128 quiet samples are short of 192";
    EXPECT_TRUE (out.ran (-1, zeros.data(), zeros.data(), step, hold));
}

// Asleep, the clock runs on (slept) so the steps stay where they were; a
// wake forgets the quiet run, so the machine must be quiet for a whole hold
// again before the next rest.
TEST (IdleWatch, SleepKeepsTheClockAndAWakeStartsTheHoldAgain)
{
    const int hold = 2 * step;
    aur::IdleWatch watch;
    watch.prepare();
    EXPECT_FALSE (watch.isAsleep()) << "starts awake";
    std::vector<float> zeros (4 * step, 0.0f);
    ASSERT_TRUE (watch.ran (-1, zeros.data(), zeros.data(), hold, hold));
    watch.fallAsleep();
    EXPECT_TRUE (watch.isAsleep());

    watch.slept (10);
    watch.wake();
    EXPECT_FALSE (watch.isAsleep());
    EXPECT_EQ (watch.runLength (1000, hold), step - 10 + 2 * step) << "the next chance is the first step a whole hold away";
    EXPECT_FALSE (watch.ran (-1, zeros.data(), zeros.data(), step - 10, hold)) << "a step, but only 54 quiet samples";
    EXPECT_FALSE (watch.ran (-1, zeros.data(), zeros.data(), step, hold)) << "118 quiet samples";
    EXPECT_TRUE (watch.ran (-1, zeros.data(), zeros.data(), step, hold));

    // prepare() restarts the clock and wakes.
    watch.fallAsleep();
    watch.slept (5);
    watch.prepare();
    EXPECT_FALSE (watch.isAsleep());
    EXPECT_EQ (watch.runLength (1000, step), step);
}

TEST (IdleWatch, SwitchedOffItNeverCutsARunAndNeverRests)
{
    aur::IdleWatch watch;
    watch.enabled = false;
    watch.prepare();
    std::vector<float> zeros (4096, 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (watch.runLength (4096, 64), 4096);
        EXPECT_FALSE (watch.ran (-1, zeros.data(), zeros.data(), 4096, 64));
    }
    aur::IdleWatch on;
    on.prepare();
    EXPECT_FALSE (on.ran (-1, zeros.data(), zeros.data(), 0, 64)) << "an empty run says nothing";
}

TEST (IdleWatch, RestLevelSitsAt150DbBelowFullScale)
{
    EXPECT_NEAR (20.0 * std::log10 ((double) aur::IdleWatch::restLevel), -150.0, 0.01);
}

struct FindCase
{
    const char* what;
    int n, from;
    std::vector<int> soundAt; // indices that sound, on the left or (negative: -1 - i) the right
    int last, first;
};

// lastSound and firstSound decide what counts as input: any sample that is
// not zero, on either side; -0 is silence. firstSound scans in stretches of
// 32, so sounds on either side of a stretch's edge and in a short last
// stretch are among the cases.
TEST (IdleWatch, FindsTheFirstAndLastSoundingSample)
{
    const FindCase cases[] = {
        { "silence", 100, 0, {}, -1, 100 },
        { "the first sample", 100, 0, { 0 }, 0, 0 },
        { "the last sample, right side", 100, 0, { -1 - 99 }, 99, 99 },
        { "either side of a stretch's edge", 100, 0, { 31, -1 - 32 }, 32, 31 },
        { "before the start looked at", 100, 40, { 10, 70 }, 70, 70 },
        { "in a short last stretch", 70, 0, { 69 }, 69, 69 },
        { "a start inside a stretch", 100, 33, { 33 }, 33, 33 },
        { "nothing to look at", 0, 0, {}, -1, 0 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> l ((size_t) std::max (c.n, 1), 0.0f), r ((size_t) std::max (c.n, 1), 0.0f);
        for (const int i : c.soundAt)
            (i >= 0 ? l[(size_t) i] : r[(size_t) (-1 - i)]) = 1.0e-30f;
        EXPECT_EQ (aur::lastSound (l.data(), r.data(), c.n), c.last) << c.what;
        EXPECT_EQ (aur::firstSound (l.data(), r.data(), c.from, c.n), c.first) << c.what;
    }

    std::vector<float> negativeZero (64, -0.0f);
    EXPECT_EQ (aur::lastSound (negativeZero.data(), negativeZero.data(), 64), -1) << "-0 is silence";
    EXPECT_EQ (aur::firstSound (negativeZero.data(), negativeZero.data(), 0, 64), 64) << "-0 is silence";
    float tiny;
    const std::uint32_t smallestDenormal = 1;
    std::memcpy (&tiny, &smallestDenormal, sizeof tiny);
    negativeZero[50] = tiny;
    EXPECT_EQ (aur::firstSound (negativeZero.data(), negativeZero.data(), 0, 64), 50) << "the faintest sample still sounds";
}
} // namespace
