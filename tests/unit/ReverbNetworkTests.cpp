// The algorithmic network measured on its impulse responses.

#include "Acoustics.h"
#include "dsp/AlgoReverb.h"
#include "dsp/DelayLine.h"
#include "dsp/StereoPreDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <utility>
#include <vector>

using acoustics::Signal;
using Settings = aur::AlgoReverb::Settings;

namespace
{
const char* machineLabel (int m)
{
    switch (m)
    {
        case 0: return "ROOM";
        case 1: return "HALL";
        case 2: return "CHAMBER";
        case 3: return "PLATE";
        case 6: return "CLOUD";
        default: return "?";
    }
}

struct Render
{
    Signal L, R;
};

/** Runs the network as the engine does: one setSettings before every 512-sample block. */
Render renderNetwork (const Settings& s, const Signal& input, double fs = 48000.0, int block = 512)
{
    juce::ScopedNoDenormals noDenormals; // the processor always runs the network this way
    aur::AlgoReverb reverb;
    reverb.prepare (fs);
    Render out { Signal (input.size()), Signal (input.size()) };
    for (std::size_t i = 0; i < input.size(); i += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) block, input.size() - i);
        reverb.setSettings (s);
        reverb.process (input.data() + i, input.data() + i, out.L.data() + i, out.R.data() + i, n);
    }
    return out;
}

Signal unitImpulse (double seconds, double fs = 48000.0)
{
    Signal x ((std::size_t) (seconds * fs), 0.0f);
    x[0] = 1.0f;
    return x;
}

/** The decay the voicing promises: 60 dB after 1.13 T, T = Tmin (Tmax/Tmin)^decay. */
double promisedRt (int machine, float decay)
{
    struct Range { int m; double tMin, tMax; };
    const Range ranges[] = { { 0, 0.15, 4.0 }, { 1, 0.6, 22.0 }, { 2, 0.3, 8.0 }, { 3, 0.3, 14.0 }, { 6, 1.5, 40.0 } };
    for (const auto& r : ranges)
        if (r.m == machine)
            return 1.13 * r.tMin * std::pow (r.tMax / r.tMin, (double) std::clamp (decay, 0.0f, 1.0f));
    return 0.0;
}
} // namespace

// --- building blocks ----------------------------------------------------------

TEST (DelayLine, FractionalReadInterpolatesAndWraps)
{
    aur::DelayLine line;
    line.allocate (5); // rounds up to 8
    ASSERT_EQ (line.buffer.size(), 8u);
    ASSERT_EQ (line.mask, 7);

    for (int i = 1; i <= 11; ++i) // wraps past the end
        line.write ((float) i);

    EXPECT_FLOAT_EQ (line.readFractional (0.0f), 11.0f); // just written
    EXPECT_FLOAT_EQ (line.readFractional (3.0f), 8.0f);
    EXPECT_FLOAT_EQ (line.readFractional (2.25f), 8.75f);
    EXPECT_FLOAT_EQ (line.at (line.writeIndex - 1), 11.0f);
}

TEST (Allpass, PassesEnergyUnchanged)
{
    aur::Allpass ap;
    ap.line.allocate (64);
    ap.delay = 17;
    ap.gain = 0.7f;

    double energy = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        const float y = ap.process (i == 0 ? 1.0f : 0.0f);
        if (i == 0)
            EXPECT_FLOAT_EQ (y, -0.7f); // the direct path is -g
        energy += (double) y * y;
    }
    EXPECT_NEAR (energy, 1.0, 1e-5);
}

// --- the pre-delay's moves ----------------------------------------------------

namespace
{
constexpr double preRate = 48000.0;

struct PreDelayMoveCase
{
    const char* name;
    float start;                             // the delay before any move, in samples
    std::vector<std::pair<int, float>> moves; // at which sample, to which delay
    int block;
};

std::ostream& operator<< (std::ostream& os, const PreDelayMoveCase& c) { return os << c.name; }

/** Runs x through a pre-delay on both sides, each move handed over before
    the block it falls in, as the engine does once per chunk. */
Signal runPreDelay (const Signal& x, float start, const std::vector<std::pair<int, float>>& moves, int block)
{
    aur::StereoPreDelay pre;
    pre.setFadeSamples (aur::preDelayFadeSamples ((float) preRate));
    pre.setTarget (start);
    pre.allocate ((int) (1.6 * preRate) + 12);
    Signal y (x.size()), right (x.size());
    std::size_t next = 0;
    for (std::size_t at = 0; at < x.size(); at += (std::size_t) block)
    {
        for (; next < moves.size() && (std::size_t) moves[next].first < at + (std::size_t) block; ++next)
            pre.setTarget (moves[next].second);
        const int n = (int) std::min<std::size_t> ((std::size_t) block, x.size() - at);
        pre.process (x.data() + at, x.data() + at, y.data() + at, right.data() + at, n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (y[at + (std::size_t) i], right[at + (std::size_t) i]) << "both sides move as one";
    }
    return y;
}

Signal preDelaySine (double hz, std::size_t n)
{
    Signal x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = (float) (0.5 * std::sin (2.0 * M_PI * hz * (double) i / preRate));
    return x;
}
} // namespace

class PreDelayMoves : public ::testing::TestWithParam<PreDelayMoveCase> {};

// A 100 Hz sine at -6 dBFS moves by at most 0.0065 a sample: a read that
// steps from one place to another shows as a jump of up to 1, a crossfade
// adds only its gain's slow change. Once the moves are over (each may wait
// for the fade before it) the read is the sine at the last delay, exactly.
TEST_P (PreDelayMoves, CrossfadeWithoutAStepAndLandOnTheLastTarget)
{
    const auto& c = GetParam();
    const int fade = aur::preDelayFadeSamples ((float) preRate);
    const auto x = preDelaySine (100.0, 96000);
    const auto y = runPreDelay (x, c.start, c.moves, c.block);

    float largestStep = 0.0f;
    for (std::size_t i = 1; i < y.size(); ++i)
        largestStep = std::max (largestStep, std::abs (y[i] - y[i - 1]));
    EXPECT_LT (largestStep, 0.02f);

    const auto delay = (std::size_t) c.moves.back().second;
    // Past the moves, and far enough in that the read has the sine to play.
    const auto landed = std::max ((std::size_t) (c.moves.back().first + 2 * fade + c.block), delay);
    ASSERT_LT (landed + 1000, y.size());
    for (std::size_t i = landed; i < landed + 1000; ++i)
        ASSERT_EQ (y[i], x[i - delay]) << i;
}

INSTANTIATE_TEST_SUITE_P (StereoPreDelay, PreDelayMoves, ::testing::Values (
    PreDelayMoveCase { "OneMoveLonger", 0.0f, { { 9600, 1000.0f } }, 64 },
    PreDelayMoveCase { "OneMoveShorter", 3000.0f, { { 9600, 200.0f } }, 64 },
    PreDelayMoveCase { "ASecondMoveInMidFade", 0.0f, { { 9600, 1000.0f }, { 10304, 3000.0f } }, 64 },
    PreDelayMoveCase { "BackToTheStartInMidFade", 500.0f, { { 9600, 2000.0f }, { 10304, 500.0f } }, 64 },
    PreDelayMoveCase { "SampleBySample", 0.0f, { { 9600, 1000.0f }, { 9601, 1001.0f }, { 10000, 24000.0f } }, 1 },
    PreDelayMoveCase { "OneHostBlock", 960.0f, { { 9600, 72000.0f } }, 512 },
    PreDelayMoveCase { "ANonNumberLandsOnZero", 480.0f, { { 9600, aur::preDelaySamplesFor (std::numeric_limits<float>::quiet_NaN(), (float) preRate) } }, 64 },
    PreDelayMoveCase { "ASweepANewTargetEveryBlock", 0.0f,
                       []
                       {
                           std::vector<std::pair<int, float>> sweep;
                           for (int at = 9600; at <= 9600 + 4800; at += 64)
                               sweep.push_back ({ at, (float) ((at - 9600) / 2) });
                           return sweep;
                       }(), 64 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct PreDelayLevelCase
{
    const char* name;
    bool noise;  // else a 100 Hz sine
    float moveBy; // samples
};

std::ostream& operator<< (std::ostream& os, const PreDelayLevelCase& c) { return os << c.name; }

class PreDelayLevel : public ::testing::TestWithParam<PreDelayLevelCase> {};

// Midway through a fade, where the two taps weigh the same: unrelated taps
// (noise, 1000 samples apart) lose 3 dB under equal gains; nearly identical
// ones (a sine moved by a fiftieth of its period) gain 3 dB under equal power.
// The law that follows their correlation keeps both.
TEST_P (PreDelayLevel, KeepsTheLevelMidwayThroughAFade)
{
    const auto& c = GetParam();
    const int fade = aur::preDelayFadeSamples ((float) preRate);
    Signal x;
    if (c.noise)
    {
        std::mt19937 rng (3);
        std::normal_distribution<float> g (0.0f, 0.1f);
        x.resize (96000);
        for (auto& v : x)
            v = g (rng);
    }
    else
    {
        x = preDelaySine (100.0, 96000);
    }
    // Back and forth every 3200 samples, so the middles of 27 fades average out
    // the noise's own ups and downs.
    std::vector<std::pair<int, float>> moves;
    for (int at = 9600, i = 0; at + 3200 < (int) x.size(); at += 3200, ++i)
        moves.push_back ({ at, i % 2 == 0 ? 100.0f + c.moveBy : 100.0f });
    const auto y = runPreDelay (x, 100.0f, moves, 64);
    double in = 0.0, out = 0.0;
    for (const auto& move : moves)
        for (auto i = (std::size_t) (move.first + fade / 3); i < (std::size_t) (move.first + 2 * fade / 3); ++i)
        {
            in += (double) x[i] * x[i];
            out += (double) y[i] * y[i];
        }
    EXPECT_NEAR (10.0 * std::log10 (out / in), 0.0, c.noise ? 0.3 : 0.1);
}

INSTANTIATE_TEST_SUITE_P (StereoPreDelay, PreDelayLevel, ::testing::Values (
    PreDelayLevelCase { "UnrelatedTaps", true, 1000.0f }, PreDelayLevelCase { "NearlyIdenticalTaps", false, 10.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

// A knob turned without pause, a new target every 512 samples for 2 s: each
// fade turns a tone's phase by up to half a turn, so fades back to back bend
// its pitch. They start half a second apart (the first at once), the last
// lands once the target rests, and the blocks the host cuts change nothing.
TEST (StereoPreDelaySweep, SpacesItsFadesAndIgnoresTheBlockSize)
{
    std::vector<std::pair<int, float>> sweep;
    const int first = 9728, last = first + 96000; // multiples of 512: every block size below hands them over alike
    for (int at = first; at <= last; at += 512)
        sweep.push_back ({ at, (float) (at - first) / 4.0f });
    const auto x = preDelaySine (100.0, (std::size_t) last + 24000);
    const auto reference = runPreDelay (x, 0.0f, sweep, 512);
    for (int block : { 1, 64 })
        ASSERT_EQ (runPreDelay (x, 0.0f, sweep, block), reference) << "block " << block;

    aur::StereoPreDelay pre;
    pre.setFadeSamples (aur::preDelayFadeSamples ((float) preRate));
    pre.allocate ((int) (1.6 * preRate) + 12);
    std::vector<int> starts; // the samples where fades begin
    std::size_t next = 0;
    float sample = 0.0f, out = 0.0f, ignored = 0.0f;
    for (int i = 0; i < (int) x.size(); ++i)
    {
        // A fade begins before sample i (at the move) or after it (as one ends).
        const float held = pre.delaySamples();
        for (; next < sweep.size() && sweep[next].first <= i; ++next)
            pre.setTarget (sweep[next].second);
        const float moved = pre.delaySamples();
        pre.process (&sample, &sample, &out, &ignored, 1);
        if (moved != held)
            starts.push_back (i);
        if (pre.delaySamples() != moved)
            starts.push_back (i + 1);
    }
    const int spacing = (int) (aur::preDelaySpacingSeconds * preRate);
    ASSERT_GE (starts.size(), 2u);
    EXPECT_EQ (starts.front(), first + 512) << "the first move, at once";
    for (std::size_t k = 1; k + 1 < starts.size(); ++k)
        EXPECT_EQ (starts[k] - starts[k - 1], spacing) << "fade " << k;
    EXPECT_LE (starts.back() - last, (int) (aur::preDelayRestSeconds * preRate) + 1) << "the last move lands once the knob rests";
    EXPECT_EQ (pre.delaySamples(), sweep.back().second);
}

// --- decay --------------------------------------------------------------------

struct DecayCase
{
    int machine;
    float decay;
};

std::ostream& operator<< (std::ostream& os, const DecayCase& c)
{
    return os << machineLabel (c.machine) << " at decay " << c.decay;
}

class VoicingDecay : public ::testing::TestWithParam<DecayCase> {};

// T30 on the 250 Hz..1 kHz band of the left impulse response, TONE at 1 so the
// damping cut-off (18 kHz) costs < 0.01 dB per loop in band and LOW END at 0.5
// so both bands share one gain. What is left is the T30 scatter of a finite set
// of modes (up to 3.5 % measured, on ROOM's short loops) and the mean
// modulation delay (< 1.5 % longer loops): 6 % holds them and still fails a
// network that sets its gains for T rather than 1.13 T (11.5 % short).
TEST_P (VoicingDecay, T30FollowsTheVoicingLaw)
{
    const auto c = GetParam();
    Settings s;
    s.machine = c.machine;
    s.decay = c.decay;
    s.tone = 1.0f;
    s.pre = 0.0f;
    s.mod = 0.45f;

    const double rt = promisedRt (c.machine, c.decay);
    const auto out = renderNetwork (s, unitImpulse (0.9 * rt + 0.3));
    const double measured = acoustics::t30 (acoustics::bandPass (out.L, 250.0, 1000.0, 48000.0), 48000.0);

    EXPECT_NEAR (measured / rt, 1.0, 0.06) << "measured " << measured << " s, promised " << rt << " s";
}

INSTANTIATE_TEST_SUITE_P (Network, VoicingDecay, ::testing::Values (
    DecayCase { 0, 0.25f }, DecayCase { 0, 0.6f }, DecayCase { 1, 0.25f }, DecayCase { 1, 0.6f },
    DecayCase { 2, 0.25f }, DecayCase { 2, 0.6f }, DecayCase { 3, 0.25f }, DecayCase { 3, 0.6f },
    DecayCase { 6, 0.25f }, DecayCase { 6, 0.6f }));

TEST (Network, DecayOutsideItsRangeActsAsTheNearestEnd)
{
    const auto in = unitImpulse (0.5);
    for (auto [outside, edge] : { std::pair { -0.5f, 0.0f }, { 1.7f, 1.0f } })
    {
        Settings a, b;
        a.decay = outside;
        b.decay = edge;
        const auto ra = renderNetwork (a, in), rb = renderNetwork (b, in);
        EXPECT_EQ (ra.L, rb.L) << outside;
        EXPECT_EQ (ra.R, rb.R) << outside;
    }
}

struct RateCase
{
    double rate;
};

std::ostream& operator<< (std::ostream& os, const RateCase& c) { return os << c.rate << " Hz"; }

class DecayAtSampleRate : public ::testing::TestWithParam<RateCase> {};

// Delays and gains are set in seconds, so a host running at another rate hears the same room.
TEST_P (DecayAtSampleRate, HallKeepsItsTime)
{
    const double fs = GetParam().rate;
    Settings s;
    s.decay = 0.4f;
    s.tone = 1.0f;
    s.pre = 0.0f;
    const double rt = promisedRt (1, 0.4f);
    const auto out = renderNetwork (s, unitImpulse (0.9 * rt + 0.3, fs), fs);
    const double measured = acoustics::t30 (acoustics::bandPass (out.L, 250.0, 1000.0, fs), fs);
    EXPECT_NEAR (measured / rt, 1.0, 0.06) << "measured " << measured << " s, promised " << rt << " s";
}

INSTANTIATE_TEST_SUITE_P (Network, DecayAtSampleRate,
                          ::testing::Values (RateCase { 44100.0 }, RateCase { 96000.0 }, RateCase { 192000.0 }));

// --- LOW END ------------------------------------------------------------------

struct LowEndCase
{
    int machine;
    bool onP1; // which machine knob is LOW END
};

std::ostream& operator<< (std::ostream& os, const LowEndCase& c)
{
    return os << machineLabel (c.machine) << " LOW END on " << (c.onP1 ? "P1" : "P2");
}

class LowEnd : public ::testing::TestWithParam<LowEndCase> {};

// LOW END scales the low band's time from x0.5 (amount 0) to x2 (amount 1): a
// ratio of 4. Measured on 40..100 Hz, where the 250 Hz one-pole split still
// lets part of the high-band gain through and pulls both times towards the
// mid-band one: a first-order estimate at 63 Hz gives 3.7, the five voicings
// measure 3.3 to 3.8. The band accepts 3.0..4.4; a knob wired to the wrong
// parameter measures 1, a half-strength law 2.
TEST_P (LowEnd, AmountOneLengthensTheLowBandFourfold)
{
    const auto c = GetParam();
    const float decay = 0.4f;
    const double rt = promisedRt (c.machine, decay);

    auto lowT30 = [&] (float amount, double seconds)
    {
        Settings s;
        s.machine = c.machine;
        s.decay = decay;
        s.pre = 0.0f;
        (c.onP1 ? s.p1 : s.p2) = amount;
        const auto out = renderNetwork (s, unitImpulse (seconds));
        return acoustics::t30 (acoustics::bandPass (out.L, 40.0, 100.0, 48000.0), 48000.0);
    };

    const double shortLow = lowT30 (0.0f, 0.6 * rt + 0.3);
    const double longLow = lowT30 (1.0f, 1.8 * rt + 0.3);
    ASSERT_GT (shortLow, 0.0);
    EXPECT_NEAR (shortLow / rt, 0.5, 0.15);
    EXPECT_NEAR (longLow / rt, 2.0, 0.3);
    EXPECT_GE (longLow / shortLow, 3.0);
    EXPECT_LE (longLow / shortLow, 4.4);
}

INSTANTIATE_TEST_SUITE_P (Network, LowEnd, ::testing::Values (
    LowEndCase { 0, false }, LowEndCase { 1, false }, LowEndCase { 2, true }, LowEndCase { 3, true }, LowEndCase { 6, false }));

// --- pre-delay ----------------------------------------------------------------

struct PreDelayCase
{
    int machine;
    float ms;
    long expectedShift; // samples at 48 kHz
};

std::ostream& operator<< (std::ostream& os, const PreDelayCase& c)
{
    return os << machineLabel (c.machine) << " pre " << c.ms << " ms";
}

class PreDelay : public ::testing::TestWithParam<PreDelayCase> {};

TEST_P (PreDelay, MovesTheOnsetByExactlyThePreDelay)
{
    const auto c = GetParam();
    Settings base, moved;
    base.machine = moved.machine = c.machine;
    base.pre = 0.0f;
    moved.pre = c.ms;
    // The LFOs run on absolute time, so a later onset would meet another line
    // length; without modulation the first arrival is time-invariant.
    base.mod = moved.mod = 0.0f;

    const auto in = unitImpulse (1.7);
    const long onset0 = acoustics::onset (renderNetwork (base, in).L, 1e-6f);
    const long onset1 = acoustics::onset (renderNetwork (moved, in).L, 1e-6f);
    ASSERT_GE (onset0, 0);
    EXPECT_EQ (onset1 - onset0, c.expectedShift);
}

TEST (Network, ZeroPreDelayAddsNoDelayAtAll)
{
    // The first arrival is ROOM's first early reflection: 7.1 ms at its tap
    // scale (1.6 x size 0.3), 163.6 samples at 48 kHz, truncated. A pre-delay
    // line that read before it wrote would put every onset a sample later.
    Settings s;
    s.machine = 0;
    s.pre = 0.0f;
    s.mod = 0.0f;
    EXPECT_EQ (acoustics::onset (renderNetwork (s, unitImpulse (0.2)).L, 1e-6f), 163);
}

INSTANTIATE_TEST_SUITE_P (Network, PreDelay, ::testing::Values (
    PreDelayCase { 1, 150.0f, 7200 }, PreDelayCase { 1, 1500.0f, 72000 }, PreDelayCase { 3, 150.0f, 7200 },
    PreDelayCase { 0, 1.0f, 48 }, PreDelayCase { 1, -50.0f, 0 }, PreDelayCase { 1, 5000.0f, 72000 }));

// --- freeze -------------------------------------------------------------------

class Freeze : public ::testing::Test
{
protected:
    static constexpr double fs = 48000.0;
    static constexpr std::size_t second = 48000;

    /** HALL excited by 0.5 s of noise; frozen from 1 s to freezeEnd, then free.
        burstAt > 0 adds a second burst while frozen. */
    static Render run (double freezeEnd, double total, double burstAt = -1.0)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::Random rng (7);
        Signal in ((std::size_t) (total * fs), 0.0f);
        for (std::size_t i = 0; i < second / 2; ++i)
            in[i] = rng.nextFloat() - 0.5f;
        if (burstAt > 0)
            for (std::size_t i = 0; i < second / 2; ++i)
                in[(std::size_t) (burstAt * fs) + i] = 0.8f * (rng.nextFloat() - 0.5f);

        aur::AlgoReverb reverb;
        reverb.prepare (fs);
        Render out { Signal (in.size()), Signal (in.size()) };
        Settings s;
        for (std::size_t i = 0; i < in.size(); i += 512)
        {
            const double t = (double) i / fs;
            s.infinite = t >= 1.0 && t < freezeEnd;
            const int n = (int) std::min<std::size_t> (512, in.size() - i);
            reverb.setSettings (s);
            reverb.process (in.data() + i, in.data() + i, out.L.data() + i, out.R.data() + i, n);
        }
        return out;
    }
};

TEST_F (Freeze, TailHoldsItsLevelForTenSeconds)
{
    const auto out = run (13.0, 12.5);
    // Every octave on every machine is held by the NetworkCleanTests freeze
    // table; here the mid band and the broadband level of the default HALL.
    const auto band = acoustics::bandPass (out.L, 250.0, 1000.0, fs);
    const double early = acoustics::rms (band, 2 * second, second);
    const double late = acoustics::rms (band, 11 * second, second);
    ASSERT_GT (early, 1e-3);
    EXPECT_NEAR (acoustics::toDb (late / early), 0.0, 1.0);
    EXPECT_NEAR (acoustics::toDb (acoustics::rms (out.L, 11 * second, second) / acoustics::rms (out.L, 2 * second, second)), 0.0, 3.0);
}

TEST_F (Freeze, NewInputDoesNotEnterTheLines)
{
    const auto quiet = run (20.0, 6.0);
    const auto withBurst = run (20.0, 6.0, 3.0);
    // HALL's early reflections still pass the burst while it plays (up to about
    // 130 ms after it), and the output's DC blocker remembers them for a few of
    // its 64 ms time constants; from then on only the lines speak.
    const auto after = (std::size_t) (4.3 * fs);
    EXPECT_LT (acoustics::maxAbsDiff (quiet.L, withBurst.L, after), 1e-7f);
    EXPECT_LT (acoustics::maxAbsDiff (quiet.R, withBurst.R, after), 1e-7f);
    // ...while it plays, it is heard.
    EXPECT_GT (acoustics::maxAbsDiff (quiet.L, withBurst.L, 3 * second), 1e-3f);
}

TEST_F (Freeze, LeavingFreezeLetsTheTailDecayAgain)
{
    const auto out = run (4.0, 8.0);
    const double frozen = acoustics::rms (out.L, 3 * second, second);
    const double released = acoustics::rms (out.L, 7 * second, second);
    // HALL at the default decay: 60 dB in about 4.9 s, so 3 s after release at least 30 dB.
    EXPECT_LT (acoustics::toDb (released / frozen), -30.0);
}
