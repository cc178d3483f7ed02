// What the strictest VST3 validators do to a plug-in, done through the framework's
// VST3 host: several rates and block sizes, blocks of every length up to the
// prepared maximum, random automation of every parameter, and state restored from
// another thread while audio runs. The output must stay finite and inside -1..1.
//
// A VST3 host never exceeds the maxSamplesPerBlock it announced: the framework's
// wrapper sizes its channel buffers to it. Blocks longer than prepared are a
// processor-level case and are tested on the processor directly.

#include "HostFixture.h"

#include <thread>

namespace
{
struct RunCase
{
    double sampleRate;
    int preparedBlock;
    bool randomBlockSizes; // else every block is the prepared size
};

std::ostream& operator<< (std::ostream& os, const RunCase& c)
{
    return os << (int) c.sampleRate << "Hz_block" << c.preparedBlock << (c.randomBlockSizes ? "_random" : "");
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
}

/** Largest magnitude in the buffer, or infinity when any sample is not finite. */
float worstSample (const juce::AudioBuffer<float>& buffer)
{
    float worst = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = buffer.getSample (ch, i);
            if (! std::isfinite (x))
                return std::numeric_limits<float>::infinity();
            worst = std::max (worst, std::abs (x));
        }
    return worst;
}
} // namespace

class HostStress : public HostedPlugin, public ::testing::WithParamInterface<RunCase> {};

TEST_P (HostStress, RandomAutomationKeepsTheOutputBounded)
{
    const auto c = GetParam();
    auto plugin = load (c.sampleRate, c.preparedBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (c.sampleRate, c.preparedBlock);

    juce::Random random (42);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    auto& params = plugin->getParameters();

    for (int done = 0, b = 0; done < (int) (3.0 * c.sampleRate); ++b) // about three seconds
    {
        const int n = c.randomBlockSizes ? 1 + random.nextInt (c.preparedBlock) : c.preparedBlock;
        buffer.setSize (2, n, false, false, true);
        for (int k = 0; k < 4; ++k)
            params[random.nextInt (params.size() - 1)]->setValueNotifyingHost (random.nextFloat()); // never the bypass
        fillNoise (buffer, random);
        plugin->processBlock (buffer, midi);
        ASSERT_LE (worstSample (buffer), 1.0f) << "block " << b << " of " << n;
        done += n;
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Validator, HostStress, ::testing::Values (
    RunCase { 44100.0, 512, false }, RunCase { 48000.0, 64, false }, RunCase { 48000.0, 4096, true },
    RunCase { 96000.0, 1024, true }, RunCase { 22050.0, 32, true }, RunCase { 192000.0, 256, false }));

TEST_F (HostedPlugin, StateRestoredFromAnotherThreadWhileProcessing)
{
    auto plugin = load();
    auto donor = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (donor, nullptr);

    byId (*donor, "e1_decay")->setValueNotifyingHost (0.9f);
    byId (*donor, "routing")->setValueNotifyingHost (0.0f);
    juce::MemoryBlock state;
    donor->getStateInformation (state);

    plugin->prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<float> worst { 0.0f };
    std::thread audio ([&]
    {
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            fillNoise (buffer, random);
            plugin->processBlock (buffer, midi);
            worst = std::max (worst.load(), worstSample (buffer));
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        // The framework's host locks the message thread around a state call, so
        // this (the message) thread keeps dispatching while the restorer works.
        std::atomic<bool> restored { false };
        std::thread restorer ([&] { plugin->setStateInformation (state.getData(), (int) state.getSize()); restored = true; });
        for (int wait = 0; ! restored && wait < 1000; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        restorer.join();
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 0u);
    }

    stop = true;
    audio.join();
    plugin->releaseResources();

    EXPECT_LE (worst.load(), 1.0f);
    EXPECT_EQ (byId (*plugin, "e1_decay")->getCurrentValueAsText(), "90%");
    EXPECT_EQ (byId (*plugin, "routing")->getCurrentValueAsText(), "SERIE");
}

TEST_F (HostedPlugin, PreparesAgainAtAnotherRateMidSession)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (9);

    for (double rate : { 48000.0, 44100.0, 96000.0, 48000.0 })
    {
        plugin->prepareToPlay (rate, 512);
        for (int b = 0; b < 50; ++b)
        {
            fillNoise (buffer, random);
            plugin->processBlock (buffer, midi);
            ASSERT_LE (worstSample (buffer), 1.0f) << rate;
        }
        plugin->releaseResources();
    }
}
