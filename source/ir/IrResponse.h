#pragma once

#include "dsp/PartitionedConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace aur
{

/** The gain that brings a response to a standard loudness: 0.125 over the root
    energy of its loudest channel, or 1 for a response with (nearly) none. The
    rule the framework's convolution used, so responses keep their level. */
float responseNormalisation (const float* const* channels, int numChannels, int length);

/** Loader thread: the convolver for `count` (1 or 2) channels of `shaped` from
    `first` on, resampled from the file's rate to the processing rate and
    normalised. One channel is used for both sides. Allocates. */
std::unique_ptr<PartitionedConvolver> buildConvolver (const juce::AudioBuffer<float>& shaped, int first, int count,
                                                      double fileRate, double processingRate, int side);

/** Loader thread: the true-stereo convolver of the first four channels of
    `shaped` (the left input's pair, then the right's), resampled and each
    pair normalised on its own, as two stereo convolvers of the pairs would
    be. Allocates. */
std::unique_ptr<PartitionedConvolver> buildTrueStereoConvolver (const juce::AudioBuffer<float>& shaped,
                                                                double fileRate, double processingRate);

} // namespace aur
