#pragma once

// Zero-phase filtering in the frequency domain: an arrival placed at a sample
// stays at that sample, whatever the band weights do to its colour.

#include "Library.h"

#include <complex>
#include <functional>
#include <vector>

namespace irgen
{
using Complex = std::complex<double>;

/** In-place radix-2 transform; size a power of two. inverse scales by 1/size. */
void fft (std::vector<Complex>& data, bool inverse);

std::size_t transformSize (std::size_t signalLength);

/** Weight of third-octave band b (centre thirdOctaveCentre (b)) at frequency
    f: a raised cosine in log frequency from the centre below to the centre
    above, so each crossover spans the whole third between two centres, only
    neighbours overlap, and the weights add up to exactly one. */
double thirdOctaveWeight (int band, double f);

/** Per band, the weight of each bin 0..size/2 of a transform of `size`
    points: worked out once and shared by every channel of a response. */
using WeightTable = std::vector<std::vector<double>>;
WeightTable weightTable (std::size_t size, int numWeights, const std::function<double (int band, double f)>& weight);

/** sum over b of weight_b(f) * X_b(f), back in time, zero-phase. Every band
    signal has the same length, the table fits transformSize of it; the result
    has that length too. */
std::vector<double> combineBands (const std::vector<std::vector<double>>& bandSignals, const WeightTable& weights);

/** The other way: one signal split into its bands (zero-phase), each as long
    as the signal, their sum the signal. Each band is handed to use in turn,
    so only two are held at once however many the table has. */
void forEachBand (const std::vector<double>& signal, const WeightTable& weights,
                  const std::function<void (std::size_t band, const std::vector<double>& bandSignal)>& use);
} // namespace irgen
