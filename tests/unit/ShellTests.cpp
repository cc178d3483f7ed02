#include "PluginProcessor.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using testing_support::rawParam;
using testing_support::setParam;

namespace
{
juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

struct LayoutCase
{
    int in, out; // channel counts, 0 = disabled
    bool accepted;
};

std::ostream& operator<< (std::ostream& os, const LayoutCase& c) { return os << c.in << " in, " << c.out << " out"; }

juce::AudioChannelSet setFor (int channels)
{
    return channels == 0 ? juce::AudioChannelSet::disabled()
                         : juce::AudioChannelSet::canonicalChannelSet (channels);
}
} // namespace

class BusLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayouts, MonoOrStereoOnEachSide)
{
    AurevoProcessor processor;
    const auto c = GetParam();
    EXPECT_EQ (processor.isBusesLayoutSupported (layout (setFor (c.in), setFor (c.out))), c.accepted)
        << c.in << " in / " << c.out << " out";
}

INSTANTIATE_TEST_SUITE_P (Shell, BusLayouts, ::testing::Values (
    LayoutCase { 1, 1, true }, LayoutCase { 1, 2, true }, LayoutCase { 2, 1, true }, LayoutCase { 2, 2, true },
    LayoutCase { 2, 6, false }, LayoutCase { 6, 2, false }, LayoutCase { 2, 0, false }, LayoutCase { 0, 2, false },
    LayoutCase { 3, 2, false }, LayoutCase { 2, 3, false }));

TEST (Shell, BusesAreOneStereoInputAndOutput)
{
    AurevoProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Shell, FixedAnswers)
{
    AurevoProcessor processor;
    EXPECT_EQ (processor.getName(), "ZQ-Aurevo");
    EXPECT_EQ (processor.getTailLengthSeconds(), 20.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    // The tail follows the settings (TailReportTests).
}

TEST (Shell, OneProgramThatSwitchingLeavesAlone)
{
    AurevoProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "ZQ-Aurevo");

    setParam (processor, "e1_decay", 0.9f);
    const auto before = testing_support::stateOf (processor);
    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (testing_support::stateOf (processor), before);
    EXPECT_EQ (processor.getProgramName (0), "ZQ-Aurevo");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (Shell, UnpreparedProcessorReports48kAnd512)
{
    AurevoProcessor processor;
    EXPECT_EQ (AurevoProcessorTestAccess::sampleRate (processor), 48000.0);
    EXPECT_EQ (AurevoProcessorTestAccess::maxBlockSize (processor), 512);
}

TEST (Shell, PreparedBlockSizeIsAtLeast64)
{
    AurevoProcessor processor;
    processor.prepareToPlay (44100.0, 16);
    EXPECT_EQ (AurevoProcessorTestAccess::sampleRate (processor), 44100.0);
    EXPECT_EQ (AurevoProcessorTestAccess::maxBlockSize (processor), 64);
    processor.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (AurevoProcessorTestAccess::maxBlockSize (processor), 1024);
}

TEST (Shell, MachineTypeIsTheRawParameterValue)
{
    AurevoProcessor processor;
    EXPECT_EQ (processor.getMachineType (0), 1.0f);
    EXPECT_EQ (processor.getMachineType (1), 3.0f);
    setParam (processor, "e2_type", 5.0f);
    EXPECT_EQ (processor.getMachineType (1), 5.0f);
}

TEST (Shell, TwoInstancesAreIndependent)
{
    AurevoProcessor a, b;
    setParam (a, "e1_decay", 0.9f);
    a.sendModeChosen = true;
    a.setIrFile (0, juce::File ("/tmp/a.wav"));

    EXPECT_NEAR (rawParam (b, "e1_decay"), 0.55f, 1e-6);
    EXPECT_FALSE (b.sendModeChosen.load());
    EXPECT_EQ (b.getIrFile (0), juce::File());
}

TEST (Shell, CreatePluginFilterMakesAProcessor)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<AurevoProcessor*> (p.get()), nullptr);
    EXPECT_EQ (p->getParameters().size(), 24);
}
