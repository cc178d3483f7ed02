#include "ir/IrShaping.h"

#include <gtest/gtest.h>

#include <limits>

using aur::IrShape;

namespace
{
juce::AudioBuffer<float> constant (int channels, int length, float value = 1.0f)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value * (float) (ch + 1), length);
    return b;
}

juce::AudioBuffer<float> counting (int length)
{
    juce::AudioBuffer<float> b (1, length);
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, (float) (i + 1));
    return b;
}
} // namespace

// ---- knob quantisation ------------------------------------------------------

struct KnobCase
{
    const char* name;
    float decay, p1, p2;
    float length, attack;
    bool reverse;
};

std::ostream& operator<< (std::ostream& os, const KnobCase& c) { return os << c.name; }

class IrShapeFromKnobs : public ::testing::TestWithParam<KnobCase> {};

TEST_P (IrShapeFromKnobs, QuantisesToSteps)
{
    const auto& c = GetParam();
    const auto s = IrShape::fromKnobs (c.decay, c.p1, c.p2);
    EXPECT_EQ (s.length, c.length);
    EXPECT_EQ (s.attack, c.attack);
    EXPECT_EQ (s.reverse, c.reverse);
}

INSTANTIATE_TEST_SUITE_P (Knobs, IrShapeFromKnobs, ::testing::Values (
    KnobCase { "DecayZeroKeepsFivePercent", 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, false },
    KnobCase { "NegativeDecayKeepsFivePercent", -0.3f, 0.0f, 0.0f, 0.05f, 0.0f, false },
    KnobCase { "DecayOneKeepsAll", 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, false },
    KnobCase { "DecayAboveOneKeepsAll", 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, false },
    KnobCase { "DecayToHundredths", 0.4f, 0.0f, 0.0f, 0.43f, 0.0f, false },
    KnobCase { "NoiseBelowAStepIsTheSameLength", 0.4001f, 0.0f, 0.0f, 0.43f, 0.0f, false },
    KnobCase { "AttackToFiftieths", 0.0f, 0.013f, 0.0f, 0.05f, 0.02f, false },
    KnobCase { "AttackBelowHalfAStepIsZero", 0.0f, 0.009f, 0.0f, 0.05f, 0.0f, false },
    KnobCase { "ReverseAtExactlyHalf", 0.0f, 0.0f, 0.5f, 0.05f, 0.0f, true },
    KnobCase { "NoReverseJustBelowHalf", 0.0f, 0.0f, 0.4999f, 0.05f, 0.0f, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (IrShapeLength, DecayThatIsNoNumberKeepsTheWholeResponse)
{
    // A NaN length would reach the trim's sample count as an undefined conversion.
    EXPECT_EQ (aur::irLengthShare (std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_EQ (IrShape::fromKnobs (std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f).length, 1.0f);
}

// ---- trimming and padding ---------------------------------------------------

struct TrimCase
{
    const char* name;
    int fileLength;
    float length;
    int expected;
};

std::ostream& operator<< (std::ostream& os, const TrimCase& c) { return os << c.name; }

class IrTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P (IrTrim, KeepsTheFractionAndAtLeast64Samples)
{
    const auto& c = GetParam();
    const auto shaped = aur::shapeImpulseResponse (constant (3, c.fileLength), { c.length, 0.0f, false }, 48000.0);
    EXPECT_EQ (shaped.getNumChannels(), 3);
    EXPECT_EQ (shaped.getNumSamples(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Lengths, IrTrim, ::testing::Values (
    TrimCase { "Whole", 1000, 1.0f, 1000 },
    TrimCase { "Half", 1000, 0.5f, 500 },
    TrimCase { "FivePercent", 48000, 0.05f, 2400 },
    TrimCase { "FivePercentOfAShortFileIs64", 1000, 0.05f, 64 },
    TrimCase { "TenSampleFileIs64", 10, 1.0f, 64 },
    TrimCase { "EmptyFileIs64", 0, 1.0f, 64 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (IrShaping, PadsPastTheDecodedDataWithSilence)
{
    const auto shaped = aur::shapeImpulseResponse (counting (10), { 1.0f, 0.0f, false }, 48000.0);
    ASSERT_EQ (shaped.getNumSamples(), 64);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (shaped.getSample (0, i), (float) (i + 1)) << i;
    for (int i = 10; i < 64; ++i)
        EXPECT_EQ (shaped.getSample (0, i), 0.0f) << i;
}

TEST (IrShaping, ReverseTurnsEveryChannelAroundBeforeTheFades)
{
    auto file = counting (1000);
    const auto shaped = aur::shapeImpulseResponse (file, { 1.0f, 0.0f, true }, 48000.0);
    // Fade-out covers the last 100 samples; before it the reversed data is untouched.
    for (int k : { 0, 1, 500, 899 })
        EXPECT_EQ (shaped.getSample (0, k), (float) (1000 - k)) << k;
    // The fade-out applies to the end of the reversed response, where the file began.
    EXPECT_NEAR (shaped.getSample (0, 999), 0.01f, 1e-6f);
}

TEST (IrShaping, FadesOutTheLastTenth)
{
    const auto shaped = aur::shapeImpulseResponse (constant (2, 1000), { 1.0f, 0.0f, false }, 48000.0);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 899), 1.0f);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 900), 1.0f);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 950), 0.5f);
    EXPECT_NEAR (shaped.getSample (0, 999), 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ (shaped.getSample (1, 950), 1.0f);  // second channel holds 2.0
}

TEST (IrShaping, FadeOutIsAtLeast32Samples)
{
    const auto shaped = aur::shapeImpulseResponse (constant (1, 64), { 1.0f, 0.0f, false }, 48000.0);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 31), 1.0f);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 32), 1.0f);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 48), 0.5f);
    EXPECT_FLOAT_EQ (shaped.getSample (0, 63), 1.0f / 32.0f);
}

// ---- attack -----------------------------------------------------------------

struct AttackCase
{
    const char* name;
    int fileLength;
    double rate;
    float attack;
    int ramp;  // 0: the start is left untouched
};

std::ostream& operator<< (std::ostream& os, const AttackCase& c) { return os << c.name; }

class IrAttack : public ::testing::TestWithParam<AttackCase> {};

TEST_P (IrAttack, RampsTheStartInOverTheExpectedSamples)
{
    const auto& c = GetParam();
    const auto shaped = aur::shapeImpulseResponse (constant (2, c.fileLength), { 1.0f, c.attack, false }, c.rate);

    if (c.ramp == 0)
    {
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (shaped.getSample (ch, 0), (float) (ch + 1));
        return;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        const float full = (float) (ch + 1);
        EXPECT_EQ (shaped.getSample (ch, 0), 0.0f);
        EXPECT_FLOAT_EQ (shaped.getSample (ch, c.ramp / 2), full * (float) (c.ramp / 2) / (float) c.ramp);
        EXPECT_FLOAT_EQ (shaped.getSample (ch, c.ramp - 1), full * (float) (c.ramp - 1) / (float) c.ramp);
        EXPECT_FLOAT_EQ (shaped.getSample (ch, c.ramp), full);
    }
}

INSTANTIATE_TEST_SUITE_P (Attacks, IrAttack, ::testing::Values (
    // 64 samples: attack x 32 samples.
    AttackCase { "EightSamplesIsBelowTheThreshold", 64, 48000.0, 0.25f, 0 },
    AttackCase { "NineSamplesRamps", 64, 48000.0, 0.3f, 9 },
    AttackCase { "RampStopsWhereTheFadeOutStarts", 64, 48000.0, 1.0f, 32 },
    AttackCase { "HalfTheKeptLength", 1000, 48000.0, 0.5f, 250 },
    AttackCase { "NeverMoreThanAttackTimesOneSecond", 4000, 1000.0, 0.5f, 500 },
    AttackCase { "ZeroAttackLeavesTheStart", 1000, 48000.0, 0.0f, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---- status -----------------------------------------------------------------

TEST (IrStatusText, NameDurationAndKind)
{
    EXPECT_EQ (aur::irStatusText ("Hall A", 96000, 48000.0, 2), "Hall A  2.0 s  ST");
    EXPECT_EQ (aur::irStatusText ("Hall A", 96000, 48000.0, 3), "Hall A  2.0 s  ST");
    EXPECT_EQ (aur::irStatusText ("x", 4410, 44100.0, 1), "x  0.1 s  MONO");
    EXPECT_EQ (aur::irStatusText ("Big", 576000, 48000.0, 4), "Big  12.0 s  TRUE ST");
}
