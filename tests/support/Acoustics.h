#pragma once

// Room-acoustics measures on rendered audio, shared by the unit and host tests.
// Plain C++ so both test binaries can use it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace acoustics
{
using Signal = std::vector<float>;

/** RBJ biquad, direct form I in double precision so the measurement adds no noise. */
class Biquad
{
public:
    static Biquad lowPass (double fc, double fs) { return make (fc, fs, false); }
    static Biquad highPass (double fc, double fs) { return make (fc, fs, true); }

    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }

private:
    static Biquad make (double fc, double fs, bool high)
    {
        const double w = 2.0 * M_PI * fc / fs;
        const double alpha = std::sin (w) * M_SQRT1_2; // sin w / (2 Q) with Butterworth Q = 1/sqrt 2
        const double c = std::cos (w);
        const double a0 = 1.0 + alpha;
        Biquad q;
        const double k = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        q.b0 = k / a0;
        q.b1 = (high ? -2.0 * k : 2.0 * k) / a0;
        q.b2 = k / a0;
        q.a1 = -2.0 * c / a0;
        q.a2 = (1.0 - alpha) / a0;
        return q;
    }

    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** Fourth-order Butterworth band (two high-passes, two low-passes). */
inline Signal bandPass (const Signal& x, double fLow, double fHigh, double fs)
{
    Biquad h1 = Biquad::highPass (fLow, fs), h2 = Biquad::highPass (fLow, fs);
    Biquad l1 = Biquad::lowPass (fHigh, fs), l2 = Biquad::lowPass (fHigh, fs);
    Signal y (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = (float) l2.process (l1.process (h2.process (h1.process (x[i]))));
    return y;
}

/** Schroeder backward integral of the energy, in dB relative to its start. */
inline std::vector<double> schroederDb (const Signal& x)
{
    std::vector<double> e (x.size());
    double sum = 0.0;
    for (std::size_t i = x.size(); i-- > 0;)
    {
        sum += (double) x[i] * (double) x[i];
        e[i] = sum;
    }
    const double total = e.empty() ? 1.0 : std::max (e[0], 1e-300);
    for (auto& v : e)
        v = 10.0 * std::log10 (std::max (v, 1e-300) / total);
    return e;
}

/** Reverberation time from the -5..-35 dB span of the Schroeder curve (T30),
    by a least-squares line, extrapolated to 60 dB. Returns 0 when the curve
    never reaches -35 dB. */
inline double t30 (const Signal& x, double fs)
{
    const auto curve = schroederDb (x);
    double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
    for (std::size_t i = 0; i < curve.size(); ++i)
    {
        if (curve[i] > -5.0)
            continue;
        if (curve[i] < -35.0)
            break;
        const double t = (double) i / fs;
        n += 1; st += t; sy += curve[i]; stt += t * t; sty += t * curve[i];
    }
    if (n < 2 || curve.empty() || curve.back() > -35.0)
        return 0.0;
    const double slope = (n * sty - st * sy) / (n * stt - st * st);
    return -60.0 / slope;
}

/** First index whose magnitude exceeds threshold, or -1. */
inline long onset (const Signal& x, float threshold)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (long) i;
    return -1;
}

inline double rms (const Signal& x, std::size_t from, std::size_t count)
{
    double sum = 0.0;
    const std::size_t end = std::min (x.size(), from + count);
    for (std::size_t i = from; i < end; ++i)
        sum += (double) x[i] * (double) x[i];
    return end > from ? std::sqrt (sum / (double) (end - from)) : 0.0;
}

inline double toDb (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-30)); }

inline float peak (const Signal& x, std::size_t from = 0, std::size_t count = (std::size_t) -1)
{
    float p = 0.0f;
    const std::size_t end = count == (std::size_t) -1 ? x.size() : std::min (x.size(), from + count);
    for (std::size_t i = from; i < end; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
inline float maxAbsDiff (const Signal& a, const Signal& b, std::size_t from = 0)
{
    float d = 0.0f;
    for (std::size_t i = from; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

} // namespace acoustics
