#include "PluginProcessor.h"
#include "dsp/PreDelayGlide.h"
#include "dsp/ToneTilt.h"

#include <cmath>

namespace
{
// The tilt runs at a fixed level of -3 dB.
constexpr float tiltLevel = 0.708f;

/** Both pre-delay lines at once: they are allocated alike and written in step, so
    one write index serves both. Reads are linear, d samples behind the sample
    just written (d = 0 returns it), and d glides towards the target. */
void preDelay (aur::DelayLine& lineL, aur::DelayLine& lineR, float* l, float* r, int n,
               float& stage, float& d, float target)
{
    jassert (lineL.mask == lineR.mask && lineL.writeIndex == lineR.writeIndex);
    const int32_t mask = lineL.mask;
    float* bufL = lineL.buffer.data();
    float* bufR = lineR.buffer.data();
    int32_t w = lineL.writeIndex;

    for (int i = 0; i < n; ++i)
    {
        aur::glidePreDelay (stage, d, target);
        bufL[w] = l[i];
        bufR[w] = r[i];
        w = (w + 1) & mask;

        const auto whole = (int32_t) d;
        const float frac = d - (float) whole;
        const int32_t a = (w - whole - 1) & mask;
        const int32_t b = (w - whole - 2) & mask;
        l[i] = bufL[a] + (bufL[b] - bufL[a]) * frac;
        r[i] = bufR[a] + (bufR[b] - bufR[a]) * frac;
    }
    lineL.writeIndex = lineR.writeIndex = w;
}

/** The network's tilt on both sides in one pass. With `sum`, addL/addR are added in first. */
template <bool sum>
void tilt (float* l, float* r, const float* addL, const float* addR, int n,
           float& stateL, float& stateR, float coef, float lowGain, float highGain)
{
    float sl = stateL, sr = stateR;
    for (int i = 0; i < n; ++i)
    {
        const float xl = sum ? l[i] + addL[i] : l[i];
        const float xr = sum ? r[i] + addR[i] : r[i];
        l[i] = aur::ToneTilt::apply (xl, sl, coef, lowGain, highGain);
        r[i] = aur::ToneTilt::apply (xr, sr, coef, lowGain, highGain);
    }
    stateL = sl;
    stateR = sr;
}
} // namespace

void AurevoProcessor::processImpulseChain (int engine, float* outL, float* outR, int n, float tone, float pre)
{
    auto& e = engines[(size_t) engine];
    e.irHandover.deliver (e.convA, e.convB);
    if (n <= 0)
        return;

    const auto fs = (float) currentSampleRate;
    auto* l = e.scratch.getWritePointer (0);
    auto* r = e.scratch.getWritePointer (1);

    preDelay (e.irPreDelayL, e.irPreDelayR, l, r, n, e.irPreDelayStage, e.irPreDelaySamples,
              aur::preDelaySamplesFor (pre, fs));

    const float coef = aur::ToneTilt::splitCoefFor (fs);
    const auto [lowGain, highGain] = aur::ToneTilt::gainsFor (tone, tiltLevel);

    if (e.irHandover.runsTrueStereo())
    {
        // convA takes the left input to both outputs, convB the right input; the
        // tilt sums the two.
        auto* fromRightL = e.scratchR.getWritePointer (0);
        auto* fromRightR = e.scratchR.getWritePointer (1);
        e.convA.process (l, l, outL, outR, n);
        e.convB.process (r, r, fromRightL, fromRightR, n);
        tilt<true> (outL, outR, fromRightL, fromRightR, n, e.irTiltStateL, e.irTiltStateR, coef, lowGain, highGain);
    }
    else
    {
        e.convA.process (l, r, outL, outR, n);
        tilt<false> (outL, outR, nullptr, nullptr, n, e.irTiltStateL, e.irTiltStateR, coef, lowGain, highGain);
    }
}
