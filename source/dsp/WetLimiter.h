#pragma once

#include <algorithm>
#include <cmath>

namespace aur
{

/** Peak ceiling of the summed wet signal: about -3 dBFS, leaving the dry
    signal and the soft clip room above it. */
inline constexpr float wetCeiling = 0.708f;

/** Envelope limiter on a stereo pair, in place. The envelope follows the
    larger side's peak with the attack coefficient while it rises and the
    release coefficient otherwise; above the ceiling both sides are scaled
    down to it. A non-finite sample pair is silenced and restarts the envelope.
    Returns true when that happened, so the caller can clear the reverbs. */
inline bool limitWet (float* L, float* R, int n, float& env, float attack, float release)
{
    bool faulty = false;
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (L[i]) || ! std::isfinite (R[i]))
        {
            L[i] = R[i] = 0.0f;
            env = 0.0f;
            faulty = true;
            continue;
        }
        const float peak = std::max (std::abs (L[i]), std::abs (R[i]));
        env += (peak - env) * (peak <= env ? release : attack);
        if (env > wetCeiling)
        {
            const float g = wetCeiling / env;
            L[i] *= g;
            R[i] *= g;
        }
    }
    return faulty;
}

} // namespace aur
