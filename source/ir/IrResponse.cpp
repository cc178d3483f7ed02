#include "IrResponse.h"

#include "dsp/SincResampler.h"

#include <cmath>
#include <vector>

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
    return loudest < 1e-8 ? 1.0f : (float) (0.125 / std::sqrt (loudest));
}

std::unique_ptr<PartitionedConvolver> buildConvolver (const juce::AudioBuffer<float>& shaped, int first, int count,
                                                      double fileRate, double processingRate, int phase)
{
    const int length = shaped.getNumSamples();
    std::vector<float> side[2];
    for (int k = 0; k < count; ++k)
    {
        const float* x = shaped.getReadPointer (first + k);
        if (fileRate == processingRate)
            side[k].assign (x, x + length);
        else
            side[k] = resample (x, length, fileRate, processingRate);
    }

    const float* channels[] = { side[0].data(), side[count - 1].data() };
    const int resampled = (int) side[0].size();
    const float gain = responseNormalisation (channels, count, resampled);
    for (int k = 0; k < count; ++k)
        juce::FloatVectorOperations::multiply (side[k].data(), gain, resampled);

    return std::make_unique<PartitionedConvolver> (channels[0], channels[1], resampled, phase);
}

} // namespace aur
