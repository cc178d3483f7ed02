#pragma once

#include "DelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace aur
{

/** How long a pre-delay takes to move: long enough that the fade's gain curve
    keeps its sidebands within a few tens of hertz of what passes (no click),
    short enough that a move is heard at once. */
inline constexpr float preDelayFadeSeconds = 0.05f;

/** How far apart fades start while the knob keeps moving. Each fade turns a
    tone's phase the short way round, by up to half a turn, so fades every T
    seconds can shift its mean frequency by up to 0.5 / T Hz: 1 Hz for 0.5 s,
    4 cents at 440 Hz, against the 5 cents (1.27 Hz, T >= 0.4 s) an ear takes
    for the same note. A sweep is then followed in steps of half a second. */
inline constexpr float preDelaySpacingSeconds = 0.5f;

/** How long a target must rest before the fade to it starts without waiting
    for the spacing: a few of the engine's chunks (about 11 ms each), so a
    knob still being turned is not taken for one at rest, while a single move
    and the end of a sweep land within a tenth of a second. */
inline constexpr float preDelayRestSeconds = 0.04f;

inline int32_t preDelayFadeSamples (float sampleRate)
{
    return std::max<int32_t> (1, (int32_t) (preDelayFadeSeconds * sampleRate));
}

/** The correlation of the two taps of a crossfade, from the `count` samples
    each read last, over every line given: 0 where either holds silence, and
    never below 0. Sums in double, so the estimate does not depend on level. */
inline float tapCorrelation (const DelayLine* const* lines, int numLines, int32_t newest, int32_t from, int32_t to, int32_t count)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int c = 0; c < numLines; ++c)
    {
        if (lines[c]->buffer.empty())
            continue; // not allocated yet: nothing to measure
        const float* buf = lines[c]->buffer.data();
        const int32_t mask = lines[c]->mask;
        for (int32_t k = 0; k < count; ++k)
        {
            const double a = buf[(newest - from - k) & mask];
            const double b = buf[(newest - to - k) & mask];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
    }
    const double energy = std::sqrt (aa * bb);
    return energy > 1.0e-30 ? (float) std::clamp (ab / energy, 0.0, 1.0) : 0.0f;
}

/** A pre-delay that moves by crossfade, not by glide: when the target changes,
    a second tap reads the new position and the mix moves over to it in
    preDelayFadeSeconds. A read that slides along the line instead bends the
    pitch of everything it reads, as tape does.

    The two taps read one signal at two delays, so they are partly alike: equal
    gains (a sum of 1) keep the level of identical taps and lose 3 dB midway on
    unrelated ones, equal power keeps unrelated ones and lifts identical ones by
    3 dB. So the law follows the taps' correlation r, measured from what both
    read just before the fade: gains a (old) and b (new) on a smooth-step
    curve, scaled so that a^2 + b^2 + 2 r a b = 1, which keeps the energy
    exactly for taps correlated by r. A correlation below 0 is taken as 0: no
    gain can keep two taps in opposite phase from cancelling midway, and a law
    that tried would boost without bound. Where r is misjudged by d, the
    energy is off by at most a factor 1 + d (midway).

    A target that arrives during a fade waits for it to end, then the next
    fade starts from the single tap the mix has reached, so quick moves never
    step. A fade starts only once the target has rested for
    preDelayRestSeconds or preDelaySpacingSeconds have passed since the last
    one began, so a knob swept without pause gives a chain of fades spaced
    far enough apart to keep a tone's pitch (see preDelaySpacingSeconds); a
    first move starts at once. Both times are counted on the samples that
    pass, never on calls, so the result does not depend on the block size.

    The state only: the caller owns the lines and reads the taps at from()
    and to() (to() alone while none runs), then takes next(). */
class PreDelayFade
{
public:
    struct Gains
    {
        float from, to;
    };

    /** The fade's length; the rest and the spacing follow it, all three
        being times at one sample rate. */
    void setLength (int32_t samples)
    {
        length = std::max<int32_t> (1, samples);
        rest = std::max<int64_t> (1, (int64_t) ((float) length * (preDelayRestSeconds / preDelayFadeSeconds)));
        spacing = std::max<int64_t> (length, (int64_t) ((float) length * (preDelaySpacingSeconds / preDelayFadeSeconds)));
    }
    int32_t fadeLength() const { return length; }

    /** Lands on the newest target at once: for lines that hold nothing yet. */
    void jumpToTarget()
    {
        fromDelay = toDelay = wanted;
        left = 0;
        lastStart = lastMove = longAgo;
    }

    /** The newest target; a fade to it starts now if none runs and the
        spacing allows. `lines` (numLines of them, written in step up to index
        `newest`) are where the taps' correlation is measured. */
    void moveTo (float samples, const DelayLine* const* lines, int numLines, int32_t newest)
    {
        if (! (samples == wanted))
            lastMove = now;
        wanted = samples;
        if (left == 0)
            startIfDue (lines, numLines, newest);
    }

    /** While no fade runs: how many samples may pass before one is due to
        start (at least 1; a large number while the target is reached). */
    int32_t samplesUntilDue() const
    {
        if (wanted == toDelay)
            return std::numeric_limits<int32_t>::max();
        return (int32_t) std::clamp<int64_t> (dueAt() - now, 1, std::numeric_limits<int32_t>::max());
    }

    /** n samples have passed with no fade running, the newest at `newest`;
        the fade that is due then starts. */
    void advance (int32_t n, const DelayLine* const* lines, int numLines, int32_t newest)
    {
        now += n;
        startIfDue (lines, numLines, newest);
    }

    bool fading() const { return left != 0; }
    int32_t samplesLeft() const { return left; }
    float from() const { return fromDelay; }
    float to() const { return toDelay; }
    float target() const { return wanted; }

    /** This sample's gains; then the fade moves on, and when it ends the next
        one starts if a newer target waits. Call only while fading(). */
    Gains next (const DelayLine* const* lines, int numLines, int32_t newest)
    {
        const float x = smoothStep ((float) (length - left + 1) / (float) length);
        const float a = 1.0f - x, b = x;
        const float g = 1.0f / std::sqrt (a * a + b * b + 2.0f * correlation * a * b);
        ++now;
        if (--left == 0)
        {
            fromDelay = toDelay;
            startIfDue (lines, numLines, newest);
        }
        return { a * g, b * g };
    }

private:
    static float smoothStep (float x) { return x * x * (3.0f - 2.0f * x); }

    int64_t dueAt() const { return std::min (lastMove + rest, lastStart + spacing); }

    void startIfDue (const DelayLine* const* lines, int numLines, int32_t newest)
    {
        if (wanted == toDelay || dueAt() > now)
            return;
        lastStart = now;
        fromDelay = toDelay;
        toDelay = wanted;
        left = length;
        correlation = tapCorrelation (lines, numLines, newest, (int32_t) fromDelay, (int32_t) toDelay, length);
    }

    float fromDelay = 0.0f, toDelay = 0.0f, wanted = 0.0f;
    float correlation = 0.0f;
    int32_t left = 0;
    int32_t length = 1;
    // Counted in samples since the start; far enough back that a first move
    // is due at once, near enough that adding rest or spacing cannot overflow.
    static constexpr int64_t longAgo = std::numeric_limits<int64_t>::min() / 2;
    int64_t now = 0, lastStart = longAgo, lastMove = longAgo;
    int64_t rest = 1, spacing = 1;
};

} // namespace aur
