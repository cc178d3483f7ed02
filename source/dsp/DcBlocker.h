#pragma once

#include <cmath>

namespace aur
{

/** The output's blocker: a fourth-order Butterworth high-pass, two biquads
    (transposed direct form II). Its zeros sit exactly at DC, so a constant
    input leaves nothing behind, and its fourth-order slope also takes out the
    slow rise of an offset building up in the lines, which a first-order one
    passes as a drifting offset.

    In double precision: at a few hertz the poles sit within a thousandth of 1,
    where single precision would move the corner by percents and raise the
    rounding noise by the filter's gain there, about a million. */
struct DcBlocker
{
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; // the defaults pass everything unchanged
        double s1 = 0.0, s2 = 0.0;

        double process (double x)
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };
    Section sections[2];

    /** Butterworth: the two sections' Q are 1 / (2 sin (pi/8)) and 1 / (2 sin (3 pi/8)).
        Bilinear transform with the corner pre-warped. */
    void setCutoff (float hz, float sampleRate)
    {
        constexpr double pi = 3.14159265358979323846;
        const double k = std::tan (pi * (double) hz / (double) sampleRate);
        const double q[2] = { 1.0 / (2.0 * std::sin (pi / 8.0)), 1.0 / (2.0 * std::sin (3.0 * pi / 8.0)) };
        for (int i = 0; i < 2; ++i)
        {
            auto& s = sections[i];
            const double norm = 1.0 / (1.0 + k / q[i] + k * k);
            s.b0 = norm;
            s.b1 = -2.0 * norm;
            s.b2 = norm;
            s.a1 = 2.0 * (k * k - 1.0) * norm;
            s.a2 = (1.0 - k / q[i] + k * k) * norm;
        }
    }

    void clear()
    {
        for (auto& s : sections)
            s.s1 = s.s2 = 0.0;
    }

    float process (float x) { return (float) sections[1].process (sections[0].process (x)); }
};

} // namespace aur
