// A simply supported thin plate (Kirchhoff): mode (m, n) rings at
// f = (pi / 2) sqrt (D / (rho h)) ((m / a)^2 + (n / b)^2), D = E h^3 / (12 (1 - nu^2)),
// with the shape sin (m pi x / a) sin (n pi y / b). Struck at the driver and
// heard as velocity at a pickup, each mode is a decaying cosine weighted by its
// shape at both points; two pickups give the two channels. Driver and pickups
// touch the plate over a small patch, taken as Gaussian of the contact radius
// r: a mode of bending wavenumber kappa (kappa^2 = omega sqrt (rho h / D)) is
// felt through each as exp (-kappa^2 r^2 / 2), a smooth fall over the top
// octave where the wavelength nears the patch, with no zeros.

#include "Models.h"
#include "Noise.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace irgen
{
namespace
{
struct Mode
{
    double frequency, weightLeft, weightRight, decay;
    std::size_t length;
};

std::vector<Mode> plateModes (const Plate& p, std::size_t maxLength)
{
    const double rigidity = p.youngsModulus * p.thickness * p.thickness * p.thickness
                            / (12.0 * (1.0 - p.poisson * p.poisson));
    const double k = 0.5 * M_PI * std::sqrt (rigidity / (p.density * p.thickness));
    auto shape = [] (int m, int n, const Point& at) { return std::sin (m * M_PI * at.x) * std::sin (n * M_PI * at.y); };

    std::vector<Mode> modes;
    Noise irregular (p.seed);
    for (int m = 1; k * (m / p.width) * (m / p.width) <= p.highestMode; ++m)
        for (int n = 1;; ++n)
        {
            const double ideal = k * ((m / p.width) * (m / p.width) + (n / p.length) * (n / p.length));
            if (ideal > p.highestMode)
                break;
            if (ideal < p.lowestMode)
                continue;
            const double f = ideal * (1.0 + p.irregularity * (2.0 * irregular.uniform() - 1.0));
            // Internal and radiation losses grow with frequency: T60 halves by the corner.
            const double t60 = p.lowT60 / (1.0 + f / p.dampingCorner);
            const double kappaSquared = 2.0 * M_PI * f * std::sqrt (p.density * p.thickness / rigidity);
            const double contact = std::exp (-kappaSquared * p.contactRadius * p.contactRadius);  // driver and pickup
            const double drive = contact * shape (m, n, p.driver);
            // To -90 dB, below which a mode no longer counts among thousands.
            const auto length = std::min (maxLength, (std::size_t) (1.5 * t60 * sampleRate));
            modes.push_back ({ f, drive * shape (m, n, p.pickupLeft), drive * shape (m, n, p.pickupRight),
                               std::exp (-6.907755278982137 / (t60 * sampleRate)), length });
        }
    std::sort (modes.begin(), modes.end(), [] (const Mode& a, const Mode& b) { return a.frequency < b.frequency; });
    return modes;
}

/** Adds the modes [first, last) to left and right: two-pole resonators started
    as cosines, four at a time so their recursions overlap in the processor. */
void ringModes (const std::vector<Mode>& modes, std::size_t first, std::size_t last,
                std::vector<double>& left, std::vector<double>& right)
{
    constexpr std::size_t group = 4;
    for (std::size_t g = first; g < last; g += group)
    {
        const std::size_t count = std::min (group, last - g);
        double c1[group] {}, c2[group] {}, y1[group] {}, y2[group] {}, wl[group] {}, wr[group] {};
        std::size_t length = 0;
        for (std::size_t j = 0; j < count; ++j)
        {
            const auto& mode = modes[g + j];
            const double w = 2.0 * M_PI * mode.frequency / sampleRate;
            c1[j] = 2.0 * mode.decay * std::cos (w);
            c2[j] = mode.decay * mode.decay;
            // y[-1] and y[-2] chosen so that y[n] = r^n cos (w n).
            y1[j] = std::cos (w) / mode.decay;
            y2[j] = std::cos (2.0 * w) / c2[j];
            wl[j] = mode.weightLeft;
            wr[j] = mode.weightRight;
            length = std::max (length, mode.length);
        }
        for (std::size_t i = 0; i < length; ++i)
        {
            double l = 0.0, r = 0.0;
            for (std::size_t j = 0; j < group; ++j)
            {
                const double y = c1[j] * y1[j] - c2[j] * y2[j];
                y2[j] = y1[j];
                y1[j] = y;
                l += wl[j] * y;
                r += wr[j] * y;
            }
            left[i] += l;
            right[i] += r;
        }
    }
}
} // namespace

Channels renderPlate (const Plate& p)
{
    const auto length = (std::size_t) std::llround (p.seconds * sampleRate);
    const auto modes = plateModes (p, length);

    // A fixed split into slices, summed in slice order: the same sums on any
    // number of cores.
    constexpr std::size_t slices = 16;
    std::vector<Channels> partial (slices, Channels (2, std::vector<double> (length, 0.0)));
    const std::size_t threads = std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            for (std::size_t s = t; s < slices; s += threads)
                ringModes (modes, modes.size() * s / slices, modes.size() * (s + 1) / slices,
                           partial[s][0], partial[s][1]);
        });
    for (auto& w : workers)
        w.join();

    Channels out (2, std::vector<double> (length, 0.0));
    for (const auto& slice : partial)
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < length; ++i)
                out[(std::size_t) c][i] += slice[(std::size_t) c][i];

    for (auto& channel : out)
        finishChannel (channel, 20.0);
    return out;
}
} // namespace irgen
