#pragma once

#include <vector>

namespace aur
{

/** Band-limited resampling of a whole signal, for impulse responses on the
    loader thread (allocates; not for the audio thread).

    Kaiser-windowed sinc (beta 9, 32 zero crossings each side, from a table of
    1024 steps per crossing, linearly interpolated), cut off at 0.95 of the lower
    rate's Nyquist frequency: the image and alias rejection is near 90 dB, far
    past the linear interpolation and one-pole filter of a plain resampler. The
    result has round (n * toRate / fromRate) samples, at least one, so a
    response keeps its duration; amplitude is kept. */
std::vector<float> resample (const float* input, int length, double fromRate, double toRate);

/** The same into `output`, which holds resampledLength (length, fromRate, toRate)
    samples: for callers that keep large results out of the general allocator. */
void resample (const float* input, int length, double fromRate, double toRate, float* output);

/** The length resample() gives. */
int resampledLength (int length, double fromRate, double toRate);

} // namespace aur
