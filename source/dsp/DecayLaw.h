#pragma once

#include <cmath>

namespace aur
{

/** The decay law of a recirculating loop: the gain per pass of a loop
    loopSamples long at rate fs that loses 60 dB after rtSeconds,
    10^(-3 L / (rt fs)). (60 dB is a factor 10^-3 in amplitude, spread over
    rt fs / L passes.) */
inline float gainFor60DbAfter (float rtSeconds, float loopSamples, float fs)
{
    return std::pow (10.0f, -3.0f * loopSamples / (rtSeconds * fs));
}

/** LOW END: the low band's decay time against the rest, from x0.5 (amount
    0) through x1 (0.5) to x2 (1). */
inline float lowBandTimeFactor (float lowEnd) { return 0.5f * std::pow (2.0f, 2.0f * lowEnd); }

} // namespace aur
