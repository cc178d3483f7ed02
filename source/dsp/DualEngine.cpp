#include "DualEngine.h"

#include "SampleOps.h"
#include "WetLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace aur
{
namespace
{
constexpr double mixRampSeconds = 0.03;
constexpr float dryClamp = 64.0f;        // runaway input is held here, 36 dB over full scale
constexpr float softKnee = 0.891f;       // about -1 dBFS; above it the clip bends towards 1
constexpr float softSpan = 0.109f;       // from the knee to full scale
constexpr int serieRouting = 0;
constexpr int splitRouting = 2;

/** Dry and wet gains of the mix law: both full at mix 0.5, the dry side
    falling to 0 towards mix 1, the wet side rising from 0 up to mix 0.5; send
    mode is the wet side alone. */
std::pair<float, float> mixGains (float mix, bool sendMode)
{
    if (sendMode)
        return { 0.0f, 1.0f };
    return { std::min (1.0f, 2.0f * (1.0f - mix)), std::min (1.0f, 2.0f * mix) };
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
} // namespace

void DualEngine::prepare (double sampleRate, int maxBlock)
{
    chunk = std::max (minChunk, maxBlock);

    for (auto& s : strips)
        s.prepare (sampleRate, chunk);

    engineOut1.assign (2 * (size_t) chunk, 0.0f);
    engineOut2.assign (2 * (size_t) chunk, 0.0f);
    dryBuffer.assign (2 * (size_t) chunk, 0.0f);
    flow.prepare (sampleRate, chunk);

    const int mixRamp = (int) std::floor (mixRampSeconds * sampleRate);
    dryGain.reset (mixRamp);
    wetGain.reset (mixRamp);
    startAtTheSettings = true;

    const float fs = (float) sampleRate;
    limiterEnv = 0.0f;
    limiterAttack = 1.0f - std::exp (-1.0f / (0.001f * fs));
    limiterRelease = 1.0f - std::exp (-1.0f / (0.35f * fs));
    prepared = true;
}

void DualEngine::process (const DualSettings& s, float* left, float* right, int n, bool stereoIn, bool monoOut)
{
    const auto [dryTarget, wetTarget] = mixGains (s.mix, s.sendMode);
    dryGain.setTargetValue (dryTarget);
    wetGain.setTargetValue (wetTarget);

    for (int e = 0; e < numEngines; ++e)
        strips[(size_t) e].setSettings (s.engine[(size_t) e], s.infinite);

    // Nothing has sounded since preparation, so there is nothing to ramp from:
    // a transient on the first sample keeps its level. The settings are taken
    // here rather than in prepare, so a host's first block of automation
    // counts too.
    if (n > 0 && std::exchange (startAtTheSettings, false))
    {
        dryGain.setCurrentAndTargetValue (dryTarget);
        wetGain.setCurrentAndTargetValue (wetTarget);
        for (auto& strip : strips)
            strip.startAtSettings();
    }

    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (n - start, chunk);
        const float* inL = left + start;
        const float* inR = right != nullptr ? right + start : inL;
        const float* rightSource = stereoIn ? inR : inL;
        processChunk (s, inL, rightSource, left + start, monoOut ? nullptr : right + start, len);
    }
}

void DualEngine::processChunk (const DualSettings& s, const float* inL, const float* rightSource,
                               float* out0, float* out1, int len)
{
    float* d0 = dryBuffer.data();
    float* d1 = dryBuffer.data() + chunk;
    float* w1L = engineOut1.data();
    float* w1R = engineOut1.data() + chunk;
    float* w2L = engineOut2.data();
    float* w2R = engineOut2.data() + chunk;

    for (int i = 0; i < len; ++i)
    {
        d0[i] = cleanInput (inL[i]);
        d1[i] = cleanInput (rightSource[i]);
    }

    const bool engine1On = s.engine[0].on;
    flow.select (s.routing == splitRouting ? SignalFlow::split
                 : s.routing == serieRouting && engine1On ? SignalFlow::chain
                                                          : SignalFlow::parallel);
    if (flow.crossing())
    {
        crossEngineInputs (d0, d1, len);
    }
    else if (flow.current == SignalFlow::split)
    {
        strips[0].process (d0, d0, w1L, w1R, len);
        strips[1].process (d1, d1, w2L, w2R, len);
    }
    else if (flow.current == SignalFlow::chain)
    {
        strips[0].process (d0, d1, w1L, w1R, len);
        // Engine 2 hears engine 1 before its level and pan.
        ops::multiply (w2L, w1L, 0.5f, len);
        ops::multiply (w2R, w1R, 0.5f, len);
        strips[1].process (w2L, w2R, w2L, w2R, len);
    }
    else
    {
        strips[0].process (d0, d1, w1L, w1R, len);
        strips[1].process (d0, d1, w2L, w2R, len);
    }

    strips[0].applyLevelPan (w1L, w1R, len);
    strips[1].applyLevelPan (w2L, w2R, len);
    ops::add (w1L, w2L, len);
    ops::add (w1R, w2R, len);

    // Both engines asleep and the envelope at rest: the limiter has nothing
    // to follow and nothing to scale.
    const bool wetSilent = strips[0].wroteSilence() && strips[1].wroteSilence() && limiterEnv == 0.0f;
    const bool faulty = ! wetSilent && limitWet (w1L, w1R, len, limiterEnv, limiterAttack, limiterRelease);
    if (faulty)
        for (auto& strip : strips)
            strip.clearAudio();

    if (out1 != nullptr && mixInKnee (d0, d1, w1L, w1R, out0, out1, len))
        return;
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

void DualEngine::crossEngineInputs (const float* d0, const float* d1, int n)
{
    float* g = flow.gain.data();
    for (int i = 0; i < n; ++i)
        g[i] = flow.fade.next();

    // What a flow feeds an engine's side: a signal and its weight (engine 2
    // hears half of engine 1 in a chain).
    struct Feed
    {
        const float* signal;
        float weight;
    };
    const float* w1L = engineOut1.data();
    const float* w1R = engineOut1.data() + chunk;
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

    float* in1L = flow.engine1Input.data();
    float* in1R = flow.engine1Input.data() + chunk;
    cross (0, 0, in1L);
    cross (0, 1, in1R);
    strips[0].process (in1L, in1R, engineOut1.data(), engineOut1.data() + chunk, n);

    // Engine 2's input is built in its own output buffer, as in a chain.
    float* w2L = engineOut2.data();
    float* w2R = engineOut2.data() + chunk;
    cross (1, 0, w2L);
    cross (1, 1, w2R);
    strips[1].process (w2L, w2R, w2L, w2R, n);
}

bool DualEngine::mixInKnee (const float* d0, const float* d1, const float* wL, const float* wR,
                            float* out0, float* out1, int n)
{
    if (dryGain.isSmoothing() || wetGain.isSmoothing())
        return false;
    const float gd = dryGain.getTargetValue();
    const float gw = wetGain.getTargetValue();
    // The dry input is clean (finite, within the clamp) and the limiter left
    // the wet sum finite, so the range of the mix says all about the clip.
    // The sum is formed as the per-sample path forms it, d·gd + w·gw, and
    // written where it goes: the per-sample path writes over it if it must.
    for (auto [d, w, y] : { std::tuple { d0, wL, out0 }, std::tuple { d1, wR, out1 } })
    {
        ops::multiply (y, d, gd, n);
        ops::addWithMultiply (y, w, gw, n);
        const auto [lo, hi] = ops::minAndMax (y, n);
        if (lo < -softKnee || hi > softKnee)
            return false;
    }
    return true;
}
} // namespace aur
