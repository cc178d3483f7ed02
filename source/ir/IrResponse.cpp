/*
 * Turns a shaped response into a convolver: each channel is resampled when the file's rate differs
 * from the processing rate, a gain is worked out from the resulting samples, and both go to a
 * PartitionedConvolver. buildConvolver() takes one or two channels, buildTrueStereoConvolver()
 * four, split over two threads when possible.
 */
#include "IrResponse.h"

#include "dsp/AlignedBuffer.h"
#include "dsp/SincResampler.h"

#include <cmath>
#include <future>
#include <system_error>

namespace aur
{

float responseNormalisation (const float* const* channels, int numChannels, int length)
{
    double loudest = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double energy = 0.0;
        for (int i = 0; i < length; ++i)
            energy += (double) channels[ch][i] * channels[ch][i];
        loudest = std::max (loudest, energy);
    }
    // The loudest channel sets one gain for the set, which keeps the balance between channels. An
    // energy of 1 gives 0.125 and an energy of 4 gives 0.0625; near-silent or empty input gets 1
    // instead of a huge gain or a division by zero.
    return loudest < 1e-8 ? 1.0f : (float) (0.125 / std::sqrt (loudest));
}

std::unique_ptr<PartitionedConvolver> buildConvolver (const juce::AudioBuffer<float>& shaped, int first, int count,
                                                      double fileRate, double processingRate, int side)
{
    const int length = shaped.getNumSamples();
    AlignedBuffer resampled[2];  // 2 MB per channel for 12 s: kept out of the general allocator
    const float* channels[2] = {};
    int built = length;
    for (int k = 0; k < count; ++k)
    {
        channels[k] = shaped.getReadPointer (first + k);
        if (fileRate != processingRate)
        {
            built = resampledLength (length, fileRate, processingRate);
            resampled[k].allocate ((std::size_t) built, false);  // every sample is written
            resample (channels[k], length, fileRate, processingRate, resampled[k].get());
            channels[k] = resampled[k].get();
        }
    }
    // Mono passes the same samples for both sides; the gain below still measures the single
    // channel.
    if (count == 1)
        channels[1] = channels[0];

    const float gain = responseNormalisation (channels, count, built);
    return std::make_unique<PartitionedConvolver> (channels[0], channels[1], built, gain, side);
}

std::unique_ptr<PartitionedConvolver> buildTrueStereoConvolver (const juce::AudioBuffer<float>& shaped,
                                                                double fileRate, double processingRate)
{
    const int length = shaped.getNumSamples();
    AlignedBuffer resampled[4];
    const float* channels[4] = {};
    int built = length;
    // May run on two threads at once without a lock, because each call writes only its own indices
    // of channels and resampled.
    auto resampleChannels = [&] (int from, int to)
    {
        for (int k = from; k < to; ++k)
        {
            channels[k] = shaped.getReadPointer (k);
            if (fileRate != processingRate)
            {
                resampled[k].allocate ((std::size_t) resampledLength (length, fileRate, processingRate), false);
                resample (channels[k], length, fileRate, processingRate, resampled[k].get());
                channels[k] = resampled[k].get();
            }
        }
    };
    // The right pair is resampled beside the left when a thread is to be had.
    std::future<void> right;
    // When no thread can be started, async throws and right stays invalid; this thread then does
    // the second pair after the first.
    try
    {
        right = std::async (std::launch::async, resampleChannels, 2, 4);
    }
    catch (const std::system_error&)
    {
    }
    resampleChannels (0, 2);
    if (right.valid())
        right.get();
    else
        resampleChannels (2, 4);
    if (fileRate != processingRate)
        built = resampledLength (length, fileRate, processingRate);

    PartitionedConvolver::TrueStereo responses { channels[0], channels[1], channels[2], channels[3] };
    responses.leftGain = responseNormalisation (channels, 2, built);
    responses.rightGain = responseNormalisation (channels + 2, 2, built);
    return std::make_unique<PartitionedConvolver> (responses, built);
}

} // namespace aur
