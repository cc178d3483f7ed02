#pragma once

#include "CrossfadingConvolver.h"

#include <array>
#include <atomic>
#include <memory>

namespace aur
{

/** Carries built convolvers from the loader thread to the audio thread, and the
    ones they replace back, without either side waiting.

    The loader posts a parcel (a convolver for convA: mono, stereo or true
    stereo; or a stereo pair of convolvers, one per input side, for convA and
    convB) into a single atomic slot; a parcel the audio thread
    has not taken yet is replaced and freed by the loader. The audio thread
    takes the parcel by exchange and starts its convolvers with a crossfade;
    when the fade is over it puts the outgoing convolvers into the same parcel
    and leaves it in a return slot. The loader (before each post) and the
    message thread (every timer tick) free what was returned. Nothing is freed
    or allocated on the audio thread. */
class IrHandover
{
public:
    struct Response
    {
        std::unique_ptr<PartitionedConvolver> first;   ///< for convA: mono, stereo, true stereo, or the left input's pair
        std::unique_ptr<PartitionedConvolver> second;  ///< for convB: the right input's pair, or empty
    };

    IrHandover() = default;
    ~IrHandover();

    /** Loader thread. */
    void post (Response&& response);

    /** Audio thread, before convolving: returns finished convolvers and starts a
        waiting response (convB only when it has a second pair). Returns whether
        a new response started. Wait-free. */
    bool deliver (CrossfadingConvolver& convA, CrossfadingConvolver& convB) noexcept;

    /** Any thread but the audio thread: frees what the audio thread returned. */
    void collect();

    /** While the audio thread does not run (preparation): ends any fade and puts
        a waiting response in place at once. */
    void settle (CrossfadingConvolver& convA, CrossfadingConvolver& convB);

    /** Audio thread: whether the response it runs is true stereo (its parcel
        had a second pair, or a true-stereo convolver). Known from the parcel
        itself, so the routing never runs a chunk on a flag that belongs to
        another response. */
    bool runsTrueStereo() const noexcept { return runningTrueStereo; }
    /** Audio thread: whether it runs one convolver per input side (convA fed
        the left input twice, convB the right). */
    bool runsSides() const noexcept { return runningSides; }

    /** True while a posted response waits for the audio thread. Any thread. */
    bool isPending() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

private:
    bool giveBack (Response* parcel) noexcept;
    void runWith (const Response& parcel) noexcept;

    std::atomic<Response*> pending { nullptr };
    std::array<std::atomic<Response*>, 2> returned {};
    // The audio thread's: the parcel of the running fade, and whether it already
    // holds the convolvers that faded out.
    Response* carrier = nullptr;
    bool runningTrueStereo = false;
    bool runningSides = false;
    bool carrierLoaded = false;
};

} // namespace aur
