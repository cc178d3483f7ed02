/*
 * Splits a signal into frequency bands and adds band signals back together by multiplying spectra
 * with real weights, which shifts nothing in time. The table from weightTable has to be built for
 * the size transformSize gives, because combineBands and forEachBand derive that same size from
 * the signal length. Both run on fft and halve the number of band transforms by carrying two real
 * bands in one complex array.
 */
#include "Spectrum.h"

#include <cmath>

namespace irgen
{
void fft (std::vector<Complex>& data, bool inverse)
{
    const std::size_t n = data.size();
    // Bit-reversal reordering: j counts up with its bits mirrored, carrying from the top bit down.
    // For n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j handles each pair once; a second swap would undo the first.
        if (i < j)
            std::swap (data[i], data[j]);
    }
    // One table for the largest stage; each smaller stage strides through it.
    std::vector<Complex> twiddle (n / 2);
    const double sign = inverse ? 1.0 : -1.0;
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        const double a = 2.0 * M_PI * (double) k / (double) n;
        twiddle[k] = { std::cos (a), sign * std::sin (a) };
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::size_t half = len / 2, stride = n / len;
        for (std::size_t start = 0; start < n; start += len)
            for (std::size_t k = 0; k < half; ++k)
            {
                const Complex t = data[start + k + half] * twiddle[k * stride];
                // The difference goes first, since the next line overwrites data[start + k].
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
    }
    if (inverse)
        for (auto& v : data)
            v /= (double) n;
}

std::size_t transformSize (std::size_t signalLength)
{
    // Room behind the signal for the filters' short pre-ringing, which would
    // otherwise wrap around onto the tail.
    std::size_t n = 1;
    // A signal of 48000 samples needs 64384 and gets 65536.
    while (n < signalLength + 16384)
        n <<= 1;
    return n;
}

namespace
{
/** 1 at and below the centre below the edge, 0 at and above the centre above
    it, a raised cosine across the third between them. */
double below (double f, double edge)
{
    constexpr double width = 1.0 / 3.0;
    if (f <= 0.0)
        return 1.0;
    // x runs from 0 to 1 across a third of an octave with edge in the middle: at f = edge, x is
    // 0.5 and so is the result.
    const double x = std::log2 (f / edge) / width + 0.5;
    if (x <= 0.0)
        return 1.0;
    if (x >= 1.0)
        return 0.0;
    const double c = std::cos (0.5 * M_PI * x);
    return c * c;
}
} // namespace

double thirdOctaveWeight (int band, double f)
{
    auto edgeAbove = [] (int b) { return thirdOctaveCentre (b) * std::exp2 (1.0 / 6.0); };
    // Each band is the difference of two neighbouring slopes, so the sum over the bands telescopes
    // to 1 - 0. The fixed ends let band 0 reach down to DC and the last band up to Nyquist.
    const double upper = band == numThirds - 1 ? 1.0 : below (f, edgeAbove (band));
    const double lower = band == 0 ? 0.0 : below (f, edgeAbove (band - 1));
    return upper - lower;
}

WeightTable weightTable (std::size_t size, int numWeights, const std::function<double (int band, double f)>& weight)
{
    WeightTable table ((std::size_t) numWeights, std::vector<double> (size / 2 + 1));
    for (int b = 0; b < numWeights; ++b)
        for (std::size_t k = 0; k <= size / 2; ++k)
            table[(std::size_t) b][k] = weight (b, (double) k * sampleRate / (double) size);
    return table;
}

std::vector<double> combineBands (const std::vector<std::vector<double>>& bandSignals, const WeightTable& weights)
{
    const std::size_t length = bandSignals.front().size();
    const std::size_t n = transformSize (length);
    std::vector<Complex> sum (n), packed (n);

    // Two real bands per transform: one as the real part, one as the imaginary.
    const int count = (int) bandSignals.size();
    for (int b = 0; b < count; b += 2)
    {
        const bool pair = b + 1 < count;
        for (std::size_t i = 0; i < n; ++i)
            packed[i] = i < length ? Complex (bandSignals[(std::size_t) b][i],
                                              pair ? bandSignals[(std::size_t) b + 1][i] : 0.0)
                                   : Complex();
        fft (packed, false);
        for (std::size_t k = 0; k < n; ++k)
        {
            // The mask sends k = 0 to itself instead of to n. A real signal's spectrum equals its
            // conjugated mirror, so half the sum isolates the first band and -i/2 times the
            // difference the second.
            const Complex z = packed[k], zMirror = std::conj (packed[(n - k) & (n - 1)]);
            const Complex first = 0.5 * (z + zMirror);
            const Complex second = Complex (0.0, -0.5) * (z - zMirror);
            // Bins above n / 2 are mirrored frequencies: with n = 8, k = 5 uses weight 3. Equal
            // weights on both sides keep the result real.
            const std::size_t bin = std::min (k, n - k);
            sum[k] += weights[(std::size_t) b][bin] * first
                      + (pair ? weights[(std::size_t) b + 1][bin] * second : Complex());
        }
    }
    fft (sum, true);
    std::vector<double> out (length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = sum[i].real();
    return out;
}

void forEachBand (const std::vector<double>& signal, const WeightTable& weights,
                  const std::function<void (std::size_t band, const std::vector<double>& bandSignal)>& use)
{
    const std::size_t length = signal.size();
    const std::size_t n = transformSize (length);
    std::vector<Complex> spectrum (n), packed (n);
    for (std::size_t i = 0; i < length; ++i)
        spectrum[i] = signal[i];
    fft (spectrum, false);

    // Each band's spectrum stays Hermitian, so two bands come back from one
    // inverse transform: one as the real part, one as the imaginary.
    const auto count = weights.size();
    // Refilled for each pair, so use must copy whatever it wants to keep after it returns.
    std::vector<double> first (length), second (length);
    for (std::size_t b = 0; b < count; b += 2)
    {
        const bool pair = b + 1 < count;
        for (std::size_t k = 0; k < n; ++k)
        {
            const std::size_t bin = std::min (k, n - k);
            packed[k] = spectrum[k] * Complex (weights[b][bin], pair ? weights[b + 1][bin] : 0.0);
        }
        fft (packed, true);
        for (std::size_t i = 0; i < length; ++i)
        {
            first[i] = packed[i].real();
            second[i] = packed[i].imag();
        }
        use (b, first);
        if (pair)
            use (b + 1, second);
    }
}
} // namespace irgen
