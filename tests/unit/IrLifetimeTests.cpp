#include "PluginProcessor.h"
#include "ir/IrMenu.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <future>

using testing_support::setParam;
using Access = AurevoProcessorTestAccess;

// ---- folders ----------------------------------------------------------------

/** A temporary HOME, so the user's music folder is the test's own. */
class IrFolders : public ::testing::Test
{
protected:
    testing_support::TempFolder home;
    juce::String previousHome;

    void SetUp() override
    {
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        setenv ("HOME", home.dir.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { setenv ("HOME", previousHome.toRawUTF8(), 1); }
};

TEST_F (IrFolders, FactoryFolderIsTheSharedDataLocation)
{
    EXPECT_EQ (AurevoProcessor::factoryIrFolder().getFullPathName(), "/usr/share/ZQ/ZQ IR");
}

TEST_F (IrFolders, UserFolderIsZqIrInTheMusicFolder)
{
    EXPECT_EQ (aur::userIrFolder(), home.file ("Music").getChildFile ("ZQ IR"));
}

TEST_F (IrFolders, UserFolderFollowsTheDesktopsMusicFolder)
{
    auto dirs = home.file (".config").getChildFile ("user-dirs.dirs");
    ASSERT_TRUE (dirs.getParentDirectory().createDirectory());
    ASSERT_TRUE (dirs.replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Musica\"\n"));
    ASSERT_TRUE (home.file ("Musica").createDirectory());
    EXPECT_EQ (aur::userIrFolder(), home.file ("Musica").getChildFile ("ZQ IR"));
}

TEST (IrFiles, ChosenPathRoundTripsAndOtherEnginesReadNothing)
{
    AurevoProcessor p;
    EXPECT_EQ (p.getIrFile (0), juce::File());
    p.setIrFile (1, juce::File ("/irs/Plate B.aif"));
    EXPECT_EQ (p.getIrFile (1).getFullPathName(), "/irs/Plate B.aif");
    EXPECT_EQ (p.getIrFile (0), juce::File());

    p.setIrFile (2, juce::File ("/irs/x.wav"));
    p.setIrFile (-1, juce::File ("/irs/x.wav"));
    EXPECT_EQ (p.getIrFile (2), juce::File());
    EXPECT_EQ (p.getIrFile (-1), juce::File());
    EXPECT_EQ (p.getIrStatus (5), "");
}

// ---- the gate ---------------------------------------------------------------

TEST (IrLoadGate, CloseWaitsForAJobInsideAndThenLetsNoneIn)
{
    AurevoProcessor p;
    aur::IrLoadGate gate (p);

    std::promise<void> inside, leave;
    std::thread job ([&]
    {
        auto pass = gate.enter();
        EXPECT_EQ (&*pass, &p);
        inside.set_value();
        leave.get_future().wait();
    });
    inside.get_future().wait();

    auto closed = std::async (std::launch::async, [&] { gate.close(); });
    EXPECT_EQ (closed.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);
    leave.set_value();
    closed.wait();
    job.join();

    EXPECT_FALSE (gate.enter());
}

// ---- deletion during a load -------------------------------------------------

class IrDeleteDuringLoad : public ::testing::TestWithParam<int> {};

TEST_P (IrDeleteDuringLoad, ReturnsWithinTheBoundAndLeavesTheJobOutside)
{
    // A 12 s four-channel FLAC takes a while to decode.
    static testing_support::TempFolder folder;
    static const auto file = [&]
    {
        auto f = folder.file ("long.flac");
        testing_support::writeAudioFile (f, testing_support::distinctSamples (4, 12 * 48000), 48000.0,
                                         testing_support::AudioFileKind::flac);
        return f;
    }();

    auto p = std::make_unique<AurevoProcessor>();
    setParam (*p, "e1_type", (float) AurevoProcessor::impulseMachine);
    p->setIrFile (0, file);
    Access::tick (*p);
    ASSERT_TRUE (Access::loading (*p));
    std::this_thread::sleep_for (std::chrono::milliseconds (GetParam()));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 4000.0);
}

INSTANTIATE_TEST_SUITE_P (AfterMilliseconds, IrDeleteDuringLoad, ::testing::Values (0, 2, 10, 40));

// ---- the hand-over ----------------------------------------------------------

namespace
{
juce::AudioBuffer<float> silence (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    return b;
}

int builtSize (juce::dsp::Convolution& c)
{
    c.prepare ({ 48000.0, 512, 2 });  // builds whatever was loaded, at once
    return c.getCurrentIRSize();
}
} // namespace

TEST (IrHandover, TheNewestPostedResponseIsTheOneDelivered)
{
    aur::IrHandover handover;
    juce::dsp::Convolution a, b;
    a.prepare ({ 48000.0, 512, 2 });
    b.prepare ({ 48000.0, 512, 2 });

    handover.post ({ silence (2, 100), silence (2, 100), 48000.0 });
    handover.post ({ silence (1, 300), {}, 48000.0 });
    EXPECT_TRUE (handover.isPending());
    EXPECT_TRUE (handover.deliver (a, b));
    EXPECT_FALSE (handover.isPending());
    EXPECT_FALSE (handover.deliver (a, b));

    EXPECT_EQ (builtSize (a), 300);
    EXPECT_EQ (builtSize (b), 1);  // untouched: still the framework's unit impulse
}

TEST (IrHandover, SecondPairGoesToTheSecondConvolution)
{
    aur::IrHandover handover;
    juce::dsp::Convolution a, b;
    handover.post ({ silence (2, 200), silence (2, 400), 44100.0 });
    ASSERT_TRUE (handover.deliver (a, b));
    EXPECT_EQ (builtSize (a), 218);  // resampled from 44.1 kHz
    EXPECT_EQ (builtSize (b), 435);
}
