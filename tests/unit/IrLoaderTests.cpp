/*
 * Checks how an impulse response file travels from disk to an engine, as seen in the status text,
 * the ready and true-stereo flags, the decode cache and the pending handover. Many tests write a
 * small file, pass it to load and compare the status that comes back. The timer tests set
 * parameters themselves and ask tickQueuesALoad whether a tick finds a request that differs from
 * the last one. Both engines share one cache of decoded files, so some tests delete a file to
 * prove where its samples came from. A tick must queue the load, and the load must end, before
 * status and flags describe it.
 */
#include "IrLoadFixture.h"

#include <gtest/gtest.h>

using testing_support::AudioFileKind;
using testing_support::IrLoad;
using testing_support::impulseType;
using testing_support::setParam;
using testing_support::stateOf;
using Access = AurevoProcessorTestAccess;

// ---- kinds, formats and channel counts --------------------------------------

struct KindCase
{
    AudioFileKind format;
    int channels;
    // Starts with the two spaces that separate it from the duration, so it can be appended to the
    // expected status as it stands.
    const char* suffix;
};

// Also supplies the test names through the generator at the end of the list, so it may print only
// letters, digits and underscores, which is what gtest accepts in a name.
std::ostream& operator<< (std::ostream& os, const KindCase& c)
{
    return os << c.format << "_" << c.channels << "ch";
}

class IrLoadKinds : public IrLoad, public ::testing::WithParamInterface<KindCase> {};

TEST_P (IrLoadKinds, ChannelCountGivesKindAndStatusSuffix)
{
    const auto& c = GetParam();
    const auto f = write (juce::String ("Hall A") + testing_support::extensionOf (c.format),
                          testing_support::distinctSamples (c.channels, 9600), 48000.0, c.format);

    // 9600 samples at 48 kHz last 0.2 s, and the name is shown without its extension.
    EXPECT_EQ (load (0, f), "Hall A  0.2 s" + juce::String (c.suffix));
    EXPECT_TRUE (ready (0));
    // Three channels still count as plain stereo; true stereo starts at four.
    EXPECT_EQ (trueStereo (0), c.channels >= 4);
    // The cache holds the channels as read, so the three-channel file is kept with three even
    // though its status says ST.
    EXPECT_EQ (Access::cachedShape (p, f), std::make_pair (c.channels, 9600));
    // A finished load leaves its response waiting in the handover; no audio has been processed
    // here to take it.
    EXPECT_TRUE (Access::engine (p, 0).irHandover.isPending());
}

INSTANTIATE_TEST_SUITE_P (Files, IrLoadKinds, ::testing::Values (
    KindCase { AudioFileKind::wav, 1, "  MONO" },
    KindCase { AudioFileKind::wav, 2, "  ST" },
    KindCase { AudioFileKind::wav, 3, "  ST" },
    KindCase { AudioFileKind::wav, 4, "  TRUE ST" },
    KindCase { AudioFileKind::aiff, 1, "  MONO" },
    KindCase { AudioFileKind::aiff, 4, "  TRUE ST" },
    KindCase { AudioFileKind::flac, 2, "  ST" },
    KindCase { AudioFileKind::flac, 4, "  TRUE ST" }),
    [] (const auto& info) { std::ostringstream s; s << info.param; return s.str(); });

// The true-stereo flag has to follow the latest load. If it stayed set, the two-channel file would
// be treated as a four-channel one.
TEST_F (IrLoad, StereoAfterTrueStereoUsesOneConvolutionAgain)
{
    load (0, write ("ts.wav", testing_support::distinctSamples (4, 4800)));
    ASSERT_TRUE (trueStereo (0));
    load (0, write ("st.wav", testing_support::distinctSamples (2, 4800)));
    EXPECT_FALSE (trueStereo (0));
    EXPECT_TRUE (ready (0));
}

// ---- what is read -----------------------------------------------------------

TEST_F (IrLoad, FileOverTwelveSecondsAndFourChannelsIsCut)
{
    // 8 kHz keeps the 13 s file small.
    const auto f = write ("long.wav", testing_support::distinctSamples (6, 13 * 8000), 8000.0);
    // Six channels of 104000 samples go in; four channels of 96000 come out. The cut is made
    // before caching, so the cache never holds the excess.
    EXPECT_EQ (load (0, f), "long  12.0 s  TRUE ST");
    EXPECT_EQ (Access::cachedShape (p, f), std::make_pair (4, 12 * 8000));
}

// The knob maps linearly to a share between 5 % and 100 % of the file: 0.05 + 0.95 * 0.4 = 0.43,
// so 0.86 s of the 2 s remain and the status rounds that to 0.9.
TEST_F (IrLoad, LengthFollowsDecayAndTheStatusFollowsTheLength)
{
    const auto f = write ("Room.wav", testing_support::distinctSamples (2, 96000));
    EXPECT_EQ (load (0, f, 1.0f), "Room  2.0 s  ST");
    EXPECT_EQ (load (0, f, 0.0f), "Room  0.1 s  ST");   // 5 %: 4800 samples
    EXPECT_EQ (load (0, f, 0.4f), "Room  0.9 s  ST");   // 0.43 of 2 s
}

TEST_F (IrLoad, StatusDurationIsInTheFilesOwnRate)
{
    const auto f = write ("cd.wav", testing_support::distinctSamples (1, 44100), 44100.0);
    // Dividing by 48000 instead would give 0.92 s and show as 0.9.
    EXPECT_EQ (load (0, f), "cd  1.0 s  MONO");
}

// ---- failures ---------------------------------------------------------------

struct BadFileCase
{
    const char* fileName;
    const char* content;  // nullptr: the file does not exist
};

std::ostream& operator<< (std::ostream& os, const BadFileCase& c) { return os << c.fileName; }

class IrLoadFailures : public IrLoad, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P (IrLoadFailures, SayUnreadableSilenceTheEngineAndAreNotRetried)
{
    const auto& c = GetParam();
    // A good response goes in first, so that the failure has something to take away: ready must
    // drop back to false instead of leaving the old sound playing.
    load (0, write ("good.wav", testing_support::distinctSamples (2, 4800)));
    ASSERT_TRUE (ready (0));

    const auto bad = folder.file (c.fileName);
    if (c.content != nullptr)
        ASSERT_TRUE (bad.replaceWithData (c.content, strlen (c.content)));

    EXPECT_EQ (load (0, bad), "file non leggibile: " + juce::String (c.fileName));
    EXPECT_FALSE (ready (0));
    // The one entry is good.wav. A failed read adds nothing to the cache and does not evict what
    // is there.
    EXPECT_EQ (Access::cacheSize (p), 1u);

    // The failed request is remembered like a successful one, so later ticks see no difference.
    // Otherwise an unreadable file would be opened again on each tick.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (tickQueuesALoad()) << "tick " << i;

    // A change of shape is a new request and tries again.
    shapeKnobs (0, 0.5f, 0.0f, 0.0f);
    EXPECT_TRUE (tickQueuesALoad());
}

INSTANTIATE_TEST_SUITE_P (Files, IrLoadFailures, ::testing::Values (
    BadFileCase { "missing.wav", nullptr },
    BadFileCase { "corrupt.wav", "RIFF\x10\x00\x00\x00WAVEjunkjunkjunkjunk" },
    BadFileCase { "garbage.flac", "fLaC but nothing that follows makes sense" },
    BadFileCase { "notes.txt", "not audio at all" },
    BadFileCase { "song.mp3", "ID3 an unregistered format" },
    BadFileCase { "empty.aif", "" }),
    [] (const auto& info)
    {
        // gtest names allow no dots, so missing.wav becomes missing_wav.
        return juce::File::createLegalFileName (info.param.fileName).replace (".", "_").toStdString();
    });

TEST_F (IrLoad, ZeroSampleRateFileIsUnreadable)
{
    // A hand-made 16-bit mono WAV header whose rate field is 0.
    juce::MemoryOutputStream wav;
    // The RIFF size covers what follows it: 4 bytes of WAVE, 24 of the fmt chunk and 16 of the
    // data chunk make 44. Apart from the two rate fields the header is consistent, so the zero
    // rate is what gets the file refused.
    wav.write ("RIFF", 4); wav.writeInt (36 + 8); wav.write ("WAVE", 4);
    wav.write ("fmt ", 4); wav.writeInt (16); wav.writeShort (1); wav.writeShort (1);
    wav.writeInt (0); wav.writeInt (0); wav.writeShort (2); wav.writeShort (16);
    // Eight bytes of data are four 16-bit mono samples, so the file is not refused for being
    // empty.
    wav.write ("data", 4); wav.writeInt (8); wav.writeInt64 (0x0100010001000100);
    const auto f = folder.file ("norate.wav");
    ASSERT_TRUE (f.replaceWithData (wav.getData(), wav.getDataSize()));

    EXPECT_EQ (load (0, f), "file non leggibile: norate.wav");
    EXPECT_FALSE (ready (0));
}

// A valid header with no samples is not a failure: the engine becomes ready and the status keeps
// its usual form, unlike an unreadable file.
TEST_F (IrLoad, EmptyAudioFileIsSixtyFourSamplesOfSilence)
{
    const auto f = write ("nothing.wav", juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (load (0, f), "nothing  0.0 s  ST");
    EXPECT_TRUE (ready (0));
}

TEST_F (IrLoad, FileThatHeldNoSamplesIsReadAgainOnTheNextLoad)
{
    // A bounce still being written, say: the cache must not keep serving silence.
    const auto f = write ("late.wav", juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (load (0, f), "late  0.0 s  ST");
    write ("late.wav", testing_support::distinctSamples (2, 4800));
    // The new length makes this a different request for the same path. 0.05 + 0.95 * 0.9 = 0.905
    // of 4800 samples is about 0.09 s, shown as 0.1; a cached empty decode would still show 0.0.
    EXPECT_EQ (load (0, f, 0.9f), "late  0.1 s  ST");
}

// ---- the timer --------------------------------------------------------------

TEST_F (IrLoad, ImpulseWithoutAFileAsksForOne)
{
    setParam (p, "e1_type", impulseType);
    // The tick queues nothing but still writes the status, so it has to run before the status is
    // read.
    EXPECT_FALSE (tickQueuesALoad());
    EXPECT_EQ (p.getIrStatus (0), "nessuna IR: scegline una");
}

TEST_F (IrLoad, OtherMachinesLoadNothingAndKeepTheirStatus)
{
    // The file is stored although the machine is not IMPULSE, and switching the type later is
    // enough to get it loaded.
    p.setIrFile (0, write ("a.wav", testing_support::distinctSamples (1, 480)));
    setParam (p, "e1_type", 1.0f);
    EXPECT_FALSE (tickQueuesALoad());
    EXPECT_EQ (p.getIrStatus (0), "");

    setParam (p, "e1_type", impulseType);
    EXPECT_TRUE (tickQueuesALoad());
    EXPECT_TRUE (ready (0));
}

TEST_F (IrLoad, UnchangedRequestIsNotLoadedAgainButEveryShapeStepIs)
{
    const auto f = write ("a.wav", testing_support::distinctSamples (1, 4800));
    // Each tick compares with the shape last requested, so the steps below build on one another
    // and change one knob at a time.
    load (0, f, 0.4f, 0.2f, 0.0f);
    EXPECT_FALSE (tickQueuesALoad());

    shapeKnobs (0, 0.4001f, 0.2f, 0.0f);  // less than a step of LENGTH
    EXPECT_FALSE (tickQueuesALoad());
    shapeKnobs (0, 0.41f, 0.2f, 0.0f);
    EXPECT_TRUE (tickQueuesALoad());
    shapeKnobs (0, 0.41f, 0.24f, 0.0f);
    EXPECT_TRUE (tickQueuesALoad());
    shapeKnobs (0, 0.41f, 0.24f, 0.5f);
    EXPECT_TRUE (tickQueuesALoad());
}

TEST_F (IrLoad, NaNShapeKnobReadsAsItsDefaultAndIsNotLoadedOnEveryTick)
{
    const auto f = write ("a.wav", testing_support::distinctSamples (1, 4800));
    // None of these three values may equal its knob's default, or replacing NaN by the default
    // would leave the request unchanged and the first tick would queue nothing.
    load (0, f, 1.0f, 0.3f, 0.2f);
    for (const char* knob : { "e1_decay", "e1_p1", "e1_p2" })
    {
        p.parameters.getParameter (knob)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE (tickQueuesALoad()) << knob << ": its default differs from the loaded shape";
        // NaN is unequal to itself, so a request that stored it would look new on each tick.
        EXPECT_FALSE (tickQueuesALoad()) << knob;
        EXPECT_TRUE (ready (0));
    }
}

// One load runs at a time. The first tick records engine 0's request and leaves engine 1's path
// empty; only after that load has ended does the next tick pick up engine 1.
TEST_F (IrLoad, SecondEngineWaitsForTheFirstEnginesLoad)
{
    setParam (p, "e1_type", impulseType);
    setParam (p, "e2_type", impulseType);
    p.setIrFile (0, write ("one.wav", testing_support::distinctSamples (1, 4800)));
    p.setIrFile (1, write ("two.wav", testing_support::distinctSamples (2, 4800)));

    Access::tick (p);
    EXPECT_EQ (Access::irRequest (p, 0).path, p.getIrFile (0).getFullPathName());
    EXPECT_EQ (Access::irRequest (p, 1).path, "");
    ASSERT_TRUE (Access::waitForLoad (p));

    EXPECT_TRUE (tickQueuesALoad());
    EXPECT_EQ (p.getIrStatus (0), "one  0.1 s  MONO");
    EXPECT_EQ (p.getIrStatus (1), "two  0.1 s  ST");
}

// ---- the cache ----------------------------------------------------------------

TEST_F (IrLoad, TwoEnginesOnTheSameFileDecodeItOnce)
{
    const auto f = write ("shared.wav", testing_support::distinctSamples (2, 4800));
    load (0, f);
    ASSERT_TRUE (f.deleteFile());  // from now on only the cache has it

    EXPECT_EQ (load (1, f), "shared  0.1 s  ST");
    EXPECT_TRUE (ready (1));
}

TEST_F (IrLoad, LengthChangeIsServedFromTheCache)
{
    const auto f = write ("kept.wav", testing_support::distinctSamples (4, 96000));
    load (0, f);
    ASSERT_TRUE (f.deleteFile());
    // Had the cache kept a response already shortened or shaped, a new length would need the file
    // again. 5 % of 96000 samples is 4800, or 0.1 s.
    EXPECT_EQ (load (0, f, 0.0f), "kept  0.1 s  TRUE ST");
}

// Seven files fit. The eighth clears the cache before it is added, which leaves one entry, and
// that entry is the new file.
TEST_F (IrLoad, EighthDistinctFileEmptiesTheCache)
{
    std::vector<juce::File> files;
    for (int i = 0; i < 8; ++i)
        files.push_back (write ("f" + juce::String (i) + ".wav", testing_support::distinctSamples (1, 480)));

    for (int i = 0; i < 7; ++i)
        load (0, files[(size_t) i]);
    EXPECT_EQ (Access::cacheSize (p), 7u);

    load (0, files[7]);
    EXPECT_EQ (Access::cacheSize (p), 1u);
    EXPECT_EQ (Access::cachedShape (p, files[7]).second, 480);

    // The first file is gone from the cache: without it on disk it can no longer load.
    ASSERT_TRUE (files[0].deleteFile());
    EXPECT_EQ (load (0, files[0]), "file non leggibile: f0.wav");
}

// ---- state restore ------------------------------------------------------------

TEST_F (IrLoad, RestoringTheSameStateTwiceReloadsEachTime)
{
    load (0, write ("again.wav", testing_support::distinctSamples (2, 4800)));
    const auto block = stateOf (p);
    EXPECT_FALSE (tickQueuesALoad());

    for (int round = 0; round < 2; ++round)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_TRUE (tickQueuesALoad()) << "round " << round;
        EXPECT_EQ (p.getIrStatus (0), "again  0.1 s  ST");
        EXPECT_FALSE (tickQueuesALoad());
    }
}

TEST_F (IrLoad, RestoreDuringALoadReloadsWhenItEnds)
{
    const auto f = write ("busy.wav", testing_support::distinctSamples (4, 48000));
    setParam (p, "e1_type", impulseType);
    shapeKnobs (0, 1.0f, 0.0f, 0.0f);
    p.setIrFile (0, f);
    const auto block = stateOf (p);

    // The restore arrives after the tick has queued the load and asks for exactly what is being
    // loaded. It must outlive the end of that load and still cause another one.
    Access::tick (p);
    p.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (Access::waitForLoad (p));
    EXPECT_TRUE (tickQueuesALoad());
}

TEST_F (IrLoad, ANewProcessingRateRebuildsTheResponseForIt)
{
    p.prepareToPlay (48000.0, 512);
    load (0, write ("rate.wav", testing_support::distinctSamples (1, 4800)));
    // The load alone leaves the response pending, so the convolution's length is read only after
    // this step.
    Access::settleImpulse (p, 0);
    EXPECT_EQ (Access::engine (p, 0).convA.responseLength(), 4800);

    p.prepareToPlay (48000.0, 256);  // same rate: nothing to rebuild
    EXPECT_FALSE (tickQueuesALoad());

    p.prepareToPlay (96000.0, 512);
    EXPECT_TRUE (tickQueuesALoad());
    Access::settleImpulse (p, 0);
    // 4800 samples at 48 kHz are 0.1 s, which takes 9600 samples at 96 kHz.
    EXPECT_EQ (Access::engine (p, 0).convA.responseLength(), 9600);
}
