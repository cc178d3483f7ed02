#pragma once

#include "AlignedBuffer.h"
#include "StagedFft.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace aur
{

/** Zero-latency convolution of two inputs with one fixed response each (input
    0 with response 0 into output 0, input 1 with response 1 into output 1), at
    any block size from one sample up.

    The response is cut non-uniformly: its first `tick` samples are convolved
    directly, the rest in segments of doubling partition size (64 up to 4096,
    two or three partitions each, the tail all in 4096s). A segment of size P
    starts at an offset of at least 2P, so its result is due P samples after its
    input block is complete: its work (transform, multiply-adds, inverse) is cut
    into steps and spread evenly over the `tick`-sample slices of that time
    (the multiply-adds of the older partitions, which need no new input, start
    a period ahead), with each segment's schedule shifted so that the heavy
    steps of different segments fall on different slices. Every block
    therefore takes about the same time, and the result never depends on
    timing.

    Both inputs go through one complex transform (input 0 as the real part,
    input 1 as the imaginary part) and both outputs come back through one.

    A true-stereo convolver takes each input to both outputs through four
    responses. The inputs' spectra, made once per partition, serve all four
    products, and the sums for each output meet before their one inverse, so
    it costs a stereo convolver plus the two extra products of every
    partition (and two more direct heads).

    Construction transforms the response and allocates everything: build it off
    the audio thread. reset() and process() are real-time safe. */
class PartitionedConvolver
{
public:
    /** Length of the directly convolved head, and the grain of the schedule. */
    static constexpr int tick = 64;
    static constexpr int largestPartition = 4096;

    /** The responses are taken times `gain`. `side` 0 or 1: two convolvers that
        always run side by side (the two input sides of a true-stereo response)
        take different schedules. */
    PartitionedConvolver (const float* response0, const float* response1, int length, float gain = 1.0f,
                          int side = 0);

    /** The four responses of a true-stereo pair of pairs; each input's pair is
        taken times its own gain. */
    struct TrueStereo
    {
        const float* leftToLeft;
        const float* leftToRight;
        const float* rightToLeft;
        const float* rightToRight;
        float leftGain = 1.0f, rightGain = 1.0f;
    };
    PartitionedConvolver (const TrueStereo& responses, int length);
    ~PartitionedConvolver();

    /** Forgets all input: the output is silent until new input arrives. */
    void reset() noexcept;

    /** Convolves n samples. The outputs may be the inputs. */
    void process (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    int length() const noexcept { return responseLength; }

    /** Each input reaches both outputs. */
    bool isTrueStereo() const noexcept { return pairs == 2; }

    /** Audio thread: this convolver takes over from `previous`, which goes on
        beside it while they crossfade. It keeps previous's clock and takes the
        other of its two schedules, so the heavy steps of the two do not meet.
        Only for a convolver that has not processed anything yet. */
    void followOn (const PartitionedConvolver& previous) noexcept;

private:
    struct Segment;

    /** `pairs` 1: responses[0] and [1], times gains[0]. 2: responses[0..3], the
        first two (the left input's) times gains[0], the others times gains[1]. */
    PartitionedConvolver (const float* const* responses, const float* gains, int pairs, int length, int side);

    void runTick (std::int64_t time) noexcept;
    void addSegmentOutputs (std::int64_t time, float* out0, float* out1, int n) const noexcept;

    int responseLength;
    int headLength;
    int pairs;                 // 1: stereo, input k to output k; 2: true stereo
    AlignedBuffer head;        // the first `tick` taps of each response, reversed
    int historyLength;         // a power of two; the history is written twice over
    AlignedBuffer history;     // per channel 2 x historyLength samples
    std::vector<std::unique_ptr<Segment>> segments;
    int schedule = 0;  // which of the two sets of segment phases is in use
    std::int64_t position = 0;
    std::int64_t lastTick = -1;
};

} // namespace aur
