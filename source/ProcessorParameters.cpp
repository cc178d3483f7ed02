/*
 * Declares the parameters the host sees, with their ids, ranges, defaults and display text.
 * createLayout supplies the layout while the processor's parameter tree is being constructed,
 * adding one group for each engine and then the shared controls. It forms the engine ids through
 * pid, as findParams does when it looks the raw values up, so the names used in both places must
 * agree. The text functions affect only what is shown; the audio side reads the stored numbers.
 */
#include "PluginProcessor.h"
#include "dsp/EngineLevel.h"
#include "dsp/Machines.h"
#include "dsp/Routings.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;
constexpr int versionHint = 1;

// A new instance runs HALL on engine 1 and PLATE on engine 2, in parallel.
constexpr int engine1Machine = aur::machineIndex ("HALL");
constexpr int engine2Machine = aur::machineIndex ("PLATE");
constexpr int defaultRouting = aur::routingIndex ("PARALLELO");
// A negative index fails the build instead of reaching a choice parameter as its default.
static_assert (engine1Machine >= 0 && engine2Machine >= 0 && defaultRouting >= 0);

// A choice's raw value is its position in this list, so the order of aur::machines decides which
// machine a stored number selects.
juce::StringArray machineChoices()
{
    juce::StringArray choices;
    for (const auto& machine : aur::machines)
        choices.add (machine.name);
    return choices;
}

// 150 ms, a tenth of the range, sits at the knob's middle: ln 0.5 / ln 0.1.
constexpr float preDelaySkew = 0.30103f;

// The int is the length limit the framework passes to such functions; none of the formatters here
// uses it.
juce::String percentText (float v, int) { return juce::String (juce::roundToInt (v * 100.0f)) + "%"; }
juce::String millisecondText (float v, int) { return juce::String (juce::roundToInt (v)) + " ms"; }

juce::String decibelText (float v, int)
{
    if (v <= aur::mutedLevelDb)
        return "-inf dB";
    return juce::String ((double) v, 1) + " dB";
}

// Shows the distance from the centre as a rounded percentage: -0.25 becomes L25. Magnitudes under
// 0.005 would round to 0, so they read C rather than L0 or R0.
juce::String panText (float v, int)
{
    if (std::abs (v) < 0.005f)
        return "C";
    return juce::String (v < 0.0f ? "L" : "R") + juce::String (juce::roundToInt (std::abs (v * 100.0f)));
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      juce::String (*toText) (float, int),
                                                      const juce::String& label = {})
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, range, defaultValue,
                                                        FloatAttributes().withLabel (label).withStringFromValueFunction (toText));
}

juce::NormalisableRange<float> unitRange() { return { 0.0f, 1.0f }; }
} // namespace

// Engines count from 0 in the code but from 1 in the ids: pid (0, "decay") gives "e1_decay". Saved
// states find their parameters by these ids, so changing the form would orphan stored values.
juce::String AurevoProcessor::pid (int engine, const char* name)
{
    return "e" + juce::String (engine + 1) + "_" + name;
}

juce::AudioProcessorValueTreeState::ParameterLayout AurevoProcessor::createLayout()
{
    Layout layout;
    const auto machineNames = machineChoices();

    for (int e = 0; e < numEngines; ++e)
    {
        const auto suffix = " " + juce::String (e + 1);
        auto id = [e] (const char* name) { return juce::ParameterID { pid (e, name), versionHint }; };

        layout.add (std::make_unique<juce::AudioParameterChoice> (id ("type"), "Type" + suffix, machineNames,
                                                                  e == 0 ? engine1Machine : engine2Machine));
        layout.add (makeFloat (pid (e, "decay"), "Decay" + suffix, unitRange(), 0.55f, percentText));
        // The interval of 0 leaves the delay continuous, and the skew gives short times more of
        // the knob's travel.
        layout.add (makeFloat (pid (e, "pre"), "Pre-Delay" + suffix, { 0.0f, 1500.0f, 0.0f, preDelaySkew }, 20.0f, millisecondText, "ms"));
        layout.add (makeFloat (pid (e, "tone"), "Tone" + suffix, unitRange(), 0.5f, percentText));
        layout.add (makeFloat (pid (e, "mod"), "Mod" + suffix, unitRange(), 0.45f, percentText));
        layout.add (makeFloat (pid (e, "p1"), "Param 1" + suffix, unitRange(), 0.5f, percentText));
        layout.add (makeFloat (pid (e, "p2"), "Param 2" + suffix, unitRange(), 0.5f, percentText));
        layout.add (makeFloat (pid (e, "level"), "Level" + suffix, { -30.0f, 6.0f, 0.1f }, 0.0f, decibelText, "dB"));
        layout.add (makeFloat (pid (e, "pan"), "Pan" + suffix, { -1.0f, 1.0f, 0.01f }, 0.0f, panText));
        // Engine 1 starts on and engine 2 off, although both already have a machine chosen.
        layout.add (std::make_unique<juce::AudioParameterBool> (id ("on"), "On" + suffix, e == 0));
    }

    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "routing", versionHint }, "Routing",
                                                              juce::StringArray (aur::routingNames, aur::routingCount),
                                                              defaultRouting));
    layout.add (makeFloat ("mix", "Mix", unitRange(), 0.5f, percentText));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "wet100", versionHint }, "Send (solo effetto)", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "infinite", versionHint }, "Infinite", false));

    return layout;
}
