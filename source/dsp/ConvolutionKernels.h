#pragma once

#include <cstddef>

namespace aur::kernels
{

/** Complex multiply-add of a segment's partitions, for bins [from, to) (multiples
    of 8) of both channels: acc = sum over k < count of x[k] * h[k]. Spectra are
    split arrays laid out re0, im0, re1, im1, `stride` floats each; h's partitions
    follow each other `4 * stride` apart. */
void multiplyAccumulate (const float* const* x, const float* h, int count, int stride,
                         int from, int to, float* acc) noexcept;

/** out[t] = sum over j < 64 of taps[j] * x[t + j], for t < n: the direct head
    with its taps reversed. */
void directHead (const float* taps, const float* x, float* out, int n) noexcept;

/** Folds a two-for-one transform into the half spectra of its two real parts
    (bins 0..N/2, times 2), scaled by `gain`. */
void separate (const float* zr, const float* zi, int n, float gain,
               float* re0, float* im0, float* re1, float* im1) noexcept;

/** The full spectrum whose inverse has output 0 as its real part and output 1
    as its imaginary part, from their half spectra. */
void combine (const float* re0, const float* im0, const float* re1, const float* im1,
              int n, float* zr, float* zi) noexcept;

} // namespace aur::kernels
