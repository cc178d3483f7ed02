// The network while its knobs move: a linear reverb of a 440 Hz sine puts
// nothing above 1.5 kHz, so whatever lands there is a zipper or a click.

#include "Acoustics.h"
#include "MachineList.h"
#include "StrongestPartial.h"
#include "TestAccess.h"
#include "dsp/AlgoReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using acoustics::Signal;
using Settings = aur::AlgoReverb::Settings;

namespace
{
constexpr double fs = 48000.0;
constexpr int hostBlock = 512; // the engine hands over one snapshot per chunk of this size
constexpr double inputDbfs = -18.0;
// The pitch is read over windows of 1.4 s, fine enough to tell 5 cents
// (1.3 Hz) apart from the tone.
constexpr std::size_t sizePitchWindow = 65536;
// A slow sweep is a chain of crossfades: each turns the tone's phase the
// short way round, at most half a turn, so fades that follow one another
// closely make a stepped glide (40 to 60 cents with fades back to back; the
// glide they replace bent HALL's 97). Spaced half a second apart they keep it
// within the 5 cents a jump is held to.
constexpr double slowSweepStrayCents = 5.0;

const char* machineLabel (int m) { return testing_support::machineName (m); }

/** Even-order Butterworth high-pass as a cascade of second-order sections, in
    double precision so the measurement adds nothing of its own. */
class ButterworthHighPass
{
public:
    ButterworthHighPass (int order, double fc)
    {
        const double w = 2.0 * M_PI * fc / fs;
        const double c = std::cos (w);
        for (int k = 0; k < order / 2; ++k)
        {
            const double q = 1.0 / (2.0 * std::sin ((2.0 * k + 1.0) * M_PI / (2.0 * order)));
            const double alpha = std::sin (w) / (2.0 * q);
            const double a0 = 1.0 + alpha;
            Section s;
            s.b0 = (1.0 + c) / 2.0 / a0;
            s.b1 = -(1.0 + c) / a0;
            s.b2 = s.b0;
            s.a1 = -2.0 * c / a0;
            s.a2 = (1.0 - alpha) / a0;
            sections.push_back (s);
        }
    }

    std::vector<double> process (const Signal& x)
    {
        std::vector<double> y (x.begin(), x.end());
        for (auto& s : sections)
            for (auto& v : y)
                v = s.process (v);
        return y;
    }

private:
    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double process (double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x; y2 = y1; y1 = y;
            return y;
        }
    };
    std::vector<Section> sections;
};

/** The loudest 10 ms of a signal above 1.5 kHz from `from` on, as the peak level
    in dBFS of a sine with that RMS. Sixteenth order, so that "above 1.5 kHz"
    is nearly a wall: a fourth-order filter still passes the 440 Hz tone at
    -43 dB, an eighth-order one a tail that a SIZE sweep has glided to 930 Hz
    at -33 dB. */
double loudestHighBandDbfs (const Signal& x, std::size_t from)
{
    const auto y = ButterworthHighPass (16, 1500.0).process (x);
    const std::size_t window = 480, hop = 48;
    double loudest = 0.0;
    for (std::size_t start = from; start + window <= y.size(); start += hop)
    {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += y[i] * y[i];
        loudest = std::max (loudest, sum / (double) window);
    }
    return acoustics::toDb (std::sqrt (2.0 * loudest));
}

/** The largest single-sample step from `from` on: the peak above 12 kHz. A
    pitch glide of a 440 Hz tone stays far below that band; a step does not. */
double stepPeakDbfs (const Signal& x, std::size_t from)
{
    const auto y = ButterworthHighPass (8, 12000.0).process (x);
    double p = 0.0;
    for (std::size_t i = from; i < y.size(); ++i)
        p = std::max (p, std::abs (y[i]));
    return acoustics::toDb (p);
}

enum class Knob { decay, tone, mod, p1, p2, infinite, pre };

const char* knobLabel (Knob k)
{
    switch (k)
    {
        case Knob::decay: return "DECAY";
        case Knob::tone: return "TONE";
        case Knob::mod: return "MOD";
        case Knob::p1: return "P1";
        case Knob::p2: return "P2";
        case Knob::infinite: return "INFINITE";
        case Knob::pre: return "PRE-DELAY";
    }
    return "?";
}

void setKnob (Settings& s, Knob k, float v)
{
    switch (k)
    {
        case Knob::decay: s.decay = v; break;
        case Knob::tone: s.tone = v; break;
        case Knob::mod: s.mod = v; break;
        case Knob::p1: s.p1 = v; break;
        case Knob::p2: s.p2 = v; break;
        case Knob::infinite: s.infinite = v > 0.5f; break;
        case Knob::pre: s.pre = aur::maxPreDelayMs * v; break; // milliseconds at an even pace
    }
}

/** 0 -> 1 -> 0: a jump (ramp 0) or a linear sweep over `ramp` seconds each way,
    starting at `start` and holding 1 for a second between. */
struct Move
{
    double ramp;
    static constexpr double start = 1.5, hold = 1.0;

    float valueAt (double t) const
    {
        const double up = t - start, down = t - (start + ramp + hold);
        if (up < 0.0)
            return 0.0f;
        if (down >= ramp)
            return 0.0f;
        if (down >= 0.0)
            return ramp > 0.0 ? (float) (1.0 - down / ramp) : 0.0f;
        return ramp > 0.0 ? (float) std::min (1.0, up / ramp) : 1.0f;
    }
    double end() const { return start + 2.0 * ramp + hold; }
};

struct Render
{
    Signal L, R;
};

/** A 440 Hz sine at -18 dBFS, faded in over 0.5 s so its onset puts nothing in
    the tail above 1.5 kHz, through one machine while one knob moves; one
    snapshot per 512-sample chunk, as the engine hands them over. The move's
    timeline starts after `leadIn` seconds of the sine. */
Render renderWhileMoving (int machine, Knob knob, const Move& move, double leadIn = 0.0, Settings s = {})
{
    juce::ScopedNoDenormals noDenormals;
    const auto total = (std::size_t) ((leadIn + move.end() + 1.0) * fs);
    const double amplitude = std::pow (10.0, inputDbfs / 20.0);
    Signal in (total);
    for (std::size_t i = 0; i < total; ++i)
    {
        const double t = (double) i / fs;
        const double fade = t < 0.5 ? 0.5 - 0.5 * std::cos (M_PI * t / 0.5) : 1.0;
        in[i] = (float) (amplitude * fade * std::sin (2.0 * M_PI * 440.0 * t));
    }

    aur::AlgoReverb reverb;
    reverb.prepare (fs);
    Render out { Signal (total), Signal (total) };
    s.machine = machine;
    for (std::size_t i = 0; i < total; i += hostBlock)
    {
        setKnob (s, knob, move.valueAt ((double) i / fs - leadIn));
        const int n = (int) std::min<std::size_t> (hostBlock, total - i);
        reverb.setSettings (s);
        reverb.process (in.data() + i, in.data() + i, out.L.data() + i, out.R.data() + i, n);
    }
    return out;
}

std::size_t measureFrom() { return (std::size_t) ((Move::start - 0.25) * fs); }

struct AutomationCase
{
    int machine;
    Knob knob;
    double ramp; // 0 = jump
};

std::ostream& operator<< (std::ostream& os, const AutomationCase& c)
{
    return os << machineLabel (c.machine) << " " << knobLabel (c.knob)
              << (c.ramp > 0.0 ? " swept" : " jumped");
}

/** Whether the case moves SIZE where it scales the main lines: the voicings
    whose size follows P1. */
bool movesTheMainLines (const AutomationCase& c)
{
    return c.knob == Knob::p1 && aur::voicingFor (c.machine).sizeP1 != 0.0f;
}

std::vector<AutomationCase> automationCases()
{
    std::vector<AutomationCase> cases;
    for (int m : testing_support::networkMachines())
    {
        for (Knob k : { Knob::decay, Knob::tone, Knob::mod, Knob::p1, Knob::p2, Knob::infinite })
        {
            cases.push_back ({ m, k, 0.0 });
            if (k == Knob::infinite)
                continue; // a switch has no sweep
            const AutomationCase swept { m, k, 0.1 };
            cases.push_back (swept);
            if (movesTheMainLines (swept))
                cases.push_back ({ m, k, 2.0 });
        }
    }
    return cases;
}
} // namespace

class NetworkAutomation : public ::testing::TestWithParam<AutomationCase> {};

// Limits, against the -18 dBFS input: 60 dB for sweeps, 50 dB for jumps and
// switches, SIZE included: a new size is a new space, heard without a pitch bend.
TEST_P (NetworkAutomation, PutsNothingAboveTheTone)
{
    const auto c = GetParam();
    const auto out = renderWhileMoving (c.machine, c.knob, Move { c.ramp });
    const auto from = measureFrom();
    const double high = std::max (loudestHighBandDbfs (out.L, from), loudestHighBandDbfs (out.R, from));
    const double step = std::max (stepPeakDbfs (out.L, from), stepPeakDbfs (out.R, from));
    RecordProperty ("highBandDbfs", std::to_string (high));
    RecordProperty ("stepDbfs", std::to_string (step));
    EXPECT_LT (high, inputDbfs - (c.ramp > 0.0 ? 60.0 : 50.0)) << "high band " << high << " dBFS, step " << step << " dBFS";

    if (movesTheMainLines (c))
    {
        // The pitch with the modulation off, whose chorus moves the strongest
        // partial by 20 to 40 cents on its own, and at the shortest decay: a
        // space that changes while a sine plays rings in its own modes, a few
        // hertz from the tone, for as long as it decays.
        Settings plain;
        plain.mod = 0.0f;
        plain.decay = 0.0f;
        const auto still = renderWhileMoving (c.machine, c.knob, Move { c.ramp }, 0.0, plain);
        const double stray = std::max (testing_support::widestPitchStrayCents (still.L, from, sizePitchWindow, fs, 440.0),
                                       testing_support::widestPitchStrayCents (still.R, from, sizePitchWindow, fs, 440.0));
        RecordProperty ("pitchStrayCents", std::to_string (stray));
        std::printf ("%s SIZE %s: above 1.5 kHz %.1f dBFS, strongest partial within %.2f cents of the tone\n",
                     machineLabel (c.machine), c.ramp == 0.0 ? "jump" : c.ramp < 1.0 ? "0.1 s sweep" : "2 s sweep", high, stray);
        // Jumps and fast sweeps keep the tone where it was.
        const double allowed = c.ramp > 1.0 ? slowSweepStrayCents : 5.0;
        EXPECT_LT (stray, allowed) << "the tone's pitch bent by " << stray << " cents";
    }
}

INSTANTIATE_TEST_SUITE_P (Network, NetworkAutomation, ::testing::ValuesIn (automationCases()),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return std::string (machineLabel (c.machine)) + "_" + knobLabel (c.knob)
                                     + (c.ramp == 0.0 ? "_jump" : c.ramp < 1.0 ? "_sweep" : "_slowSweep");
                          });

// --- PRE-DELAY moves -----------------------------------------------------------

namespace
{
struct PreDelayMoveCase
{
    int machine;
    double ramp; // 0 = jump
};

std::string preDelayMoveName (const PreDelayMoveCase& c)
{
    return std::string (machineLabel (c.machine)) + (c.ramp == 0.0 ? "_jump" : c.ramp < 1.0 ? "_sweep" : "_slowSweep");
}

std::ostream& operator<< (std::ostream& os, const PreDelayMoveCase& c) { return os << preDelayMoveName (c); }

// What an ear takes for the same note, jumped or swept; the pitch is read
// over sizePitchWindow.
constexpr double preDelayStrayCents = 5.0;
constexpr double preDelayLeadIn = 2.0; // seconds of sine before the move's timeline starts
} // namespace

class PreDelayMove : public ::testing::TestWithParam<PreDelayMoveCase>
{
public:
    /** The figures of every case, printed once the suite has run. */
    static void TearDownTestSuite()
    {
        if (figures().empty())
            return;
        std::printf ("\nPRE-DELAY 0 -> 1500 ms -> 0 under a 440 Hz sine: stray of the strongest partial (cents, MOD 0), "
                     "energy above 1.5 kHz (dBFS)\n");
        for (const auto& [row, f] : figures())
            std::printf ("%-20s %8.2f %8.1f\n", row.c_str(), f.first, f.second);
        figures().clear();
    }

protected:
    static std::map<std::string, std::pair<double, double>>& figures()
    {
        static std::map<std::string, std::pair<double, double>> table;
        return table;
    }
};

// Limits, against the -18 dBFS input: 60 dB for sweeps, 50 dB for jumps; the
// tone within 5 cents of 440 Hz throughout. A pre-delay that glides reads
// the sine faster or slower than it was written: a 2 s sweep bent it by two
// octaves, a jump swept it up to four times its pitch. Moved by crossfade it
// only steps in phase, by the delay's change in periods of the tone (none for
// 1500 ms at 48 kHz, 660 periods), at most half a turn a fade: fades that
// follow a sweep back to back bent it by 20 to 46 cents, spaced apart they
// keep it. The pitch is read with the modulation off, since the chorus alone
// wanders 8 to 18 cents with no move at all.
TEST_P (PreDelayMove, KeepsThePitchAndPutsNothingAboveTheTone)
{
    const auto c = GetParam();
    // The sine plays for longer than the longest delay before the knob moves,
    // so both taps of every fade read the steady tone.
    const auto out = renderWhileMoving (c.machine, Knob::pre, Move { c.ramp }, preDelayLeadIn);
    const auto from = measureFrom() + (std::size_t) (preDelayLeadIn * fs);
    const double high = std::max (loudestHighBandDbfs (out.L, from), loudestHighBandDbfs (out.R, from));
    // The pitch with the modulation off, whose chorus wanders on its own, and
    // at the shortest decay, so the old space's modes ring out fast.
    Settings plain;
    plain.mod = 0.0f;
    plain.decay = 0.0f;
    const auto still = renderWhileMoving (c.machine, Knob::pre, Move { c.ramp }, preDelayLeadIn, plain);
    const double detune = std::max (testing_support::widestPitchStrayCents (still.L, from, sizePitchWindow, fs, 440.0),
                                    testing_support::widestPitchStrayCents (still.R, from, sizePitchWindow, fs, 440.0));
    RecordProperty ("highBandDbfs", std::to_string (high));
    RecordProperty ("detuneCents", std::to_string (detune));
    figures()[preDelayMoveName (c)] = { detune, high };

    EXPECT_LT (high, inputDbfs - (c.ramp > 0.0 ? 60.0 : 50.0)) << "high band " << high << " dBFS";
    EXPECT_LT (detune, preDelayStrayCents) << "strongest partial " << detune << " cents off 440 Hz";
}

namespace
{
std::vector<PreDelayMoveCase> preDelayMoveCases()
{
    std::vector<PreDelayMoveCase> cases;
    for (int m : testing_support::networkMachines())
        for (double ramp : { 0.0, 0.1, 2.0 })
            cases.push_back ({ m, ramp });
    return cases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Network, PreDelayMove, ::testing::ValuesIn (preDelayMoveCases()),
                          [] (const auto& info) { return preDelayMoveName (info.param); });

// --- DC -----------------------------------------------------------------------

namespace
{
/** Runs the network on one signal in both inputs, one snapshot per chunk. */
Render renderSteady (const Settings& s, const Signal& in, bool withDcBlocker = true)
{
    juce::ScopedNoDenormals noDenormals;
    aur::AlgoReverb reverb;
    reverb.prepare (fs);
    if (! withDcBlocker)
        AlgoReverbTestAccess::bypassDcBlocker (reverb);
    Render out { Signal (in.size()), Signal (in.size()) };
    for (std::size_t i = 0; i < in.size(); i += hostBlock)
    {
        const int n = (int) std::min<std::size_t> (hostBlock, in.size() - i);
        reverb.setSettings (s);
        reverb.process (in.data() + i, in.data() + i, out.L.data() + i, out.R.data() + i, n);
    }
    return out;
}

double meanOf (const Signal& x, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        sum += x[i];
    return sum / (double) (x.size() - from);
}

const std::vector<int> algorithmicMachines = testing_support::networkMachines();
} // namespace

// A DC input builds up in the lines: without the blocker a -6 dBFS offset comes
// out of the right at -22 to -35 dBFS and louder out of the left, and a frozen
// tail keeps it.
TEST (NetworkDc, AnOffsetAtTheInputLeavesNoneAtTheOutput)
{
    for (int m : algorithmicMachines)
    {
        Settings s;
        s.machine = m;
        // CLOUD's lines take the longest to fill: 60 dB at DC in about 9 s.
        const auto out = renderSteady (s, Signal ((std::size_t) (20.0 * fs), 0.5f));
        const auto lastSecond = (std::size_t) (19.0 * fs);
        EXPECT_LT (acoustics::toDb (std::abs (meanOf (out.L, lastSecond))), -100.0) << machineLabel (m);
        EXPECT_LT (acoustics::toDb (std::abs (meanOf (out.R, lastSecond))), -100.0) << machineLabel (m);
    }
}

namespace
{
/** The largest DC level of x in [from, to), in dBFS: the peak of its content
    below 1 Hz (a fourth-order low-pass there, in double precision), which
    leaves a reverberant tail at 20 Hz 100 dB down and keeps the offset whole. */
double dcLevelDbfs (const Signal& x, std::size_t from, std::size_t to)
{
    auto a = acoustics::Biquad::lowPass (1.0, fs), b = acoustics::Biquad::lowPass (1.0, fs);
    double p = 0.0;
    for (std::size_t i = 0; i < std::min (to, x.size()); ++i)
    {
        const double y = b.process (a.process (x[i]));
        if (i >= from)
            p = std::max (p, std::abs (y));
    }
    return acoustics::toDb (p);
}

Signal sineOf (double hz, double seconds, double amplitude = 0.25)
{
    Signal x ((std::size_t) (seconds * fs));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) i / fs));
    return x;
}

/** The network's gain for a steady sine, the larger side, in dB: the RMS of
    its last `cycles` periods against the input's. */
double sineGainDb (const Settings& s, double hz, double seconds, double cycles, bool withDcBlocker = true)
{
    const auto in = sineOf (hz, seconds);
    const auto out = renderSteady (s, in, withDcBlocker);
    const auto count = (std::size_t) (cycles * fs / hz), from = in.size() - count;
    const double level = std::max (acoustics::rms (out.L, from, count), acoustics::rms (out.R, from, count));
    return acoustics::toDb (level / acoustics::rms (in, from, count));
}
} // namespace

// An offset that comes and goes: 12 s of -6 dBFS DC, then 12 s of silence.
// Both steps ring through the tail at first; from 3 s after each (a second
// more than CLOUD, the slowest, needs) no DC is left on either side.
TEST (NetworkDc, AnOffsetThatStartsOrStopsLeavesNoneThreeSecondsOn)
{
    constexpr double onSeconds = 12.0, offSeconds = 12.0, settleSeconds = 3.0;
    Signal in ((std::size_t) ((onSeconds + offSeconds) * fs), 0.0f);
    std::fill (in.begin(), in.begin() + (long) (onSeconds * fs), 0.5f);
    std::printf ("\nDC after a -6 dBFS offset starts and stops (dBFS, left / right)\n%-10s", "");
    for (const char* t : { "1 s on", "3 s on", "6 s on", "1 s off", "3 s off", "6 s off" })
        std::printf ("%16s", t);
    std::printf ("\n");
    for (int m : algorithmicMachines)
    {
        Settings s;
        s.machine = m;
        const auto out = renderSteady (s, in);
        std::printf ("%-10s", machineLabel (m));
        for (double start : { 0.0, onSeconds })
            for (double after : { 1.0, 3.0, 6.0 })
            {
                const auto from = (std::size_t) ((start + after) * fs), to = (std::size_t) ((start + after + 1.0) * fs);
                std::printf ("  %6.1f / %6.1f", dcLevelDbfs (out.L, from, to), dcLevelDbfs (out.R, from, to));
            }
        std::printf ("\n");
        for (double start : { 0.0, onSeconds })
        {
            const auto from = (std::size_t) ((start + settleSeconds) * fs), to = (std::size_t) ((start + onSeconds) * fs);
            EXPECT_LT (dcLevelDbfs (out.L, from, to), -100.0) << machineLabel (m) << " left, from " << start + settleSeconds << " s";
            EXPECT_LT (dcLevelDbfs (out.R, from, to), -100.0) << machineLabel (m) << " right, from " << start + settleSeconds << " s";
        }
    }
}

// From 20 Hz up the blocker is inaudible: a fourth-order Butterworth high-pass
// at 8 Hz costs 0.003 dB at 20 Hz; the first-order one at 2.5 Hz it replaced
// cost 0.07 dB there.
TEST (NetworkDc, LeavesTheAudioBandAsItWas)
{
    for (int m : algorithmicMachines)
    {
        for (double hz : { 20.0, 40.0, 100.0, 1000.0 })
        {
            const auto in = sineOf (hz, 3.0);
            Settings s;
            s.machine = m;
            const auto with = renderSteady (s, in), without = renderSteady (s, in, false);
            const auto from = (std::size_t) (2.0 * fs), count = (std::size_t) fs;
            for (auto [a, b] : { std::pair { &with.L, &without.L }, { &with.R, &without.R } })
                EXPECT_NEAR (acoustics::toDb (acoustics::rms (*a, from, count) / acoustics::rms (*b, from, count)), 0.0, 0.1)
                    << machineLabel (m) << " at " << hz << " Hz";
        }
    }
}

// Below the audio band the lines' low-band gain lifts the wet: without the
// blocker 0.5 to 5 Hz comes out up to 12 dB above the mid band. It costs
// headroom and moves woofers, so the blocker takes 5 Hz at least 15 dB down
// and everything below it further.
TEST (NetworkDc, TakesInfrasoundUnderTheMidBand)
{
    std::printf ("\nWet level against the 1 kHz octave (dB)\n%-10s", "");
    const double infrasound[] = { 0.5, 1.0, 2.0, 3.5, 5.0 };
    for (double hz : infrasound)
        std::printf ("%9.1f Hz", hz);
    std::printf ("%12s\n", "5 Hz cut");
    for (int m : algorithmicMachines)
    {
        Settings s;
        s.machine = m;
        // The mid band: the 1 kHz octave of white noise, in and out.
        juce::Random rng (5);
        Signal noise ((std::size_t) (4.0 * fs));
        for (auto& v : noise)
            v = 0.25f * (rng.nextFloat() - 0.5f);
        const auto out = renderSteady (s, noise);
        const auto from = (std::size_t) (2.0 * fs), count = (std::size_t) (2.0 * fs);
        const double inMid = acoustics::rms (acoustics::bandPass (noise, 707.0, 1414.0, fs), from, count);
        const double outMid = std::max (acoustics::rms (acoustics::bandPass (out.L, 707.0, 1414.0, fs), from, count),
                                        acoustics::rms (acoustics::bandPass (out.R, 707.0, 1414.0, fs), from, count));
        const double mid = acoustics::toDb (outMid / inMid);

        std::printf ("%-10s", machineLabel (m));
        double loudest = -400.0;
        for (double hz : infrasound)
        {
            // Two whole periods once the lines have filled.
            const double above = sineGainDb (s, hz, 4.0 / hz + 8.0, 2.0) - mid;
            loudest = std::max (loudest, above);
            std::printf ("%12.1f", above);
        }
        const double cut = sineGainDb (s, 5.0, 6.0, 10.0) - sineGainDb (s, 5.0, 6.0, 10.0, false);
        std::printf ("%12.1f\n", cut);
        EXPECT_LT (cut, -15.0) << machineLabel (m) << ": the blocker's cut at 5 Hz";
        EXPECT_LT (loudest, 0.0) << machineLabel (m) << ": infrasound above the mid band";
    }
}

// --- freeze -------------------------------------------------------------------

struct FreezeCase
{
    int machine;
    float mod;
};

std::ostream& operator<< (std::ostream& os, const FreezeCase& c)
{
    return os << machineLabel (c.machine) << " MOD " << c.mod;
}

class FrozenTail : public ::testing::TestWithParam<FreezeCase>
{
public:
    /** The drift of every band after 30 s, per case, printed once the suite has
        run: the figures a change to the loop is judged by. */
    static void TearDownTestSuite()
    {
        if (drifts().empty())
            return;
        std::printf ("\nFrozen 30 s: level change per octave band, the larger side (dB)\n%-16s", "");
        for (const char* band : { "125", "250", "500", "1k", "2k", "4k", "8k" })
            std::printf ("%7s", band);
        std::printf ("\n");
        for (const auto& [row, values] : drifts())
        {
            std::printf ("%-16s", row.c_str());
            for (double v : values)
                std::printf ("%+7.2f", v);
            std::printf ("\n");
        }
        drifts().clear();
    }

protected:
    static constexpr std::size_t second = 48000;

    static std::map<std::string, std::vector<double>>& drifts()
    {
        static std::map<std::string, std::vector<double>> table;
        return table;
    }

    /** Half a second of stereo noise, frozen from its end until `release`; a second
        burst at `burstAt` (when > 0) plays while frozen. */
    static Render run (const FreezeCase& c, double release, double total, double burstAt = -1.0)
    {
        juce::ScopedNoDenormals noDenormals;
        juce::Random rng (11);
        Signal inL ((std::size_t) (total * fs), 0.0f), inR (inL.size(), 0.0f);
        auto burst = [&] (double at, float level)
        {
            for (std::size_t i = 0; i < second / 2; ++i)
            {
                inL[(std::size_t) (at * fs) + i] = level * (rng.nextFloat() - 0.5f);
                inR[(std::size_t) (at * fs) + i] = level * (rng.nextFloat() - 0.5f);
            }
        };
        burst (0.0, 1.0f);
        if (burstAt > 0.0)
            burst (burstAt, 0.8f);

        aur::AlgoReverb reverb;
        reverb.prepare (fs);
        Render out { Signal (inL.size()), Signal (inL.size()) };
        Settings s;
        s.machine = c.machine;
        s.mod = c.mod;
        s.decay = 0.3f; // short enough that a released tail falls fast on every machine
        for (std::size_t i = 0; i < inL.size(); i += hostBlock)
        {
            const double t = (double) i / fs;
            s.infinite = t >= 0.5 && t < release;
            const int n = (int) std::min<std::size_t> (hostBlock, inL.size() - i);
            reverb.setSettings (s);
            reverb.process (inL.data() + i, inR.data() + i, out.L.data() + i, out.R.data() + i, n);
        }
        return out;
    }
};

// Every octave from 125 Hz to 8 kHz, just after freezing and 30 s later:
// linear interpolation left in the loop lost 5 dB at 1 kHz and 46 dB at 4 kHz
// on HALL over that time, the top octave to the noise floor on every machine.
// Windows of 2 s: a frozen tail is a fixed sum of modes, whose beats move the
// energy of a short window in the lowest octaves by up to 1.2 dB.
TEST_P (FrozenTail, HoldsEveryOctaveForThirtySeconds)
{
    const auto c = GetParam();
    const auto out = run (c, 1.0e9, 32.75);
    auto& row = drifts()[std::string (machineLabel (c.machine)) + (c.mod > 0.0f ? " MOD 0.45" : " MOD 0")];
    for (double centre : { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        double worst = 0.0;
        for (const auto* side : { &out.L, &out.R })
        {
            const auto band = acoustics::bandPass (*side, centre / M_SQRT2, centre * M_SQRT2, fs);
            const double early = acoustics::rms (band, (std::size_t) (0.75 * fs), 2 * second);
            const double late = acoustics::rms (band, (std::size_t) (30.75 * fs), 2 * second);
            ASSERT_GT (early, 1e-5) << centre << " Hz";
            const double drift = acoustics::toDb (late / early);
            EXPECT_NEAR (drift, 0.0, 1.0) << centre << " Hz, " << (side == &out.L ? "left" : "right");
            worst = std::abs (drift) > std::abs (worst) ? drift : worst;
        }
        row.push_back (worst);
    }
}

TEST_P (FrozenTail, KeepsNewInputOut)
{
    const auto c = GetParam();
    const auto quiet = run (c, 1.0e9, 5.5);
    const auto withBurst = run (c, 1.0e9, 5.5, 3.0);
    // The early reflections pass the burst while it plays (up to 130 ms after
    // it) and the DC blocker remembers them for a few 64 ms time constants.
    const auto after = (std::size_t) (4.3 * fs);
    EXPECT_LT (acoustics::maxAbsDiff (quiet.L, withBurst.L, after), 1e-7f);
    EXPECT_LT (acoustics::maxAbsDiff (quiet.R, withBurst.R, after), 1e-7f);
}

TEST_P (FrozenTail, DecaysAgainOnceReleased)
{
    const auto c = GetParam();
    const auto out = run (c, 3.0, 5.5);
    for (const auto* side : { &out.L, &out.R })
    {
        const double frozen = acoustics::rms (*side, 2 * second, second);
        const double released = acoustics::rms (*side, (std::size_t) (4.5 * fs), second);
        // At DECAY 0.3 the longest voicing (CLOUD, 4 s) falls 60 dB in 4.5 s.
        EXPECT_LT (acoustics::toDb (released / frozen), -12.0);
    }
}

/** Every network voicing with MOD at the knob's default (45 %) and at 0. */
std::vector<FreezeCase> freezeCases()
{
    std::vector<FreezeCase> cases;
    for (int m : testing_support::networkMachines())
        for (float mod : { 0.45f, 0.0f })
            cases.push_back ({ m, mod });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Network, FrozenTail, ::testing::ValuesIn (freezeCases()),
    [] (const auto& info) { return std::string (machineLabel (info.param.machine)) + (info.param.mod > 0.0f ? "_mod" : "_noMod"); });

// SIZE moved while frozen: the held reads stay where they are and the lines'
// gains stay at 1 through their crossfade, so the tail keeps its level in
// every octave; released, it decays at the new size. On HALL SIZE also moves
// the loop allpasses, whose 10 ms crossfades each cost the frozen tail up to
// 0.75 dB (two reads that are alike only in part): 2 dB for the two moves.
TEST (FrozenTailResized, KeepsItsLevelAndDecaysOnceReleased)
{
    for (int m : { testing_support::machineNamed ("HALL"), testing_support::machineNamed ("CLOUD") })
    {
        juce::ScopedNoDenormals noDenormals;
        juce::Random rng (5);
        const auto total = (std::size_t) (12.0 * fs);
        Signal inL (total, 0.0f), inR (total, 0.0f);
        for (std::size_t i = 0; i < (std::size_t) (0.5 * fs); ++i)
        {
            inL[i] = rng.nextFloat() - 0.5f;
            inR[i] = rng.nextFloat() - 0.5f;
        }
        aur::AlgoReverb reverb;
        reverb.prepare (fs);
        Render out { Signal (total), Signal (total) };
        Settings s;
        s.machine = m;
        s.decay = 0.3f;
        for (std::size_t i = 0; i < total; i += hostBlock)
        {
            const double t = (double) i / fs;
            s.infinite = t >= 0.5 && t < 8.0;
            s.p1 = t < 3.0 ? 0.0f : t < 5.0 ? 1.0f : 0.4f; // two moves while frozen
            const int n = (int) std::min<std::size_t> (hostBlock, total - i);
            reverb.setSettings (s);
            reverb.process (inL.data() + i, inR.data() + i, out.L.data() + i, out.R.data() + i, n);
        }
        for (const auto* side : { &out.L, &out.R })
        {
            for (double centre : { 125.0, 500.0, 2000.0, 8000.0 })
            {
                const auto band = acoustics::bandPass (*side, centre / M_SQRT2, centre * M_SQRT2, fs);
                const double before = acoustics::rms (band, (std::size_t) (1.0 * fs), 2 * (std::size_t) fs);
                const double after = acoustics::rms (band, (std::size_t) (5.5 * fs), 2 * (std::size_t) fs);
                EXPECT_NEAR (acoustics::toDb (after / before), 0.0, 2.0) << machineLabel (m) << " at " << centre << " Hz";
            }
            const double frozen = acoustics::rms (*side, (std::size_t) (6.0 * fs), (std::size_t) fs);
            const double released = acoustics::rms (*side, (std::size_t) (11.0 * fs), (std::size_t) fs);
            EXPECT_LT (acoustics::toDb (released / frozen), -12.0) << machineLabel (m);
        }
    }
}
