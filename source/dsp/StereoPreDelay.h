#pragma once

#include "DelayLine.h"
#include "PreDelayFade.h"
#include "PreDelayGlide.h"

#include <cstdint>

namespace aur
{

/** The pre-delay in front of both the network and the IMPULSE chain: two lines
    allocated alike and written in step, so one write index serves both. Each
    side is read linearly, d samples behind the sample just written (d = 0
    returns it); a new delay is reached by crossfade (PreDelayFade), and the
    second read costs only while a fade runs.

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

    /** Zeroes both lines; a fade that runs goes on. */
    void clear()
    {
        left.clear();
        right.clear();
    }

    /** How many samples a move takes (preDelayFadeSamples of the rate);
        a fade that runs keeps its own. */
    void setFadeSamples (int32_t samples) { fade.setLength (samples); }

    void setTarget (float samples)
    {
        const DelayLine* sides[] = { &left, &right };
        fade.moveTo (samples, sides, 2, left.writeIndex - 1);
    }
    /** Lands on the target at once: for a line that has nothing to fade from. */
    void jumpToTarget() { fade.jumpToTarget(); }

    /** n samples through both sides. Outputs may be the inputs. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        for (int done = 0; done < n;)
        {
            // Between fades the delay sits on its target until the next fade is due.
            if (! fade.fading())
            {
                const int m = std::min (n - done, (int) fade.samplesUntilDue());
                run<false> (inL + done, inR + done, outL + done, outR + done, m);
                const DelayLine* sides[] = { &left, &right };
                fade.advance (m, sides, 2, left.writeIndex - 1);
                done += m;
                continue;
            }
            const int m = std::min (n - done, (int) fade.samplesLeft());
            run<true> (inL + done, inR + done, outL + done, outR + done, m);
            done += m;
        }
    }

    /** The two lines, for tests that look into the audio state. */
    const DelayLine& leftLine() const { return left; }
    const DelayLine& rightLine() const { return right; }
    /** The delay read once the running fade, if any, has ended. */
    float delaySamples() const { return fade.to(); }

private:
    /** One tap: the whole samples behind the newest and the fraction towards the next older one. */
    struct Tap
    {
        explicit Tap (float d) : whole ((int32_t) d), frac (d - (float) whole) {}
        float read (const float* buf, int32_t w, int32_t mask) const
        {
            const float a = buf[(w - whole - 1) & mask];
            const float b = buf[(w - whole - 2) & mask];
            return a + (b - a) * frac;
        }
        int32_t whole;
        float frac;
    };

    /** n samples on the target alone, or, `fading`, n samples of the running
        fade; n never runs past the fade's end. */
    template <bool fading>
    void run (const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        const int32_t mask = left.mask;
        float* bufL = left.buffer.data();
        float* bufR = right.buffer.data();
        const DelayLine* sides[] = { &left, &right };
        const Tap from (fade.from()), to (fade.to());
        int32_t w = left.writeIndex;
        for (int i = 0; i < n; ++i)
        {
            bufL[w] = inL[i];
            bufR[w] = inR[i];
            w = (w + 1) & mask;
            if (fading)
            {
                const float oldL = from.read (bufL, w, mask), oldR = from.read (bufR, w, mask);
                const float newL = to.read (bufL, w, mask), newR = to.read (bufR, w, mask);
                const auto g = fade.next (sides, 2, w - 1);
                outL[i] = g.from * oldL + g.to * newL;
                outR[i] = g.from * oldR + g.to * newR;
            }
            else
            {
                outL[i] = to.read (bufL, w, mask);
                outR[i] = to.read (bufR, w, mask);
            }
        }
        left.writeIndex = right.writeIndex = w;
    }

    DelayLine left, right;
    PreDelayFade fade;
};

} // namespace aur
