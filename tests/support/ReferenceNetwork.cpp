#include "ReferenceNetwork.h"
#include "dsp/LfoSine.h"
#include "dsp/Machines.h"
#include "dsp/PreDelayFade.h"
#include "dsp/PreDelayGlide.h"

#include <algorithm>
#include <cmath>

namespace aur
{
namespace
{
constexpr float twoPi = 6.2831853f;

// Line lengths and loop allpass delays in ms at size 1, modulation rates in Hz.
// Mutually prime-ish lengths spread the modes; the rates never share a period.
constexpr float baseMs[ReferenceNetwork::numLines] = { 23.1f, 27.7f, 31.3f, 35.9f, 37.9f, 41.7f, 45.1f, 47.3f,
                                                 53.1f, 57.7f, 61.7f, 67.9f, 71.3f, 79.3f, 83.9f, 89.7f };
constexpr float apMs[ReferenceNetwork::numLines] = { 2.1f, 3.7f, 2.9f, 4.3f, 3.1f, 5.3f, 2.3f, 4.7f,
                                               3.3f, 6.1f, 2.7f, 5.9f, 3.9f, 6.7f, 4.1f, 7.3f };
constexpr float rate[ReferenceNetwork::numLines] = { 0.21f, 0.27f, 0.33f, 0.41f, 0.47f, 0.53f, 0.59f, 0.67f,
                                               0.73f, 0.79f, 0.87f, 0.93f, 1.01f, 1.09f, 1.17f, 1.27f };

// Input diffuser delays in ms at size 1; the two sides differ to decorrelate them.
constexpr float diffuserMsL[ReferenceNetwork::numDiffusers] = { 4.7f, 3.6f, 12.7f, 9.3f };
constexpr float diffuserMsR[ReferenceNetwork::numDiffusers] = { 5.3f, 3.1f, 11.9f, 8.7f };

// Early-reflection taps in ms at tap scale 1, and their alternating, falling gains (-0.78)^i.
constexpr float erMsL[ReferenceNetwork::numTaps] = { 7.1f, 11.3f, 17.9f, 23.4f, 29.8f, 37.2f, 43.9f, 53.6f };
constexpr float erMsR[ReferenceNetwork::numTaps] = { 8.3f, 12.9f, 16.1f, 25.7f, 31.1f, 35.4f, 46.2f, 51.0f };

struct TapGains
{
    float g[ReferenceNetwork::numTaps] {};
    constexpr TapGains()
    {
        float v = 1.0f;
        for (int i = 0; i < ReferenceNetwork::numTaps; ++i, v *= -0.78f)
            g[i] = v;
    }
};
constexpr TapGains erGain;

constexpr float paramGlide = 0.0015f;    // one-pole glide per sample, about 14 ms at 48 kHz
// The modulation depth glides through two such stages, twice as fast each, so
// a read starts and ends its move at rest.
constexpr float delayGlide = 2.0f * paramGlide;
constexpr float delayFadeSeconds = 0.01f;  // crossfade of an integer delay to a new length
constexpr float lineFadeSeconds = 0.05f;   // crossfade of the lines to new lengths
constexpr float freezeHoldSeconds = 0.05f; // from modulated reads to held ones and back
// The output blocker's corner (fourth order): 20 Hz loses 0.003 dB, 5 Hz 16 dB.
constexpr float dcBlockerHz = 8.0f;
constexpr float denormalGuard = 1.0e-18f;

// Output matrix: left flips odd lines, right flips by bits 1 and 2; the first
// eight lines lean left, the last eight right.
constexpr float signLeft (int k) { return (k & 1) ? -1.0f : 1.0f; }
constexpr float signRight (int k) { return ((k & 2) ? -1.0f : 1.0f) * ((k & 4) ? -1.0f : 1.0f); }
constexpr float weightLeft (int k) { return k < 8 ? 1.0f : 0.8f; }
constexpr float weightRight (int k) { return k < 8 ? 0.8f : 1.0f; }

int delayAtLeastOne (float samples)
{
    const auto d = (int32_t) samples;
    return d < 2 ? 1 : d;
}

void glide (float& value, float target, float amount) { value += (target - value) * amount; }

/** The same glide for gains and coefficients, landing exactly on the target:
    a plain one-pole stalls a few thousand ulps short of it, which a frozen loop
    at a gain of 1 would lose on every pass. */
void glideExactly (float& value, float target, float amount)
{
    const float next = value + (target - value) * amount;
    value = next == value ? target : next;
}
} // namespace

float ReferenceNetwork::decaySeconds (int32_t machine, float decay)
{
    const auto& v = voicingFor (machine);
    return v.tMin * std::pow (v.ratio, std::clamp (decay, 0.0f, 1.0f));
}

void ReferenceNetwork::prepare (double rate)
{
    sampleRate = (float) rate;
    const float fs = sampleRate;

    preDelayL.allocate ((int) (fs * 1.6f) + 12);
    preDelayR.allocate ((int) (fs * 1.6f) + 12);
    for (auto& line : lines)
        line.allocate ((int) (fs * 0.2f) + 72);
    for (auto& ap : loopAllpass)
        ap.line.allocate ((int) (fs * 0.02f) + 16);
    for (int i = 0; i < numDiffusers; ++i)
    {
        diffuserL[i].line.allocate ((int) (fs * 0.03f) + 16);
        diffuserR[i].line.allocate ((int) (fs * 0.03f) + 16);
    }
    erLineL.allocate ((int) (fs * 0.25f) + 8);
    erLineR.allocate ((int) (fs * 0.25f) + 8);
    preDelayFade.setLength (preDelayFadeSamples (fs));

    const auto fadeSamples = (int32_t) (delayFadeSeconds * fs);
    lineFadeSamples = std::max<int32_t> (1, (int32_t) (lineFadeSeconds * fs));
    lineFadeLeft = 0;
    linePacing.prepare (fs);
    for (auto& ap : loopAllpass)
        ap.delay.setFadeSamples (fadeSamples);
    for (int i = 0; i < numDiffusers; ++i)
    {
        diffuserL[i].delay.setFadeSamples (fadeSamples);
        diffuserR[i].delay.setFadeSamples (fadeSamples);
    }
    for (int i = 0; i < numTaps; ++i)
    {
        erTapL[i].setFadeSamples (fadeSamples);
        erTapR[i].setFadeSamples (fadeSamples);
    }
    holdSamples = std::max<int32_t> (1, (int32_t) (freezeHoldSeconds * fs));
    holdPosition = 0;
    holdWanted = false;
    dcBlockL.setCutoff (dcBlockerHz, fs);
    dcBlockR.setCutoff (dcBlockerHz, fs);

    reset();
    primed = false;
}

void ReferenceNetwork::reset()
{
    preDelayL.clear();
    preDelayR.clear();
    for (auto& line : lines)
        line.clear();
    for (auto& ap : loopAllpass)
        ap.line.clear();
    for (int i = 0; i < numDiffusers; ++i)
    {
        diffuserL[i].line.clear();
        diffuserR[i].line.clear();
    }
    erLineL.clear();
    erLineR.clear();

    tiltStateL = tiltStateR = 0.0f;
    dcBlockL.clear();
    dcBlockR.clear();
    for (int k = 0; k < numLines; ++k)
    {
        lowState[k] = 0.0f;
        dampState[k] = 0.0f;
        lfoPhase[k] = (float) k / (float) numLines;
    }
}

void ReferenceNetwork::setSettings (const Settings& s)
{
    settings = s;
    const float fs = sampleRate;
    const auto& v = voicingFor (s.machine);
    const float size = v.size (s.p1);
    const float a = v.diffusion (s.p1, s.p2);
    const float b = v.loopGain (s.p1, s.p2);
    const float lowEnd = v.lowEnd (s.p1, s.p2);

    const float T = decaySeconds (s.machine, s.decay);
    const float rt = rtFactor * T;

    // Long voicings get less input so the dense tail does not build up louder.
    const float Fe = T / v.refDecay > 1.0f ? v.inLevel * std::pow (T / v.refDecay, -0.36f) : v.inLevel;

    const float maxLine = (float) (lines[0].mask - 32);
    const float apSize = std::clamp (size, 0.4f, 1.4f);
    for (int k = 0; k < numLines; ++k)
    {
        const float wanted = std::min (maxLine, baseMs[k] * 0.001f * size * fs);
        if (wanted != lineDelayTarget[k])
            linePacing.targetMoved();
        lineDelayTarget[k] = wanted;
        const int32_t allpassLength = delayAtLeastOne (apMs[k] * 0.001f * apSize * fs);
        if (allpassLength != allpassWanted[k])
            linePacing.targetMoved();
        allpassWanted[k] = allpassLength;
        if (! primed)
            loopAllpass[k].delay.moveTo (allpassLength);
    }
    loopAllpassGainTarget = s.infinite ? std::min (0.5f, b) : b;

    // LOW END scales the low band's time from x0.5 (0) through x1 (0.5) to x2 (1).
    lineRtHigh = rt;
    lineRtLow = rt * 0.5f * std::pow (2.0f, 2.0f * lowEnd);
    linesLossless = s.infinite;
    const float dSize = std::clamp (size, 0.3f, 1.2f);
    for (int i = 0; i < numDiffusers; ++i)
    {
        const int32_t wanted[] = { delayAtLeastOne (diffuserMsL[i] * 0.001f * dSize * fs),
                                   delayAtLeastOne (diffuserMsR[i] * 0.001f * dSize * fs) };
        for (int side = 0; side < 2; ++side)
        {
            if (wanted[side] != diffuserWanted[side][i])
                linePacing.targetMoved();
            diffuserWanted[side][i] = wanted[side];
        }
        if (! primed)
        {
            diffuserL[i].delay.moveTo (wanted[0]);
            diffuserR[i].delay.moveTo (wanted[1]);
        }
    }
    // A new length is taken up at once unless the lines still cross to the
    // last one or that one began too short a while ago.
    if (! primed)
        std::copy (std::begin (lineDelayTarget), std::end (lineDelayTarget), lineDelay);
    else if (lineFadeLeft == 0 && linePacing.mayBegin())
        takeUpLineTarget();
    setLineGainTargets();

    diffusionTarget = a;

    const float tapScale = size < 0.25f ? 0.4f : 1.6f * std::min (size, 1.5f);
    for (int i = 0; i < numTaps; ++i)
    {
        erTapL[i].moveTo (std::min (erLineL.mask - 8, (int32_t) (erMsL[i] * 0.001f * tapScale * fs)));
        erTapR[i].moveTo (std::min (erLineR.mask - 8, (int32_t) (erMsR[i] * 0.001f * tapScale * fs)));
    }
    erLevelTarget = v.erLevel;

    if (s.infinite)
    {
        dampCoefTarget = 1.0f;
        inputGainTarget = 0.0f;
    }
    else
    {
        const float fc = std::min (1500.0f * std::pow (12.0f, s.tone) * v.dampScale, 0.45f * fs);
        dampCoefTarget = 1.0f - std::exp (-twoPi * fc / fs);
        inputGainTarget = Fe;
    }

    lowSplitCoef = 1.0f - std::exp (-1570.7964f / fs);  // 2 pi 250 Hz
    tiltSplitCoef = 1.0f - std::exp (-5654.8667f / fs); // 2 pi 900 Hz

    const float t = std::pow (2.5f, 2.0f * s.tone - 1.0f);
    tiltHighGainTarget = v.outLevel * t;
    tiltLowGainTarget = v.outLevel / std::sqrt (t);

    modDepthTarget = v.modMs * s.mod * 0.001f * fs;
    invSampleRate = 1.0f / fs;
    const DelayLine* preDelaySides[] = { &preDelayL, &preDelayR };
    preDelayFade.moveTo (preDelaySamplesFor (s.pre, fs), preDelaySides, 2, preDelayL.writeIndex - 1);

    if (! primed)
    {
        std::copy (std::begin (lineDelay), std::end (lineDelay), lineDelayFrom);
        lineFadeLeft = 0;
        std::copy (std::begin (gainHighTarget), std::end (gainHighTarget), gainHigh);
        std::copy (std::begin (gainLowTarget), std::end (gainLowTarget), gainLow);
        modDepth = modDepthEased = modDepthTarget;
        inputGain = inputGainTarget;
        preDelayFade.jumpToTarget();
        loopAllpassGain = loopAllpassGainTarget;
        diffusion = diffusionTarget;
        erLevel = erLevelTarget;
        dampCoef = dampCoefTarget;
        tiltHighGain = tiltHighGainTarget;
        tiltLowGain = tiltLowGainTarget;
        for (auto& ap : loopAllpass)
            ap.delay.jumpTo (ap.delay.target());
        for (int i = 0; i < numDiffusers; ++i)
        {
            diffuserL[i].delay.jumpTo (diffuserL[i].delay.target());
            diffuserR[i].delay.jumpTo (diffuserR[i].delay.target());
        }
        for (int i = 0; i < numTaps; ++i)
        {
            erTapL[i].jumpTo (erTapL[i].target());
            erTapR[i].jumpTo (erTapR[i].target());
        }
        if (s.infinite)
            chooseHeldDelays();
        holdPosition = s.infinite ? holdSamples : 0;
        primed = true;
    }

    // New held lengths only while nothing of the old held reads is heard: a
    // freeze taken again during its release keeps the lengths it had.
    if (s.infinite && holdPosition == 0)
        chooseHeldDelays();
    holdWanted = s.infinite;
}

void ReferenceNetwork::setLineGainTargets()
{
    // 60 dB of loss after rt seconds of loop time: gain = 10^(-3 L / (rt fs)).
    for (int k = 0; k < numLines; ++k)
    {
        if (linesLossless)
        {
            gainHighTarget[k] = 1.0f;
            gainLowTarget[k] = 1.0f;
            continue;
        }
        const float loopLength = (float) loopAllpass[k].delay.target() + lineDelay[k];
        gainHighTarget[k] = std::pow (10.0f, -3.0f * loopLength / (lineRtHigh * sampleRate));
        gainLowTarget[k] = std::pow (10.0f, -3.0f * loopLength / (lineRtLow * sampleRate));
    }
}

bool ReferenceNetwork::takeUpLineTarget()
{
    bool moved = false;
    for (int k = 0; k < numLines; ++k)
        moved = moved || lineDelayTarget[k] != lineDelay[k] || allpassWanted[k] != loopAllpass[k].delay.target();
    for (int i = 0; i < numDiffusers; ++i)
        moved = moved || diffuserWanted[0][i] != diffuserL[i].delay.target() || diffuserWanted[1][i] != diffuserR[i].delay.target();
    if (! moved)
        return false;
    // Each read keeps the gain of its own length: the old gain fades out with
    // the old read, the new one (where the gain stands times the loss of the
    // length gained) fades in with the new.
    // The loop allpasses and the input diffusers move with the lines.
    for (int i = 0; i < numDiffusers; ++i)
    {
        diffuserL[i].delay.moveTo (diffuserWanted[0][i]);
        diffuserR[i].delay.moveTo (diffuserWanted[1][i]);
    }
    for (int k = 0; k < numLines; ++k)
    {
        loopAllpass[k].delay.moveTo (allpassWanted[k]);
        lineDelayFrom[k] = lineDelay[k];
        gainHighFrom[k] = gainHigh[k];
        gainLowFrom[k] = gainLow[k];
        const float added = lineDelayTarget[k] - lineDelay[k];
        lineDelay[k] = lineDelayTarget[k];
        if (! linesLossless)
        {
            gainHigh[k] *= std::pow (10.0f, -3.0f * added / (lineRtHigh * sampleRate));
            gainLow[k] *= std::pow (10.0f, -3.0f * added / (lineRtLow * sampleRate));
        }
    }
    lineFadeLeft = lineFadeSamples;
    linePacing.fadeBegan();
    return true;
}

void ReferenceNetwork::chooseHeldDelays()
{
    // While the hold fades in, the LFOs turn on by half the fade on average.
    const float restingAdvance = 0.5f * (float) holdSamples * invSampleRate;
    for (int k = 0; k < numLines; ++k)
    {
        float ph = lfoPhase[k] + rate[k] * restingAdvance;
        ph -= std::floor (ph);
        const float d = std::max (1.0f, (std::sin (twoPi * ph) + 1.0f) * modDepth + lineDelay[k]);
        heldDelay[k] = (int32_t) (d + 0.5f);
    }
}

void ReferenceNetwork::process (const float* inL, const float* inR, float* outL, float* outR, int n)
{
    float tap[numLines];
    float z[numLines];

    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < numLines; ++k)
        {
            glideExactly (gainHigh[k], gainHighTarget[k], paramGlide);
            glideExactly (gainLow[k], gainLowTarget[k], paramGlide);
        }
        glide (modDepthEased, modDepthTarget, delayGlide);
        glide (modDepth, modDepthEased, delayGlide);
        glideExactly (inputGain, inputGainTarget, paramGlide);
        glideExactly (loopAllpassGain, loopAllpassGainTarget, paramGlide);
        glideExactly (diffusion, diffusionTarget, paramGlide);
        glideExactly (erLevel, erLevelTarget, paramGlide);
        glideExactly (dampCoef, dampCoefTarget, paramGlide);
        glideExactly (tiltHighGain, tiltHighGainTarget, paramGlide);
        glideExactly (tiltLowGain, tiltLowGainTarget, paramGlide);

        const float hold = smoothStep ((float) holdPosition / (float) holdSamples);
        holdPosition = holdWanted ? std::min (holdSamples, holdPosition + 1) : std::max (0, holdPosition - 1);

        preDelayL.write (inL[i]);
        preDelayR.write (inR[i]);
        float pdL = preDelayL.readFractional (preDelayFade.to());
        float pdR = preDelayR.readFractional (preDelayFade.to());
        if (preDelayFade.fading())
        {
            const float oldL = preDelayL.readFractional (preDelayFade.from());
            const float oldR = preDelayR.readFractional (preDelayFade.from());
            const DelayLine* sides[] = { &preDelayL, &preDelayR };
            const auto g = preDelayFade.next (sides, 2, preDelayL.writeIndex - 1);
            pdL = g.from * oldL + g.to * pdL;
            pdR = g.from * oldR + g.to * pdR;
        }
        else
        {
            const DelayLine* sides[] = { &preDelayL, &preDelayR };
            preDelayFade.advance (1, sides, 2, preDelayL.writeIndex - 1);
        }

        erLineL.write (pdL);
        erLineR.write (pdR);
        float erSumL = 0.0f, erSumR = 0.0f;
        for (int t = 0; t < numTaps; ++t)
        {
            erSumL += erGain.g[t] * erTapL[t].read (erLineL, erLineL.writeIndex - 1);
            erSumR += erGain.g[t] * erTapR[t].read (erLineR, erLineR.writeIndex - 1);
        }
        const float erL = erLevel * 0.35f * erSumL;
        const float erR = erLevel * 0.35f * erSumR;

        float diffL = pdL + 0.5f * erL;
        float diffR = pdR + 0.5f * erR;
        for (int s = 0; s < numDiffusers; ++s)
        {
            const float g = s < 2 ? diffusion : 0.85f * diffusion;
            diffL = diffuserL[s].process (diffL, g);
            diffR = diffuserR[s].process (diffR, g);
        }

        // Linear interpolation is a low-pass that a lossless loop would apply
        // on every pass: a frozen tail is read at whole-sample lengths instead,
        // reached by crossfading the two reads while the LFOs slow to a stop.
        const bool linesFading = lineFadeLeft != 0;
        const float lineMix = linesFading ? smoothStep (1.0f - (float) lineFadeLeft / (float) lineFadeSamples) : 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            float live = 0.0f;
            if (hold < 1.0f)
            {
                float ph = lfoPhase[k] + rate[k] * invSampleRate * (1.0f - hold);
                if (ph >= 1.0f)
                    ph -= 1.0f;
                lfoPhase[k] = ph;
                const float wave = sine == Sine::library ? std::sin (twoPi * ph) : lfoSine (ph);
                const float swing = (wave + 1.0f) * modDepth;
                live = lines[k].readFractional (std::max (1.0f, swing + lineDelay[k]));
                if (linesFading)
                {
                    const float old = lines[k].readFractional (std::max (1.0f, swing + lineDelayFrom[k]));
                    live = old + (live - old) * lineMix;
                }
            }
            if (hold == 0.0f)
                tap[k] = live;
            else
            {
                const float held = lines[k].at (lines[k].writeIndex - heldDelay[k] - 1);
                tap[k] = hold == 1.0f ? held : live * (1.0f - hold) + held * hold;
            }
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            sumL += signLeft (k) * weightLeft (k) * tap[k];
            sumR += signRight (k) * weightRight (k) * tap[k];
        }

        float zSum = 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            lowState[k] += (tap[k] - lowState[k]) * lowSplitCoef;
            const float lo = lowState[k];
            const float hi = tap[k] - lo;
            const float gLow = linesFading ? gainLowFrom[k] + (gainLow[k] - gainLowFrom[k]) * lineMix : gainLow[k];
            const float gHigh = linesFading ? gainHighFrom[k] + (gainHigh[k] - gainHighFrom[k]) * lineMix : gainHigh[k];
            const float y = lo * gLow + hi * gHigh;
            dampState[k] += (y - dampState[k]) * dampCoef;
            z[k] = loopAllpass[k].process (dampState[k], loopAllpassGain);
            zSum += z[k];
        }

        // Householder reflection I - (2/16) 1 1^T: lossless, every line feeds every other.
        const float avg = 0.125f * zSum;
        for (int k = 0; k < numLines; ++k)
        {
            const float in = (k & 2) ? diffR : diffL;
            const float sign = (k & 1) ? -1.0f : 1.0f;
            lines[k].write (z[k] - avg + sign * inputGain * in + denormalGuard);
        }
        if (linesFading)
            --lineFadeLeft;
        linePacing.advance (1);
        if (lineFadeLeft == 0 && linePacing.mayBegin() && takeUpLineTarget())
            setLineGainTargets();

        const float wetL = outputGain * 0.3f * sumL + erL;
        const float wetR = outputGain * 0.3f * sumR + erR;

        tiltStateL += (wetL - tiltStateL) * tiltSplitCoef;
        tiltStateR += (wetR - tiltStateR) * tiltSplitCoef;
        // A DC input builds up in the lines through the low-band gain, most in
        // the pattern the left taps read: it shares the left injection's signs,
        // which the reflection leaves unmixed. The blocker keeps it out.
        outL[i] = dcBlockL.process (tiltStateL * tiltLowGain + (wetL - tiltStateL) * tiltHighGain);
        outR[i] = dcBlockR.process (tiltStateR * tiltLowGain + (wetR - tiltStateR) * tiltHighGain);
    }
}

} // namespace aur
