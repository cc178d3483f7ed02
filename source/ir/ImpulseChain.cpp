#include "PluginProcessor.h"
#include "dsp/StereoPreDelay.h"
#include "dsp/ToneTilt.h"

#include <cmath>

namespace
{
// The tilt runs at a fixed level of -3 dB.
constexpr float tiltLevel = 0.708f;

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

    e.irPreDelay.setFadeSamples (aur::preDelayFadeSamples (fs));
    e.irPreDelay.setTarget (aur::preDelaySamplesFor (pre, fs));
    e.irPreDelay.process (l, r, l, r, n);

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
