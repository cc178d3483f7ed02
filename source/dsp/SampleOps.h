#pragma once

#include <cstring>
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

/** The smallest and the largest sample of a chunk of at least one sample. */
inline std::pair<float, float> minAndMax (const float* s, int n)
{
    float lo = s[0], hi = s[0];
    for (int i = 1; i < n; ++i)
    {
        lo = s[i] < lo ? s[i] : lo;
        hi = s[i] > hi ? s[i] : hi;
    }
    return { lo, hi };
}
} // namespace ops
} // namespace aur
