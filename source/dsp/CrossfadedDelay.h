#pragma once

#include "DelayLine.h"

#include <algorithm>
#include <cstdint>

namespace aur
{

/** 0..1 onto 0..1 with zero slope at both ends, so a crossfade shaped by it
    joins the steady signal before and after it without a corner. */
inline float smoothStep (float x) { return x * x * (3.0f - 2.0f * x); }

/** An integer delay length that moves without a click. An integer read that
    jumps to a new length cuts the signal in one sample; this one reads the line
    at the old and the new length and crossfades from one to the other. A length
    asked for while a fade runs is taken up when that fade ends, so every fade
    starts from a single clean read, however fast the lengths come. */
class CrossfadedDelay
{
public:
    void setFadeSamples (int32_t samples) { fadeSamples = std::max<int32_t> (1, samples); }

    /** Takes the length at once: for a line that holds nothing yet. */
    void jumpTo (int32_t length)
    {
        from = to = wanted = length;
        fadeLeft = 0;
    }

    void moveTo (int32_t length)
    {
        wanted = length;
        if (fadeLeft == 0)
            startFadeIfWanted();
    }

    /** The length the delay is on its way to. */
    int32_t target() const { return wanted; }

    /** Whether a crossfade runs; while none does, every read is at length(). */
    bool fading() const { return fadeLeft != 0; }
    int32_t length() const { return to; }

    /** The sample `length` places before index `base` of the line (anything
        with at (index)); then the fade, if one runs, moves on by a sample. */
    template <typename Line>
    float read (const Line& line, int32_t base)
    {
        if (fadeLeft == 0)
            return line.at (base - to);

        const float w = smoothStep (1.0f - (float) fadeLeft / (float) fadeSamples);
        const float a = line.at (base - from);
        const float y = a + (line.at (base - to) - a) * w;
        if (--fadeLeft == 0)
            startFadeIfWanted();
        return y;
    }

private:
    void startFadeIfWanted()
    {
        if (wanted == to)
            return;
        from = to;
        to = wanted;
        fadeLeft = fadeSamples;
    }

    int32_t from = 1, to = 1, wanted = 1;
    int32_t fadeLeft = 0;
    int32_t fadeSamples = 1;
};

/** Schroeder allpass whose delay moves by crossfade (CrossfadedDelay) and
    whose gain the caller passes in, so the caller can glide it. */
struct MovingAllpass
{
    DelayLine line;
    CrossfadedDelay delay;

    float process (float x, float gain)
    {
        const float v = delay.read (line, line.writeIndex);
        const float w = gain * v + x;
        line.write (w);
        return v - gain * w;
    }
};

} // namespace aur
