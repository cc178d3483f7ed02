#pragma once

#include <juce_dsp/juce_dsp.h>

namespace aur
{

/** Carries a shaped impulse response from the loader thread to the audio thread.

    juce::dsp::Convolution::loadImpulseResponse pushes into a queue that only one
    thread may push into, and process() pushes into the same queue; so the call
    belongs on the audio thread, where it is wait-free and does not allocate. The
    loader leaves the response here and the audio thread loads it before it next
    convolves. Neither side waits for the other: the audio thread only try-locks.
*/
class IrHandover
{
public:
    struct Response
    {
        juce::AudioBuffer<float> first;   ///< for convA: mono, stereo, or the left input's pair
        juce::AudioBuffer<float> second;  ///< for convB: the right input's pair, or empty
        double sampleRate = 0.0;          ///< the file's rate; the convolution resamples
    };

    /** Loader thread. Replaces a response the audio thread has not taken yet; the
        replaced buffers are freed here, never on the audio thread. */
    void post (Response&& response);

    /** Audio thread. Hands a waiting response to the convolutions (convB only when
        it has a second pair). Returns whether it did. */
    bool deliver (juce::dsp::Convolution& convA, juce::dsp::Convolution& convB) noexcept;

    /** Gives a convolution that has no response yet a silent one. The framework's
        own placeholder is a unit impulse, which would pass the dry input through
        until the first response is built. Call before processing starts. */
    static void startSilent (juce::dsp::Convolution& conv);

    /** True while a posted response waits for the audio thread. Any thread. */
    bool isPending() const noexcept { return pending.load(); }

private:
    juce::SpinLock lock;
    Response slot;
    std::atomic<bool> pending { false };
};

} // namespace aur
