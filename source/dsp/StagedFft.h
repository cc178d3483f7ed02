#pragma once

#include "AlignedBuffer.h"

#include <memory>
#include <vector>

namespace aur
{

/** A complex FFT of a power-of-two size in split form (real and imaginary parts
    in separate arrays), cut into steps that each cost at most one transform of
    leafSize points, so that one large transform can be spread over several
    audio blocks.

    Leaves are FFTW plans (FFTW_ESTIMATE: the same plan on every machine of a
    kind, out of place: executing them allocates nothing). Above leafSize the
    transform is split radix-2 into leaves on decimated data and butterfly
    stages of our own. Every array passed in must come from AlignedBuffer (at an
    offset that is a multiple of 16 floats), as the plans were made for that
    alignment.

    Construction plans (serialised across threads, as FFTW's planner is not
    thread-safe) and allocates: never on the audio thread. The steps are
    real-time safe. Unnormalised in both directions. */
class StagedFft
{
public:
    /** FFTW's ESTIMATE plans for split arrays stay near 10 instructions a point
        up to 2048 and get much worse above (measured under callgrind); 1024
        keeps every step near 10,000 instructions, a small share of a block. */
    static constexpr int leafSize = 1024;

    explicit StagedFft (int size);

    int size() const noexcept { return n; }
    /** Steps of one transform in either direction: a leaf each, then a stage each. */
    int steps() const noexcept { return leaves + stages; }
    /** Rough cost of a step in either direction, for spreading steps over
        blocks: about the instructions of a leaf, a stage weighted by how much
        slower it runs per instruction. */
    double stepCost (int step, bool forward) const noexcept;

    /** Forward step `step` of the transform of (re, im) into (outRe, outIm).
        All steps in order give the whole transform; the input is read only. */
    void forwardStep (int step, const float* re, const float* im, float* outRe, float* outIm) noexcept;

    /** Inverse step `step`: the spectrum (re, im) is used as work space (changed),
        the time signal lands in (outRe, outIm), from index `from` on only. */
    void inverseStep (int step, float* re, float* im, float* outRe, float* outIm, int from) noexcept;

    /** Both whole transforms at once, for building responses. */
    void forward (const float* re, const float* im, float* outRe, float* outIm) noexcept;

private:
    void dit (int stage, float* re, float* im) noexcept;
    void dif (int stage, float* re, float* im) noexcept;

    int n, leaves, leafLength, stages;
    std::shared_ptr<void> plan;  // fftwf_plan of leafLength points, shared with every transform of that size
    std::vector<int> leafRegion;  // region of each decimated leaf: its bit-reversed index
    std::vector<AlignedBuffer> twiddleRe, twiddleIm;  // per stage, e^(-2 pi i k / 2L)
    AlignedBuffer scratchRe, scratchIm;
};

} // namespace aur
