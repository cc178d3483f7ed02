#pragma once

#include <algorithm>

namespace aur
{

/** The longest pre-delay the knob reaches, in milliseconds. */
inline constexpr float maxPreDelayMs = 1500.0f;

/** The pre-delay in samples for a knob value in milliseconds: 0 to the longest,
    and 0 for a value that is no number. */
inline float preDelaySamplesFor (float ms, float sampleRate)
{
    return (ms > 0.0f ? std::min (ms, maxPreDelayMs) * 0.001f : 0.0f) * sampleRate;
}

/** How a pre-delay follows its knob: two one-pole glides in series. A host moves
    the knob once per block, so the target steps; one pole alone turns each step
    into a sudden change of the read's speed (a pitch step heard as a buzz at the
    block rate while the knob sweeps). The second pole rounds those corners off,
    and a jump still glides like tape, settling in about the same time.
    `stage` is the first pole's state, `samples` the delay read, both in samples. */
inline constexpr float preDelayGlideRate = 0.001f; // of the way, per sample and pole

inline float glidePreDelay (float& stage, float& samples, float target)
{
    stage += (target - stage) * preDelayGlideRate;
    samples += (stage - samples) * preDelayGlideRate;
    return samples;
}

} // namespace aur
