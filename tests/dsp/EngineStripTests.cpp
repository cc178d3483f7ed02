// What only the engine strip does: the fade from one machine to another, and
// the idle sleep.

#include "DspSignals.h"

#include "dsp/EngineStrip.h"
#include "dsp/IdleWatch.h"
#include "dsp/PartitionedConvolver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dsp_testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

/** A response that passes its input straight through, scaled. */
void loadPassThrough (aur::EngineStrip& s)
{
    Signal unit (64, 0.0f);
    unit[0] = 1.0f;
    aur::IrHandover::Response response;
    response.first = std::make_unique<aur::PartitionedConvolver> (unit.data(), unit.data(), (int) unit.size());
    s.machines().impulse().receive (std::move (response), false);
}

aur::EngineSettings settingsFor (const char* machine)
{
    aur::EngineSettings e;
    e.machine = aur::machineIndex (machine);
    e.decay = 0.6f;
    e.pre = 0.0f;
    e.mod = 0.0f;
    return e;
}

/** Renders `in` (both sides) through the strip in blocks of 512, with the
    settings `at (sample)` gives for each block. */
template <typename SettingsAt>
Signal render (aur::EngineStrip& s, const Signal& in, SettingsAt at)
{
    Signal out (in.size());
    Signal l (maxBlock), r (maxBlock), outR (maxBlock);
    for (std::size_t done = 0; done < in.size(); done += maxBlock)
    {
        const int n = (int) std::min<std::size_t> (maxBlock, in.size() - done);
        std::copy (in.begin() + (long) done, in.begin() + (long) done + n, l.begin());
        std::copy (l.begin(), l.begin() + n, r.begin());
        s.setSettings (at (done), false);
        s.process (l.data(), r.data(), out.data() + done, outR.data(), n);
    }
    return out;
}

struct ChangeCase
{
    const char* from;
    const char* to;
};

std::ostream& operator<< (std::ostream& os, const ChangeCase& c) { return os << c.from << " to " << c.to; }

class MachineChange : public ::testing::TestWithParam<ChangeCase> {};
} // namespace

// A low tone through the machines: their output moves little from one sample to
// the next, so a machine swapped without a fade would show as a step many
// times larger than any in the steady sound.
TEST_P (MachineChange, LeavesNoStepInTheOutput)
{
    const auto& c = GetParam();
    const std::size_t change = 48 * maxBlock;
    const auto in = sine (change + 24 * maxBlock, 110.0, rate, 0.5f);

    aur::EngineStrip s;
    s.prepare (rate, maxBlock);
    s.idle.enabled = false;
    loadPassThrough (s);
    const auto out = render (s, in, [&] (std::size_t at) { return settingsFor (at < change ? c.from : c.to); });

    const float steady = std::max (largestStep (out, change - 8 * maxBlock, change),
                                   largestStep (out, change + 16 * maxBlock, out.size()));
    ASSERT_GT (steady, 1e-4f) << "both machines sound";
    EXPECT_LT (largestStep (out, change, change + 4 * maxBlock), 2.0f * steady);
}

INSTANTIATE_TEST_SUITE_P (Machines, MachineChange,
                          ::testing::Values (ChangeCase { "HALL", "PLATE" }, ChangeCase { "HALL", "IMPULSE" },
                                             ChangeCase { "IMPULSE", "ROOM" }, ChangeCase { "CLOUD", "SPRING" }));

// Sleeping may leave out only what lies under the rest level; a wake starts on
// the very sample the input sounds again, so the second burst is heard whole.
TEST (EngineStripSleep, SleepThenWakeSoundsAsNeverSleeping)
{
    for (const char* machine : { "IMPULSE", "HALL" })
    {
        Signal in (14 * 48000, 0.0f);
        const auto burst = noise (4800, 0.3f, 9);
        std::copy (burst.begin(), burst.end(), in.begin());
        std::copy (burst.begin(), burst.end(), in.begin() + 9 * 48000 + 123);

        auto run = [&] (bool sleeping, bool& slept)
        {
            aur::EngineStrip s;
            s.prepare (rate, maxBlock);
            s.idle.enabled = sleeping;
            loadPassThrough (s);
            auto settings = settingsFor (machine);
            settings.decay = 0.0f;
            Signal out (in.size());
            Signal l (maxBlock), r (maxBlock), outR (maxBlock);
            slept = false;
            for (std::size_t done = 0; done < in.size(); done += maxBlock)
            {
                const int n = (int) std::min<std::size_t> (maxBlock, in.size() - done);
                std::copy (in.begin() + (long) done, in.begin() + (long) done + n, l.begin());
                std::copy (l.begin(), l.begin() + n, r.begin());
                s.setSettings (settings, false);
                s.process (l.data(), r.data(), out.data() + done, outR.data(), n);
                slept = slept || s.idle.isAsleep();
            }
            return out;
        };
        bool sleptAwake = false, slept = false;
        const auto awake = run (false, sleptAwake);
        const auto sleeping = run (true, slept);
        ASSERT_TRUE (slept) << machine << ": never fell asleep, the case proves nothing";
        EXPECT_GT (peak (sleeping, 9 * 48000, 9 * 48000 + 4800), 1e-2f) << machine;
        float worst = 0.0f;
        for (std::size_t i = 0; i < in.size(); ++i)
            worst = std::max (worst, std::abs (awake[i] - sleeping[i]));
        EXPECT_LT (worst, 1e-7f) << machine; // -140 dBFS
    }
}
