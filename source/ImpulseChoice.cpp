/*
 * Turns a choice of machine into parameter writes, each wrapped in its own host gesture.
 * chooseMachine passes IMPULSE on to chooseImpulse, which also sets two knobs to 0, and writes any
 * other machine straight to the type parameter.
 */
#include "ImpulseChoice.h"

#include "dsp/Machines.h"

#include <string_view>

namespace aur
{
namespace
{
// For IMPULSE the two machine knobs shape the response as it is loaded.
constexpr const char* attackKnob = "p1";
constexpr const char* reverseKnob = "p2";
// Renaming or swapping these captions in the machine table stops the build here, before the wrong
// knobs could be reset.
static_assert (std::string_view (machines[impulseMachine].p1Caption) == "ATTACK"
                   && std::string_view (machines[impulseMachine].p2Caption) == "REVERSE",
               "the knobs set to 0 on choosing IMPULSE are the ones the user sees as ATTACK and REVERSE");

void writeAsGesture (juce::RangedAudioParameter& param, float value)
{
    param.beginChangeGesture();
    // The host call takes a normalised value from 0 to 1, so the plain value is converted first.
    param.setValueNotifyingHost (param.convertTo0to1 (value));
    param.endChangeGesture();
}
} // namespace

void chooseImpulse (AurevoProcessor& processor, int engine)
{
    if (juce::roundToInt (processor.getMachineType (engine)) == AurevoProcessor::impulseMachine)
        return;

    auto& tree = processor.parameters;
    auto* type = tree.getParameter (AurevoProcessor::pid (engine, "type"));
    if (type == nullptr)
        return;

    // The machine first: in a host's history the knobs follow from it.
    writeAsGesture (*type, (float) AurevoProcessor::impulseMachine);
    // getValue is normalised too, so it is converted back before the comparison with 0.
    for (const char* knob : { attackKnob, reverseKnob })
        if (auto* param = tree.getParameter (AurevoProcessor::pid (engine, knob)))
            if (param->convertFrom0to1 (param->getValue()) != 0.0f)
                writeAsGesture (*param, 0.0f);
}

void chooseMachine (AurevoProcessor& processor, int engine, int machine)
{
    if (machine == AurevoProcessor::impulseMachine)
    {
        chooseImpulse (processor, engine);
        return;
    }
    if (auto* type = processor.parameters.getParameter (AurevoProcessor::pid (engine, "type")))
        writeAsGesture (*type, (float) machine);
}
} // namespace aur
