/*
 * Does the arithmetic of a partitioned convolution, eight floats at a time. separate splits one
 * complex transform into the half spectra of two real signals, in the group layout the
 * multiply-adds read. Those sum input slots times response partitions into split arrays, the form
 * combine takes to build one complex spectrum for the inverse. The direct heads work in the time
 * domain instead, as 64-tap sums. No state is kept between calls, and the spectral functions take
 * ranges, so a caller can spread one transform's work over several calls.
 */
#include "ConvolutionKernels.h"
#include "SimdClones.h"

#include <algorithm>
#include <cstring>

// The eight-float helpers below are inlined; their ABI never crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace aur::kernels
{
namespace
{
// Eight floats; GCC splits it into two SSE registers where AVX is not there.
typedef float v8 __attribute__ ((vector_size (32)));
// Lowering the alignment to that of a float makes the compiler emit loads that work at any float
// address.
typedef float v8u __attribute__ ((vector_size (32), aligned (4)));


// p must be 32-byte aligned: the compiler may use an aligned move here, which faults on other
// addresses. This binds x, h, h2, acc and the taps below.
inline v8 load (const float* p) noexcept { return *reinterpret_cast<const v8*> (p); }
inline v8 loadUnaligned (const float* p) noexcept { return *reinterpret_cast<const v8u*> (p); }
inline void store (float* p, v8 v) noexcept { *reinterpret_cast<v8*> (p) = v; }

// The eight lanes in reverse order. __builtin_shufflevector is common to clang
// and GCC (12 and later); GCC's __builtin_shuffle is not in clang.
inline v8 reversed (v8 v) noexcept { return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
} // namespace

namespace
{
/** Both forms of the multiply-add; `h2` is only read for true stereo, whose
    right-input products go to sums of their own, added at the end. */
template <bool trueStereo>
__attribute__ ((always_inline)) inline void multiplyAccumulateGroups (const float* x, int newest, int ring, int kFrom,
                                                                      int kTo, const float* h, const float* h2,
                                                                      int partitions, int stride, int from, int to,
                                                                      float* acc, bool add) noexcept
{
    const std::size_t s = (std::size_t) stride;
    // Floats from one bin group to the next: h holds all partitions of a group together, x all
    // ring slots. The two steps differ whenever ring and partitions do.
    const std::size_t hGroup = (std::size_t) partitions * groupFloats;
    const std::size_t xGroup = (std::size_t) ring * groupFloats;
    // The slots from the first one wanted up to the ring's end, then from its start.
    const int count = std::max (0, kTo - kFrom);
    // With ring 8, newest 6 and k from 1 to 5, count is 4 and start is 7: one slot is read at the
    // end, then slots 0 to 2. count must not exceed ring, as the ring is wrapped only once.
    const int start = (newest + kFrom) % ring;
    const int first = std::min (count, ring - start);
    for (int g = from; g < to; ++g)
    {
        v8 r0 = {}, i0 = {}, r1 = {}, i1 = {};
        v8 q0 = {}, j0 = {}, q1 = {}, j1 = {};
        const std::size_t hAt = (std::size_t) g * hGroup + (std::size_t) kFrom * groupFloats;
        const float* hp = h + hAt;
        const float* gp = trueStereo ? h2 + hAt : nullptr;
        // Only x wraps. hp and gp run on through both runs, so partition k stays paired with slot
        // (k). Without a wrap the second length is 0.
        const float* runs[2] = { x + (std::size_t) g * xGroup + (std::size_t) start * groupFloats,
                                 x + (std::size_t) g * xGroup };
        const int lengths[2] = { first, count - first };
        for (int run = 0; run < 2; ++run)
        {
            const float* xp = runs[run];
            for (int k = 0; k < lengths[run]; ++k, xp += groupFloats, hp += groupFloats)
            {
                const v8 xr0 = load (xp), xi0 = load (xp + 8), xr1 = load (xp + 16), xi1 = load (xp + 24);
                if constexpr (trueStereo)
                {
                    // Left input with the left pair, right input with the right pair.
                    const v8 hr0 = load (hp), hi0 = load (hp + 8), hr1 = load (hp + 16), hi1 = load (hp + 24);
                    // Complex product (xr + i xi)(hr + i hi). Here r0, i0 gather output 0 and r1,
                    // i1 output 1, both from the left input.
                    r0 += xr0 * hr0 - xi0 * hi0;
                    i0 += xr0 * hi0 + xi0 * hr0;
                    r1 += xr0 * hr1 - xi0 * hi1;
                    i1 += xr0 * hi1 + xi0 * hr1;
                    const v8 gr0 = load (gp), gi0 = load (gp + 8), gr1 = load (gp + 16), gi1 = load (gp + 24);
                    q0 += xr1 * gr0 - xi1 * gi0;
                    j0 += xr1 * gi0 + xi1 * gr0;
                    q1 += xr1 * gr1 - xi1 * gi1;
                    j1 += xr1 * gi1 + xi1 * gr1;
                    gp += groupFloats;
                }
                else
                {
                    const v8 hr0 = load (hp), hi0 = load (hp + 8), hr1 = load (hp + 16), hi1 = load (hp + 24);
                    r0 += xr0 * hr0 - xi0 * hi0;
                    i0 += xr0 * hi0 + xi0 * hr0;
                    r1 += xr1 * hr1 - xi1 * hi1;
                    i1 += xr1 * hi1 + xi1 * hr1;
                }
            }
        }
        if constexpr (trueStereo)
        {
            r0 += q0;
            i0 += j0;
            r1 += q1;
            i1 += j1;
        }
        // acc is split by array rather than by group, so group g starts at float 8 g of each.
        // stride must be a multiple of 8 to keep these stores aligned.
        const std::size_t b = (std::size_t) g * 8;
        // Without add the old contents of acc are never read, so it needs no clearing first; an
        // empty range of k then stores zeros.
        if (add)
        {
            r0 += load (acc + b);
            i0 += load (acc + s + b);
            r1 += load (acc + 2 * s + b);
            i1 += load (acc + 3 * s + b);
        }
        store (acc + b, r0);
        store (acc + s + b, i0);
        store (acc + 2 * s + b, r1);
        store (acc + 3 * s + b, i1);
    }
}

} // namespace

// The hot loop of the whole convolution: four independent sums per bin group,
// each partition read once, in the order it lies in memory. On AVX2 machines it
// runs with FMA (a clone chosen when the library loads).
AUR_SIMD_CLONES
void multiplyAccumulate (const float* x, int newest, int ring, int kFrom, int kTo, const float* h, int partitions,
                         int stride, int from, int to, float* acc, bool add) noexcept
{
    // The forced inlining puts the loop into this function's own body, so it is compiled for each
    // clone's instruction set. The null h2 is never read in this form.
    multiplyAccumulateGroups<false> (x, newest, ring, kFrom, kTo, h, nullptr, partitions, stride, from, to, acc, add);
}

// h2 must have the same number of partitions as h, since one offset serves both.
AUR_SIMD_CLONES
void multiplyAccumulateTrueStereo (const float* x, int newest, int ring, int kFrom, int kTo, const float* h,
                                   const float* h2, int partitions, int stride, int from, int to, float* acc,
                                   bool add) noexcept
{
    multiplyAccumulateGroups<true> (x, newest, ring, kFrom, kTo, h, h2, partitions, stride, from, to, acc, add);
}

// The 64 taps stay in eight registers' worth of vectors while the window slides by one sample per
// output. x must be readable for n + 63 floats, as the last output reads up to x[n + 62].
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
        // Adds the eight lanes in a fixed order. Float addition is not associative, so another
        // grouping could change the last bits.
        out[t] = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    }
}

// Works as directHead does, with a and b summing the first input, c and d the second. x0 and x1
// must each be readable for n + 63 floats.
AUR_SIMD_CLONES
void directHeadTrueStereo (const float* taps0, const float* x0, const float* taps1, const float* x1, float* out,
                           int n) noexcept
{
    const v8 t0 = load (taps0), t1 = load (taps0 + 8), t2 = load (taps0 + 16), t3 = load (taps0 + 24),
             t4 = load (taps0 + 32), t5 = load (taps0 + 40), t6 = load (taps0 + 48), t7 = load (taps0 + 56);
    const v8 u0 = load (taps1), u1 = load (taps1 + 8), u2 = load (taps1 + 16), u3 = load (taps1 + 24),
             u4 = load (taps1 + 32), u5 = load (taps1 + 40), u6 = load (taps1 + 48), u7 = load (taps1 + 56);
    for (int t = 0; t < n; ++t)
    {
        const float* p = x0 + t;
        const float* q = x1 + t;
        v8 a = t0 * loadUnaligned (p) + t1 * loadUnaligned (p + 8);
        v8 b = t2 * loadUnaligned (p + 16) + t3 * loadUnaligned (p + 24);
        a += t4 * loadUnaligned (p + 32) + t5 * loadUnaligned (p + 40);
        b += t6 * loadUnaligned (p + 48) + t7 * loadUnaligned (p + 56);
        v8 c = u0 * loadUnaligned (q) + u1 * loadUnaligned (q + 8);
        v8 d = u2 * loadUnaligned (q + 16) + u3 * loadUnaligned (q + 24);
        c += u4 * loadUnaligned (q + 32) + u5 * loadUnaligned (q + 40);
        d += u6 * loadUnaligned (q + 48) + u7 * loadUnaligned (q + 56);
        a += b;
        c += d;
        // The inputs meet while still vectors, so one sum over the lanes serves both.
        a += c;
        float lanes[8];
        std::memcpy (lanes, &a, sizeof lanes);
        out[t] = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    }
}

// n must be a power of two and out must not overlap the inputs. The first and last groups go lane
// by lane, those between as whole vectors. For n = 32 there are three groups: bins 0 to 7, bins 8
// to 15, and bin 16 with seven padding lanes.
AUR_SIMD_CLONES
void separate (const float* __restrict zr, const float* __restrict zi, int n, float gain,
               float* __restrict out, std::size_t groupStride, int from, int to) noexcept
{
    // Z = X0 + i X1 with X0, X1 Hermitian: X0[k] = Z[k] + conj Z[-k],
    // X1[k] = -i (Z[k] - conj Z[-k]) (both twice over).
    const int half = n / 2;
    const int groups = half / 8 + 1;
    auto edgeGroup = [&] (int g)
    {
        float* o = out + (std::size_t) g * groupStride;
        for (int lane = 0; lane < 8; ++lane)
        {
            const int k = g * 8 + lane;
            // The mirror bin -k modulo n. For n = 16, k = 3 gives 13, and k = 0 gives 0 instead of
            // 16, which would be past the end.
            const int m = (n - k) & (n - 1);
            const bool bin = k <= half;
            const float ar = bin ? zr[k] : 0.0f, ai = bin ? zi[k] : 0.0f;
            const float br = bin ? zr[m] : 0.0f, bi = bin ? zi[m] : 0.0f;
            // With Z[k] = 3 + i and Z[-k] = 1 + 5i, at gain 1, X0 is 4 - 4i and X1 is 6 - 2i.
            o[lane] = (ar + br) * gain;
            o[8 + lane] = (ai - bi) * gain;
            o[16 + lane] = (ai + bi) * gain;
            o[24 + lane] = (br - ar) * gain;
        }
    };
    if (from == 0)
        edgeGroup (0);  // bin 0 pairs with itself
    const v8 gv = { gain, gain, gain, gain, gain, gain, gain, gain };
    for (int g = std::max (from, 1); g < std::min (to, groups - 1); ++g)
    {
        const int k = g * 8;
        const v8 ar = loadUnaligned (zr + k), ai = loadUnaligned (zi + k);
        // The mirrors of bins k to k + 7 run downwards from n - k, so they are loaded from the
        // lowest and reversed. For n = 32 and k = 8, bins 17 to 24 are loaded and 8 pairs with 24.
        // At k = 0 this load would reach one float past the end, hence the separate first group.
        const v8 br = reversed (loadUnaligned (zr + n - k - 7));
        const v8 bi = reversed (loadUnaligned (zi + n - k - 7));
        float* o = out + (std::size_t) g * groupStride;
        store (o, (ar + br) * gv);
        store (o + 8, (ai - bi) * gv);
        store (o + 16, (ai + bi) * gv);
        store (o + 24, (br - ar) * gv);
    }
    if (to == groups)
        edgeGroup (groups - 1);  // Nyquist and the padding
}

// Disjoint ranges write disjoint bins, so they may be done in separate calls; all of 0..n/2 must
// be covered before the inverse. The outputs must not overlap the inputs.
AUR_SIMD_CLONES
void combine (const float* __restrict re0, const float* __restrict im0, const float* __restrict re1,
              const float* __restrict im1, int n, float* __restrict zr, float* __restrict zi,
              int from, int to) noexcept
{
    const int half = n / 2;
    for (int k = from; k < to; ++k)
    {
        // Z = Y0 + i Y1, where the factor i turns Y1 into -im1 + i re1.
        zr[k] = re0[k] - im1[k];
        zi[k] = im0[k] + re1[k];
    }
    // The upper half uses conj Y0 + i conj Y1, as both outputs are real. Bins 0 and n/2 are their
    // own mirrors and are left out: for n = 16, bins 1 to 7 fill 15 down to 9.
    for (int k = std::max (from, 1); k < std::min (to, half); ++k)
    {
        zr[n - k] = re0[k] + im1[k];
        zi[n - k] = re1[k] - im0[k];
    }
}

} // namespace aur::kernels
