// IMPULSE through the built VST3 with the generated factory library: for a
// room, the plate, the spring and a true-stereo hall, an impulse comes out as
// the file's own response, shaped only as the neutral knobs shape it.

#include "FactoryFiles.h"
#include "HostFixture.h"
#include "ImpulseStates.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int comparedBlocks = 16;   // the first 170 ms: direct sound, early reflections, first echoes
constexpr float flatTilt = 0.708f;   // TONE at its middle: both sides of the tilt at -3 dB

/** What the loader hands over at DECAY 1: the whole file with its last tenth
    faded out, scaled so the louder channel of each pair carries the energy of a
    sample of 0.125. Returns the pair's channels first and second of the file. */
std::vector<std::vector<float>> expectedPair (const factory::Response& file, size_t first)
{
    std::vector<std::vector<float>> pair { file.channels[first], file.channels[first + 1] };
    const size_t n = pair[0].size();
    const size_t fade = std::max<size_t> (32, n / 10);
    double loudest = 0.0;
    for (auto& c : pair)
    {
        double energy = 0.0;
        for (size_t k = 0; k < fade; ++k)
            c[n - fade + k] *= 1.0f - (float) k / (float) fade;
        for (float v : c)
            energy += (double) v * v;
        loudest = std::max (loudest, energy);
    }
    const auto gain = (float) (0.125 / std::sqrt (loudest)) * flatTilt;
    for (auto& c : pair)
        for (auto& v : c)
            v *= gain;
    return pair;
}

struct Case
{
    const char* file;
    const char* kind;
};
} // namespace

TEST_F (HostedPlugin, FactoryResponsesComeOutOfImpulseAsTheFilesHoldThem)
{
    const Case cases[] = { { "Stanze/Sala batteria.wav", "room" },
                           { "Piastre/Piastra in acciaio.wav", "plate" },
                           { "Molle/Molla.wav", "spring" },
                           { "Sale/Sala da concerto true stereo.wav", "true-stereo hall" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        const auto path = factory::folder().getChildFile (c.file);
        const auto file = factory::read (path);
        ASSERT_GE (file.channels.size(), 2u) << path.getFullPathName();
        const bool trueStereo = file.channels.size() == 4;

        auto plugin = load (rate, block);
        ASSERT_NE (plugin, nullptr);
        const auto state = testing_support::hostedState (testing_support::impulseProcessorState (path));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        plugin->prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // An impulse on the chosen inputs, then what follows it.
        auto respond = [&] (bool left, bool right, int blocks)
        {
            juce::AudioBuffer<float> out (2, blocks * block);
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                if (b == 0)
                {
                    buffer.setSample (0, 0, left ? 1.0f : 0.0f);
                    buffer.setSample (1, 0, right ? 1.0f : 0.0f);
                }
                plugin->processBlock (buffer, midi);
                out.copyFrom (0, b * block, buffer, 0, 0, block);
                out.copyFrom (1, b * block, buffer, 1, 0, block);
            }
            return out;
        };

        // The plug-in's timer loads the file on its own thread: probe until
        // something comes out. The clock only guards against a hang.
        const auto hangGuard = juce::Time::getMillisecondCounter() + 120000;
        while (respond (true, true, 1).getMagnitude (0, block) == 0.0f
               && juce::Time::getMillisecondCounter() < hangGuard)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        // Let the probe's own response run out before the measured one.
        respond (false, false, (int) file.channels[0].size() / block + 2);

        // Stereo: each input through its own channel. True stereo: the left
        // input through channels 1 and 2, the right one through 3 and 4.
        struct Run { bool left, right; size_t firstChannel; };
        std::vector<Run> runs;
        if (trueStereo)
            runs = { { true, false, 0 }, { false, true, 2 } };
        else
            runs = { { true, true, 0 } };
        for (const auto& run : runs)
        {
            const auto want = expectedPair (file, run.firstChannel);
            const auto got = respond (run.left, run.right, comparedBlocks);
            for (int ch = 0; ch < 2; ++ch)
            {
                float peak = 0.0f, worst = 0.0f;
                int worstAt = 0;
                for (int i = 0; i < comparedBlocks * block; ++i)
                {
                    peak = std::max (peak, std::abs (want[(size_t) ch][(size_t) i]));
                    const float d = std::abs (got.getSample (ch, i) - want[(size_t) ch][(size_t) i]);
                    if (d > worst)
                    {
                        worst = d;
                        worstAt = i;
                    }
                }
                ASSERT_GT (peak, 0.0f);
                EXPECT_LT (worst, 1e-5f * peak) << "output " << ch << " from file channel "
                                                 << run.firstChannel + (size_t) ch + 1 << ", worst at sample " << worstAt;
            }
            respond (false, false, (int) file.channels[0].size() / block + 2);
        }
        plugin->releaseResources();
    }
}
