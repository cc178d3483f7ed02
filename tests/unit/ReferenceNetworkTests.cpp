// The plug-in's network against its plain per-sample form (ReferenceNetwork):
// every shortcut taken for speed must leave the sound where it was.
//
// The lines are read at lengths of a few thousand samples held in floats, whose
// last bit is a ten-thousandth of a sample: any change in how the modulation is
// rounded moves every read by that much, which over ten seconds of noise shows
// at about -72 dB. So the yardstick runs the same LFO sine as the plug-in
// (lfoSine, pinned to the library sine on its own below); everything else is
// held to -80 dB, and the library-sine form to a looser bound that records what
// the change of sine costs.

#include "ReferenceNetwork.h"
#include "TestAccess.h"
#include "dsp/AlgoReverb.h"
#include "dsp/LfoSine.h"
#include "dsp/Machines.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using Settings = aur::AlgoReverb::Settings;

namespace
{
constexpr double fs = 48000.0;
constexpr int frames = 10 * 48000;
// Far below anything audible; the fast form is meant to be much closer still.
constexpr double allowedDb = -80.0;
// Against the network as first written, with the library's sine.
constexpr double allowedWithLibrarySineDb = -65.0;

/** A knob snapshot for the first half of the run and the one the knobs move to
    half-way, so glides, crossfades and the freeze's hold run mid-stream too. */
struct KnobCase
{
    const char* name;
    Settings before, after;
};

Settings knobs (float decay, float tone, float p1, float p2, float mod = 1.0f, bool infinite = false, float pre = 20.0f)
{
    Settings s;
    s.decay = decay;
    s.tone = tone;
    s.p1 = p1;
    s.p2 = p2;
    s.mod = mod;
    s.infinite = infinite;
    s.pre = pre;
    return s;
}

const std::vector<KnobCase>& knobCases()
{
    static const std::vector<KnobCase> cases {
        { "defaults to dark and short", knobs (0.5f, 0.5f, 0.5f, 0.5f), knobs (0.0f, 0.0f, 0.0f, 0.0f) },
        { "long and bright to defaults", knobs (1.0f, 1.0f, 1.0f, 1.0f), knobs (0.5f, 0.5f, 0.5f, 0.5f) },
        { "small size to large", knobs (0.3f, 0.7f, 0.0f, 1.0f, 1.0f, false, 0.0f), knobs (0.8f, 0.2f, 1.0f, 0.0f, 1.0f, false, 300.0f) },
        { "into the freeze", knobs (0.6f, 0.4f, 0.5f, 0.5f), knobs (0.6f, 0.4f, 0.5f, 0.5f, 1.0f, true) },
        { "out of the freeze", knobs (0.4f, 0.6f, 0.7f, 0.3f, 1.0f, true), knobs (0.4f, 0.6f, 0.7f, 0.3f) },
        { "modulation off to full", knobs (0.7f, 0.5f, 0.5f, 0.5f, 0.0f), knobs (0.7f, 0.5f, 0.5f, 0.5f, 1.0f) },
    };
    return cases;
}

std::vector<float> noise (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> x ((std::size_t) frames);
    for (auto& v : x)
        v = u (rng);
    return x;
}

/** Which form of the plug-in's network, against which form of the reference. */
struct Pairing
{
    const char* name;
    bool plainLoop;  // the loop built for plain x86-64 even where the wide one runs
    aur::ReferenceNetwork::Sine sine;
    double allowed;
};

const Pairing pairings[] = {
    { "fast loop", false, aur::ReferenceNetwork::Sine::lfoSine, allowedDb },
    { "plain x86-64 loop", true, aur::ReferenceNetwork::Sine::lfoSine, allowedDb },
    { "fast loop against the library sine", false, aur::ReferenceNetwork::Sine::library, allowedWithLibrarySineDb },
};

/** Renders both networks side by side, the knobs handed over before every
    block as the engine does, and returns the worst difference relative to the
    reference's peak, in dB. */
double worstDifferenceDb (int32_t machine, const KnobCase& c, int block, const Pairing& pairing)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs the network
    static const auto inL = noise (1), inR = noise (2);
    aur::AlgoReverb fast;
    if (pairing.plainLoop)
        AlgoReverbTestAccess::usePlainLoop (fast);
    aur::ReferenceNetwork reference (pairing.sine);
    fast.prepare (fs);
    reference.prepare (fs);

    std::vector<float> fL ((std::size_t) block), fR ((std::size_t) block), rL ((std::size_t) block), rR ((std::size_t) block);
    double peak = 0.0, worst = 0.0;
    for (int at = 0; at < frames; at += block)
    {
        auto s = at < frames / 2 ? c.before : c.after;
        s.machine = machine;
        fast.setSettings (s);
        reference.setSettings (s);
        const int n = std::min (block, frames - at);
        fast.process (inL.data() + at, inR.data() + at, fL.data(), fR.data(), n);
        reference.process (inL.data() + at, inR.data() + at, rL.data(), rR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            peak = std::max ({ peak, (double) std::abs (rL[(size_t) i]), (double) std::abs (rR[(size_t) i]) });
            worst = std::max ({ worst, (double) std::abs (fL[(size_t) i] - rL[(size_t) i]),
                                (double) std::abs (fR[(size_t) i] - rR[(size_t) i]) });
        }
    }
    if (! (peak > 0.0))
        return 0.0; // fails the bound: a silent reference proves nothing
    return worst > 0.0 ? 20.0 * std::log10 (worst / peak) : -400.0;
}

class FastNetworkMatchesReference : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FastNetworkMatchesReference, WithinEightyDbOfThePlainFormEverywhere)
{
    const int32_t machine = aur::machineIndex (GetParam());
    ASSERT_TRUE (aur::runsNetwork (machine));
    const int blocks[] = { 1, 64, 512 };
    const auto& cases = knobCases();
    for (const auto& pairing : pairings)
    {
        double worstOfAll = -400.0;
        for (std::size_t i = 0; i < cases.size(); ++i)
        {
            // Every block size meets every voicing twice, across different knobs.
            const int block = blocks[(i + (std::size_t) machine) % 3];
            const double db = worstDifferenceDb (machine, cases[i], block, pairing);
            EXPECT_LE (db, pairing.allowed) << pairing.name << ": " << cases[i].name << ", block " << block;
            worstOfAll = std::max (worstOfAll, db);
        }
        std::printf ("%s, %s: worst difference %.1f dB of the reference's peak\n", GetParam(), pairing.name, worstOfAll);
    }
}

// The modulation's sine, over the whole cycle and at the phases where its
// folding and the wrap of the phase switch over.
TEST (LfoSine, WithinOneMillionthOfTheLibrarySine)
{
    constexpr double twoPi = 6.283185307179586;
    double worst = 0.0;
    auto check = [&worst] (float phase)
    {
        worst = std::max (worst, std::abs ((double) aur::lfoSine (phase) - std::sin (twoPi * (double) phase)));
    };
    constexpr int steps = 1 << 22;
    for (int i = 0; i < steps; ++i)
        check ((float) i / (float) steps);
    for (const float edge : { 0.0f, 0.25f, 0.5f, 0.75f })
        for (float p = edge, q = edge, n = 0; n < 64; ++n)
        {
            check (p);
            check (std::max (0.0f, q));
            p = std::nextafter (p, 1.0f);
            q = std::nextafter (q, -1.0f);
        }
    check (std::nextafter (1.0f, 0.0f));
    EXPECT_LT (worst, 1.0e-6);
    std::printf ("lfoSine: worst difference from sin (2 pi p) %.2e\n", worst);
}

INSTANTIATE_TEST_SUITE_P (EveryVoicing, FastNetworkMatchesReference,
                          ::testing::Values ("ROOM", "HALL", "CHAMBER", "PLATE", "CLOUD"));
} // namespace
