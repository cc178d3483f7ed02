#pragma once

#include <algorithm>

namespace aur
{

/** The longest pre-delay the knob reaches, in milliseconds. */
inline constexpr float maxPreDelayMs = 1500.0f;

/** The pre-delay in samples for a knob value in milliseconds: 0 to the longest,
    and 0 for a value that is no number. How the delay moves to it is
    PreDelayFade's. */
inline float preDelaySamplesFor (float ms, float sampleRate)
{
    return (ms > 0.0f ? std::min (ms, maxPreDelayMs) * 0.001f : 0.0f) * sampleRate;
}

} // namespace aur
