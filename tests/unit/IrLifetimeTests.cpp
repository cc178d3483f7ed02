/*
 * Checks where impulse responses are looked for, how chosen files are kept per engine, and how
 * loading and replacing responses behaves when timing matters. The folder tests redirect
 * environment variables to temporary folders and put them back afterwards, because those variables
 * belong to the whole process. The gate and deletion tests hold or start a load on another thread,
 * then close or destroy its owner while it runs. The hand-over tests post convolvers of distinct
 * lengths and read the length back from two crossfading convolutions to see which response was
 * taken.
 */
#include "PluginProcessor.h"
#include "IrMenu.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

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
        // Must be read before the next line replaces it, since TearDown() has no other source for
        // the old value.
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        // The last argument asks for overwriting; with 0 an existing HOME would stay and the tests
        // would look in the real user's folders.
        setenv ("HOME", home.dir.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { setenv ("HOME", previousHome.toRawUTF8(), 1); }
};

#if ! JUCE_MAC && ! JUCE_WINDOWS
namespace
{
/** One arrangement of the XDG variables. "$T" stands for a scratch folder; a
    null value leaves the variable unset. `expected` is relative to the scratch
    folder unless it starts with "/". */
struct DataFolderCase
{
    const char* label;
    const char* dataHome;
    const char* dataDirs;
    std::vector<const char*> libraries;   // folders created under $T
    const char* expected;
};

// GoogleTest prints the parameter through this, so a failing case is named by its label and not by
// a dump of bytes.
std::ostream& operator<< (std::ostream& os, const DataFolderCase& c) { return os << c.label; }

/** Sets HOME, XDG_DATA_HOME and XDG_DATA_DIRS for one test and puts them back. */
class FactoryFolderLookup : public ::testing::TestWithParam<DataFolderCase>
{
protected:
    testing_support::TempFolder scratch;
    // One entry for each set() call, in call order; an empty optional records that the variable
    // did not exist, which differs from an empty value.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    // Taken when the fixture is constructed, before a test body moves into the scratch folder.
    juce::File previousCwd = juce::File::getCurrentWorkingDirectory();

    // Remembers the present value before changing it, so tests must change variables through here
    // for TearDown() to undo them.
    void set (const char* name, const char* value)
    {
        const auto* old = std::getenv (name);
        // The old value is copied into a string because the pointer from getenv() may not survive
        // the setenv() or unsetenv() below.
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        if (value == nullptr)
            unsetenv (name);
        else
            setenv (name, juce::String (value).replace ("$T", scratch.dir.getFullPathName()).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // Runs backwards so that, if a test set the same name twice, the value saved first is
        // written last and wins.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->second ? setenv (it->first, it->second->c_str(), 1) : unsetenv (it->first);
        // The scratch folder is a member and is destroyed only after this, so the process has
        // already left it by then.
        previousCwd.setAsCurrentWorkingDirectory();
    }
};
} // namespace

TEST_P (FactoryFolderLookup, FirstExistingLibraryInTheDataFolders)
{
    const auto& c = GetParam();
    for (const auto* folder : c.libraries)
        ASSERT_TRUE (scratch.file (folder).createDirectory()) << folder;
    // A plain file where a library could be is not a library.
    ASSERT_TRUE (scratch.file ("file/zq-aurevo").createDirectory());
    // This serves the case with "$T/file" in both variables: the path exists there but is no
    // folder, so the search has to go on to "$T/a".
    ASSERT_TRUE (scratch.file ("file/zq-aurevo/ir").replaceWithText ("not a folder"));
    // Relative entries would resolve from here, where a library waits for them.
    ASSERT_TRUE (scratch.file ("rel/zq-aurevo/ir").createDirectory());
    // With this working directory "rel" would mean "$T/rel", where a library exists, so a lookup
    // that accepted relative entries would give a visibly wrong answer.
    ASSERT_TRUE (scratch.dir.setAsCurrentWorkingDirectory());

    // HOME is replaced even where the data home is set, because the unset and relative cases fall
    // back to .local/share under it.
    set ("HOME", "$T/home");
    set ("XDG_DATA_HOME", c.dataHome);
    set ("XDG_DATA_DIRS", c.dataDirs);

    // For example "a/zq-aurevo/ir" is compared as a path under the scratch folder, while
    // "/usr/share/zq-aurevo/ir" is compared as it stands.
    const juce::String expected (c.expected);
    EXPECT_EQ (AurevoProcessor::factoryIrFolder().getFullPathName(),
               expected.startsWithChar ('/') ? expected : scratch.file (expected).getFullPathName());
}

// The order of the variables decides, not the order in which folders are created: with
// "$T/none:$T/b:$T/a" the first has no library, so b wins though a is listed first. In
// "rel::./rel:$T/a" the colons give two relative entries and an empty one before the only usable
// folder.
INSTANTIATE_TEST_SUITE_P (Xdg, FactoryFolderLookup, ::testing::Values (
    DataFolderCase { "the user's data folder comes first", "$T/mine", "$T/a:$T/b",
                     { "mine/zq-aurevo/ir", "a/zq-aurevo/ir" }, "mine/zq-aurevo/ir" },
    DataFolderCase { "unset data home means ~/.local/share", nullptr, "$T/a",
                     { "home/.local/share/zq-aurevo/ir", "a/zq-aurevo/ir" }, "home/.local/share/zq-aurevo/ir" },
    DataFolderCase { "a relative data home is ignored", "rel", "$T/a",
                     { "home/.local/share/zq-aurevo/ir", "a/zq-aurevo/ir" }, "home/.local/share/zq-aurevo/ir" },
    DataFolderCase { "a data home from ~ is not absolute", "~/x", "$T/a",
                     { "home/x/zq-aurevo/ir", "a/zq-aurevo/ir" }, "a/zq-aurevo/ir" },
    DataFolderCase { "system folders in their order, missing ones skipped", "$T/mine", "$T/none:$T/b:$T/a",
                     { "a/zq-aurevo/ir", "b/zq-aurevo/ir" }, "b/zq-aurevo/ir" },
    DataFolderCase { "relative and empty entries are skipped", "$T/mine", "rel::./rel:$T/a",
                     { "a/zq-aurevo/ir" }, "a/zq-aurevo/ir" },
    DataFolderCase { "a file in the way is skipped", "$T/file", "$T/file:$T/a",
                     { "a/zq-aurevo/ir" }, "a/zq-aurevo/ir" },
    DataFolderCase { "the library's folder name is lower case", "$T/mine", "$T/a",
                     { "mine/ZQ-Aurevo/ir", "a/zq-aurevo/IR" }, "a/zq-aurevo/ir" },
    // The answer when nothing is found is listed too: it must not reach outside
    // the folders searched (a library installed in /usr/share, say).
    DataFolderCase { "nothing installed: the place in the last folder searched", "$T/mine", "$T/a:rel",
                     {}, "a/zq-aurevo/ir" },
    DataFolderCase { "nothing installed, package's folder searched: the package's folder", "$T/mine", "$T/a:/usr/share",
                     {}, "/usr/share/zq-aurevo/ir" }));

// Run with TEST_F, this has no parameter, so GetParam() must not be called here; only set() and
// the restoring are borrowed from the fixture.
TEST_F (FactoryFolderLookup, UnsetDataDirsSearchTheStandardSystemFolders)
{
    set ("HOME", "$T/home");
    set ("XDG_DATA_HOME", nullptr);
    set ("XDG_DATA_DIRS", nullptr);

    // Whatever this machine has installed, the answer is one of the two
    // standard places (and /usr/share when neither exists).
    const auto folder = AurevoProcessor::factoryIrFolder().getFullPathName();
    EXPECT_TRUE (folder == "/usr/local/share/zq-aurevo/ir" || folder == "/usr/share/zq-aurevo/ir") << folder;
    // Checked only where that folder exists, because /usr/local/share comes before /usr/share in
    // the search.
    if (juce::File ("/usr/local/share/zq-aurevo/ir").isDirectory())
        EXPECT_EQ (folder, "/usr/local/share/zq-aurevo/ir");
}
#elif JUCE_MAC
// The expected path is absolute and lies outside the temporary HOME, so changing HOME must not
// move it.
TEST_F (IrFolders, FactoryFolderIsTheSharedDataLocation)
{
    EXPECT_EQ (AurevoProcessor::factoryIrFolder().getFullPathName(), "/Library/Application Support/ZQ/ZQ IR");
}
#endif

// No Music folder is created in the temporary HOME: the answer is a path, whether or not the
// folder is there.
TEST_F (IrFolders, UserFolderIsZqIrInTheMusicFolder)
{
    EXPECT_EQ (aur::userIrFolder(), home.file ("Music").getChildFile ("ZQ IR"));
}

TEST_F (IrFolders, UserFolderFollowsTheDesktopsMusicFolder)
{
    auto dirs = home.file (".config").getChildFile ("user-dirs.dirs");
    ASSERT_TRUE (dirs.getParentDirectory().createDirectory());
    // "$HOME" is written literally into the file, so the lookup has to expand it to the temporary
    // home for the paths to match.
    ASSERT_TRUE (dirs.replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Musica\"\n"));
    ASSERT_TRUE (home.file ("Musica").createDirectory());
    EXPECT_EQ (aur::userIrFolder(), home.file ("Musica").getChildFile ("ZQ IR"));
}

TEST (IrFiles, ChosenPathRoundTripsAndOtherEnginesReadNothing)
{
    AurevoProcessor p;
    EXPECT_EQ (p.getIrFile (0), juce::File());
    // The file need not exist: this test never ticks the processor, it only stores a path and
    // reads it back.
    p.setIrFile (1, juce::File ("/irs/Plate B.aif"));
    EXPECT_EQ (p.getIrFile (1).getFullPathName(), "/irs/Plate B.aif");
    EXPECT_EQ (p.getIrFile (0), juce::File());

    // The engines are 0 and 1, so 2 and -1 lie just outside the range at either end: the write is
    // dropped and reading gives an empty File.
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
    auto& library = AurevoProcessorTestAccess::irLibrary (p);
    // A separate gate around the processor's library, so closing it leaves the processor's own
    // loading alone. It is declared after the processor and therefore destroyed before it.
    aur::IrLoadGate gate (library);

    // The first promise reports that the job has entered; the second keeps it inside until the
    // test lets it go.
    std::promise<void> inside, leave;
    std::thread job ([&]
    {
        // The pass lives until the lambda ends, so the job counts as inside for the whole wait
        // below.
        auto pass = gate.enter();
        EXPECT_EQ (&*pass, &library);
        inside.set_value();
        leave.get_future().wait();
    });
    // Without this wait close() could run first, and the job would then find the gate shut.
    inside.get_future().wait();

    auto closed = std::async (std::launch::async, [&] { gate.close(); });
    // A timeout is the wanted result: close() has not returned while the job is inside. A slow
    // machine cannot make this fail, since a late start also gives a timeout.
    EXPECT_EQ (closed.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);
    leave.set_value();
    closed.wait();
    job.join();

    // An entry refused after closing gives a pass that tests false, which a job must check before
    // using the library.
    EXPECT_FALSE (gate.enter());
}

// ---- deletion during a load -------------------------------------------------

class IrDeleteDuringLoad : public ::testing::TestWithParam<int> {};

TEST_P (IrDeleteDuringLoad, ReturnsWithinTheBoundAndLeavesTheJobOutside)
{
    // A 12 s four-channel FLAC takes a while to decode.
    static testing_support::TempFolder folder;
    // Static, so the file is written once and shared by the runs with different delays. It holds
    // 12 * 48000 = 576000 samples for each of four channels.
    static const auto file = [&]
    {
        auto f = folder.file ("long.flac");
        testing_support::writeAudioFile (f, testing_support::distinctSamples (4, 12 * 48000), 48000.0,
                                         testing_support::AudioFileKind::flac);
        return f;
    }();

    auto p = std::make_unique<AurevoProcessor>();
    // The engine is switched to the impulse type and given its file before the tick, which is what
    // starts the load.
    setParam (*p, "e1_type", (float) AurevoProcessor::impulseMachine);
    p->setIrFile (0, file);
    Access::tick (*p);
    // If no load were running, the time measured below would say nothing about deletion during
    // one.
    ASSERT_TRUE (Access::loading (*p));
    std::this_thread::sleep_for (std::chrono::milliseconds (GetParam()));

    // The clock starts after the sleep, so only the processor's destructor is measured.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    p.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 4000.0);
}

// The delays make the deletion fall at different points of the load, from right after its start to
// 40 ms into it.
INSTANTIATE_TEST_SUITE_P (AfterMilliseconds, IrDeleteDuringLoad, ::testing::Values (0, 2, 10, 40));

// ---- the hand-over ----------------------------------------------------------

namespace
{
// A unit impulse padded with zeros to the given length, the same for both channels. The length is
// its mark: tests recognise a response by responseLength(). It must be at least 1, because the
// first sample is written.
std::unique_ptr<aur::PartitionedConvolver> convolverOfLength (int length)
{
    std::vector<float> h ((size_t) length, 0.0f);
    h[0] = 1.0f;
    return std::make_unique<aur::PartitionedConvolver> (h.data(), h.data(), length);
}

/** Runs the convolutions until any crossfade is over. */
void runOutTheFade (aur::CrossfadingConvolver& a, aur::CrossfadingConvolver& b)
{
    // Four blocks of 512 make 2048 samples, about 43 ms at 48 kHz. Silence is enough, since it is
    // processing that moves a fade along, not the signal.
    std::vector<float> x (512, 0.0f), y0 (512), y1 (512);
    for (int i = 0; i < 4; ++i)
    {
        a.process (x.data(), x.data(), y0.data(), y1.data(), 512);
        b.process (x.data(), x.data(), y0.data(), y1.data(), 512);
    }
}
} // namespace

/** A hand-over with the two convolutions it feeds, prepared at 48 kHz. */
class IrHandoverRig : public ::testing::Test
{
protected:
    aur::IrHandover handover;
    aur::CrossfadingConvolver a, b;

    // Both convolutions are prepared before a test delivers to them or processes through them.
    void SetUp() override
    {
        a.prepare (48000.0);
        b.prepare (48000.0);
    }
};

// The second post replaces the first before anything is taken: a ends at 300 and b stays at 0, so
// no half of the 100/100 pair gets through.
TEST_F (IrHandoverRig, TheNewestPostedResponseIsTheOneDelivered)
{

    handover.post ({ convolverOfLength (100), convolverOfLength (100) });
    handover.post ({ convolverOfLength (300), nullptr });
    EXPECT_TRUE (handover.isPending());
    EXPECT_TRUE (handover.deliver (a, b));
    EXPECT_FALSE (handover.isPending());
    // Nothing is pending any more, so a further call reports that it took nothing.
    EXPECT_FALSE (handover.deliver (a, b));

    EXPECT_EQ (a.responseLength(), 300);
    EXPECT_EQ (b.responseLength(), 0);  // untouched: a stereo response has no second pair
}

TEST_F (IrHandoverRig, SecondPairGoesToTheSecondConvolution)
{
    handover.post ({ convolverOfLength (200), convolverOfLength (400) });
    ASSERT_TRUE (handover.deliver (a, b));
    EXPECT_EQ (a.responseLength(), 200);
    EXPECT_EQ (b.responseLength(), 400);
}

// Routing and convolvers have to change together; switching at post() would run the old response
// with the new one's routing.
TEST_F (IrHandoverRig, TheRoutingFollowsTheResponseTakenNotTheOnePosted)
{
    EXPECT_FALSE (handover.runsTrueStereo());
    handover.post ({ convolverOfLength (200), convolverOfLength (400) });
    EXPECT_FALSE (handover.runsTrueStereo()) << "posted, not yet taken";
    ASSERT_TRUE (handover.deliver (a, b));
    EXPECT_TRUE (handover.runsTrueStereo());

    handover.post ({ convolverOfLength (300), nullptr });
    // A refused delivery must leave the routing as it was and keep the response pending for a
    // later call.
    EXPECT_FALSE (handover.deliver (a, b)) << "the first still fades in";
    EXPECT_TRUE (handover.runsTrueStereo());
    runOutTheFade (a, b);
    ASSERT_TRUE (handover.deliver (a, b));
    EXPECT_FALSE (handover.runsTrueStereo());

    handover.post ({ convolverOfLength (100), convolverOfLength (100) });
    // No fade is run out here: settle() takes the waiting pair at once, and the routing changes
    // with it.
    handover.settle (a, b);
    EXPECT_TRUE (handover.runsTrueStereo()) << "put in place while preparing";
}

TEST_F (IrHandoverRig, ANewResponseWaitsForTheRunningCrossfade)
{
    handover.post ({ convolverOfLength (100), nullptr });
    ASSERT_TRUE (handover.deliver (a, b));

    handover.post ({ convolverOfLength (200), nullptr });
    EXPECT_FALSE (handover.deliver (a, b)) << "taken while the first one still fades in";
    // The refused 200 has not touched the convolution, which still reports the response that is
    // fading in.
    EXPECT_EQ (a.responseLength(), 100);
    runOutTheFade (a, b);
    EXPECT_TRUE (handover.deliver (a, b));
    EXPECT_EQ (a.responseLength(), 200);
}

TEST_F (IrHandoverRig, ReplacedConvolversComeBackToBeFreedElsewhere)
{
    // The audio thread leaves outgoing convolvers in two return slots and takes
    // no new response while its last outgoing ones have nowhere to go; post()
    // frees the returned ones first, so change after change comes through.

    auto change = [&] (int length)
    {
        handover.post ({ convolverOfLength (length), nullptr });
        // A delivery can be refused while a fade runs, so each failed try processes 2048 samples
        // before the next. Three refusals in a row count as being stuck.
        for (int tries = 0; tries < 3; ++tries)
        {
            if (handover.deliver (a, b))
                return true;
            runOutTheFade (a, b);
        }
        return false;
    };
    // Seven changes are more than the two return slots can hold, so the run only gets through if
    // returned convolvers are collected along the way. Distinct lengths show that each response
    // really arrived.
    for (int length : { 100, 200, 300, 400, 500, 600, 700 })
    {
        EXPECT_TRUE (change (length)) << length;
        EXPECT_EQ (a.responseLength(), length);
    }
}

TEST_F (IrHandoverRig, SettleEndsTheFadeAndTakesTheWaitingResponse)
{
    handover.post ({ convolverOfLength (100), nullptr });
    ASSERT_TRUE (handover.deliver (a, b));
    handover.post ({ convolverOfLength (200), convolverOfLength (250) });

    // Called with one response still fading in and another waiting, and no audio processed in
    // between; both must be dealt with in this one call.
    handover.settle (a, b);
    EXPECT_FALSE (handover.isPending());
    EXPECT_FALSE (a.isFading());
    EXPECT_EQ (a.responseLength(), 200);
    EXPECT_EQ (b.responseLength(), 250);

    // Nothing is left in the way of the next one.
    handover.post ({ convolverOfLength (300), nullptr });
    // Succeeds at the first try, without runOutTheFade(), because settle() left no fade running.
    EXPECT_TRUE (handover.deliver (a, b));
}
