/*
 * Works on the channel in place in three passes, with the offset last because the filter and the
 * fade both change the sum it has to cancel.
 */
#include "Models.h"

#include <cmath>

namespace irgen
{
void finishChannel (std::vector<double>& channel, double lowCutHz)
{
    // Butterworth high-pass, Q = 1/sqrt 2.
    const double w = 2.0 * M_PI * lowCutHz / sampleRate, alpha = std::sin (w) * M_SQRT1_2, c = std::cos (w);
    const double a0 = 1.0 + alpha, k = (1.0 + c) / 2.0 / a0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : channel)
    {
        const double y = k * v - 2.0 * k * x1 + k * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = v; y2 = y1; y1 = y;
        v = y;
    }

    const std::size_t n = channel.size();
    const auto fade = std::min (n, (std::size_t) (0.05 * sampleRate));
    for (std::size_t i = 0; i < fade; ++i)
    {
        // At i = fade - 1 the angle is pi/2, so the last sample lands on zero.
        const double g = std::cos (0.5 * M_PI * (double) (i + 1) / (double) fade);
        channel[n - fade + i] *= g * g;
    }

    double sum = 0.0, windowSum = 0.0;
    std::vector<double> window (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double s = std::sin (M_PI * (double) i / (double) n);
        window[i] = s * s;
        sum += channel[i];
        windowSum += window[i];
    }
    // The subtracted windows add up to sum, so the channel then totals zero; the first sample,
    // where the window is zero, stays put.
    for (std::size_t i = 0; i < n; ++i)
        channel[i] -= sum / windowSum * window[i];
}
} // namespace irgen
