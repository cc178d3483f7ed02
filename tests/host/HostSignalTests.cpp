// The signal path's acoustic checks once more, through the built VST3 binary as
// a DAW runs it: mix and send, routing, level and pan, and bad input.

#include "HostedSound.h"

// --- mix and send -------------------------------------------------------------

TEST_F (HostedSound, MixZeroGivesTheDryInputExactly)
{
    set ("mix", "0");
    settle();
    const auto in = noiseBurst (1.0, 1.0, 0.5f);
    const auto out = render (in, 300);
    EXPECT_EQ (out.L, in.L);
    EXPECT_EQ (out.R, in.R);
}

// Send mode gives the reverb alone whatever the mix: at mix 0, where insert
// mode would give only the dry signal, it sounds as insert mode at mix 1.
TEST_F (HostedSound, SendModeHasNoDrySignalAtAnyMix)
{
    const auto in = phrase (1.0);
    set ("mix", "1");
    settle();
    const auto wet = render (in);

    reload();
    set ("wet100", "On");
    set ("mix", "0");
    settle();
    const auto send = render (in);

    ASSERT_GT (energy (wet), 1e-3);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        ASSERT_NEAR (send.L[i], wet.L[i], 1e-6f) << i;
        ASSERT_NEAR (send.R[i], wet.R[i], 1e-6f) << i;
    }
}

// --- a fresh instance ---------------------------------------------------------

namespace
{
struct StartCase
{
    const char* name;
    const char* mix;
    bool send, engine1On, engine2On;
};

std::ostream& operator<< (std::ostream& os, const StartCase& c) { return os << c.name; }

class HostedFirstBlock : public HostedSound, public ::testing::WithParamInterface<StartCase> {};
} // namespace

// An offline render or a destructive edit runs a fresh instance from its first
// sample: a transient there must come out as it does once the plug-in has run
// for a while, dry and wet alike. MOD is off so that the network's LFOs, which
// run on absolute time, leave the two answers alike sample for sample.
TEST_P (HostedFirstBlock, ImpulseOnTheFirstSampleSoundsAsOneASecondLater)
{
    const auto c = GetParam();
    const auto length = second / 2;
    auto respond = [&] (std::size_t at)
    {
        reload();
        set ("mix", c.mix);
        set ("wet100", c.send ? "On" : "Off");
        set ("e1_on", c.engine1On ? "On" : "Off");
        set ("e2_on", c.engine2On ? "On" : "Off");
        set ("e1_mod", "0");
        set ("e2_mod", "0");
        auto in = silence ((double) (at + length) / fs);
        in.L[at] = in.R[at] = 0.5f;
        const auto out = render (in);
        return Stereo { acoustics::Signal (out.L.begin() + (long) at, out.L.end()),
                        acoustics::Signal (out.R.begin() + (long) at, out.R.end()) };
    };
    const auto first = respond (0);
    const auto later = respond (second);

    // The network's lines carry a guard of 1e-18 against subnormals, which
    // differs with time; anything the gains do is orders of magnitude above it.
    const auto peak = std::max (acoustics::peak (later.L), acoustics::peak (later.R));
    ASSERT_GT (peak, 1e-3f);
    const auto difference = std::max (acoustics::maxAbsDiff (first.L, later.L), acoustics::maxAbsDiff (first.R, later.R));
    EXPECT_LT (difference, 1e-6f * peak)
        << "first sample " << acoustics::toDb (energy (first) / energy (later)) << " dB against one a second later";
}

INSTANTIATE_TEST_SUITE_P (Preparation, HostedFirstBlock, ::testing::Values (
    StartCase { "Mix0", "0", false, true, false },
    StartCase { "Mix50", "0.5", false, true, false },
    StartCase { "Mix100", "1", false, true, false },
    StartCase { "Send", "0.5", true, true, false },
    StartCase { "Mix50BothEngines", "0.5", false, true, true },
    StartCase { "Mix100EngineTwoOnly", "1", false, false, true },
    StartCase { "Mix50NoEngine", "0.5", false, false, false },
    StartCase { "SendBothEngines", "0", true, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- routing ------------------------------------------------------------------

TEST_F (HostedSound, SplitWithLeftInputSoundsOnlyEngineOne)
{
    auto in = noiseBurst (1.5, 0.2, 0.3f);
    std::fill (in.R.begin(), in.R.end(), 0.0f);
    auto configure = [this]
    {
        set ("routing", "SPLIT");
        set ("e2_on", "On");
        set ("mix", "1");
    };
    configure();
    settle();
    const auto both = render (in);

    // Same again with engine 1 muted: what is left is engine 2, which hears nothing.
    reload();
    configure();
    set ("e1_level", "-30");
    settle();
    const auto engine2 = render (in);

    EXPECT_GT (acoustics::rms (both.L, 0, both.L.size()), 1e-3);
    EXPECT_GT (acoustics::rms (both.R, 0, both.R.size()), 1e-3); // engine 1 is stereo
    EXPECT_LT (acoustics::peak (engine2.L), 1e-12f); // only the lines' 1e-18 guard
    EXPECT_LT (acoustics::peak (engine2.R), 1e-12f);
}

// In SERIE engine 2 hears half of engine 1 taken before engine 1's level and
// pan: with engine 1 muted and panned hard right, what is left is engine 2 fed
// with half of engine 1's full stereo reverb.
TEST_F (HostedSound, SerieFeedsEngineTwoHalfOfEngineOneBeforeItsLevelAndPan)
{
    const auto in = phrase (1.5);
    // Every instance settles for the same time: the LFOs run on absolute time.
    auto configure = [this] (const char* routing, const char* e1Level, const char* e1Pan, const char* e2Level)
    {
        reload();
        set ("routing", routing);
        set ("mix", "1");
        set ("e2_on", "On");
        set ("e1_level", e1Level);
        set ("e1_pan", e1Pan);
        set ("e2_level", e2Level);
        settle();
    };

    configure ("PARALLELO", "0", "0", "-30");
    const auto engine1Wet = render (in);
    configure ("PARALLELO", "-30", "0", "0");
    const auto expected = render (scaled (engine1Wet, 0.5f));

    configure ("SERIE", "-30", "1", "0");
    const auto serie = render (in);
    EXPECT_GT (energy (serie), 1e-4);
    EXPECT_LT (acoustics::maxAbsDiff (serie.L, expected.L), 1e-6f);
    EXPECT_LT (acoustics::maxAbsDiff (serie.R, expected.R), 1e-6f);
}

// --- level and pan ------------------------------------------------------------

namespace
{
struct LevelPanCase
{
    const char* name;
    const char* level;
    const char* pan;
    float gainL, gainR; // against level 0 dB, centre
};

std::ostream& operator<< (std::ostream& os, const LevelPanCase& c) { return os << "level " << c.level << " pan " << c.pan; }

class HostedLevelPan : public HostedSound, public ::testing::WithParamInterface<LevelPanCase> {};
} // namespace

TEST_P (HostedLevelPan, ScalesEachSideOnceSettled)
{
    const auto c = GetParam();
    auto run = [this] (const char* level, const char* pan)
    {
        reload();
        engine1Alone();
        set ("e1_level", level);
        set ("e1_pan", pan);
        settle();
        return render (phrase (0.7, 0.02f));
    };
    const auto ref = run ("0", "0");
    const auto out = run (c.level, c.pan);
    ASSERT_GT (energy (ref), 1e-4);
    EXPECT_LT (acoustics::maxAbsDiff (out.L, scaled (ref, c.gainL).L), 1e-6f);
    EXPECT_LT (acoustics::maxAbsDiff (out.R, scaled (ref, c.gainR).R), 1e-6f);
    if (c.gainL == 0.0f)
        EXPECT_TRUE (allZero (out.L));
    if (c.gainR == 0.0f)
        EXPECT_TRUE (allZero (out.R));
}

INSTANTIATE_TEST_SUITE_P (Engine, HostedLevelPan, ::testing::Values (
    LevelPanCase { "LevelMinus30Mutes", "-30", "0", 0.0f, 0.0f },
    LevelPanCase { "PanRightSilencesLeft", "0", "1", 0.0f, 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- bad input ----------------------------------------------------------------

namespace
{
struct CleanCase
{
    const char* name;
    float in, cleaned;
};

std::ostream& operator<< (std::ostream& os, const CleanCase& c) { return os << c.in << " enters as " << c.cleaned; }

class HostedInputCleaning : public HostedSound, public ::testing::WithParamInterface<CleanCase> {};
} // namespace

// The dry path (mix 0.5, engines muted) and the reverb (mix 1) both see the
// cleaned value: the output equals that of the cleaned input, sample for sample.
TEST_P (HostedInputCleaning, BadSamplesEnterBothPathsCleaned)
{
    const auto c = GetParam();
    auto run = [this] (float sample)
    {
        reload();
        set ("e2_on", "On");
        set ("e1_level", "-30");
        set ("e2_level", "-30");
        settle();
        auto in = silence (0.5);
        in.L[100] = sample;
        in.R[100] = -sample;
        auto dry = render (in);
        set ("e1_level", "0");
        set ("e2_level", "0");
        set ("mix", "1");
        settle();
        return std::pair { dry, render (in) };
    };
    const auto [dryOut, wetOut] = run (c.in);
    const auto [dryRef, wetRef] = run (c.cleaned);
    EXPECT_EQ (dryOut.L, dryRef.L);
    EXPECT_EQ (dryOut.R, dryRef.R);
    EXPECT_EQ (wetOut.L, wetRef.L);
    EXPECT_EQ (wetOut.R, wetRef.R);
}

INSTANTIATE_TEST_SUITE_P (Safety, HostedInputCleaning, ::testing::Values (
    CleanCase { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
    CleanCase { "Infinity", std::numeric_limits<float>::infinity(), 0.0f },
    CleanCase { "Plus100", 100.0f, 64.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

// The VST3 wrapper hands a host's NaN straight to the parameter (it clamps only
// infinite values). For the parameters where a NaN once reached the network or
// the wet sum (decay and modulation stuck in their glides, a level made the wet
// signal non-finite): while it holds NaN the sound is the default setting's,
// sample for sample, and once a real value is back nothing of it is left.
TEST_F (HostedSound, NaNAutomationReadsAsTheDefaultAndLeavesNothingBehind)
{
    const auto in = phrase (0.4, 0.3f);
    settle();
    auto expected = render (in);
    append (expected, render (in));

    for (const char* id : { "e1_decay", "e1_mod", "e1_level" })
    {
        SCOPED_TRACE (id);
        reload();
        settle();
        setNormalised (id, std::numeric_limits<float>::quiet_NaN());
        auto out = render (in);
        setNormalised (id, byId (*plugin, id)->getDefaultValue());
        append (out, render (in));
        EXPECT_EQ (acoustics::maxAbsDiff (out.L, expected.L), 0.0f);
        EXPECT_EQ (acoustics::maxAbsDiff (out.R, expected.R), 0.0f);
    }
}

// --- output -------------------------------------------------------------------

TEST_F (HostedSound, OutputStaysWithinFullScaleUnderAbuse)
{
    set ("e2_on", "On");
    set ("e1_level", "6");
    set ("e2_level", "6");
    set ("e1_decay", "1");
    set ("e2_type", "CLOUD");
    auto in = noiseBurst (2.0, 2.0, 50.0f);
    for (std::size_t i = 0; i < in.L.size(); i += 1009)
        in.R[i] = std::numeric_limits<float>::infinity();
    // (A VST3 host never passes more than the prepared block; the unit tests
    // cover longer buffers.)
    const auto out = render (in, 177);
    for (std::size_t i = 0; i < out.L.size(); ++i)
        ASSERT_TRUE (std::abs (out.L[i]) <= 1.0f && std::abs (out.R[i]) <= 1.0f) << i;
    EXPECT_GT (acoustics::rms (out.L, 48000, 48000), 0.1);
}

TEST_F (HostedSound, StereoInMonoOutCarriesTheAverageOfBothSides)
{
    auto in = noiseBurst (1.0, 0.2, 0.3f);
    std::fill (in.L.begin(), in.L.end(), 0.0f); // right input: engine 2 only in SPLIT
    auto configure = [this]
    {
        set ("routing", "SPLIT");
        set ("e2_on", "On");
        set ("mix", "1");
        settle();
    };
    configure();
    const auto stereo = render (in);

    reload();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    configure();
    const auto out = render (in);

    ASSERT_GT (acoustics::rms (stereo.R, 0, stereo.R.size()), 1e-3);
    for (std::size_t i = 0; i < out.L.size(); ++i)
        ASSERT_NEAR (out.L[i], 0.5f * (stereo.L[i] + stereo.R[i]), 1e-6f) << i;
}
