#pragma once

#include <cmath>

namespace aur
{

/** The TONE tilt that the network and the IMPULSE chain put on their output: a
    one-pole split at 900 Hz, the lows and the highs weighted apart. TONE 0.5
    leaves both at `level`; each end moves them 8 dB apart (2.5 times up on one
    side, the square root of that down on the other). */
struct ToneTilt
{
    static constexpr float splitRadians = 5654.8667f; // 2 pi 900 Hz

    static float splitCoefFor (float sampleRate) { return 1.0f - std::exp (-splitRadians / sampleRate); }

    struct Gains
    {
        float low, high;
    };

    static Gains gainsFor (float tone, float level)
    {
        const float t = std::pow (2.5f, 2.0f * tone - 1.0f);
        return { level / std::sqrt (t), level * t };
    }

    /** One sample through the split whose low side is `state`. */
    static float apply (float x, float& state, float coef, float lowGain, float highGain)
    {
        state += (x - state) * coef;
        return state * lowGain + (x - state) * highGain;
    }
};

} // namespace aur
