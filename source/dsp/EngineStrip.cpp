#include "EngineStrip.h"

#include "EngineLevel.h"
#include "SampleOps.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace aur
{
namespace
{
constexpr double engineRampSeconds = 0.05;
// A machine change fades the old machine out over 5 ms, but never over more
// than 384 samples, so that even at 192 kHz the fade ends inside the host block
// that brought the change and the next block of 512 already hears the new machine.
constexpr double machineFadeSeconds = 0.005;
constexpr int machineFadeMaxSamples = 384;

/** to = from · gain, sample by sample along the glide; a settled gain is the
    same product for every sample, so it goes at vector speed. A second side
    (fromB/toB) shares the same gains. */
void scaleInto (LinearRamp& gain, const float* fromA, const float* fromB, float* toA, float* toB, int n)
{
    if (! gain.isSmoothing())
    {
        const float g = gain.getTargetValue();
        ops::multiply (toA, fromA, g, n);
        if (toB != nullptr)
            ops::multiply (toB, fromB, g, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float g = gain.getNextValue();
        toA[i] = fromA[i] * g;
        if (toB != nullptr)
            toB[i] = fromB[i] * g;
    }
}

/** Left and right gains of an engine's level (dB) and balance pan (-1..1):
    the centre leaves both sides at full gain. */
std::pair<float, float> levelPanGains (float levelDb, float pan)
{
    const float gain = levelDb <= mutedLevelDb ? 0.0f : std::pow (10.0f, 0.05f * levelDb);
    return { pan > 0.0f ? gain * (1.0f - pan) : gain, pan < 0.0f ? gain * (1.0f + pan) : gain };
}
} // namespace

void EngineStrip::prepare (double fs, int maxBlock)
{
    rack.forEach ([fs, maxBlock] (auto& m) { m.prepare (fs, maxBlock); });
    maxChunk = maxBlock;
    scratch.assign (2 * (size_t) maxBlock, 0.0f);
    inputFade.reset (fs, engineRampSeconds);
    levelGainL.reset (fs, engineRampSeconds);
    levelGainR.reset (fs, engineRampSeconds);
    machineFade.setLength (std::min (machineFadeMaxSamples, (int) std::floor (machineFadeSeconds * fs)));
    machineFade.snap (true);
    lastMachine = -1;
    idle.prepare();
}

void EngineStrip::setSettings (const EngineSettings& s, bool infinite)
{
    // A host hands the same level and pan over block after block: the gains
    // (a pow) are worked out again only when one moved. A knob that is no
    // number never compares equal, so it is always worked out, as it always was.
    if (s.level != settings.level || s.pan != settings.pan)
        levelPan = levelPanGains (s.level, s.pan);
    settings = s;
    knobs = s.machineSettings (infinite);
}

void EngineStrip::startAtSettings()
{
    inputFade.setCurrentAndTargetValue (settings.on ? 1.0f : 0.0f);
    const auto [gL, gR] = levelPan;
    levelGainL.setCurrentAndTargetValue (gL);
    levelGainR.setCurrentAndTargetValue (gR);
}

void EngineStrip::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const int32_t machine = clampMachine (settings.machine);

    // The input goes to scratch first: callers may pass the outputs as inputs.
    float* s0 = scratch.data();
    float* s1 = scratch.data() + maxChunk;
    inputFade.setTargetValue (settings.on ? 1.0f : 0.0f);
    scaleInto (inputFade, inL, inR, s0, s1, n);

    // First call after preparation: nothing sounds yet, so nothing fades.
    if (lastMachine < 0)
    {
        rack.with (machine, [] (auto& m) { m.machineChanged(); });
        lastMachine = machine;
        machineFade.snap (true);
    }
    if (! idle.enabled && idle.isAsleep())
        idle.wake();

    // A change lets the sounding machine fade out first, then starts the new
    // machine from silence and fades it in. The chunk may hold both. An engine
    // at rest runs nothing until its input sounds again.
    silentChunk = true;
    for (int done = 0; done < n;)
    {
        if (idle.isAsleep())
        {
            // Asleep every machine is clear and silent: a new one takes over
            // at once, with nothing to fade.
            if (machine != lastMachine)
            {
                lastMachine = machine;
                machineFade.snap (true);
            }
            const int onset = wakingSample (s0, s1, done, n);
            ops::clear (outL + done, onset - done);
            ops::clear (outR + done, onset - done);
            idle.slept (onset - done);
            done = onset;
            if (done < n)
                idle.wake();
            continue;
        }

        if (machine != lastMachine
            && (machineFade.isDown() || ! rack.with (lastMachine, [] (const auto& m) { return m.canSound(); })))
        {
            rack.with (lastMachine, [] (auto& m) { m.machineChanged(); });
            if (machineAt (machine).kind != machineAt (lastMachine).kind)
                rack.with (machine, [] (auto& m) { m.machineChanged(); });
            lastMachine = machine;
            machineFade.snap (false);
        }
        const bool leaving = machine != lastMachine;
        machineFade.moveTowards (! leaving);
        const int hold = rack.with (lastMachine, [] (const auto& m) { return m.restHold(); });
        int len = leaving ? std::min (n - done, machineFade.samplesToSilence()) : n - done;
        len = idle.runLength (len, hold);
        // Looked at before the machine runs: a machine may work on scratch in place.
        const int lastInput = idle.enabled ? lastSound (s0 + done, s1 + done, len) : len - 1;
        runMachine (lastMachine, done, len, outL + done, outR + done);
        silentChunk = false;
        if (idle.ran (lastInput, outL + done, outR + done, len, hold)
            && machine == lastMachine && machineFade.isUp()
            && rack.with (machine, [] (const auto& m) { return m.mayRest(); }))
        {
            clearAudio();
            idle.fallAsleep();
        }
        done += len;
    }
}

int EngineStrip::wakingSample (const float* l, const float* r, int from, int n)
{
    if (rack.with (lastMachine, [] (const auto& m) { return m.wakesAtOnce(); }))
        return from;
    return firstSound (l, r, from, n);
}

void EngineStrip::runMachine (int32_t machine, int from, int n, float* outL, float* outR)
{
    float* s0 = scratch.data() + from;
    float* s1 = scratch.data() + maxChunk + from;

    // Settled at 1 the fade leaves the signal untouched, bit for bit.
    const bool fading = ! machineFade.isUp();
    if (fading)
    {
        auto inputGain = machineFade; // the same gains again for the output below
        for (int i = 0; i < n; ++i)
        {
            const float g = inputGain.next();
            s0[i] *= g;
            s1[i] *= g;
        }
    }

    knobs.machine = machine;
    rack.with (machine, [&] (auto& m)
    {
        m.setSettings (knobs);
        m.process (s0, s1, outL, outR, n);
    });

    if (fading)
        for (int i = 0; i < n; ++i)
        {
            const float g = machineFade.next();
            outL[i] *= g;
            outR[i] *= g;
        }
}

void EngineStrip::applyLevelPan (float* L, float* R, int n)
{
    const auto [gL, gR] = levelPan;
    levelGainL.setTargetValue (gL);
    levelGainR.setTargetValue (gR);
    // Zeros stay zeros under a settled gain, and every sample stays as it is
    // under a settled gain of exactly 1 (the level at 0 dB, the pan centred).
    const bool settled = ! levelGainL.isSmoothing() && ! levelGainR.isSmoothing();
    if (settled && (silentChunk || (gL == 1.0f && gR == 1.0f)))
        return;
    scaleInto (levelGainL, L, nullptr, L, nullptr, n);
    scaleInto (levelGainR, R, nullptr, R, nullptr, n);
}

void EngineStrip::clearAudio()
{
    rack.forEach ([] (auto& m) { m.reset(); });
}
} // namespace aur
