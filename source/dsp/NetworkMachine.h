#pragma once

#include "AlgoReverb.h"

#include <cmath>

namespace aur
{
/** The feedback delay network as a machine of the engine strip: ROOM, HALL,
    CHAMBER, PLATE and CLOUD all run on this one network, voiced by the
    machine in the settings. */
class NetworkMachine
{
public:
    /** The network carries a sound on for at most its longest pre-delay
        (1.5 s), then its early-reflection line (0.25 s), the four diffusers
        (0.03 s each), the longest loop line (0.2 s) and its allpass (0.02 s),
        about 2.1 s in all, rounded up with a margin. */
    static constexpr double holdSeconds = 2.5;

    void prepare (double sampleRate, int /*maxBlock*/)
    {
        reverb.prepare (sampleRate);
        hold = (int) std::ceil (holdSeconds * sampleRate);
    }

    void reset() { reverb.reset(); }

    /** Every change of machine starts the network from silence: a new voicing
        never rings on in the old one's lines. */
    void machineChanged() { reverb.reset(); }

    void setSettings (const MachineSettings& s) { reverb.setSettings (s); }

    void process (float* inL, float* inR, float* outL, float* outR, int n) { reverb.process (inL, inR, outL, outR, n); }

    bool canSound() const { return true; }
    int restHold() const { return hold; }
    bool mayRest() const { return true; }
    bool wakesAtOnce() const { return false; }

    AlgoReverb reverb;

private:
    int hold = 0;
};

/** A machine with no signal path yet (the announced ones): it writes silence.
    It holds as long as the network, as the engine strip always held it. */
class SilentMachine
{
public:
    void prepare (double sampleRate, int /*maxBlock*/) { hold = (int) std::ceil (NetworkMachine::holdSeconds * sampleRate); }
    void reset() {}
    void machineChanged() {}
    void setSettings (const MachineSettings&) {}

    void process (float*, float*, float* outL, float* outR, int n)
    {
        for (int i = 0; i < n; ++i)
            outL[i] = outR[i] = 0.0f;
    }

    bool canSound() const { return false; }
    int restHold() const { return hold; }
    bool mayRest() const { return true; }
    bool wakesAtOnce() const { return false; }

private:
    int hold = 0;
};
} // namespace aur
