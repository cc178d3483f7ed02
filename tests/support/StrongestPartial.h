#pragma once

// The pitch a listener hears in a tone: the frequency of the strongest partial
// of a short stretch of signal, and how far it strays from a reference over a
// whole render.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace testing_support
{

/** In-place radix-2 FFT; the size must be a power of two. */
inline void fftInPlace (std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * M_PI / (double) length;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (std::size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
        }
    }
}

/** Frequency in Hz of the strongest partial between 20 Hz and fs/2 of
    `window` samples from `from` on. A Hann window zero-padded four times,
    and a parabola through the log magnitudes of the peak bin and its two
    neighbours: for a lone sine good to a small fraction of a cent. */
inline double strongestPartialHz (const std::vector<float>& x, std::size_t from, std::size_t window, double fs)
{
    std::size_t size = 1;
    while (size < 4 * window)
        size <<= 1;
    std::vector<std::complex<double>> bins (size);
    for (std::size_t i = 0; i < window; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * M_PI * ((double) i + 0.5) / (double) window);
        bins[i] = hann * (double) x[from + i];
    }
    fftInPlace (bins);
    const auto lowest = (std::size_t) std::ceil (20.0 * (double) size / fs);
    std::size_t best = lowest;
    for (std::size_t k = lowest; k < size / 2 - 1; ++k)
        if (std::norm (bins[k]) > std::norm (bins[best]))
            best = k;
    const double a = std::log (std::norm (bins[best - 1]) + 1e-300);
    const double b = std::log (std::norm (bins[best]) + 1e-300);
    const double c = std::log (std::norm (bins[best + 1]) + 1e-300);
    const double curve = a - 2.0 * b + c;
    const double offset = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
    return ((double) best + offset) * fs / (double) size;
}

/** The largest distance in cents between `referenceHz` and the strongest
    partial of windows of `window` samples, a quarter window apart, from
    `from` to the end; not a number when not one window fits. */
inline double widestPitchStrayCents (const std::vector<float>& x, std::size_t from, std::size_t window, double fs,
                                     double referenceHz)
{
    if (from + window > x.size())
        return std::nan ("");
    double widest = 0.0;
    for (std::size_t at = from; at + window <= x.size(); at += window / 4)
        widest = std::max (widest, std::abs (1200.0 * std::log2 (strongestPartialHz (x, at, window, fs) / referenceHz)));
    return widest;
}

} // namespace testing_support
