// The audio thread's side of the processor: preparation, block processing and
// routing, and the per-engine strip. Nothing here allocates or locks once
// prepareToPlay has returned.

#include "PluginProcessor.h"
#include "dsp/EngineLevel.h"
#include "dsp/IdleWatch.h"
#include "dsp/Machines.h"
#include "dsp/PreDelayGlide.h"
#include "dsp/WetLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
constexpr int minChunk = 64;
constexpr double mixRampSeconds = 0.03;
constexpr double engineRampSeconds = 0.05;
// A machine change fades the old machine out over 5 ms, but never over more
// than 384 samples, so that even at 192 kHz the fade ends inside the host block
// that brought the change and the next block of 512 already hears the new machine.
constexpr double machineFadeSeconds = 0.005;
constexpr int machineFadeMaxSamples = 384;
constexpr float dryClamp = 64.0f;        // runaway input is held here, 36 dB over full scale
constexpr float softKnee = 0.891f;       // about -1 dBFS; above it the clip bends towards 1
constexpr float softSpan = 0.109f;       // from the knee to full scale
// An engine rests only after its machine could hold nothing more: the longest
// pre-delay, then for the network its early-reflection line (0.25 s), the four
// diffusers (0.03 s each), the longest loop line (0.2 s) and its allpass
// (0.02 s), about 2.1 s in all; for IMPULSE the response itself.
constexpr double maxPreDelaySeconds = 0.001 * aur::maxPreDelayMs;
constexpr double networkHoldSeconds = 2.5;
constexpr double restMarginSeconds = 0.1;
constexpr int serieRouting = 0;
constexpr int splitRouting = 2;

/** to = from · gain, sample by sample along the glide; a settled gain is the
    same product for every sample, so it goes at vector speed. A second side
    (fromB/toB) shares the same gains. */
void scaleInto (juce::SmoothedValue<float>& gain, const float* fromA, const float* fromB,
                float* toA, float* toB, int n)
{
    if (! gain.isSmoothing())
    {
        const float g = gain.getTargetValue();
        juce::FloatVectorOperations::multiply (toA, fromA, g, n);
        if (toB != nullptr)
            juce::FloatVectorOperations::multiply (toB, fromB, g, n);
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

/** Dry and wet gains of the mix law: both full at mix 0.5, the dry side
    falling to 0 towards mix 1, the wet side rising from 0 up to mix 0.5; send
    mode is the wet side alone. */
std::pair<float, float> mixGains (float mix, bool sendMode)
{
    if (sendMode)
        return { 0.0f, 1.0f };
    return { std::min (1.0f, 2.0f * (1.0f - mix)), std::min (1.0f, 2.0f * mix) };
}

/** Left and right gains of an engine's level (dB) and balance pan (-1..1):
    the centre leaves both sides at full gain. */
std::pair<float, float> levelPanGains (float levelDb, float pan)
{
    const float gain = levelDb <= aur::mutedLevelDb ? 0.0f : std::pow (10.0f, 0.05f * levelDb);
    return { pan > 0.0f ? gain * (1.0f - pan) : gain, pan < 0.0f ? gain * (1.0f + pan) : gain };
}

/** Whether the machine gives any sound: only then is there a tail to fade out. */
bool machineSounds (const AurevoProcessor::Engine& e, int machine)
{
    return aur::runsNetwork (machine) || (aur::usesImpulseResponse (machine) && e.irReady.load());
}

/** Non-finite samples become 0, runaway ones are held at the clamp. Written
    without branches so that the loop over a chunk runs at vector speed. */
float cleanInput (float x)
{
    const float held = std::min (std::max (x, -dryClamp), dryClamp);
    return std::abs (x) <= std::numeric_limits<float>::max() ? held : 0.0f;
}

float softClip (float x)
{
    if (! std::isfinite (x))
        return 0.0f;
    const float a = std::abs (x);
    if (a <= softKnee)
        return x;
    const float y = softKnee + softSpan * std::tanh ((a - softKnee) / softSpan);
    return x < 0.0f ? -y : y;
}

void prepareEngine (AurevoProcessor::Engine& e, double fs, int maxBlock)
{
    e.reverb.prepare (fs);
    // A response already on its way is put in place now; the crossfade of the
    // next one follows the new rate.
    e.irHandover.settle (e.convA, e.convB);
    e.convA.prepare (fs);
    e.convB.prepare (fs);
    // Room for the longest pre-delay (1.5 s) with margin for the fractional read.
    e.irPreDelay.setTarget (0.0f);
    e.irPreDelay.allocate ((int) (1.6 * fs) + 16);
    e.irTiltStateL = e.irTiltStateR = 0.0f;
    e.scratch.setSize (2, maxBlock);
    e.scratchR.setSize (2, maxBlock);
    e.scratch.clear();
    e.scratchR.clear();
    e.inputFade.reset (fs, engineRampSeconds);
    e.levelGainL.reset (fs, engineRampSeconds);
    e.levelGainR.reset (fs, engineRampSeconds);
    e.machineFade.setLength (std::min (machineFadeMaxSamples, (int) std::floor (machineFadeSeconds * fs)));
    e.machineFade.snap (true);
    e.lastMachine = -1;
    e.idle.prepare();
}

/** After a non-finite wet sample, or when the engine falls asleep: silence
    every reverb, so a fault cannot recirculate and a wake starts from silence. */
void clearEngineAudio (AurevoProcessor::Engine& e)
{
    e.reverb.reset();
    e.convA.reset();
    e.convB.reset();
    e.irPreDelay.clear();
    e.irTiltStateL = e.irTiltStateR = 0.0f;
}

/** How long an engine must stay quiet before it may rest: longer than the
    machine can carry a sound on without the output showing any of it. */
int restHold (const AurevoProcessor::Engine& e, int machine, double fs)
{
    if (aur::usesImpulseResponse (machine))
    {
        const int response = std::max (e.convA.responseLength(), e.convB.responseLength());
        return (int) std::ceil ((maxPreDelaySeconds + restMarginSeconds) * fs) + response;
    }
    return (int) std::ceil (networkHoldSeconds * fs);
}

/** Resting also needs the machine settled: not leaving for another one, not
    fading in, and no response on its way in or crossfading. */
bool mayRest (const AurevoProcessor::Engine& e, int machine)
{
    if (machine != e.lastMachine || ! e.machineFade.isUp())
        return false;
    if (aur::usesImpulseResponse (machine))
        return ! (e.irHandover.isPending() || e.convA.isFading() || e.convB.isFading());
    return true;
}

/** Where a sleeping engine wakes within [from, n): its first sounding input
    sample, or at once when a response arrives that must crossfade in. */
int wakingSample (const AurevoProcessor::Engine& e, const float* l, const float* r, int from, int n)
{
    if (aur::usesImpulseResponse (e.lastMachine) && e.irHandover.isPending())
        return from;
    return aur::firstSound (l, r, from, n);
}
} // namespace

void AurevoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that reports no usable rate still gets a working plug-in.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 48000.0;

    currentSampleRate = sampleRate;
    // Responses are built for one rate: at another, every IMPULSE engine
    // reloads (from the cache) at the next timer tick.
    irLibrary.setProcessingRate (sampleRate);
    maxBlockSize = juce::jmax (minChunk, samplesPerBlock);

    for (auto& e : engines)
        prepareEngine (e, sampleRate, maxBlockSize);

    engineOut1.setSize (2, maxBlockSize);
    engineOut2.setSize (2, maxBlockSize);
    dryBuffer.setSize (2, maxBlockSize);
    engineOut1.clear();
    engineOut2.clear();
    dryBuffer.clear();
    flow.prepare (sampleRate, maxBlockSize);

    const int mixRamp = (int) std::floor (mixRampSeconds * sampleRate);
    dryGain.reset (mixRamp);
    wetGain.reset (mixRamp);
    startAtTheParameters = true;

    const float fs = (float) sampleRate;
    limiterEnv = 0.0f;
    limiterAttack = 1.0f - std::exp (-1.0f / (0.001f * fs));
    limiterRelease = 1.0f - std::exp (-1.0f / (0.35f * fs));
}

void AurevoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int C = buffer.getNumChannels();
    if (C == 0)
        return;
    const int n = buffer.getNumSamples();

    // Never prepared: nothing is sized yet, and the mix gains would be 0 anyway.
    if (dryBuffer.getNumSamples() < maxBlockSize)
    {
        buffer.clear();
        return;
    }

    const int routing = (int) param.routing.load();
    const float mix = param.mix.load();
    const bool sendMode = param.wet100.load() > 0.5f;
    const bool engine1On = param.engine[0].on.load() > 0.5f;
    const bool engine2On = param.engine[1].on.load() > 0.5f;

    const auto [dryTarget, wetTarget] = mixGains (mix, sendMode);
    dryGain.setTargetValue (dryTarget);
    wetGain.setTargetValue (wetTarget);

    // Nothing has sounded since preparation, so there is nothing to ramp from:
    // a transient on the first sample keeps its level. The parameters are read
    // here rather than in prepareToPlay, so a host's first block of automation
    // counts too.
    if (n > 0 && std::exchange (startAtTheParameters, false))
    {
        dryGain.setCurrentAndTargetValue (dryTarget);
        wetGain.setCurrentAndTargetValue (wetTarget);
        for (int i = 0; i < numEngines; ++i)
        {
            auto& e = engines[(size_t) i];
            const auto& p = param.engine[(size_t) i];
            e.inputFade.setCurrentAndTargetValue ((i == 0 ? engine1On : engine2On) ? 1.0f : 0.0f);
            const auto [gL, gR] = levelPanGains (p.level.load(), p.pan.load());
            e.levelGainL.setCurrentAndTargetValue (gL);
            e.levelGainR.setCurrentAndTargetValue (gR);
        }
    }

    // A mono output bus still comes with two channels when the input is stereo:
    // the one output must carry both sides, not only the left one.
    const bool monoOut = C < 2 || getTotalNumOutputChannels() < 2;
    const int outputChannels = monoOut ? 1 : 2;

    if (n > 0)
    {
        const bool stereoIn = C >= 2 && getTotalNumInputChannels() >= 2;
        const float on1 = engine1On ? 1.0f : 0.0f;
        const float on2 = engine2On ? 1.0f : 0.0f;

        float* d0 = dryBuffer.getWritePointer (0);
        float* d1 = dryBuffer.getWritePointer (1);
        float* w1L = engineOut1.getWritePointer (0);
        float* w1R = engineOut1.getWritePointer (1);
        float* w2L = engineOut2.getWritePointer (0);
        float* w2R = engineOut2.getWritePointer (1);

        for (int start = 0; start < n; start += maxBlockSize)
        {
            const int len = std::min (n - start, maxBlockSize);

            const float* inL = buffer.getReadPointer (0, start);
            const float* inR = C >= 2 ? buffer.getReadPointer (1, start) : inL;
            const float* rightSource = stereoIn ? inR : inL;
            for (int i = 0; i < len; ++i)
            {
                d0[i] = cleanInput (inL[i]);
                d1[i] = cleanInput (rightSource[i]);
            }

            flow.select (routing == splitRouting ? SignalFlow::split
                         : routing == serieRouting && engine1On ? SignalFlow::chain
                                                                : SignalFlow::parallel);
            if (flow.crossing())
            {
                crossEngineInputs (d0, d1, len, on1, on2);
            }
            else if (flow.current == SignalFlow::split)
            {
                processEngine (0, d0, d0, w1L, w1R, len, on1);
                processEngine (1, d1, d1, w2L, w2R, len, on2);
            }
            else if (flow.current == SignalFlow::chain)
            {
                processEngine (0, d0, d1, w1L, w1R, len, on1);
                // Engine 2 hears engine 1 before its level and pan.
                juce::FloatVectorOperations::multiply (w2L, w1L, 0.5f, len);
                juce::FloatVectorOperations::multiply (w2R, w1R, 0.5f, len);
                processEngine (1, w2L, w2R, w2L, w2R, len, on2);
            }
            else
            {
                processEngine (0, d0, d1, w1L, w1R, len, on1);
                processEngine (1, d0, d1, w2L, w2R, len, on2);
            }

            applyLevelPan (0, w1L, w1R, len);
            applyLevelPan (1, w2L, w2R, len);
            juce::FloatVectorOperations::add (w1L, w2L, len);
            juce::FloatVectorOperations::add (w1R, w2R, len);

            // Both engines asleep and the envelope at rest: the limiter has
            // nothing to follow and nothing to scale.
            const bool wetSilent = engines[0].wroteSilence && engines[1].wroteSilence && limiterEnv == 0.0f;
            const bool faulty = ! wetSilent && aur::limitWet (w1L, w1R, len, limiterEnv, limiterAttack, limiterRelease);
            if (faulty)
                for (auto& e : engines)
                    clearEngineAudio (e);

            float* out0 = buffer.getWritePointer (0, start);
            float* out1 = monoOut ? nullptr : buffer.getWritePointer (1, start);
            if (out1 != nullptr && mixInKnee (d0, d1, w1L, w1R, len))
            {
                std::memcpy (out0, w1L, sizeof (float) * (size_t) len);
                std::memcpy (out1, w1R, sizeof (float) * (size_t) len);
                continue;
            }
            for (int i = 0; i < len; ++i)
            {
                const float gd = dryGain.getNextValue();
                const float gw = wetGain.getNextValue();
                const float yL = softClip (d0[i] * gd + w1L[i] * gw);
                const float yR = softClip (d1[i] * gd + w1R[i] * gw);
                if (out1 != nullptr)
                {
                    out0[i] = yL;
                    out1[i] = yR;
                }
                else
                {
                    out0[i] = (yL + yR) * 0.5f;
                }
            }
        }
    }

    if (! buffer.hasBeenCleared())
        for (int ch = outputChannels; ch < C; ++ch)
            buffer.clear (ch, 0, n);
}

void AurevoProcessor::processEngine (int engine, const float* inL, const float* inR,
                                     float* outL, float* outR, int n, float onGain)
{
    auto& e = engines[(size_t) engine];
    const auto& p = param.engine[(size_t) engine];

    const int machine = aur::clampMachine (juce::roundToInt (p.type.load()));

    // The input goes to scratch first: callers may pass the outputs as inputs.
    float* s0 = e.scratch.getWritePointer (0);
    float* s1 = e.scratch.getWritePointer (1);
    e.inputFade.setTargetValue (onGain);
    scaleInto (e.inputFade, inL, inR, s0, s1, n);

    // First call after preparation: nothing sounds yet, so nothing fades.
    if (e.lastMachine < 0)
    {
        e.reverb.reset();
        e.lastMachine = machine;
        e.machineFade.snap (true);
    }
    if (! e.idle.enabled && e.idle.isAsleep())
        e.idle.wake();

    // A change lets the sounding machine fade out first, then clears the network
    // and fades the new machine in. The chunk may hold both. An engine at rest
    // runs nothing until its input sounds again.
    e.wroteSilence = true;
    for (int done = 0; done < n;)
    {
        if (e.idle.isAsleep())
        {
            // Asleep the machine is clear and silent: a new one takes over at
            // once, with nothing to fade.
            if (machine != e.lastMachine)
            {
                e.lastMachine = machine;
                e.machineFade.snap (true);
            }
            const int onset = wakingSample (e, s0, s1, done, n);
            juce::FloatVectorOperations::clear (outL + done, onset - done);
            juce::FloatVectorOperations::clear (outR + done, onset - done);
            e.idle.slept (onset - done);
            done = onset;
            if (done < n)
                e.idle.wake();
            continue;
        }

        if (machine != e.lastMachine && (e.machineFade.isDown() || ! machineSounds (e, e.lastMachine)))
        {
            e.reverb.reset();
            e.lastMachine = machine;
            e.machineFade.snap (false);
        }
        const bool leaving = machine != e.lastMachine;
        e.machineFade.moveTowards (! leaving);
        const int hold = restHold (e, e.lastMachine, currentSampleRate);
        int len = leaving ? std::min (n - done, e.machineFade.samplesToSilence()) : n - done;
        len = e.idle.runLength (len, hold);
        // Looked at before the machine runs: IMPULSE works on scratch in place.
        const int lastInput = e.idle.enabled ? aur::lastSound (s0 + done, s1 + done, len) : len - 1;
        runMachine (engine, e.lastMachine, done, len, outL + done, outR + done);
        e.wroteSilence = false;
        if (e.idle.ran (lastInput, outL + done, outR + done, len, hold) && mayRest (e, machine))
        {
            clearEngineAudio (e);
            e.idle.fallAsleep();
        }
        done += len;
    }
}

void AurevoProcessor::runMachine (int engine, int machine, int from, int n, float* outL, float* outR)
{
    auto& e = engines[(size_t) engine];
    const auto& p = param.engine[(size_t) engine];
    float* s0 = e.scratch.getWritePointer (0);
    float* s1 = e.scratch.getWritePointer (1);

    // Settled at 1 the fade leaves the signal untouched, bit for bit.
    const bool fading = ! e.machineFade.isUp();
    if (fading)
    {
        auto inputFade = e.machineFade; // the same gains again for the output below
        for (int i = from; i < from + n; ++i)
        {
            const float g = inputFade.next();
            s0[i] *= g;
            s1[i] *= g;
        }
    }

    const float tone = p.tone.load();
    const float pre = p.pre.load();

    if (aur::runsNetwork (machine))
    {
        aur::AlgoReverb::Settings s;
        s.machine = machine;
        s.decay = p.decay.load();
        s.pre = pre;
        s.tone = tone;
        s.mod = p.mod.load();
        s.p1 = p.p1.load();
        s.p2 = p.p2.load();
        s.infinite = param.infinite.load() > 0.5f;
        e.reverb.setSettings (s);
        e.reverb.process (s0 + from, s1 + from, outL, outR, n);
    }
    else if (aur::usesImpulseResponse (machine) && e.irReady.load())
    {
        // The chain works on the start of scratch.
        if (from > 0)
        {
            std::memmove (s0, s0 + from, sizeof (float) * (size_t) n);
            std::memmove (s1, s1 + from, sizeof (float) * (size_t) n);
        }
        processImpulseChain (engine, outL, outR, n, tone, pre);
    }
    else
    {
        // Announced machines and an IMPULSE with nothing loaded make no sound.
        juce::FloatVectorOperations::clear (outL, n);
        juce::FloatVectorOperations::clear (outR, n);
    }

    if (fading)
        for (int i = 0; i < n; ++i)
        {
            const float g = e.machineFade.next();
            outL[i] *= g;
            outR[i] *= g;
        }
}

void AurevoProcessor::crossEngineInputs (const float* d0, const float* d1, int n, float on1, float on2)
{
    float* g = flow.gain.getWritePointer (0);
    for (int i = 0; i < n; ++i)
        g[i] = flow.fade.next();

    // What a flow feeds an engine's side: a signal and its weight (engine 2
    // hears half of engine 1 in a chain).
    struct Feed
    {
        const float* signal;
        float weight;
    };
    const float* w1L = engineOut1.getReadPointer (0);
    const float* w1R = engineOut1.getReadPointer (1);
    auto feed = [&] (int kind, int engine, int side) -> Feed
    {
        if (kind == SignalFlow::split)
            return { engine == 0 ? d0 : d1, 1.0f };
        if (kind == SignalFlow::chain && engine == 1)
            return { side == 0 ? w1L : w1R, 0.5f };
        return { side == 0 ? d0 : d1, 1.0f };
    };
    auto cross = [&] (int engine, int side, float* to)
    {
        const auto was = feed (flow.previous, engine, side);
        const auto is = feed (flow.current, engine, side);
        for (int i = 0; i < n; ++i)
            to[i] = was.signal[i] * was.weight * (1.0f - g[i]) + is.signal[i] * is.weight * g[i];
    };

    float* in1L = flow.engine1Input.getWritePointer (0);
    float* in1R = flow.engine1Input.getWritePointer (1);
    cross (0, 0, in1L);
    cross (0, 1, in1R);
    processEngine (0, in1L, in1R, engineOut1.getWritePointer (0), engineOut1.getWritePointer (1), n, on1);

    // Engine 2's input is built in its own output buffer, as in a chain.
    float* w2L = engineOut2.getWritePointer (0);
    float* w2R = engineOut2.getWritePointer (1);
    cross (1, 0, w2L);
    cross (1, 1, w2R);
    processEngine (1, w2L, w2R, w2L, w2R, n, on2);
}

void AurevoProcessor::applyLevelPan (int engine, float* L, float* R, int n)
{
    auto& e = engines[(size_t) engine];
    const auto& p = param.engine[(size_t) engine];

    const auto [gL, gR] = levelPanGains (p.level.load(), p.pan.load());
    e.levelGainL.setTargetValue (gL);
    e.levelGainR.setTargetValue (gR);
    // Zeros stay zeros under a settled gain.
    if (e.wroteSilence && ! e.levelGainL.isSmoothing() && ! e.levelGainR.isSmoothing())
        return;
    scaleInto (e.levelGainL, L, nullptr, L, nullptr, n);
    scaleInto (e.levelGainR, R, nullptr, R, nullptr, n);
}

bool AurevoProcessor::mixInKnee (const float* d0, const float* d1, float* wL, float* wR, int n)
{
    if (dryGain.isSmoothing() || wetGain.isSmoothing())
        return false;
    const float gd = dryGain.getTargetValue();
    const float gw = wetGain.getTargetValue();
    // The dry input is clean (finite, within the clamp) and the limiter left
    // the wet sum finite, so the range of the mix says all about the clip.
    // The sum is formed as the per-sample path forms it, d·gd + w·gw.
    float* y = flow.gain.getWritePointer (0);
    for (auto [d, w] : { std::pair { d0, wL }, std::pair { d1, wR } })
    {
        juce::FloatVectorOperations::multiply (y, d, gd, n);
        juce::FloatVectorOperations::addWithMultiply (y, w, gw, n);
        const auto range = juce::FloatVectorOperations::findMinAndMax (y, n);
        if (range.getStart() < -softKnee || range.getEnd() > softKnee)
            return false;
    }
    // Every sample passes the clip unchanged: now write both sides.
    for (auto [d, w] : { std::pair { d0, wL }, std::pair { d1, wR } })
    {
        juce::FloatVectorOperations::multiply (w, gw, n);
        juce::FloatVectorOperations::addWithMultiply (w, d, gd, n);
    }
    return true;
}
