#pragma once

#include "dsp/Machines.h"

#include <juce_core/juce_core.h>

namespace aur
{
/** Display name of a machine index ("ROOM" ... "NONLINEAR"); empty outside the table. */
inline juce::String machineName (int index)
{
    return isMachine (index) ? juce::String (machines[index].name) : juce::String();
}
} // namespace aur
