#pragma once

#include "dsp/BlockMemory.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace aur
{

/** An AudioBuffer whose samples live in a BlockMemory of its own, for the
    loader's large buffers (decoded files in the cache, shaped responses): a
    12 s four-channel one is 9 MB, and it usually dies on another thread than
    the one that made it, so from the general allocator its memory would stay
    with the process (see BlockMemory). It is read and written like any
    AudioBuffer and starts silent.

    It never resizes: a resize would move the samples to the general
    allocator. Nor may it be moved into a plain AudioBuffer, which would keep
    pointers to samples this object frees. */
class ResponseBuffer : public juce::AudioBuffer<float>
{
public:
    ResponseBuffer() = default;
    ResponseBuffer (int numChannels, int numSamples);

    ResponseBuffer (ResponseBuffer&&) noexcept = default;
    ResponseBuffer& operator= (ResponseBuffer&&) noexcept = default;
    ResponseBuffer (const ResponseBuffer&) = delete;
    ResponseBuffer& operator= (const ResponseBuffer&) = delete;

    template <typename... Args> void setSize (Args&&...) = delete;
    template <typename... Args> void makeCopyOf (Args&&...) = delete;
    template <typename... Args> void setDataToReferTo (Args&&...) = delete;

private:
    BlockMemory memory;
};

} // namespace aur
