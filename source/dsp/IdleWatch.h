#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace aur
{
/** Decides when an engine may stop running its machine and write zeros.

    The engine rests once its input has been exactly zero and its output below
    restLevel for `hold` samples: longer than the machine can carry a sound
    without the output showing it. The decision is taken only at fixed steps of
    the engine's own clock (every `step` samples counted from prepare), so it
    falls on the same sample whatever blocks the host sends. Waking is not
    bound to the steps: the first non-zero input sample runs the machine.

    After preparation the engine starts awake and falls asleep by the same
    rule as ever: an engine whose input only arrives late (engine 2 behind
    engine 1's pre-delay in a chain) then keeps the phase of its modulation
    from the start, as it would without sleeping.
    Plain counting, no allocation: safe on the audio thread. */
class IdleWatch
{
public:
    static constexpr int step = 64;
    /** -150 dBFS: far below any 24-bit output, so nothing audible is cut. */
    static constexpr float restLevel = 3.1622777e-8f;

    /** Starts the clock, awake. */
    void prepare()
    {
        phase = 0;
        quietRun = 0;
        asleep = false;
    }

    bool isAsleep() const { return asleep; }

    /** How many of the next `available` samples the machine may run before a
        step at which it could fall asleep, given `hold` quiet samples needed. */
    int runLength (int available, int hold) const
    {
        if (! enabled)
            return available;
        const int toStep = step - phase;
        const int missing = hold - quietRun - toStep;
        const int distance = missing <= 0 ? toStep : toStep + (missing + step - 1) / step * step;
        return std::min (available, distance);
    }

    /** Counts n samples the machine ran, whose input last sounded at index
        lastInput (-1: silent throughout; see lastSound) and whose output is
        outL/outR. Returns true when they end on a step with the engine quiet
        for at least `hold` samples: it may rest. */
    bool ran (int lastInput, const float* outL, const float* outR, int n, int hold)
    {
        if (! enabled || n <= 0)
            return false;
        int i = n - 1;
        while (i > lastInput && std::abs (outL[i]) < restLevel && std::abs (outR[i]) < restLevel)
            --i;
        // Saturates at hold: the run only has to say that it is long enough.
        quietRun = i >= 0 ? n - 1 - i : std::min (hold, quietRun + n);
        return advance (n) && quietRun >= hold;
    }

    /** Counts n samples spent asleep. */
    void slept (int n) { advance (n); }

    void fallAsleep() { asleep = true; }

    void wake()
    {
        asleep = false;
        quietRun = 0;
    }

    /** Off: the machine always runs (the reference sleeping is measured against). */
    bool enabled = true;

private:
    /** Moves the clock on; true when it lands on a step. */
    bool advance (int n)
    {
        phase = (phase + n) % step;
        return phase == 0;
    }

    int phase = 0;
    int quietRun = 0;
    bool asleep = false;
};

/** Index of the last non-zero sample of either side in [0, n), or -1. */
inline int lastSound (const float* l, const float* r, int n)
{
    int i = n - 1;
    while (i >= 0 && l[i] == 0.0f && r[i] == 0.0f)
        --i;
    return i;
}

/** Index of the first non-zero sample of either side in [from, n), or n.
    Silence is the common case, so it is looked for a stretch at a time, by
    the bits of each sample without its sign (-0 counts as silence), in a loop
    without an early exit that the compiler turns into vector code. */
inline int firstSound (const float* l, const float* r, int from, int n)
{
    constexpr int stretch = 32;
    for (int start = from; start < n; start += stretch)
    {
        const int end = std::min (n, start + stretch);
        std::uint32_t bits = 0;
        for (int i = start; i < end; ++i)
        {
            std::uint32_t a, b;
            std::memcpy (&a, l + i, sizeof a);
            std::memcpy (&b, r + i, sizeof b);
            bits |= (a | b) & 0x7fffffffu;
        }
        if (bits != 0)
            for (int i = start; i < end; ++i)
                if (l[i] != 0.0f || r[i] != 0.0f)
                    return i;
    }
    return n;
}
} // namespace aur
