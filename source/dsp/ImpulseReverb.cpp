#include "ImpulseReverb.h"

#include "PreDelayFade.h"
#include "PreDelayGlide.h"
#include "ToneTilt.h"

#include <algorithm>
#include <cmath>

namespace aur
{
namespace
{
// The tilt runs at a fixed level of -3 dB.
constexpr float tiltLevel = 0.708f;
constexpr double maxPreDelaySeconds = 0.001 * maxPreDelayMs;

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
        l[i] = ToneTilt::apply (xl, sl, coef, lowGain, highGain);
        r[i] = ToneTilt::apply (xr, sr, coef, lowGain, highGain);
    }
    stateL = sl;
    stateR = sr;
}
} // namespace

void ImpulseReverb::prepare (double fs, int maxBlock)
{
    // A response already on its way is put in place now; the crossfade of the
    // next one follows the new rate.
    irHandover.settle (convA, convB);
    convA.prepare (fs);
    convB.prepare (fs);
    // Room for the longest pre-delay (1.5 s) with margin for the fractional read.
    irPreDelay.setTarget (0.0f);
    irPreDelay.allocate ((int) (1.6 * fs) + 16);
    irTiltStateL = irTiltStateR = 0.0f;
    maxChunk = maxBlock;
    scratchR.assign (2 * (size_t) maxBlock, 0.0f);
    sampleRate = (float) fs;
    holdBeforeResponse = (int) std::ceil ((maxPreDelaySeconds + restMarginSeconds) * fs);
}

void ImpulseReverb::reset()
{
    convA.reset();
    convB.reset();
    irPreDelay.clear();
    irTiltStateL = irTiltStateR = 0.0f;
}

int ImpulseReverb::restHold() const
{
    return holdBeforeResponse + std::max (convA.responseLength(), convB.responseLength());
}

bool ImpulseReverb::mayRest() const
{
    return ! (irHandover.isPending() || convA.isFading() || convB.isFading());
}

void ImpulseReverb::receive (IrHandover::Response&& response, bool isTrueStereo)
{
    irHandover.post (std::move (response));
    trueStereo.store (isTrueStereo);
    irReady.store (true);
}

void ImpulseReverb::process (float* inL, float* inR, float* outL, float* outR, int n)
{
    if (! irReady.load())
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        return;
    }
    processChain (inL, inR, outL, outR, n);
}

void ImpulseReverb::processChain (float* l, float* r, float* outL, float* outR, int n)
{
    irHandover.deliver (convA, convB);
    if (n <= 0)
        return;

    const float fs = sampleRate;
    irPreDelay.setFadeSamples (preDelayFadeSamples (fs));
    irPreDelay.setTarget (preDelaySamplesFor (pre, fs));
    irPreDelay.process (l, r, l, r, n);

    const float coef = ToneTilt::splitCoefFor (fs);
    const auto [lowGain, highGain] = ToneTilt::gainsFor (tone, tiltLevel);

    if (irHandover.runsSides())
    {
        // convA takes the left input to both outputs, convB the right input; the
        // tilt sums the two. (A true-stereo convolver does both at once, below.)
        float* fromRightL = scratchR.data();
        float* fromRightR = scratchR.data() + maxChunk;
        convA.process (l, l, outL, outR, n);
        convB.process (r, r, fromRightL, fromRightR, n);
        tilt<true> (outL, outR, fromRightL, fromRightR, n, irTiltStateL, irTiltStateR, coef, lowGain, highGain);
    }
    else
    {
        convA.process (l, r, outL, outR, n);
        tilt<false> (outL, outR, nullptr, nullptr, n, irTiltStateL, irTiltStateR, coef, lowGain, highGain);
    }
}
} // namespace aur
