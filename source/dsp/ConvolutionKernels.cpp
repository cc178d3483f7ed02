#include "ConvolutionKernels.h"
#include "SimdClones.h"

#include <cstring>

// The eight-float helpers below are inlined; their ABI never crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace aur::kernels
{
namespace
{
// Eight floats; GCC splits it into two SSE registers where AVX is not there.
typedef float v8 __attribute__ ((vector_size (32)));
typedef float v8u __attribute__ ((vector_size (32), aligned (4)));


inline v8 load (const float* p) noexcept { return *reinterpret_cast<const v8*> (p); }
inline v8 loadUnaligned (const float* p) noexcept { return *reinterpret_cast<const v8u*> (p); }
inline void store (float* p, v8 v) noexcept { *reinterpret_cast<v8*> (p) = v; }
} // namespace

// The hot loop of the whole convolution: four independent sums per bin group,
// each partition read once. On AVX2 machines it runs with FMA (a clone chosen
// when the library loads), about one instruction per bin and partition.
AUR_SIMD_CLONES
void multiplyAccumulate (const float* const* x, const float* h, int count, int stride,
                         int from, int to, float* acc) noexcept
{
    const std::size_t s = (std::size_t) stride;
    const std::size_t step = 4 * s;
    for (int b = from; b < to; b += 8)
    {
        v8 r0 = {}, i0 = {}, r1 = {}, i1 = {};
        const float* hp = h + b;
        for (int k = 0; k < count; ++k, hp += step)
        {
            const float* xp = x[k] + b;
            const v8 xr0 = load (xp), xi0 = load (xp + s), xr1 = load (xp + 2 * s), xi1 = load (xp + 3 * s);
            const v8 hr0 = load (hp), hi0 = load (hp + s), hr1 = load (hp + 2 * s), hi1 = load (hp + 3 * s);
            r0 += xr0 * hr0 - xi0 * hi0;
            i0 += xr0 * hi0 + xi0 * hr0;
            r1 += xr1 * hr1 - xi1 * hi1;
            i1 += xr1 * hi1 + xi1 * hr1;
        }
        store (acc + b, r0);
        store (acc + s + b, i0);
        store (acc + 2 * s + b, r1);
        store (acc + 3 * s + b, i1);
    }
}

AUR_SIMD_CLONES
void directHead (const float* taps, const float* x, float* out, int n) noexcept
{
    const v8 t0 = load (taps), t1 = load (taps + 8), t2 = load (taps + 16), t3 = load (taps + 24),
             t4 = load (taps + 32), t5 = load (taps + 40), t6 = load (taps + 48), t7 = load (taps + 56);
    for (int t = 0; t < n; ++t)
    {
        const float* p = x + t;
        v8 a = t0 * loadUnaligned (p) + t1 * loadUnaligned (p + 8);
        v8 b = t2 * loadUnaligned (p + 16) + t3 * loadUnaligned (p + 24);
        a += t4 * loadUnaligned (p + 32) + t5 * loadUnaligned (p + 40);
        b += t6 * loadUnaligned (p + 48) + t7 * loadUnaligned (p + 56);
        a += b;
        float lanes[8];
        std::memcpy (lanes, &a, sizeof lanes);
        out[t] = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    }
}

AUR_SIMD_CLONES
void separate (const float* __restrict zr, const float* __restrict zi, int n, float gain,
               float* __restrict re0, float* __restrict im0, float* __restrict re1, float* __restrict im1) noexcept
{
    // Z = X0 + i X1 with X0, X1 Hermitian: X0[k] = Z[k] + conj Z[-k],
    // X1[k] = -i (Z[k] - conj Z[-k]) (both twice over).
    const int half = n / 2;
    re0[0] = 2.0f * zr[0] * gain;
    im0[0] = 0.0f;
    re1[0] = 2.0f * zi[0] * gain;
    im1[0] = 0.0f;
    for (int k = 1; k <= half; ++k)
    {
        const float ar = zr[k], ai = zi[k], br = zr[n - k], bi = zi[n - k];
        re0[k] = (ar + br) * gain;
        im0[k] = (ai - bi) * gain;
        re1[k] = (ai + bi) * gain;
        im1[k] = (br - ar) * gain;
    }
}

AUR_SIMD_CLONES
void combine (const float* __restrict re0, const float* __restrict im0, const float* __restrict re1,
              const float* __restrict im1, int n, float* __restrict zr, float* __restrict zi) noexcept
{
    const int half = n / 2;
    for (int k = 0; k <= half; ++k)
    {
        zr[k] = re0[k] - im1[k];
        zi[k] = im0[k] + re1[k];
    }
    for (int k = 1; k < half; ++k)
    {
        zr[n - k] = re0[k] + im1[k];
        zi[n - k] = re1[k] - im0[k];
    }
}

} // namespace aur::kernels
