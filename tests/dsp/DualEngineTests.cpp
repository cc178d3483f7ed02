// What only the dual engine does: the routing's crossover, the mono output,
// the input's cleaning and the chunking of long blocks.

#include "DspSignals.h"

#include "dsp/DualEngine.h"
#include "dsp/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace dsp_testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int serie = 0, parallelo = 1, split = 2;

/** Both engines on a network machine; the mix at 0.5. */
aur::DualSettings networkSettings()
{
    aur::DualSettings s;
    for (auto& e : s.engine)
    {
        e.machine = aur::machineIndex ("HALL");
        e.pre = 0.0f;
    }
    s.engine[1].machine = aur::machineIndex ("PLATE");
    return s;
}

struct Stereo
{
    Signal L, R;
};

/** Renders in host blocks of `block`, in place as a host hands them over. */
template <typename SettingsAt>
Stereo render (aur::DualEngine& d, const Stereo& in, int block, SettingsAt at, bool monoOut = false)
{
    Stereo out = in;
    for (std::size_t done = 0; done < in.L.size(); done += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) block, in.L.size() - done);
        d.process (at (done), out.L.data() + done, out.R.data() + done, n, true, monoOut);
    }
    return out;
}

Stereo stereoNoise (std::size_t n, float level, unsigned seed) { return { noise (n, level, seed), noise (n, level, seed + 1) }; }
} // namespace

// Wet only, both engines IMPULSE on a response that passes the input through:
// the output is the engines' inputs as they are, so a routing that swapped
// them from one sample to the next would step.
TEST (DualEngineRouting, CrossesOverWithoutAStep)
{
    for (const auto& change : { std::pair { parallelo, split }, std::pair { split, serie }, std::pair { serie, parallelo } })
    {
        // Named copies: a lambda may not capture structured bindings in C++17.
        const int from = change.first, to = change.second;
        aur::DualEngine d;
        d.prepare (rate, 512);
        for (int e = 0; e < 2; ++e)
        {
            Signal unit (64, 0.0f);
            unit[0] = 1.0f;
            aur::IrHandover::Response response;
            response.first = std::make_unique<aur::PartitionedConvolver> (unit.data(), unit.data(), 64);
            d.strip (e).machines().impulse().receive (std::move (response), false);
        }
        auto s = networkSettings();
        for (auto& e : s.engine)
            e.machine = aur::impulseMachine;
        s.mix = 1.0f;
        // Left and right far apart, so every routing feeds each engine differently.
        const Stereo in { sine (48000, 90.0, rate, 0.4f), sine (48000, 70.0, rate, -0.3f) };
        const std::size_t changeAt = 24 * 512;
        const auto out = render (d, in, 512, [&] (std::size_t at)
        {
            auto now = s;
            now.routing = at < changeAt ? from : to;
            return now;
        });
        for (const auto* side : { &out.L, &out.R })
        {
            const float steady = largestStep (*side, changeAt - 4096, changeAt);
            ASSERT_GT (steady, 1e-4f);
            EXPECT_LT (largestStep (*side, changeAt, changeAt + 4096), 2.0f * steady) << from << " to " << to;
        }
    }
}

// Over the knee and under it, through mix glides: the mono output is the
// average of what the stereo output would have been, to the bit.
TEST (DualEngineOutput, MonoIsTheAverageOfBothSides)
{
    auto in = stereoNoise (48000, 0.4f, 3);
    for (std::size_t i = 20000; i < 22000; ++i)
        in.L[i] *= 3.0f; // past the soft clip's knee
    auto settingsAt = [] (std::size_t at)
    {
        auto s = networkSettings();
        s.mix = at < 24000 ? 0.5f : 0.8f;
        return s;
    };
    aur::DualEngine stereo, mono;
    stereo.prepare (rate, 512);
    mono.prepare (rate, 512);
    const auto both = render (stereo, in, 512, settingsAt);
    const auto one = render (mono, in, 512, settingsAt, true);
    Signal average (in.L.size());
    for (std::size_t i = 0; i < average.size(); ++i)
        average[i] = (both.L[i] + both.R[i]) * 0.5f;
    EXPECT_TRUE (sameBits (one.L, average));
}

// The input is cleaned before anything hears it: a non-finite sample counts as
// silence and a runaway one as the clamp (±64), and nothing else changes.
TEST (DualEngineInput, NonFiniteAndHugeSamplesAreCleanedBeforeTheEngines)
{
    auto in = stereoNoise (24000, 0.3f, 5);
    auto cleaned = in;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1e30f, -3e38f };
    for (std::size_t k = 0; k < std::size (bad); ++k)
    {
        const std::size_t i = 3000 + 2000 * k;
        in.L[i] = in.R[i + 7] = bad[k];
        cleaned.L[i] = cleaned.R[i + 7] = std::isfinite (bad[k]) ? (bad[k] > 0 ? 64.0f : -64.0f) : 0.0f;
    }
    aur::DualEngine a, b;
    a.prepare (rate, 512);
    b.prepare (rate, 512);
    const auto dirty = render (a, in, 512, [] (std::size_t) { return networkSettings(); });
    const auto clean = render (b, cleaned, 512, [] (std::size_t) { return networkSettings(); });
    EXPECT_TRUE (allFinite (dirty.L) && allFinite (dirty.R));
    EXPECT_TRUE (sameBits (dirty.L, clean.L) && sameBits (dirty.R, clean.R));
}

// A host block past the prepared maximum runs in chunks of that maximum.
TEST (DualEngineBlocks, ABlockPastThePreparedMaximumSoundsAsItsChunks)
{
    const auto in = stereoNoise (8192, 0.3f, 7);
    aur::DualEngine a, b;
    a.prepare (rate, 256);
    b.prepare (rate, 256);
    const auto whole = render (a, in, 4096, [] (std::size_t) { return networkSettings(); });
    const auto chunks = render (b, in, 256, [] (std::size_t) { return networkSettings(); });
    EXPECT_TRUE (sameBits (whole.L, chunks.L) && sameBits (whole.R, chunks.R));
}
