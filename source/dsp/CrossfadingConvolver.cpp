/*
 * Runs one convolver, or two during a change of response, and blends their outputs. start moves
 * the running convolver to previous and rewinds fadePosition; process then advances the fade until
 * it reaches fadeLength. After that takeFadedOut must collect the old convolver before start may
 * be called again.
 */
#include "CrossfadingConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace aur
{

CrossfadingConvolver::~CrossfadingConvolver() = default;

void CrossfadingConvolver::prepare (double sampleRate) noexcept
{
    // 480 samples at 48 kHz. The minimum of 1 keeps the division in processFading finite.
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
    reset();
}

void CrossfadingConvolver::reset() noexcept
{
    if (current != nullptr)
        current->reset();
    if (previous != nullptr)
        previous->reset();
}

void CrossfadingConvolver::start (PartitionedConvolver* next) noexcept
{
    // Must come before the swap, while current is still the outgoing convolver.
    if (current != nullptr)
        next->followOn (*current);
    previous.swap (current);  // previous was empty: canStart()
    current.reset (next);     // frees nothing: current was moved out
    fadePosition = 0;
}

PartitionedConvolver* CrossfadingConvolver::takeFadedOut() noexcept
{
    // release empties previous, which lets canStart() hold again.
    return isFading() ? nullptr : previous.release();
}

void CrossfadingConvolver::adopt (std::unique_ptr<PartitionedConvolver> next)
{
    previous.reset();
    current = std::move (next);
    // A position at the end means no fade is running.
    fadePosition = fadeLength;
}

void CrossfadingConvolver::endFade()
{
    previous.reset();
    fadePosition = fadeLength;
}

void CrossfadingConvolver::process (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    if (isFading())
    {
        processFading (in0, in1, out0, out1, n);
        return;
    }
    if (current != nullptr)
    {
        current->process (in0, in1, out0, out1, n);
    }
    else
    {
        std::memset (out0, 0, sizeof (float) * (size_t) n);
        std::memset (out1, 0, sizeof (float) * (size_t) n);
    }
}

void CrossfadingConvolver::processFading (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
{
    for (int done = 0; done < n;)
    {
        // faded0 and faded1 hold only tick samples, so longer blocks go in pieces.
        const int len = std::min (n - done, PartitionedConvolver::tick);
        // The outgoing one first: the outputs may be the inputs.
        if (previous != nullptr)
            previous->process (in0 + done, in1 + done, faded0, faded1, len);
        else
        {
            // A first response has no predecessor and fades in from silence.
            std::memset (faded0, 0, sizeof faded0);
            std::memset (faded1, 0, sizeof faded1);
        }
        current->process (in0 + done, in1 + done, out0 + done, out1 + done, len);

        const float step = 1.0f / (float) fadeLength;
        for (int i = 0; i < len; ++i)
        {
            // Starts at 0, all old; at position 240 of 480 it is 0.5. The limit holds it at 1 when
            // the fade ends inside a piece.
            const float g = std::min (1.0f, (float) (fadePosition + i) * step);
            out0[done + i] = faded0[i] + g * (out0[done + i] - faded0[i]);
            out1[done + i] = faded1[i] + g * (out1[done + i] - faded1[i]);
        }
        fadePosition = std::min (fadeLength, fadePosition + len);
        done += len;

        if (fadePosition >= fadeLength && done < n)
        {
            // The rest of the block after the fade: the new one alone.
            current->process (in0 + done, in1 + done, out0 + done, out1 + done, n - done);
            return;
        }
    }
}

} // namespace aur
