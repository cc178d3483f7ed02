#include "HostFixture.h"

#include <limits>

namespace
{
struct HostedParam
{
    const char* id;
    const char* name;
    const char* defaultText;
};

// What a DAW lists, in order: the 24 parameters, then the wrapper's own bypass.
const HostedParam hostedParams[] = {
    { "e1_type", "Type 1", "HALL" }, { "e1_decay", "Decay 1", "55%" }, { "e1_pre", "Pre-Delay 1", "20 ms" },
    { "e1_tone", "Tone 1", "50%" }, { "e1_mod", "Mod 1", "45%" }, { "e1_p1", "Param 1 1", "50%" },
    { "e1_p2", "Param 2 1", "50%" }, { "e1_level", "Level 1", "0.0 dB" }, { "e1_pan", "Pan 1", "C" },
    { "e1_on", "On 1", "On" },
    { "e2_type", "Type 2", "PLATE" }, { "e2_decay", "Decay 2", "55%" }, { "e2_pre", "Pre-Delay 2", "20 ms" },
    { "e2_tone", "Tone 2", "50%" }, { "e2_mod", "Mod 2", "45%" }, { "e2_p1", "Param 1 2", "50%" },
    { "e2_p2", "Param 2 2", "50%" }, { "e2_level", "Level 2", "0.0 dB" }, { "e2_pan", "Pan 2", "C" },
    { "e2_on", "On 2", "Off" },
    { "routing", "Routing", "PARALLELO" }, { "mix", "Mix", "50%" }, { "wet100", "Send (solo effetto)", "Off" },
    { "infinite", "Infinite", "Off" },
};

juce::AudioProcessor::BusesLayout layout (int in, int out)
{
    auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (set (in));
    l.outputBuses.add (set (out));
    return l;
}
} // namespace

TEST_F (HostedPlugin, DescriptionIsAReverbEffect)
{
    const auto d = describe();
    EXPECT_EQ (d.name, "ZQ-Aurevo");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_EQ (d.version, "1.0.4");
    EXPECT_EQ (d.manufacturerName, "ZQ");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (HostedPlugin, ListsTheParametersInOrderWithTheirTexts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), (int) std::size (hostedParams) + 1);

    for (int i = 0; i < (int) std::size (hostedParams); ++i)
    {
        const auto& row = hostedParams[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), vst3ParamId (row.id));
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (p->isAutomatable());
    }
    EXPECT_EQ (params.getLast()->getName (100), "Bypass");

    auto* level = byId (*plugin, "e1_level");
    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->getLabel(), "dB");
    EXPECT_EQ (level->getText (0.0f, 100), "-inf dB");
    EXPECT_EQ (level->getText (1.0f, 100), "6.0 dB");
    EXPECT_EQ (byId (*plugin, "e1_pre")->getText (0.5f, 100), "150 ms");
    EXPECT_EQ (byId (*plugin, "e2_pan")->getText (0.0f, 100), "L100");
}

TEST_F (HostedPlugin, FixedAnswersThroughTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "ZQ-Aurevo");
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 20.0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    // The framework's VST3 host counts programs through a program-change parameter,
    // which a one-program plug-in does not publish; the factory test reads the
    // program list itself.
    EXPECT_LE (plugin->getNumPrograms(), 1);
}

// Through the VST3 wrapper the tail is getTailSamples: kInfiniteTail while
// INFINITE holds (the framework's host reads it as infinity), otherwise the
// tail of the settings in samples. HALL at full DECAY rings 32 s down to
// -90 dB (tests/dsp/TailLengthTests).
TEST_F (HostedPlugin, ReportsTheTailTheSettingsRing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    auto set = [&plugin] (const char* id, float normalised)
    {
        auto* p = byId (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    };
    set ("e1_decay", 1.0f);
    const double hall = plugin->getTailLengthSeconds();
    EXPECT_GT (hall, 32.0);
    EXPECT_LT (hall, 60.0);
    set ("infinite", 1.0f);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    set ("infinite", 0.0f);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), hall);
    set ("e1_decay", 0.0f);
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 20.0);
}

TEST_F (HostedPlugin, BusLayoutsMonoOrStereoOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (auto [in, out] : { std::pair { 1, 1 }, { 1, 2 }, { 2, 1 }, { 2, 2 } })
        EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (in, out))) << in << " in " << out << " out";

    // A VST3 host may always deactivate a bus, so "disabled" is not a layout it asks
    // about; the unit tests cover the processor's refusal.
    for (auto [in, out] : { std::pair { 2, 6 }, { 6, 2 }, { 2, 3 } })
        EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (in, out))) << in << " in " << out << " out";

    EXPECT_TRUE (plugin->setBusesLayout (layout (1, 2)));
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (HostedPlugin, StateRoundTripBetweenTwoInstances)
{
    auto a = load();
    auto b = load();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const std::pair<const char*, float> changes[] = { { "e1_decay", 0.9f }, { "e2_type", 0.0f }, { "routing", 1.0f },
                                                      { "mix", 0.25f }, { "e2_on", 1.0f }, { "e1_level", 0.4f } };
    for (auto [id, normalised] : changes)
    {
        auto* p = byId (*a, id);
        ASSERT_NE (p, nullptr) << id;
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }

    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize());

    for (auto [id, normalised] : changes)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (byId (*b, id)->getCurrentValueAsText(), byId (*a, id)->getCurrentValueAsText());
    }
    EXPECT_EQ (byId (*b, "e1_decay")->getCurrentValueAsText(), "90%");
    EXPECT_EQ (byId (*b, "e2_type")->getCurrentValueAsText(), "ROOM");
}
