// The plug-in's network against its plain per-sample form (ReferenceNetwork):
// every shortcut taken for speed must leave the sound where it was.

#include "ReferenceNetwork.h"
#include "dsp/AlgoReverb.h"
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

/** Renders both networks side by side, the knobs handed over before every
    block as the engine does, and returns the worst difference relative to the
    reference's peak, in dB. */
template <typename Fast>
double worstDifferenceDb (int32_t machine, const KnobCase& c, int block)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs the network
    static const auto inL = noise (1), inR = noise (2);
    Fast fast;
    aur::ReferenceNetwork reference;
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
    double worstOfAll = -400.0;
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // Every block size meets every voicing twice, across different knobs.
        const int block = blocks[(i + (std::size_t) machine) % 3];
        const double db = worstDifferenceDb<aur::AlgoReverb> (machine, cases[i], block);
        EXPECT_LE (db, allowedDb) << cases[i].name << ", block " << block;
        worstOfAll = std::max (worstOfAll, db);
    }
    std::printf ("%s: worst difference %.1f dB of the reference's peak\n", GetParam(), worstOfAll);
}

INSTANTIATE_TEST_SUITE_P (EveryVoicing, FastNetworkMatchesReference,
                          ::testing::Values ("ROOM", "HALL", "CHAMBER", "PLATE", "CLOUD"));
} // namespace
