/*
 * Puts all channels of a buffer into one block of memory at an aligned stride and makes the
 * AudioBuffer base refer to them.
 */
#include "ResponseBuffer.h"

#include <algorithm>

namespace aur
{
namespace
{
/** Samples per channel with each channel starting on an aligned boundary. */
std::size_t channelStride (int numSamples)
{
    constexpr auto perUnit = BlockMemory::alignment / sizeof (float);
    return ((std::size_t) std::max (0, numSamples) + perUnit - 1) / perUnit * perUnit;
}
} // namespace

ResponseBuffer::ResponseBuffer (int numChannels, int numSamples)
    : memory ((std::size_t) std::max (0, numChannels) * channelStride (numSamples) * sizeof (float))
{
    jassert (numChannels >= 0 && numSamples >= 0);
    const auto stride = channelStride (numSamples);
    auto* samples = static_cast<float*> (memory.get());
    // This list may be temporary, because setDataToReferTo copies the channel pointers, though not
    // the samples. One entry is kept even for zero channels.
    juce::HeapBlock<float*> channels ((size_t) std::max (1, numChannels));
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = samples + (std::size_t) ch * stride;
    juce::AudioBuffer<float>::setDataToReferTo (channels.get(), std::max (0, numChannels), std::max (0, numSamples));
}

} // namespace aur
