#pragma once

#include "PluginProcessor.h"

namespace aur
{
/** The user puts `engine` on IMPULSE, in the machine box or by choosing a file.
    An engine on another machine switches, and its ATTACK and REVERSE knobs go to
    0, so the response plays as the file holds it: forward, direct sound first.
    Each change is one host gesture, so the host records it; a knob already at 0
    is left alone, and an engine already on IMPULSE keeps its knobs. A restored
    session or host automation never comes here: it keeps what it holds.
    Message thread. */
void chooseImpulse (AurevoProcessor& processor, int engine);

/** The user picks `machine` for `engine` in the machine box: IMPULSE as above,
    any other machine written as one host gesture. */
void chooseMachine (AurevoProcessor& processor, int engine, int machine);
} // namespace aur
