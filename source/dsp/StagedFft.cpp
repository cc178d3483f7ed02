#include "StagedFft.h"
#include "SimdClones.h"

#include <fftw3.h>

#include <cassert>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace aur
{
namespace
{
int log2Of (int x)
{
    int l = 0;
    while ((1 << l) < x)
        ++l;
    return l;
}

int bitReversed (int x, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((x >> b) & 1) << (bits - 1 - b);
    return r;
}

AUR_SIMD_CLONES
void gather (const float* __restrict re, const float* __restrict im, int stride, int count,
             float* __restrict outRe, float* __restrict outIm) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        outRe[j] = re[j * stride];
        outIm[j] = im[j * stride];
    }
}

AUR_SIMD_CLONES
void scatter (const float* __restrict re, const float* __restrict im, int stride, int from, int count,
              float* __restrict outRe, float* __restrict outIm) noexcept
{
    for (int j = from; j < count; ++j)
    {
        outRe[j * stride] = re[j];
        outIm[j * stride] = im[j];
    }
}

AUR_SIMD_CLONES
void ditButterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                     const float* __restrict wr, const float* __restrict wi, int half) noexcept
{
    for (int k = 0; k < half; ++k)
    {
        const float tr = br[k] * wr[k] - bi[k] * wi[k];
        const float ti = br[k] * wi[k] + bi[k] * wr[k];
        const float xr = ar[k], xi = ai[k];
        br[k] = xr - tr;
        bi[k] = xi - ti;
        ar[k] = xr + tr;
        ai[k] = xi + ti;
    }
}

AUR_SIMD_CLONES
void difButterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                     const float* __restrict wr, const float* __restrict wi, int half) noexcept
{
    for (int k = 0; k < half; ++k)
    {
        const float dr = ar[k] - br[k];
        const float di = ai[k] - bi[k];
        ar[k] += br[k];
        ai[k] += bi[k];
        br[k] = dr * wr[k] + di * wi[k];
        bi[k] = di * wr[k] - dr * wi[k];
    }
}

/** One forward split-array plan per size, shared by every transform of that
    size (plans are only read when executed) and destroyed with the last of
    them. So no plan outlives the transforms that could run it on an audio
    thread, and none is left over when the module is unloaded. Transforms are
    made and freed on the loader and message threads only. FFTW's planner is
    not thread-safe: making and destroying plans goes through one lock
    (recursive: should the shared pointer fail to allocate, it destroys the
    new plan while the lock is held). The
    registry itself is never destroyed: a transform may be freed by another
    object's static destructor, after this file's would have run. It lives in
    static storage, not on the heap, so an unloaded module takes it along.

    FFTW keeps its planner's tables (twiddles, the plans it tried) after the
    last plan goes, and a module unloaded then takes them with it unfreed:
    about 120 kB each time a host unloads the plug-in after a response was
    loaded. So when the last plan is destroyed FFTW is cleaned up, under the
    same lock (cleaning up invalidates every plan, and there is none left),
    and the registry's entries, all expired by then, are let go. */
std::shared_ptr<void> leafPlan (int size)
{
    struct Registry
    {
        std::recursive_mutex plannerLock;
        std::map<int, std::weak_ptr<void>> plans;
        int livePlans = 0;
    };
    alignas (Registry) static unsigned char storage[sizeof (Registry)];
    static auto& registry = *new (storage) Registry;

    const std::lock_guard<std::recursive_mutex> hold (registry.plannerLock);
    auto& entry = registry.plans[size];
    if (auto existing = entry.lock())
        return existing;

    AlignedBuffer a ((std::size_t) size * 2), b ((std::size_t) size * 2);
    fftwf_iodim dim { size, 1, 1 };
    auto* made = fftwf_plan_guru_split_dft (1, &dim, 0, nullptr, a.get(), a.get() + size, b.get(), b.get() + size,
                                            FFTW_ESTIMATE);
    if (made == nullptr)
    {
        if (registry.livePlans == 0)
        {
            fftwf_cleanup();
            registry.plans.clear();
        }
        throw std::bad_alloc();
    }
    ++registry.livePlans;

    std::shared_ptr<void> plan (made, [] (void* p)
    {
        const std::lock_guard<std::recursive_mutex> holdPlanner (registry.plannerLock);
        fftwf_destroy_plan (static_cast<fftwf_plan> (p));
        if (--registry.livePlans == 0)
        {
            fftwf_cleanup();
            registry.plans.clear();
        }
    });
    entry = plan;
    return plan;
}
} // namespace

StagedFft::StagedFft (int size)
    : n (size),
      leaves (size > leafSize ? size / leafSize : 1),
      leafLength (size / leaves),
      stages (log2Of (leaves))
{
    assert (size >= 16 && (size & (size - 1)) == 0);
    plan = leafPlan (leafLength);

    leafRegion.resize ((size_t) leaves);
    for (int r = 0; r < leaves; ++r)
        leafRegion[(size_t) r] = bitReversed (r, stages);

    // All in one block: they live as long as the transform does.
    twiddleRe.resize ((size_t) stages);
    twiddleIm.resize ((size_t) stages);
    std::vector<std::pair<AlignedBuffer*, std::size_t>> arrays;
    for (int s = 0; s < stages; ++s)
    {
        arrays.push_back ({ &twiddleRe[(size_t) s], (std::size_t) (leafLength << s) });
        arrays.push_back ({ &twiddleIm[(size_t) s], (std::size_t) (leafLength << s) });
    }
    if (leaves > 1)
    {
        arrays.push_back ({ &scratchRe, (std::size_t) leafLength });
        arrays.push_back ({ &scratchIm, (std::size_t) leafLength });
    }
    if (! arrays.empty())
        AlignedBuffer::allocateTogether (arrays);

    for (int s = 0; s < stages; ++s)
    {
        const int half = leafLength << s;
        for (int k = 0; k < half; ++k)
        {
            const double a = -M_PI * (double) k / (double) half;
            twiddleRe[(size_t) s].get()[k] = (float) std::cos (a);
            twiddleIm[(size_t) s].get()[k] = (float) std::sin (a);
        }
    }
}

double StagedFft::stepCost (int step, bool forward) const noexcept
{
    // Leaves: fitted to callgrind counts (about 5.5 + 0.45 log2 n a point).
    // Our butterfly stages take a few instructions a point but stride through
    // the whole transform: timed, one costs about 4.7 leaf units a point.
    // Forward steps are the leaves then the stages, inverse ones the reverse.
    const bool leaf = forward ? step < leaves : step >= stages;
    if (leaf)
        return (double) leafLength * (5.5 + 0.45 * log2Of (leafLength) + (leaves > 1 ? 3.0 : 0.0));
    return 4.7 * n;
}

void StagedFft::forwardStep (int step, const float* re, const float* im, float* outRe, float* outIm) noexcept
{
    auto* p = static_cast<fftwf_plan> (plan.get());
    if (step >= leaves)
    {
        dit (step - leaves, outRe, outIm);
        return;
    }
    if (leaves == 1)
    {
        fftwf_execute_split_dft (p, const_cast<float*> (re), const_cast<float*> (im), outRe, outIm);
        return;
    }

    // Leaf r transforms the samples r, r + leaves, r + 2 leaves, ...
    const int r = step;
    float* sr = scratchRe.get();
    float* si = scratchIm.get();
    gather (re + r, im + r, leaves, leafLength, sr, si);
    const int at = leafRegion[(size_t) r] * leafLength;
    fftwf_execute_split_dft (p, sr, si, outRe + at, outIm + at);
}

void StagedFft::inverseStep (int step, float* re, float* im, float* outRe, float* outIm, int from) noexcept
{
    auto* p = static_cast<fftwf_plan> (plan.get());
    if (step < stages)
    {
        dif (step, re, im);
        return;
    }
    // The forward plan with real and imaginary parts swapped is the inverse.
    if (leaves == 1)
    {
        fftwf_execute_split_dft (p, im, re, outIm, outRe);
        return;
    }

    const int region = step - stages;
    const int r = leafRegion[(size_t) region];  // bit reversal is its own inverse
    const int at = region * leafLength;
    float* sr = scratchRe.get();
    float* si = scratchIm.get();
    fftwf_execute_split_dft (p, im + at, re + at, si, sr);

    const int first = from <= r ? 0 : (from - r + leaves - 1) / leaves;
    scatter (sr, si, leaves, first, leafLength, outRe + r, outIm + r);
}

void StagedFft::forward (const float* re, const float* im, float* outRe, float* outIm) noexcept
{
    for (int s = 0; s < steps(); ++s)
        forwardStep (s, re, im, outRe, outIm);
}

void StagedFft::dit (int stage, float* re, float* im) noexcept
{
    // Decimation in time: spectra of the two halves' sequences combine into one
    // twice as long, a + w b and a - w b.
    const int half = leafLength << stage;
    for (int g = 0; g < n; g += 2 * half)
        ditButterflies (re + g, im + g, re + g + half, im + g + half,
                        twiddleRe[(size_t) stage].get(), twiddleIm[(size_t) stage].get(), half);
}

void StagedFft::dif (int stage, float* re, float* im) noexcept
{
    // Decimation in frequency for the inverse: a + b, and (a - b) turned by the
    // conjugate twiddle, split one transform into its even and odd outputs.
    const int half = (n / 2) >> stage;
    const auto t = (size_t) (stages - 1 - stage);
    for (int g = 0; g < n; g += 2 * half)
        difButterflies (re + g, im + g, re + g + half, im + g + half, twiddleRe[t].get(), twiddleIm[t].get(), half);
}

} // namespace aur
