#pragma once

#include "PartitionedConvolver.h"

#include <memory>

namespace aur
{

/** The convolution an engine runs: the current partitioned convolver, and while
    a new response takes over, the previous one beside it, crossfaded linearly
    over fadeSeconds so a change of response never clicks. The new convolver
    starts with no input history, as a freshly loaded response would.

    Ownership crosses threads only through start() and takeFadedOut(), which
    never allocate or free: the caller gives convolvers in and takes the faded
    one back out, to free it elsewhere. */
class CrossfadingConvolver
{
public:
    /** 10 ms: long enough that the old tail leaves without a click, short
        enough that a LENGTH change is heard at once. */
    static constexpr double fadeSeconds = 0.01;

    CrossfadingConvolver() = default;
    ~CrossfadingConvolver();

    /** Sets the fade length for the processing rate and clears the input. */
    void prepare (double sampleRate) noexcept;

    /** Forgets all input (both convolvers). Real-time safe. */
    void reset() noexcept;

    /** Audio thread: `next` (owned from here on) takes over with a crossfade.
        Only while no fade is running and nothing waits to be taken back. */
    bool canStart() const noexcept { return previous == nullptr && ! isFading(); }
    void start (PartitionedConvolver* next) noexcept;

    /** Audio thread: the convolver faded out, once its fade is over (the caller
        owns it then); nullptr while fading or when there is none. */
    PartitionedConvolver* takeFadedOut() noexcept;
    bool isFading() const noexcept { return current != nullptr && fadePosition < fadeLength; }

    /** Not on the audio thread, while it does not run: `next` takes over at once,
        without a fade; the convolvers it replaces are freed here. */
    void adopt (std::unique_ptr<PartitionedConvolver> next);
    /** Likewise: ends a running fade at once and frees the outgoing convolver. */
    void endFade();

    void process (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    /** Length in samples of the current response; 0 without one. */
    int responseLength() const noexcept { return current != nullptr ? current->length() : 0; }

private:
    void processFading (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    std::unique_ptr<PartitionedConvolver> current, previous;
    int fadeLength = 480;
    int fadePosition = 0;
    float faded0[PartitionedConvolver::tick], faded1[PartitionedConvolver::tick];
};

} // namespace aur
