#pragma once

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <utility>

namespace aur
{
/** Plain loops over a chunk of samples. Each sample is one multiply or one add
    (addWithMultiply: a multiply, then an add; this library is compiled for
    plain x86-64, which has no fused form), so the compiler's vector code
    rounds exactly as a loop of scalar operations does. */
namespace ops
{
inline void clear (float* d, int n)
{
    if (n > 0)
        std::memset (d, 0, sizeof (float) * (size_t) n);
}

inline void copy (float* d, const float* s, int n)
{
    if (n > 0)
        std::memmove (d, s, sizeof (float) * (size_t) n);
}

/** d = s · g */
inline void multiply (float* d, const float* s, float g, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = s[i] * g;
}

/** d = d · g */
inline void multiply (float* d, float g, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] *= g;
}

/** d = d + s */
inline void add (float* d, const float* s, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] += s[i];
}

/** d = d + s · g */
inline void addWithMultiply (float* d, const float* s, float g, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float p = s[i] * g;
        d[i] += p;
    }
}

/** The smallest and the largest sample of a chunk of at least one sample
    (the chunk finite: NaN has no place in an order). Four lanes at a time: a
    compiler keeps a scalar loop of comparisons scalar, not knowing the
    samples finite. */
inline std::pair<float, float> minAndMax (const float* s, int n)
{
    int i = 0;
    float lo = s[0], hi = s[0];
    if (n >= 4)
    {
        __m128 vlo = _mm_loadu_ps (s), vhi = vlo;
        for (i = 4; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (s + i);
            vlo = _mm_min_ps (vlo, x);
            vhi = _mm_max_ps (vhi, x);
        }
        alignas (16) float l[4], h[4];
        _mm_store_ps (l, vlo);
        _mm_store_ps (h, vhi);
        lo = std::min (std::min (l[0], l[1]), std::min (l[2], l[3]));
        hi = std::max (std::max (h[0], h[1]), std::max (h[2], h[3]));
    }
    for (; i < n; ++i)
    {
        lo = std::min (lo, s[i]);
        hi = std::max (hi, s[i]);
    }
    return { lo, hi };
}
} // namespace ops
} // namespace aur
