#pragma once

#include <juce_core/juce_core.h>

namespace aur
{
/** Display name of machine index 0..11 ("ROOM" ... "NONLINEAR"); empty outside that range. */
juce::String machineName (int index);
} // namespace aur
