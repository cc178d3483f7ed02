#pragma once

// Where the strongest partial of a tone sits over time: the measure of a pitch
// bend. Plain C++ in double precision, so both test binaries can use it and it
// adds no error of its own.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace acoustics
{
namespace detail
{
/** In-place radix-2 FFT; the size must be a power of two. */
inline void fft (std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    std::vector<std::complex<double>> twiddle (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar (1.0, -2.0 * M_PI * (double) k / (double) n);
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::size_t stride = n / len;
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * twiddle[k * stride];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}
} // namespace detail

/** The frequency in Hz of the strongest partial of x[from, from + length):
    a Hann window, zero-padded to at least four times its length, and the peak
    bin refined by a parabola through the log magnitudes of it and its
    neighbours. On a steady sine the estimate is within a thousandth of a Hz. */
inline double strongestPartialHz (const std::vector<float>& x, std::size_t from, std::size_t length, double fs)
{
    std::size_t size = 1;
    while (size < 4 * length)
        size <<= 1;
    std::vector<std::complex<double>> a (size);
    for (std::size_t i = 0; i < length && from + i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * ((double) i + 0.5) / (double) length);
        a[i] = w * (double) x[from + i];
    }
    detail::fft (a);
    std::size_t best = 1;
    for (std::size_t k = 1; k < size / 2; ++k)
        if (std::norm (a[k]) > std::norm (a[best]))
            best = k;
    const double l = std::log (std::norm (a[best - 1]) + 1e-300), c = std::log (std::norm (a[best]) + 1e-300),
                 r = std::log (std::norm (a[best + 1]) + 1e-300);
    const double curve = l - 2.0 * c + r;
    const double shift = curve < 0.0 ? 0.5 * (l - r) / curve : 0.0;
    return ((double) best + shift) * fs / (double) size;
}

/** The farthest the strongest partial strays from `hz`, in cents, over windows
    of `window` samples every `hop` samples from `from` to the end. A window
    with nothing above -120 dBFS in it holds no partial and is passed over. */
inline double largestDetuneCents (const std::vector<float>& x, std::size_t from, double hz, double fs,
                                  std::size_t window, std::size_t hop)
{
    double worst = 0.0;
    for (std::size_t start = from; start + window <= x.size(); start += hop)
    {
        float loudest = 0.0f;
        for (std::size_t i = start; i < start + window; ++i)
            loudest = std::max (loudest, std::abs (x[i]));
        if (loudest < 1.0e-6f)
            continue;
        const double cents = 1200.0 * std::log2 (strongestPartialHz (x, start, window, fs) / hz);
        worst = std::abs (cents) > std::abs (worst) ? cents : worst;
    }
    return worst;
}
} // namespace acoustics

namespace testing_support
{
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
        widest = std::max (widest, std::abs (1200.0 * std::log2 (acoustics::strongestPartialHz (x, at, window, fs) / referenceHz)));
    return widest;
}
} // namespace testing_support
