#pragma once

#include "IdleWatch.h"
#include "LinearRamp.h"
#include "MachineRack.h"
#include "MachineSettings.h"
#include "SwitchFade.h"

#include <utility>
#include <vector>

struct EngineStripTestAccess;

namespace aur
{
/** What one engine's parameters ask for in a block, decoded. */
struct EngineSettings
{
    int32_t machine = machineIndex ("HALL");  // a row of the machine table
    float decay = 0.5f;
    float pre = 20.0f;    // milliseconds
    float tone = 0.5f;
    float mod = 0.3f;
    float p1 = 0.5f;
    float p2 = 0.5f;
    float level = 0.0f;   // dB; at or below mutedLevelDb the engine is muted
    float pan = 0.0f;     // balance, -1..1
    bool on = true;

    /** The knobs as a machine takes them (the strip names the sounding machine
        itself when it runs one). */
    MachineSettings machineSettings (bool infinite) const
    {
        return { machine, decay, pre, tone, mod, p1, p2, infinite };
    }
};

/** One reverb engine: the on/off fade of its input, the machines it holds and
    the fade from one to another, the idle sleep, and its level and pan.

    A change of machine lets the sounding machine fade out first, then fades the
    new one in from silence; an engine that stays silent long enough rests
    (writes zeros and runs nothing) until its input sounds again. What a
    machine needs from the strip it tells through MachineRack, so the strip
    knows no machine by name.

    Audio thread only; prepare() allocates, nothing else does. */
class EngineStrip
{
public:
    void prepare (double sampleRate, int maxBlock);

    /** The block's settings, before process() and applyLevelPan(). */
    void setSettings (const EngineSettings& s, bool infinite);

    /** The input fade and the level start at the settings, with no ramp. */
    void startAtSettings();

    /** n samples (at most the prepared maximum) of the input, faded on or off,
        through the machine into outL/outR. The outputs may be the inputs. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);

    /** The engine's level and pan over its output, in place. */
    void applyLevelPan (float* L, float* R, int n);

    /** After a non-finite wet sample: every machine falls silent, so a fault
        cannot recirculate. */
    void clearAudio();

    /** The last chunk's machine output was all zeros (asleep throughout). */
    bool wroteSilence() const { return silentChunk; }

    /** Whether the engine may rest; off, it always runs its machine (the
        reference sleeping is measured against). */
    IdleWatch idle;

    MachineRack& machines() { return rack; }

private:
    friend struct ::EngineStripTestAccess;

    /** Machine `machine` over samples [from, from + n) of the faded input in
        scratch, written to outL/outR, under the machine fade. */
    void runMachine (int32_t machine, int from, int n, float* outL, float* outR);
    /** Asleep: where the engine wakes within [from, n). */
    int wakingSample (const float* l, const float* r, int from, int n);

    MachineRack rack;
    EngineSettings settings;
    /** Left and right gains of the settings' level and pan (those of the
        default level and pan until settings come). */
    std::pair<float, float> levelPan { 1.0f, 1.0f };
    MachineSettings knobs;
    int32_t lastMachine = -1;
    LinearRamp inputFade, levelGainL, levelGainR;
    /** Gain of the sounding machine on its input and output: a new machine
        waits until the old one has faded out, then fades in from silence. */
    SwitchFade machineFade;
    /** Both sides of the faded input: the first maxChunk samples left, then right. */
    std::vector<float> scratch;
    int maxChunk = 0;
    bool silentChunk = false;
};
} // namespace aur
