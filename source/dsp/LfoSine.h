#pragma once

namespace aur
{

/** sin (2 pi p) for a phase p in turns, 0 <= p < 1, without a call or a branch,
    so a loop over many LFOs runs as vectors (T is float or a vector of floats).
    Within 2e-7 of the true sine over the whole cycle.

    The phase is folded onto a quarter turn around zero, where an odd Taylor
    polynomial to the 13th power is good to 7e-10; float rounding sets the rest. */
template <typename T>
[[gnu::always_inline]] inline T lfoSine (T p)
{
    // sin (2 pi p) = -sin (2 pi x) with x = p - 1/2 in [-1/2, 1/2); sin (pi - a) = sin a
    // folds x onto [-1/4, 1/4].
    // Each fold written as a min or a max, which vector units do in one step.
    T x = p - 0.5f;
    const T above = 0.5f - x;
    x = above < x ? above : x; // x > 1/4: 1/2 - x
    const T below = -0.5f - x;
    x = x < below ? below : x; // x < -1/4: -1/2 - x

    // Coefficients of (2 pi x)^(2n+1) / (2n+1)! with alternating signs, in powers of x.
    constexpr float c1 = 6.28318530718f;
    constexpr float c3 = -41.3417022404f;
    constexpr float c5 = 81.6052492761f;
    constexpr float c7 = -76.7058597531f;
    constexpr float c9 = 42.0586939449f;
    constexpr float c11 = -15.0946425768f;
    constexpr float c13 = 3.81995258485f;
    const T x2 = x * x;
    const T poly = c1 + x2 * (c3 + x2 * (c5 + x2 * (c7 + x2 * (c9 + x2 * (c11 + x2 * c13)))));
    return -(x * poly);
}

} // namespace aur
