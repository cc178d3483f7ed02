#pragma once

#include "DelayLine.h"
#include "PreDelayGlide.h"

#include <cstdint>

namespace aur
{

/** The pre-delay in front of both the network and the IMPULSE chain: two lines
    allocated alike and written in step, so one write index serves both. The
    delay follows its target through the pre-delay glide (glidePreDelay) and is
    read linearly, d samples behind the sample just written (d = 0 returns it).

    allocate() allocates; everything else is for the audio thread. */
class StereoPreDelay
{
public:
    /** Room for `frames` samples of delay on each side, cleared; the delay
        jumps to its target. */
    void allocate (int frames)
    {
        left.allocate (frames);
        right.allocate (frames);
        jumpToTarget();
    }

    /** Zeroes both lines; the delay keeps gliding from where it is. */
    void clear()
    {
        left.clear();
        right.clear();
    }

    void setTarget (float samples) { target = samples; }
    /** Lands on the target at once: for a line that has nothing to glide from. */
    void jumpToTarget() { stage = delay = target; }

    /** Whether the delay has landed: a glide would leave it where it is. */
    bool atRest() const
    {
        return stage + (target - stage) * preDelayGlideRate == stage && delay + (stage - delay) * preDelayGlideRate == delay;
    }

    /** n samples through both sides. Outputs may be the inputs. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        // The target stays put within a call, so a landed glide stays landed.
        if (atRest())
            run<false> (inL, inR, outL, outR, n);
        else
            run<true> (inL, inR, outL, outR, n);
    }

    /** The two lines, for tests that look into the audio state. */
    const DelayLine& leftLine() const { return left; }
    const DelayLine& rightLine() const { return right; }
    float delaySamples() const { return delay; }

private:
    template <bool gliding>
    void run (const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        const int32_t mask = left.mask;
        float* bufL = left.buffer.data();
        float* bufR = right.buffer.data();
        int32_t w = left.writeIndex;
        for (int i = 0; i < n; ++i)
        {
            if (gliding)
                glidePreDelay (stage, delay, target);
            bufL[w] = inL[i];
            bufR[w] = inR[i];
            w = (w + 1) & mask;

            const auto whole = (int32_t) delay;
            const float frac = delay - (float) whole;
            const int32_t a = (w - whole - 1) & mask;
            const int32_t b = (w - whole - 2) & mask;
            outL[i] = bufL[a] + (bufL[b] - bufL[a]) * frac;
            outR[i] = bufR[a] + (bufR[b] - bufR[a]) * frac;
        }
        left.writeIndex = right.writeIndex = w;
    }

    DelayLine left, right;
    float target = 0.0f;
    float stage = 0.0f; // the first of the two glides
    float delay = 0.0f; // the delay read, in samples
};

} // namespace aur
