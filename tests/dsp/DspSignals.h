#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

/** Test signals and measures for the framework-free DSP tests. */
namespace dsp_testing
{
using Signal = std::vector<float>;

inline Signal noise (std::size_t n, float level, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-level, level);
    Signal s (n);
    for (auto& x : s)
        x = d (rng);
    return s;
}

inline Signal sine (std::size_t n, double hz, double rate, float level)
{
    Signal s (n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = level * (float) std::sin (2.0 * 3.14159265358979 * hz * (double) i / rate);
    return s;
}

/** A response of `n` samples decaying over `tau` samples. */
inline Signal decayingNoise (int n, float tau, unsigned seed)
{
    auto s = noise ((std::size_t) n, 1.0f, seed);
    for (int i = 0; i < n; ++i)
        s[(std::size_t) i] *= std::exp (-(float) i / tau);
    return s;
}

inline bool allFinite (const Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float x) { return std::isfinite (x); });
}

inline bool allZero (const Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float x) { return x == 0.0f; });
}

/** The largest magnitude within [from, to). */
inline float peak (const Signal& s, std::size_t from, std::size_t to)
{
    float p = 0.0f;
    for (std::size_t i = from; i < to && i < s.size(); ++i)
        p = std::max (p, std::abs (s[i]));
    return p;
}

inline float peak (const Signal& s) { return peak (s, 0, s.size()); }

/** The largest step from one sample to the next within [from, to). */
inline float largestStep (const Signal& s, std::size_t from, std::size_t to)
{
    float step = 0.0f;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, s.size()); ++i)
        step = std::max (step, std::abs (s[i] - s[i - 1]));
    return step;
}

/** Whether two signals are the same bits, sample for sample. */
inline bool sameBits (const Signal& a, const Signal& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a[i], sizeof x);
        std::memcpy (&y, &b[i], sizeof y);
        if (x != y)
            return false;
    }
    return true;
}

/** Block sizes from 1 to `largest` that add up to `total`. */
inline std::vector<int> randomBlocks (std::size_t total, int largest, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> d (1, largest);
    std::vector<int> blocks;
    for (std::size_t done = 0; done < total;)
    {
        const int b = (int) std::min<std::size_t> ((std::size_t) d (rng), total - done);
        blocks.push_back (b);
        done += (std::size_t) b;
    }
    return blocks;
}
} // namespace dsp_testing
