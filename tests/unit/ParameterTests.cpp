/*
 * Checks the parameters a freshly built processor offers its host: their order, identifiers,
 * ranges, defaults and displayed text. One table holds the expected list and is compared row by
 * row with what the processor reports. Smaller tests then cover identifier building, choice names,
 * the pre-delay curve, value text and snapping. Each test builds its own processor when it needs
 * one, so no state passes between them.
 */
#include "PluginProcessor.h"
#include "MachineNames.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind { choice, floating, boolean };

struct ParamRow
{
    const char* id;
    const char* name;
    Kind kind;
    // An interval of 0 means continuous. A skew of 1 is linear; below 1 it gives the low end of
    // the range more of the knob's travel.
    float min, max, interval, skew, defaultValue;
    const char* label;
    const char* defaultText;
};

// The host's view of every parameter, in the order it lists them.
const ParamRow table[] = {
    { "e1_type", "Type 1", Kind::choice, 0, 11, 1, 1, 1, "", "HALL" },
    { "e1_decay", "Decay 1", Kind::floating, 0, 1, 0, 1, 0.55f, "", "55%" },
    { "e1_pre", "Pre-Delay 1", Kind::floating, 0, 1500, 0, 0.30103f, 20, "ms", "20 ms" },
    { "e1_tone", "Tone 1", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "e1_mod", "Mod 1", Kind::floating, 0, 1, 0, 1, 0.45f, "", "45%" },
    { "e1_p1", "Param 1 1", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "e1_p2", "Param 2 1", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "e1_level", "Level 1", Kind::floating, -30, 6, 0.1f, 1, 0, "dB", "0.0 dB" },
    { "e1_pan", "Pan 1", Kind::floating, -1, 1, 0.01f, 1, 0, "", "C" },
    { "e1_on", "On 1", Kind::boolean, 0, 1, 1, 1, 1, "", "On" },
    { "e2_type", "Type 2", Kind::choice, 0, 11, 1, 1, 3, "", "PLATE" },
    { "e2_decay", "Decay 2", Kind::floating, 0, 1, 0, 1, 0.55f, "", "55%" },
    { "e2_pre", "Pre-Delay 2", Kind::floating, 0, 1500, 0, 0.30103f, 20, "ms", "20 ms" },
    { "e2_tone", "Tone 2", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "e2_mod", "Mod 2", Kind::floating, 0, 1, 0, 1, 0.45f, "", "45%" },
    { "e2_p1", "Param 1 2", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "e2_p2", "Param 2 2", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "e2_level", "Level 2", Kind::floating, -30, 6, 0.1f, 1, 0, "dB", "0.0 dB" },
    { "e2_pan", "Pan 2", Kind::floating, -1, 1, 0.01f, 1, 0, "", "C" },
    { "e2_on", "On 2", Kind::boolean, 0, 1, 1, 1, 0, "", "Off" },
    { "routing", "Routing", Kind::choice, 0, 2, 1, 1, 1, "", "PARALLELO" },
    { "mix", "Mix", Kind::floating, 0, 1, 0, 1, 0.5f, "", "50%" },
    { "wet100", "Send (solo effetto)", Kind::boolean, 0, 1, 1, 1, 0, "", "Off" },
    { "infinite", "Infinite", Kind::boolean, 0, 1, 1, 1, 0, "", "Off" },
};

// Takes a real value, though getText expects a normalised one. The conversion snaps to the
// parameter's interval first, so a pan of 0.004 becomes 0 and reads "C". A length of 0 leaves the
// text uncut.
juce::String textAt (juce::RangedAudioParameter& p, float realValue)
{
    return p.getText (p.convertTo0to1 (realValue), 0);
}
} // namespace

TEST (Parameters, HostSeesTheTableInOrder)
{
    AurevoProcessor processor;
    const auto& params = processor.getParameters();
    // Must stop the test on a mismatch: the loop below indexes the table by the processor's count
    // and would run past its end if there were more parameters than rows.
    ASSERT_EQ (params.size(), (int) std::size (table));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        // 100 is a maximum length, longer than any name in the table, so nothing is truncated.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getVersionHint(), 1);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_NEAR (range.skew, row.skew, 1e-6);

        // The default comes back normalised, so it is converted to real units before it meets the
        // row.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1e-6);
        // The raw value is the atomic held by the parameter state, already in real units, so it
        // needs no conversion.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue, 1e-6);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);

        switch (row.kind)
        {
            case Kind::choice:   EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr); break;
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr); break;
            case Kind::boolean:  EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
        }
    }
}

// The engine index counts from 0 while the identifiers count from 1: index 0 gives the prefix
// "e1_".
TEST (Parameters, IdentifiersComeFromEngineIndex)
{
    EXPECT_EQ (AurevoProcessor::pid (0, "p1"), "e1_p1");
    EXPECT_EQ (AurevoProcessor::pid (1, "type"), "e2_type");
    EXPECT_EQ (AurevoProcessor::pid (0, "decay"), "e1_decay");
}

TEST (Parameters, ChoicesNameEveryMachineAndRouting)
{
    AurevoProcessor processor;
    const juce::StringArray machines { "ROOM", "HALL", "CHAMBER", "PLATE", "SPRING", "IMPULSE",
                                       "CLOUD", "SHIMMER", "BLOOM", "CHORALE", "MAGNETO", "NONLINEAR" };
    for (auto* id : { "e1_type", "e2_type" })
    {
        auto* type = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (type->choices, machines);
    }
    // The name function must agree with the choice list index by index, since a type parameter's
    // value is a position in that list.
    for (int m = 0; m < machines.size(); ++m)
        EXPECT_EQ (aur::machineName (m), machines[m]);

    auto* routing = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("routing"));
    ASSERT_NE (routing, nullptr);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ (routing->choices, (juce::StringArray { "SERIE", "PARALLELO", "SPLIT" }));
}

TEST (Parameters, PreDelayKnobMiddleIs150Milliseconds)
{
    AurevoProcessor processor;
    auto* pre = processor.parameters.getParameter ("e1_pre");
    // With skew 0.30103 the midpoint maps to 0.5^(1/0.30103) = 0.1 of the range, and 0.1 x 1500 =
    // 150 ms.
    EXPECT_NEAR (pre->convertFrom0to1 (0.5f), 150.0f, 0.05f);
    EXPECT_NEAR (pre->convertTo0to1 (1500.0f), 1.0f, 1e-6);
}

struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

// Lets GoogleTest name a failing case by parameter and value instead of dumping its bytes.
std::ostream& operator<< (std::ostream& os, const TextCase& c) { return os << c.id << " = " << c.value; }

class ParameterText : public ::testing::TestWithParam<TextCase> {};

TEST_P (ParameterText, ValueToText)
{
    AurevoProcessor processor;
    const auto& c = GetParam();
    auto* p = processor.parameters.getParameter (c.id);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (textAt (*p, c.value), c.text);
}

// The cases sit around the switches in wording: level still reads "-inf dB" at -29.9 but a number
// at -29.8, and pan leaves "C" at its first step, 0.01.
INSTANTIATE_TEST_SUITE_P (Texts, ParameterText, ::testing::Values (
    TextCase { "e1_level", -30.0f, "-inf dB" },
    TextCase { "e1_level", -29.9f, "-inf dB" },
    TextCase { "e1_level", -29.8f, "-29.8 dB" },
    TextCase { "e1_level", -12.5f, "-12.5 dB" },
    TextCase { "e2_level", 6.0f, "6.0 dB" },
    TextCase { "e1_pan", 0.004f, "C" },
    TextCase { "e1_pan", -0.004f, "C" },
    TextCase { "e1_pan", 0.01f, "R1" },
    TextCase { "e1_pan", -0.25f, "L25" },
    TextCase { "e2_pan", -1.0f, "L100" },
    TextCase { "e2_pan", 1.0f, "R100" },
    TextCase { "e1_decay", 0.0f, "0%" },
    TextCase { "e1_tone", 0.454f, "45%" },
    TextCase { "mix", 1.0f, "100%" },
    TextCase { "e1_pre", 150.0f, "150 ms" },
    TextCase { "e2_pre", 1500.0f, "1500 ms" },
    TextCase { "e1_type", 5.0f, "IMPULSE" },
    TextCase { "routing", 2.0f, "SPLIT" }));

TEST (Parameters, SteppedParametersSnapToTheirInterval)
{
    AurevoProcessor processor;
    auto* level = processor.parameters.getParameter ("e1_level");
    auto* pan = processor.parameters.getParameter ("e1_pan");
    auto* decay = processor.parameters.getParameter ("e1_decay");

    // -12.46 lies 175.4 steps of 0.1 above -30, which rounds to 175 steps, or -12.5.
    EXPECT_NEAR (level->convertFrom0to1 (level->convertTo0to1 (-12.46f)), -12.5f, 1e-4);
    EXPECT_NEAR (pan->convertFrom0to1 (pan->convertTo0to1 (0.333f)), 0.33f, 1e-5);
    // Decay has interval 0, so the same 0.333 that pan rounds to 0.33 must survive the round trip
    // unrounded.
    EXPECT_NEAR (decay->convertFrom0to1 (decay->convertTo0to1 (0.333f)), 0.333f, 1e-6);
}
