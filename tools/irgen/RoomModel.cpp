// Image sources in a box (Allen and Berkley) up to the mixing time, then a
// diffuse tail of Gaussian noise decaying per third octave at Eyring's rate,
// crossfaded in. Both are built band by band and summed through the same
// zero-phase filter bank, so each band's early reflections and tail share the
// same absorption and every arrival stays on its sample. The absorption and
// air data are octave measurements; a monotone cubic through them gives each
// third its own value, and the bank's crossovers span a whole third, so the
// decay rate changes smoothly with frequency instead of by octave steps.

#include "Models.h"
#include "Noise.h"
#include "Spectrum.h"

#include <algorithm>
#include <cmath>

namespace irgen
{
namespace
{
constexpr double ln1000 = 6.907755278982137;   // 60 dB of decay, in nepers of amplitude

double volume (const Room& r) { return r.size.x * r.size.y * r.size.z; }

std::array<double, numSurfaces> areas (const Room& r)
{
    const double yz = r.size.y * r.size.z, xz = r.size.x * r.size.z, xy = r.size.x * r.size.y;
    return { yz, yz, xz, xz, xy, xy };
}

double distance (const Point& a, const Point& b)
{
    return std::sqrt ((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

/** Monotone cubic (Fritsch and Carlson) through the octave values, in log
    frequency: no overshoot between measured points, no kink at them. Outside
    125 Hz..8 kHz the curve goes on flat, or along its end slope when
    extendSlope. */
double throughOctaves (const Bands& y, double f, bool extendSlope)
{
    const double x = std::log2 (f / bandCentres[0]);
    constexpr int last = numBands - 1;
    double slope[numBands - 1], tangent[numBands];
    for (int k = 0; k < last; ++k)
        slope[k] = y[(std::size_t) k + 1] - y[(std::size_t) k];
    tangent[0] = extendSlope ? slope[0] : 0.0;
    tangent[last] = extendSlope ? slope[last - 1] : 0.0;
    for (int k = 1; k < last; ++k)
        tangent[k] = slope[k - 1] * slope[k] <= 0.0 ? 0.0 : 2.0 / (1.0 / slope[k - 1] + 1.0 / slope[k]);
    if (x <= 0.0)
        return y[0] + (extendSlope ? x * slope[0] : 0.0);
    if (x >= last)
        return y[last] + (extendSlope ? (x - last) * slope[last - 1] : 0.0);
    const int k = std::min (last - 1, (int) x);
    const double t = x - k, t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y[(std::size_t) k] + (t3 - 2 * t2 + t) * tangent[k]
           + (-2 * t3 + 3 * t2) * y[(std::size_t) k + 1] + (t3 - t2) * tangent[k + 1];
}

double absorptionAt (const Bands& material, double f)
{
    return std::clamp (throughOctaves (material, f, false), 0.0, 0.99);
}

/** Air absorption grows roughly as a power of frequency: interpolated as a
    line in log-log, carried on beyond the table's ends. */
double airAt (double f)
{
    Bands logAir;
    for (int b = 0; b < numBands; ++b)
        logAir[(std::size_t) b] = std::log (airAttenuation[(std::size_t) b]);
    return std::exp (throughOctaves (logAir, f, true));
}

std::size_t roomLength (const Room& room)
{
    const auto times = eyringTimes (room);
    const double longest = *std::max_element (times.begin(), times.end());
    const double seconds = std::min (maxSeconds, 1.1 * longest + 0.1);
    return (std::size_t) std::llround (seconds * sampleRate);
}

/** Adds the image sources of the room for this pair, band by band, faded out
    across the crossfade. */
void addImageSources (const Room& room, const Point& source, const Point& mic, Channels& bands)
{
    const double fadeStart = room.mixingTime - 0.5 * room.crossfade;
    const double horizon = (room.mixingTime + 0.5 * room.crossfade) * speedOfSound;
    double reflection[numSurfaces][numThirds], air[numThirds];
    for (int b = 0; b < numThirds; ++b)
    {
        const double f = thirdOctaveCentre (b);
        air[b] = airAt (f);
        for (int s = 0; s < numSurfaces; ++s)
            reflection[s][b] = std::sqrt (1.0 - absorptionAt (room.absorption[(std::size_t) s], f));
    }

    const int nx = (int) std::ceil (horizon / (2.0 * room.size.x)) + 1;
    const int ny = (int) std::ceil (horizon / (2.0 * room.size.y)) + 1;
    const int nz = (int) std::ceil (horizon / (2.0 * room.size.z)) + 1;
    const std::size_t length = bands.front().size();

    for (int ix = -nx; ix <= nx; ++ix)
     for (int iy = -ny; iy <= ny; ++iy)
      for (int iz = -nz; iz <= nz; ++iz)
       for (int mirror = 0; mirror < 8; ++mirror)
       {
           const int qx = mirror & 1, qy = (mirror >> 1) & 1, qz = (mirror >> 2) & 1;
           const Point image { (1 - 2 * qx) * source.x + 2 * ix * room.size.x,
                               (1 - 2 * qy) * source.y + 2 * iy * room.size.y,
                               (1 - 2 * qz) * source.z + 2 * iz * room.size.z };
           const double d = distance (image, mic);
           if (d > horizon)
               continue;
           // Hits on each wall: |n - q| on the wall through the origin, |n| on the far one.
           const int hits[numSurfaces] = { std::abs (ix - qx), std::abs (ix), std::abs (iy - qy), std::abs (iy),
                                           std::abs (iz - qz), std::abs (iz) };
           const double t = d / speedOfSound;
           const auto at = (std::size_t) std::lround (t * sampleRate);
           if (at >= length)
               continue;
           const double u = std::clamp ((t - fadeStart) / room.crossfade, 0.0, 1.0);
           const double fade = std::cos (0.5 * M_PI * u);
           for (int b = 0; b < numThirds; ++b)
           {
               double a = fade / d * std::exp (-0.5 * air[b] * d);
               for (int s = 0; s < numSurfaces; ++s)
                   a *= std::pow (reflection[s][b], hits[s]);
               bands[(std::size_t) b][at] += a;
           }
       }
}

/** The diffuse tail, band by band, at the energy density the image sources
    reach in a diffuse field (4 pi c / V per second for unit-distance
    amplitudes), decaying at each band's own rate. Each band of the noise has
    its slow level swings evened out first (a running RMS over some twenty of
    its periods, about five over its bandwidth, and never longer than a
    fortieth of the band's T60, 1.5 dB of its decay): a band-limited noise
    left alone wanders by several dB, which in a small room's narrow bands
    bends the decay away from the room's and puts chance bumps into the late
    spectrum. */
std::vector<double> diffuseTail (const Room& room, std::uint64_t seed, std::size_t length, const WeightTable& weights)
{
    const double level = std::sqrt (4.0 * M_PI * speedOfSound / (volume (room) * sampleRate));
    const double fadeStart = room.mixingTime - 0.5 * room.crossfade;
    const auto start = (std::size_t) std::max (0.0, std::floor (fadeStart * sampleRate));

    std::vector<double> white (length);
    Noise noise (seed);
    for (auto& v : white)
        v = noise.gaussian();

    std::vector<double> tail (length, 0.0);
    std::vector<double> energy (length + 1);
    forEachBand (white, weights, [&] (std::size_t b, const std::vector<double>& band)
    {
        // What white noise of unit variance keeps in this band.
        double share = 0.0;
        const auto& w = weights[b];
        for (std::size_t k = 0; k < w.size(); ++k)
            share += w[k] * w[k] * (k == 0 || k + 1 == w.size() ? 1.0 : 2.0);
        const double bandRms = std::sqrt (share / (double) (2 * (w.size() - 1)));

        energy[0] = 0.0;
        for (std::size_t i = 0; i < length; ++i)
            energy[i + 1] = energy[i] + band[i] * band[i];
        const double centre = thirdOctaveCentre ((int) b);
        const double t60 = eyringTime (room, centre);
        const double window = std::min (std::max (0.02, 21.0 / centre), t60 / 40.0);
        const auto half = std::max ((std::size_t) 1, (std::size_t) (window * sampleRate / 2));

        const double rate = ln1000 / t60;   // amplitude nepers per second
        double envelope = level * bandRms * std::exp (-rate * (double) start / sampleRate);
        const double step = std::exp (-rate / sampleRate);
        for (std::size_t i = start; i < length; ++i)
        {
            const std::size_t lo = i > half ? i - half : 0, hi = std::min (length, i + half);
            const double rms = std::sqrt ((energy[hi] - energy[lo]) / (double) (hi - lo) + 1e-30);
            const double u = std::clamp (((double) i / sampleRate - fadeStart) / room.crossfade, 0.0, 1.0);
            tail[i] += std::sin (0.5 * M_PI * u) * envelope * band[i] / rms;
            envelope *= step;
        }
    });
    return tail;
}
} // namespace

double eyringTime (const Room& room, double f)
{
    const auto a = areas (room);
    double total = 0.0, absorbed = 0.0;
    for (int s = 0; s < numSurfaces; ++s)
    {
        total += a[(std::size_t) s];
        absorbed += a[(std::size_t) s] * absorptionAt (room.absorption[(std::size_t) s], f);
    }
    const double v = volume (room);
    return 24.0 * std::log (10.0) / speedOfSound * v / (-total * std::log (1.0 - absorbed / total) + 4.0 * airAt (f) * v);
}

Bands eyringTimes (const Room& room)
{
    Bands times {};
    for (int b = 0; b < numBands; ++b)
        times[(std::size_t) b] = eyringTime (room, bandCentres[(std::size_t) b]);
    return times;
}

Channels renderRoom (const Room& room, bool trueStereo)
{
    struct Pair { Point source, mic; };
    const auto pairs = trueStereo
        ? std::vector<Pair> { { room.sourceLeft, room.micLeft }, { room.sourceLeft, room.micRight },
                              { room.sourceRight, room.micLeft }, { room.sourceRight, room.micRight } }
        : std::vector<Pair> { { room.source, room.micLeft }, { room.source, room.micRight } };

    const std::size_t length = roomLength (room);
    // The early part ends with the crossfade; a short transform filters it.
    const std::size_t earlyLength = std::min (length,
        (std::size_t) ((room.mixingTime + 0.5 * room.crossfade) * sampleRate) + 4096);
    const auto earlyWeights = weightTable (transformSize (earlyLength), numThirds, thirdOctaveWeight);
    const auto tailWeights = weightTable (transformSize (length), numThirds, thirdOctaveWeight);
    Channels out;
    for (std::size_t c = 0; c < pairs.size(); ++c)
    {
        Channels bands (numThirds, std::vector<double> (earlyLength, 0.0));
        addImageSources (room, pairs[c].source, pairs[c].mic, bands);
        const auto early = combineBands (bands, earlyWeights);
        // Every microphone and source gets its own noise: the tails decorrelate.
        auto channel = diffuseTail (room, room.seed * 16 + c + (trueStereo ? 8 : 0), length, tailWeights);
        for (std::size_t i = 0; i < earlyLength; ++i)
            channel[i] += early[i];
        finishChannel (channel, 20.0);
        out.push_back (std::move (channel));
    }
    return out;
}

} // namespace irgen
