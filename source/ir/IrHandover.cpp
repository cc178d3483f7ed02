/*
 * Passes the newest shaped response through a single slot: post() fills it under a spin lock, and
 * deliver() empties it into the convolutions under a try-lock. An atomic flag lets deliver()
 * return without touching the lock when nothing waits.
 */
#include "IrHandover.h"

namespace aur
{

void IrHandover::post (Response&& response)
{
    // Declared outside the locked block, so its buffers are freed only after the lock is released.
    Response replaced;
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        replaced = std::move (slot);
        slot = std::move (response);
        pending.store (true);
    }
    // `replaced` (an unused response or moved-from buffers) is freed on this thread.
}

void IrHandover::startSilent (juce::dsp::Convolution& conv)
{
    juce::AudioBuffer<float> silence (1, 1);
    silence.clear();
    conv.loadImpulseResponse (std::move (silence), 48000.0, juce::dsp::Convolution::Stereo::no,
                              juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
}

bool IrHandover::deliver (juce::dsp::Convolution& convA, juce::dsp::Convolution& convB) noexcept
{
    if (! pending.load())
        return false;

    const juce::SpinLock::ScopedTryLockType tl (lock);
    if (! tl.isLocked())
        return false;  // the loader is swapping a newer one in; take it next block

    using Conv = juce::dsp::Convolution;
    const auto stereo = slot.first.getNumChannels() >= 2 ? Conv::Stereo::yes : Conv::Stereo::no;
    convA.loadImpulseResponse (std::move (slot.first), slot.sampleRate, stereo, Conv::Trim::no, Conv::Normalise::yes);

    if (slot.second.getNumChannels() > 0)
        convB.loadImpulseResponse (std::move (slot.second), slot.sampleRate,
                                   Conv::Stereo::yes, Conv::Trim::no, Conv::Normalise::yes);

    // Cleared while the lock is still held: after unlocking, a new post() could raise the flag
    // first and this store would lose that response.
    pending.store (false);
    return true;
}

} // namespace aur
