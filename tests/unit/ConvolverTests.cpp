// The partitioned convolution against a direct sum, across partition
// boundaries, host block sizes and sample-rate conversion; the crossfade of a
// response change; the resampler against exact tones.

#include "dsp/CrossfadingConvolver.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/SincResampler.h"
#include "ir/IrResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<float> noise (size_t n, unsigned seed, float decay = 0.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = u (rng) * std::exp (-decay * (float) i / (float) n);
    return x;
}

/** Runs in through the convolver in blocks of the given sizes, in turn. */
void render (aur::PartitionedConvolver& c, const std::vector<float>& in0, const std::vector<float>& in1,
             std::vector<float>& out0, std::vector<float>& out1, const std::vector<int>& blocks)
{
    out0.assign (in0.size(), 0.0f);
    out1.assign (in0.size(), 0.0f);
    for (size_t at = 0, b = 0; at < in0.size(); ++b)
    {
        const int n = (int) std::min<size_t> ((size_t) blocks[b % blocks.size()], in0.size() - at);
        c.process (in0.data() + at, in1.data() + at, out0.data() + at, out1.data() + at, n);
        at += (size_t) n;
    }
}

/** Largest difference from the direct sum, on every `every`th output sample. */
float worstError (const std::vector<float>& h, const std::vector<float>& x, const std::vector<float>& y, size_t every)
{
    float worst = 0.0f;
    for (size_t t = 0; t < y.size(); t += every)
    {
        double sum = 0.0;
        for (size_t k = 0; k <= t && k < h.size(); ++k)
            sum += (double) h[k] * x[t - k];
        worst = std::max (worst, std::abs (y[t] - (float) sum));
    }
    return worst;
}

struct ConvolverSumCase
{
    const char* name;
    int length;
    std::vector<int> blocks;
};

std::ostream& operator<< (std::ostream& os, const ConvolverSumCase& c) { return os << c.name; }
} // namespace

class ConvolverSum : public ::testing::TestWithParam<ConvolverSumCase> {};

TEST_P (ConvolverSum, EqualsTheDirectSumWithNoLatency)
{
    const auto& c = GetParam();
    const auto h0 = noise ((size_t) c.length, 1, 3.0f);
    const auto h1 = noise ((size_t) c.length, 2, 5.0f);
    const size_t n = (size_t) c.length + 3000;
    const auto x0 = noise (n, 3), x1 = noise (n, 4);

    for (int phase : { 0, 1 })
    {
        aur::PartitionedConvolver conv (h0.data(), h1.data(), c.length, 1.0f, phase);
        std::vector<float> y0, y1;
        render (conv, x0, x1, y0, y1, c.blocks);
        // Every sample near the start (the head and the first partitions), then a sample in 7.
        EXPECT_LT (worstError (h0, x0, std::vector<float> (y0.begin(), y0.begin() + 700), 1), 2e-4f) << "phase " << phase;
        EXPECT_LT (worstError (h0, x0, y0, 7), 2e-4f) << "phase " << phase;
        EXPECT_LT (worstError (h1, x1, y1, 7), 2e-4f) << "phase " << phase;
    }
}

// Lengths on and around the partition boundaries (the head ends at 64, the
// partition sizes double at 256, 512, ... 8192); blocks from one sample to
// longer than the largest partition, aligned to nothing.
INSTANTIATE_TEST_SUITE_P (Cases, ConvolverSum, ::testing::Values (
    ConvolverSumCase { "OneTap", 1, { 64 } },
    ConvolverSumCase { "HeadOnly", 64, { 1 } },
    ConvolverSumCase { "HeadAndOne", 65, { 7 } },
    ConvolverSumCase { "EndsAtTheFirstDoubling", 256, { 64 } },
    ConvolverSumCase { "JustPastIt", 257, { 100 } },
    ConvolverSumCase { "OddLength", 3001, { 13, 64, 500, 3 } },
    ConvolverSumCase { "UpToTheTail", 8192, { 512 } },
    ConvolverSumCase { "TailStarts", 8193, { 4096 } },
    ConvolverSumCase { "SeveralTailPartitions", 21000, { 1, 4096, 333, 64, 2048, 17 } },
    ConvolverSumCase { "LongBlocks", 21000, { 4096 } },
    ConvolverSumCase { "SingleSamples", 9000, { 1 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Convolver, ResetForgetsTheInput)
{
    const auto h = noise (5000, 5, 2.0f);
    aur::PartitionedConvolver conv (h.data(), h.data(), 5000);
    const auto x = noise (6000, 6);
    std::vector<float> y0, y1;
    render (conv, x, x, y0, y1, { 300 });

    conv.reset();
    std::vector<float> impulse (6000, 0.0f);
    impulse[0] = 1.0f;
    render (conv, impulse, impulse, y0, y1, { 300 });
    for (size_t i = 0; i < y0.size(); ++i)
        ASSERT_NEAR (y0[i], i < h.size() ? h[i] : 0.0f, 1e-5f) << i;
}

// ---- true stereo ---------------------------------------------------------------

namespace
{
/** Four mono responses, each input's pair with its own gain. */
struct TrueStereoResponse
{
    std::vector<float> h[4];  // left to left, left to right, right to left, right to right
    float gains[2];

    aur::PartitionedConvolver::TrueStereo view() const
    {
        aur::PartitionedConvolver::TrueStereo r { h[0].data(), h[1].data(), h[2].data(), h[3].data() };
        r.leftGain = gains[0];
        r.rightGain = gains[1];
        return r;
    }

    /** Output `out` at time t, the sum of two plain mono convolutions, of input
        that starts at `since` (silence before). */
    double direct (int out, const std::vector<float>& x0, const std::vector<float>& x1, size_t t, size_t since = 0) const
    {
        double sum = 0.0;
        for (int in = 0; in < 2; ++in)
        {
            const auto& resp = h[2 * in + out];
            const auto& x = in == 0 ? x0 : x1;
            double part = 0.0;
            for (size_t k = 0; k <= t - since && k < resp.size(); ++k)
                part += (double) resp[k] * x[t - k];
            sum += part * gains[in];
        }
        return sum;
    }
};

TrueStereoResponse trueStereoResponse (int length)
{
    return { { noise ((size_t) length, 21, 3.0f), noise ((size_t) length, 22, 4.0f), noise ((size_t) length, 23, 5.0f),
               noise ((size_t) length, 24, 2.0f) },
             { 0.5f, 2.0f } };
}

/** The largest difference from the reference at the times given, against the reference's peak there. */
template <typename Reference>
double worstRelative (const std::vector<float>& y0, const std::vector<float>& y1, const std::vector<size_t>& times,
                      Reference&& reference)
{
    double worst = 0.0, peak = 0.0;
    for (size_t t : times)
        for (int out = 0; out < 2; ++out)
        {
            const double r = reference (out, t);
            worst = std::max (worst, std::abs ((out == 0 ? y0 : y1)[t] - r));
            peak = std::max (peak, std::abs (r));
        }
    return worst / peak;
}

std::vector<size_t> timesFrom (size_t from, size_t to, size_t every)
{
    std::vector<size_t> t;
    for (size_t i = from; i < to; i += every)
        t.push_back (i);
    return t;
}

// Float rounding through transforms of up to 8192 points and sums over many
// partitions stays near 1e-6 of the peak; a response on the wrong path, a
// missing product, a partition off by one or a gain on the wrong pair is of the
// order of the signal itself.
constexpr double roundingLevel = 1e-5;
} // namespace

class TrueStereoSum : public ::testing::TestWithParam<ConvolverSumCase> {};

TEST_P (TrueStereoSum, EqualsTheFourMonoConvolutionsSummed)
{
    const auto& c = GetParam();
    const auto r = trueStereoResponse (c.length);
    const size_t n = (size_t) c.length + 3000;
    const auto x0 = noise (n, 3), x1 = noise (n, 4);

    aur::PartitionedConvolver conv (r.view(), c.length);
    ASSERT_TRUE (conv.isTrueStereo());
    std::vector<float> y0, y1;
    render (conv, x0, x1, y0, y1, c.blocks);
    // Every sample near the start (the head and the first partitions), then a sample in 7.
    auto times = timesFrom (0, std::min<size_t> (n, 700), 1);
    const auto later = timesFrom (700, n, 7);
    times.insert (times.end(), later.begin(), later.end());
    const double worst = worstRelative (y0, y1, times, [&] (int out, size_t t) { return r.direct (out, x0, x1, t); });
    EXPECT_LT (worst, roundingLevel);
}

INSTANTIATE_TEST_SUITE_P (Cases, TrueStereoSum, ::testing::Values (
    ConvolverSumCase { "OneTap", 1, { 64 } },
    ConvolverSumCase { "HeadAndOne", 65, { 7 } },
    ConvolverSumCase { "JustPastTheFirstDoubling", 257, { 100 } },
    ConvolverSumCase { "OddLength", 3001, { 13, 64, 500, 3 } },
    ConvolverSumCase { "TailStarts", 8193, { 4096 } },
    ConvolverSumCase { "SeveralTailPartitions", 21000, { 1, 4096, 333, 64, 2048, 17 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (TrueStereoSum, EqualsTheTwoStereoSidesItReplaces)
{
    // The form it replaces: one stereo convolver per input, fed that input twice.
    const int length = 21000;
    const auto r = trueStereoResponse (length);
    const size_t n = (size_t) length + 3000;
    const auto x0 = noise (n, 5), x1 = noise (n, 6);

    aur::PartitionedConvolver both (r.view(), length);
    aur::PartitionedConvolver left (r.h[0].data(), r.h[1].data(), length, r.gains[0], 0);
    aur::PartitionedConvolver right (r.h[2].data(), r.h[3].data(), length, r.gains[1], 1);
    const std::vector<int> blocks { 512, 17, 4096 };
    std::vector<float> y0, y1, l0, l1, r0, r1;
    render (both, x0, x1, y0, y1, blocks);
    render (left, x0, x0, l0, l1, blocks);
    render (right, x1, x1, r0, r1, blocks);
    double worst = 0.0, peak = 0.0;
    for (size_t t = 0; t < n; ++t)
    {
        worst = std::max ({ worst, (double) std::abs (y0[t] - (l0[t] + r0[t])), (double) std::abs (y1[t] - (l1[t] + r1[t])) });
        peak = std::max ({ peak, (double) std::abs (l0[t] + r0[t]), (double) std::abs (l1[t] + r1[t]) });
    }
    EXPECT_LT (worst / peak, roundingLevel);
}

TEST (TrueStereoSum, HoldsThroughACrossfadeBetweenTwoResponses)
{
    // The outgoing response goes on with its history; the incoming one starts
    // from silence at the change, and the two meet along the linear fade.
    const double rate = 48000.0;
    const int length = 9000;
    const auto before = trueStereoResponse (length);
    auto after = trueStereoResponse (length);
    std::swap (after.h[0], after.h[3]);
    after.gains[0] = 1.5f;

    aur::CrossfadingConvolver conv;
    conv.prepare (rate);
    conv.adopt (std::make_unique<aur::PartitionedConvolver> (before.view(), length));
    const size_t n = 16000, changeAt = 10000 + 37;  // well past the first partitions, aligned to nothing
    const auto x0 = noise (n, 7), x1 = noise (n, 8);
    std::vector<float> y0 (n), y1 (n);
    for (size_t at = 0; at < n;)
    {
        if (at == changeAt)
        {
            ASSERT_TRUE (conv.canStart());
            conv.start (new aur::PartitionedConvolver (after.view(), length));
        }
        const size_t len = std::min<size_t> (at < changeAt ? changeAt - at : 333, n - at);
        conv.process (x0.data() + at, x1.data() + at, y0.data() + at, y1.data() + at, (int) len);
        at += len;
    }
    delete conv.takeFadedOut();

    const size_t fade = 480;
    const double step = 1.0 / (double) fade;
    const auto times = timesFrom (changeAt - 200, changeAt + fade + 600, 1);
    const double worst = worstRelative (y0, y1, times, [&] (int out, size_t t)
    {
        const double old = before.direct (out, x0, x1, t);
        if (t < changeAt)
            return old;
        const double g = std::min (1.0, (double) (t - changeAt) * step);
        return old + g * (after.direct (out, x0, x1, t, changeAt) - old);
    });
    EXPECT_LT (worst, roundingLevel);
}

// ---- building from a file's response --------------------------------------------

struct ConvolverBuildCase
{
    const char* name;
    double fileRate, processingRate;
    int channels;
};

std::ostream& operator<< (std::ostream& os, const ConvolverBuildCase& c) { return os << c.name; }

class ConvolverBuild : public ::testing::TestWithParam<ConvolverBuildCase> {};

TEST_P (ConvolverBuild, ResamplesNormalisesAndConvolves)
{
    const auto& c = GetParam();
    const int length = 7000;
    juce::AudioBuffer<float> shaped (c.channels, length);
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const auto h = noise ((size_t) length, 10 + (unsigned) ch, 4.0f);
        shaped.copyFrom (ch, 0, h.data(), length);
    }

    auto conv = aur::buildConvolver (shaped, 0, c.channels, c.fileRate, c.processingRate, 0);
    ASSERT_EQ (conv->length(), aur::resampledLength (length, c.fileRate, c.processingRate));

    // The expected response: each channel resampled, then all scaled by the
    // loudest one's energy; one channel serves both sides.
    std::vector<std::vector<float>> expected;
    for (int ch = 0; ch < c.channels; ++ch)
        expected.push_back (c.fileRate == c.processingRate
                                ? std::vector<float> (shaped.getReadPointer (ch), shaped.getReadPointer (ch) + length)
                                : aur::resample (shaped.getReadPointer (ch), length, c.fileRate, c.processingRate));
    double loudest = 0.0;
    for (const auto& h : expected)
    {
        double e = 0.0;
        for (float v : h)
            e += (double) v * v;
        loudest = std::max (loudest, e);
    }
    for (auto& h : expected)
        for (auto& v : h)
            v = (float) (v * 0.125 / std::sqrt (loudest));

    const auto x0 = noise (12000, 20), x1 = noise (12000, 21);
    std::vector<float> y0, y1;
    render (*conv, x0, x1, y0, y1, { 480 });
    EXPECT_LT (worstError (expected[0], x0, y0, 11), 2e-5f);
    EXPECT_LT (worstError (expected.back(), x1, y1, 11), 2e-5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, ConvolverBuild, ::testing::Values (
    ConvolverBuildCase { "MonoAtTheProcessingRate", 48000.0, 48000.0, 1 },
    ConvolverBuildCase { "StereoAtTheProcessingRate", 48000.0, 48000.0, 2 },
    ConvolverBuildCase { "StereoUpFrom44k1", 44100.0, 48000.0, 2 },
    ConvolverBuildCase { "MonoDownFrom96k", 96000.0, 48000.0, 1 },
    ConvolverBuildCase { "StereoUpFrom48kTo192k", 48000.0, 192000.0, 2 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ConvolverBuild, SilentResponseKeepsUnitGain)
{
    juce::AudioBuffer<float> shaped (1, 100);
    shaped.clear();
    const float* channels[] = { shaped.getReadPointer (0) };
    EXPECT_EQ (aur::responseNormalisation (channels, 1, 100), 1.0f);
}

// ---- crossfade ------------------------------------------------------------------

TEST (Crossfade, AResponseChangeFadesOverTenMillisecondsWithoutAStep)
{
    // The worst change there is: a response that passes the input to one that
    // inverts it. Without a fade the output would jump by twice the signal.
    const double rate = 48000.0;
    const float plus = 1.0f, minus = -1.0f;
    aur::CrossfadingConvolver conv;
    conv.prepare (rate);
    conv.adopt (std::make_unique<aur::PartitionedConvolver> (&plus, &plus, 1));

    const size_t n = 9600, changeAt = 4800;
    std::vector<float> x (n), y0 (n), y1 (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = (float) std::sin (2.0 * M_PI * 440.0 * (double) i / rate);
    for (size_t at = 0; at < n; at += 96)
    {
        if (at == changeAt)
        {
            ASSERT_TRUE (conv.canStart());
            conv.start (new aur::PartitionedConvolver (&minus, &minus, 1));
        }
        conv.process (x.data() + at, x.data() + at, y0.data() + at, y1.data() + at, 96);
    }
    delete conv.takeFadedOut();

    const size_t fade = 480;
    float steepest = 0.0f;
    for (size_t i = 1; i < n; ++i)
        steepest = std::max (steepest, std::abs (y0[i] - y0[i - 1]));
    // A 440 Hz sine moves at most 0.058 a sample; the fade adds 2 / 480.
    EXPECT_LT (steepest, 0.058f + 2.0f / (float) fade + 1e-3f);
    for (size_t i = 0; i < changeAt; ++i)
        ASSERT_NEAR (y0[i], x[i], 1e-6f) << i;
    EXPECT_NEAR (y0[changeAt + fade / 2], 0.0f, 0.01f);  // halfway: both at half
    for (size_t i = changeAt + fade; i < n; ++i)
        ASSERT_NEAR (y0[i], -x[i], 1e-6f) << i;
}

// ---- resampling -------------------------------------------------------------------

struct ResamplerRateCase
{
    const char* name;
    double from, to, tone;
};

std::ostream& operator<< (std::ostream& os, const ResamplerRateCase& c) { return os << c.name; }

class Resampler : public ::testing::TestWithParam<ResamplerRateCase> {};

TEST_P (Resampler, KeepsATonesShapeAndTheDuration)
{
    const auto& c = GetParam();
    const int n = (int) c.from;  // one second
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * M_PI * c.tone * i / c.from);

    const auto y = aur::resample (x.data(), n, c.from, c.to);
    ASSERT_EQ ((int) y.size(), (int) std::lround (c.to));

    // Away from the ends (where the kernel runs off the signal) the tone is exact to -80 dB.
    float worst = 0.0f;
    for (size_t j = 200; j + 200 < y.size(); ++j)
        worst = std::max (worst, std::abs (y[j] - (float) std::sin (2.0 * M_PI * c.tone * (double) j / c.to)));
    EXPECT_LT (worst, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Rates, Resampler, ::testing::Values (
    ResamplerRateCase { "Up44k1To48k", 44100.0, 48000.0, 1000.0 },
    ResamplerRateCase { "Down48kTo44k1", 48000.0, 44100.0, 5000.0 },
    ResamplerRateCase { "Down96kTo48k", 96000.0, 48000.0, 15000.0 },
    ResamplerRateCase { "Up22k05To48k", 22050.0, 48000.0, 3000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Resampler, ToneAboveTheNewNyquistIsRemoved)
{
    // 30 kHz at 96 kHz has no place at 48 kHz: it must not fold down to 18 kHz.
    const int n = 96000;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (2.0 * M_PI * 30000.0 * i / 96000.0);
    const auto y = aur::resample (x.data(), n, 96000.0, 48000.0);
    float loudest = 0.0f;
    for (size_t j = 200; j + 200 < y.size(); ++j)
        loudest = std::max (loudest, std::abs (y[j]));
    EXPECT_LT (loudest, 1e-4f);
}

TEST (Resampler, ShortAndEmptyInputsHaveADefinedLength)
{
    EXPECT_EQ (aur::resampledLength (0, 44100.0, 48000.0), 1);
    EXPECT_EQ (aur::resampledLength (1, 96000.0, 48000.0), 1);
    EXPECT_EQ (aur::resample (nullptr, 0, 44100.0, 48000.0), std::vector<float> (1, 0.0f));
    EXPECT_EQ (aur::resampledLength (4410, 44100.0, 48000.0), 4800);
}
