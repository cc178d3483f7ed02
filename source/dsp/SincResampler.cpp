#include "SincResampler.h"

#include <algorithm>
#include <cmath>

namespace aur
{
namespace
{
constexpr int zeroCrossings = 32;
constexpr int tableSteps = 1024;
constexpr double beta = 9.0;
constexpr double passband = 0.95;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

/** The windowed sinc from 0 to zeroCrossings, in zero-crossing units. */
const std::vector<float>& kernelTable()
{
    static const std::vector<float> table = []
    {
        std::vector<float> t ((size_t) (zeroCrossings * tableSteps + 2), 0.0f);
        const double norm = besselI0 (beta);
        for (int i = 0; i <= zeroCrossings * tableSteps; ++i)
        {
            const double u = (double) i / tableSteps;
            const double sinc = i == 0 ? 1.0 : std::sin (M_PI * u) / (M_PI * u);
            const double r = u / zeroCrossings;
            t[(size_t) i] = (float) (sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / norm);
        }
        return t;
    }();
    return table;
}
} // namespace

int resampledLength (int length, double fromRate, double toRate)
{
    return std::max (1, (int) std::lround ((double) length * toRate / fromRate));
}

std::vector<float> resample (const float* input, int length, double fromRate, double toRate)
{
    std::vector<float> out ((size_t) resampledLength (length, fromRate, toRate));
    resample (input, length, fromRate, toRate, out.data());
    return out;
}

void resample (const float* input, int length, double fromRate, double toRate, float* out)
{
    const int outLength = resampledLength (length, fromRate, toRate);
    if (length <= 0)
    {
        std::fill (out, out + outLength, 0.0f);
        return;
    }

    const auto& table = kernelTable();
    const double step = fromRate / toRate;                 // input samples per output sample
    const double cutoff = passband * std::min (1.0, toRate / fromRate);
    const double reach = zeroCrossings / cutoff;           // kernel half-width in input samples

    for (int j = 0; j < outLength; ++j)
    {
        const double centre = j * step;
        const int first = std::max (0, (int) std::ceil (centre - reach));
        const int last = std::min (length - 1, (int) std::floor (centre + reach));
        double sum = 0.0;
        for (int i = first; i <= last; ++i)
        {
            const double u = std::abs (centre - i) * cutoff * tableSteps;
            const auto k = (size_t) u;
            if (k >= (size_t) (zeroCrossings * tableSteps))
                continue;
            const double f = u - (double) k;
            sum += input[i] * (table[k] + f * (table[k + 1] - table[k]));
        }
        out[j] = (float) (sum * cutoff);
    }
}

} // namespace aur
