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

} // namespace aur
