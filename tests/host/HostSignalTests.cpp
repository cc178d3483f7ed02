// The acoustic checks once more, through the built VST3 binary as a DAW runs it.

#include "Acoustics.h"
#include "HostFixture.h"

using acoustics::Signal;

namespace
{
struct Stereo
{
    Signal L, R;
};

class HostedSound : public HostedPlugin
{
protected:
    static constexpr double fs = 48000.0;

    void SetUp() override
    {
        HostedPlugin::SetUp();
        plugin = load (fs, 512);
        ASSERT_NE (plugin, nullptr);
    }

    /** Sets a parameter from the text a user would type, as the host's generic editor does. */
    void set (const char* id, const char* text)
    {
        auto* p = byId (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->getValueForText (text));
        p->endChangeGesture();
    }

    Stereo render (const Stereo& in, int block = 512)
    {
        if (! prepared)
        {
            plugin->prepareToPlay (fs, 512);
            prepared = true;
        }
        Stereo out { Signal (in.L.size()), Signal (in.L.size()) };
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (std::size_t pos = 0; pos < in.L.size(); pos += (std::size_t) block)
        {
            const int n = (int) std::min<std::size_t> ((std::size_t) block, in.L.size() - pos);
            buffer.setSize (2, n, false, false, true);
            std::copy_n (in.L.data() + pos, n, buffer.getWritePointer (0));
            std::copy_n (in.R.data() + pos, n, buffer.getWritePointer (1));
            plugin->processBlock (buffer, midi);
            std::copy_n (buffer.getReadPointer (0), n, out.L.data() + pos);
            std::copy_n (buffer.getReadPointer (1), n, out.R.data() + pos);
        }
        return out;
    }

    static Stereo silence (double seconds)
    {
        const auto n = (std::size_t) (seconds * fs);
        return { Signal (n, 0.0f), Signal (n, 0.0f) };
    }

    /** Lets the fades of the first block after preparation finish. */
    void settle() { render (silence (0.2)); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    bool prepared = false;
};

Stereo noiseBurst (double seconds, double burstSeconds, float amplitude)
{
    juce::Random rng (5);
    Stereo s { Signal ((std::size_t) (seconds * 48000.0), 0.0f), Signal ((std::size_t) (seconds * 48000.0), 0.0f) };
    for (std::size_t i = 0; i < (std::size_t) (burstSeconds * 48000.0); ++i)
    {
        s.L[i] = amplitude * (rng.nextFloat() * 2.0f - 1.0f);
        s.R[i] = amplitude * (rng.nextFloat() * 2.0f - 1.0f);
    }
    return s;
}
} // namespace

// HALL at DECAY 0.4: T = 0.6 s * (22 / 0.6)^0.4 = 2.54 s, gains set for 60 dB
// after 1.13 T = 2.87 s. Same band and tolerance as the unit test of the network.
TEST_F (HostedSound, HallDecayFollowsTheVoicingLaw)
{
    set ("e1_decay", "0.4");
    set ("e1_tone", "1");
    set ("e1_pre", "0");
    set ("e2_level", "-30");
    set ("mix", "1");
    settle();

    const double rt = 1.13 * 0.6 * std::pow (22.0 / 0.6, 0.4);
    auto in = silence (0.9 * rt + 0.3);
    in.L[0] = in.R[0] = 1.0f;
    const auto out = render (in);
    const double measured = acoustics::t30 (acoustics::bandPass (out.L, 250.0, 1000.0, fs), fs);
    EXPECT_NEAR (measured / rt, 1.0, 0.06) << "measured " << measured << " s, promised " << rt << " s";
}

TEST_F (HostedSound, MixZeroGivesTheDryInputExactly)
{
    set ("mix", "0");
    settle();
    const auto in = noiseBurst (1.0, 1.0, 0.5f);
    const auto out = render (in, 300);
    EXPECT_EQ (out.L, in.L);
    EXPECT_EQ (out.R, in.R);
}

TEST_F (HostedSound, SplitWithLeftInputSoundsOnlyEngineOne)
{
    set ("routing", "SPLIT");
    set ("e2_on", "On");
    set ("mix", "1");
    auto in = noiseBurst (1.5, 0.2, 0.3f);
    std::fill (in.R.begin(), in.R.end(), 0.0f);

    settle();
    const auto both = render (in);

    // Same again with engine 1 muted: what is left is engine 2, which hears nothing.
    auto second = load (fs, 512);
    ASSERT_NE (second, nullptr);
    std::swap (plugin, second);
    prepared = false;
    set ("routing", "SPLIT");
    set ("e2_on", "On");
    set ("mix", "1");
    set ("e1_level", "-30");
    settle();
    const auto engine2 = render (in);

    EXPECT_GT (acoustics::rms (both.L, 0, both.L.size()), 1e-3);
    EXPECT_GT (acoustics::rms (both.R, 0, both.R.size()), 1e-3); // engine 1 is stereo
    EXPECT_LT (acoustics::peak (engine2.L), 1e-12f); // only the lines' 1e-18 guard
    EXPECT_LT (acoustics::peak (engine2.R), 1e-12f);
}

TEST_F (HostedSound, OutputStaysWithinFullScaleUnderAbuse)
{
    set ("e2_on", "On");
    set ("e1_level", "6");
    set ("e2_level", "6");
    set ("e1_decay", "1");
    set ("e2_type", "CLOUD");
    auto in = noiseBurst (2.0, 2.0, 50.0f);
    for (std::size_t i = 0; i < in.L.size(); i += 1009)
        in.R[i] = std::numeric_limits<float>::infinity();
    // (A VST3 host never passes more than the prepared block; the unit tests
    // cover longer buffers.)
    const auto out = render (in, 177);
    for (std::size_t i = 0; i < out.L.size(); ++i)
        ASSERT_TRUE (std::abs (out.L[i]) <= 1.0f && std::abs (out.R[i]) <= 1.0f) << i;
    EXPECT_GT (acoustics::rms (out.L, 48000, 48000), 0.1);
}

TEST_F (HostedSound, StereoInMonoOutCarriesTheAverageOfBothSides)
{
    auto in = noiseBurst (1.0, 0.2, 0.3f);
    std::fill (in.L.begin(), in.L.end(), 0.0f); // right input: engine 2 only in SPLIT
    auto configure = [this]
    {
        set ("routing", "SPLIT");
        set ("e2_on", "On");
        set ("mix", "1");
        settle();
    };
    configure();
    const auto stereo = render (in);

    auto mono = load (fs, 512);
    ASSERT_NE (mono, nullptr);
    std::swap (plugin, mono);
    prepared = false;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (plugin->setBusesLayout (layout));
    configure();
    const auto out = render (in);

    ASSERT_GT (acoustics::rms (stereo.R, 0, stereo.R.size()), 1e-3);
    for (std::size_t i = 0; i < out.L.size(); ++i)
        ASSERT_NEAR (out.L[i], 0.5f * (stereo.L[i] + stereo.R[i]), 1e-6f) << i;
}
