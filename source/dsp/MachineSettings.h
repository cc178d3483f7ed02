#pragma once

#include "Machines.h"

#include <cstdint>

namespace aur
{
/** The knob snapshot an engine hands its machine every chunk: the engine's
    machine and knobs and the shared INFINITE, already decoded from the
    parameters. Each machine reads the knobs it has a use for. */
struct MachineSettings
{
    int32_t machine = machineIndex ("HALL");
    float decay = 0.5f;
    float pre = 20.0f;   // milliseconds
    float tone = 0.5f;
    float mod = 0.3f;
    float p1 = 0.5f;
    float p2 = 0.5f;
    bool infinite = false;
};
} // namespace aur
