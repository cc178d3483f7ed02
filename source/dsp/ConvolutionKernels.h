#pragma once

#include <cstddef>

namespace aur::kernels
{

/** Spectra of a segment are stored by groups of 8 bins: for each group, every
    partition's 32 floats (re0, im0, re1, im1, 8 bins each) one after another,
    so the multiply-adds of a group read straight through memory. */
constexpr int groupFloats = 32;

/** Complex multiply-add of a segment's partitions for bin groups [from, to), both
    channels: sum over kFrom <= k < kTo of x[slot (k)] * h[k], where the input
    ring x has `ring` slots and slot (k) = (newest + k) mod ring; the sum is
    stored in acc, or added to it when `add` is set. acc is split arrays re0,
    im0, re1, im1, `stride` floats each. */
void multiplyAccumulate (const float* x, int newest, int ring, int kFrom, int kTo, const float* h, int partitions,
                         int stride, int from, int to, float* acc, bool add) noexcept;

/** True stereo, each output from both inputs: channel 0 of acc sums the
    products of input channel 0 with channel 0 of h and of input channel 1 with
    channel 0 of h2; channel 1 likewise with the channels 1 of h and h2. h holds
    the left input's responses, h2 the right's, laid out as for
    multiplyAccumulate. The two inputs' products meet only once per bin group. */
void multiplyAccumulateTrueStereo (const float* x, int newest, int ring, int kFrom, int kTo, const float* h,
                                   const float* h2, int partitions, int stride, int from, int to, float* acc,
                                   bool add) noexcept;

/** out[t] = sum over j < 64 of taps[j] * x[t + j], for t < n: the direct head
    with its taps reversed. */
void directHead (const float* taps, const float* x, float* out, int n) noexcept;

/** The same for two inputs into one output: taps0 over x0 plus taps1 over x1. */
void directHeadTrueStereo (const float* taps0, const float* x0, const float* taps1, const float* x1, float* out,
                           int n) noexcept;

/** Folds a two-for-one transform of n points into the half spectra of its two
    real parts (bins 0..n/2, twice over), scaled by `gain`, written by groups of
    8 bins `groupStride` floats apart (see groupFloats); the padding bins of the
    last group are zero. Only groups [from, to) of the n / 16 + 1 there are. */
void separate (const float* zr, const float* zi, int n, float gain, float* out, std::size_t groupStride,
               int from, int to) noexcept;

/** The full spectrum whose inverse has output 0 as its real part and output 1
    as its imaginary part, from their half spectra: bins [from, to) of 0..n/2
    and their mirror images. */
void combine (const float* re0, const float* im0, const float* re1, const float* im1,
              int n, float* zr, float* zi, int from, int to) noexcept;

} // namespace aur::kernels
