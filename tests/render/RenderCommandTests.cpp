// The render tool as a user runs it: command lines against the built tool and
// the built VST3, with the exit status, the messages and the files they write.

#include "PluginProcessor.h"
#include "sounds/SoundFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    double seconds() const { return samples.getNumSamples() / rate; }
};

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tool and this program find the user's sounds under $HOME, and the
        // factory sounds under the data folders, which are the test's own.
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS" })
            if (const char* value = std::getenv (name))
                saved.set (name, value);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
        setenv ("XDG_DATA_DIRS", home.getChildFile ("share").getFullPathName().toRawUTF8(), 1);
        writeInput();
    }

    void TearDown() override
    {
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS" })
        {
            if (saved.containsKey (name))
                setenv (name, saved[name].toRawUTF8(), 1);
            else
                unsetenv (name);
        }
    }

    static juce::String bundle()
    {
        const auto env = juce::SystemStats::getEnvironmentVariable ("AUREVO_VST3", {});
        return env.isNotEmpty() ? env : juce::String (AUREVO_BUILT_VST3);
    }

    /** Runs the tool with the built bundle; the args name files in the scratch folder. */
    ToolRun render (juce::StringArray args, bool withPlugin = true)
    {
        args.insert (0, AUREVO_RENDER_TOOL);
        if (withPlugin)
            args.addArray ({ "--plugin", bundle() });
        ToolRun run;
        juce::ChildProcess child;
        if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        run.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (-1);
        run.exitCode = (int) child.getExitCode();
        return run;
    }

    juce::String path (const juce::String& name) const { return scratch.getChildFile (name).getFullPathName(); }

    static Audio read (const juce::String& file)
    {
        Audio audio;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return audio;
        audio.rate = reader->sampleRate;
        audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }

    static double peakDb (const Audio& a, double fromSeconds, double toSeconds)
    {
        const int from = (int) (fromSeconds * a.rate), to = juce::jmin (a.samples.getNumSamples(), (int) (toSeconds * a.rate));
        return juce::Decibels::gainToDecibels ((double) a.samples.getMagnitude (from, juce::jmax (0, to - from)), -200.0);
    }

    static bool sameSamples (const Audio& a, const Audio& b)
    {
        if (a.samples.getNumSamples() != b.samples.getNumSamples() || a.samples.getNumChannels() != b.samples.getNumChannels())
            return false;
        for (int ch = 0; ch < a.samples.getNumChannels(); ++ch)
            for (int i = 0; i < a.samples.getNumSamples(); ++i)
                if (a.samples.getSample (ch, i) != b.samples.getSample (ch, i))
                    return false;
        return true;
    }

    /** Half a second of noise at -6 dBFS on both sides, then nothing: the input's whole length. */
    static constexpr double inputSeconds = 0.5;

    void writeInput()
    {
        juce::AudioBuffer<float> burst (2, (int) (inputSeconds * 48000));
        juce::Random rng (11);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample (ch, i, 0.5f * (rng.nextFloat() * 2.0f - 1.0f));
        writeWav (input(), burst);
    }

    juce::String input() const { return path ("burst.wav"); }

    static void writeWav (const juce::String& file, const juce::AudioBuffer<float>& audio)
    {
        std::unique_ptr<juce::OutputStream> stream (juce::File (file).createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, (unsigned) audio.getNumChannels(), 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    /** Saves a sound through the plug-in's own sound library, from a fresh processor with these values set. */
    static void saveSound (const juce::String& name, const std::vector<std::pair<const char*, float>>& normalised)
    {
        AurevoProcessor processor;
        for (const auto& [id, value] : normalised)
        {
            auto* p = processor.parameters.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (value);
        }
        ASSERT_TRUE (zqpresets::save (processor, "ZQ-Aurevo", name));
    }

    juce::File home = juce::File::createTempFile ("render-home");
    juce::File scratch = juce::File::createTempFile ("render-files");
    juce::StringPairArray saved;

public:
    RenderCommand()
    {
        home.createDirectory();
        scratch.createDirectory();
    }
    ~RenderCommand() override
    {
        home.deleteRecursively();
        scratch.deleteRecursively();
    }
};

struct CommandCase
{
    const char* what;
    juce::StringArray args; // "OUT" stands for an output file in the scratch folder
    int exitCode;
    juce::StringArray expected; // each in the tool's output
};

juce::StringArray withOutput (juce::StringArray args, const juce::String& out)
{
    for (auto& a : args)
        if (a == "OUT")
            a = out;
    return args;
}

TEST_F (RenderCommand, EachCommandLineGivesItsStatusAndSaysWhy)
{
    const std::vector<CommandCase> cases {
        { "help", { "--help" }, 0, { "usage: zq-aurevo-render", "--max-tail", "0.5n" } },
        { "unknown id", { "OUT", "e3_decay=50" }, 2, { "unknown parameter 'e3_decay'", "e1_type e1_decay" } },
        { "unknown machine", { "OUT", "e1_type=hal" }, 2,
          { "e1_type=hal: no such choice", "ROOM, HALL, CHAMBER, PLATE, SPRING, IMPULSE, CLOUD, SHIMMER, BLOOM, CHORALE, MAGNETO, NONLINEAR" } },
        { "unknown routing", { "OUT", "routing=parallel" }, 2, { "routing=parallel: no such choice", "SERIE, PARALLELO, SPLIT" } },
        { "unknown switch state", { "OUT", "e2_on=maybe" }, 2, { "e2_on=maybe: no such choice", "Off, On" } },
        { "percent out of range", { "OUT", "mix=150" }, 2, { "mix=150: out of range", "0% to 100%", "0n to 1n" } },
        { "milliseconds out of range", { "OUT", "e1_pre=2000" }, 2, { "e1_pre=2000: out of range", "0 ms to 1500 ms" } },
        { "decibels out of range", { "OUT", "e2_level=-40dB" }, 2, { "e2_level=-40dB: out of range", "-30 dB to 6 dB" } },
        { "pan out of range", { "OUT", "e1_pan=R120" }, 2, { "e1_pan=R120: out of range", "L100 to R100" } },
        { "normalised out of range", { "OUT", "mix=1.5n" }, 2, { "mix=1.5n: out of range", "0n to 1n" } },
        { "not a number", { "OUT", "e1_decay=lots" }, 2, { "e1_decay=lots: not a value", "0% to 100%" } },
        { "a unit of another parameter", { "OUT", "e1_decay=50ms" }, 2, { "e1_decay=50ms: not a value" } },
        { "unknown sound", { "OUT", "--sound", "Nessuno" }, 2, { "--sound Nessuno: no such sound" } },
        { "missing response", { "OUT", "--ir", "nowhere.wav", "e1_type=impulse" }, 2, { "--ir nowhere.wav: no such file" } },
        { "unknown option", { "OUT", "--frobnicate" }, 2, { "unknown option '--frobnicate'" } },
        { "negative cap", { "OUT", "--max-tail", "-1" }, 2, { "--max-tail -1: give seconds" } },
        { "no output", { "mix=50" }, 2, { "no output file" } },
        { "names in any case", { "OUT", "e1_type=Hall", "e2_type=cloud", "routing=split", "e2_on=ON", "--tail", "0" }, 0,
          { "e1_type = HALL", "e2_type = CLOUD", "routing = SPLIT", "e2_on = On" } },
        { "displayed values", { "OUT", "mix=50", "e1_pre=120", "e2_pre=35 ms", "e1_level=-6", "e2_level=-inf", "--tail", "0" }, 0,
          { "mix = 50%", "e1_pre = 120 ms", "e2_pre = 35 ms", "e1_level = -6.0 dB", "e2_level = -inf dB" } },
        { "displayed pans", { "OUT", "e1_pan=l25", "e2_pan=C", "--tail", "0" }, 0, { "e1_pan = L25", "e2_pan = C" } },
        { "normalised values", { "OUT", "mix=0.25n", "e1_type=0n", "e1_pan=1n", "--tail", "0" }, 0,
          { "mix = 25% (0.250000n)", "e1_type = ROOM", "e1_pan = R100" } },
        { "the form --set ID=VALUE", { "OUT", "--set", "mix=30", "--tail", "0" }, 0, { "mix = 30%" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = path (juce::String (c.what).replaceCharacter (' ', '_') + ".wav");
        const auto run = render (withOutput (c.args, out));
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        for (const auto& text : c.expected)
            EXPECT_TRUE (run.output.contains (text)) << "expected \"" << text << "\" in:\n" << run.output;
        if (c.args.contains ("OUT"))
            EXPECT_EQ (juce::File (out).existsAsFile(), c.exitCode == 0);
    }
}

TEST_F (RenderCommand, DisplayedAndNormalisedValuesRenderTheSame)
{
    // Level moves in 0.1 dB steps, so -6 dB is exactly 24/36 of its range; HALL is index 1 of 12.
    const std::vector<std::pair<juce::StringArray, juce::StringArray>> pairs {
        { { "mix=50", "e1_decay=70" }, { "mix=0.5n", "e1_decay=0.7n" } },
        { { "e1_type=hall", "routing=serie", "e2_on=on" }, { "e1_type=0.0909091n", "routing=0n", "e2_on=1n" } },
        { { "e1_level=-6", "e1_pan=L50" }, { "e1_level=0.6666667n", "e1_pan=0.25n" } },
    };
    for (const auto& [displayed, normalised] : pairs)
    {
        SCOPED_TRACE (displayed.joinIntoString (" "));
        auto a = displayed, b = normalised;
        a.addArray ({ input(), path ("displayed.wav"), "--tail", "1" });
        b.addArray ({ input(), path ("normalised.wav"), "--tail", "1" });
        const auto runA = render (a), runB = render (b);
        ASSERT_EQ (runA.exitCode, 0) << runA.output;
        ASSERT_EQ (runB.exitCode, 0) << runB.output;
        const auto audioA = read (path ("displayed.wav")), audioB = read (path ("normalised.wav"));
        ASSERT_GT (audioA.samples.getNumSamples(), 0);
        EXPECT_TRUE (sameSamples (audioA, audioB));
    }
}

TEST_F (RenderCommand, TheTailRunsUntilTheOutputIsBelowMinus90Dbfs)
{
    const auto run = render ({ input(), path ("cloud.wav"), "e1_type=CLOUD", "mix=50" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto audio = read (path ("cloud.wav"));
    // A fixed 4 s tail left CLOUD ringing at about -45 dBFS.
    EXPECT_GT (audio.seconds(), inputSeconds + 4.0);
    EXPECT_LT (peakDb (audio, audio.seconds() - 0.05, audio.seconds()), -90.0);
    // ... and the render stops soon after: the last second is not all silence.
    EXPECT_GT (peakDb (audio, audio.seconds() - 1.0, audio.seconds()), -100.0);

    // A fixed tail is still there to be asked for, and cuts CLOUD while it sounds.
    const auto fixed = render ({ input(), path ("fixed.wav"), "e1_type=CLOUD", "mix=50", "--tail", "4" });
    ASSERT_EQ (fixed.exitCode, 0) << fixed.output;
    const auto cut = read (path ("fixed.wav"));
    EXPECT_NEAR (cut.seconds(), inputSeconds + 4.0, 1.0 / cut.rate);
    EXPECT_GT (peakDb (cut, cut.seconds() - 0.05, cut.seconds()), -70.0);
}

TEST_F (RenderCommand, TheCapEndsATailThatWouldRunOnAndSaysSo)
{
    const auto run = render ({ input(), path ("long.wav"), "e1_type=cloud", "e1_decay=100", "--max-tail", "2" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("the tail was cut at 2.0 s (--max-tail), still at")) << run.output;
    const auto audio = read (path ("long.wav"));
    EXPECT_EQ (audio.samples.getNumSamples(), (int) ((inputSeconds + 2.0) * 48000));
    EXPECT_GT (peakDb (audio, audio.seconds() - 0.05, audio.seconds()), -90.0);

    // A tail that dies away within the cap says nothing of it.
    const auto room = render ({ input(), path ("room.wav"), "e1_type=room", "e1_decay=0", "--max-tail", "20" });
    ASSERT_EQ (room.exitCode, 0) << room.output;
    EXPECT_FALSE (room.output.contains ("cut at")) << room.output;
}

TEST_F (RenderCommand, ASavedSoundRendersAsItsSettingsDo)
{
    saveSound ("Nuvola Lunga", { { "e1_type", 6.0f / 11.0f }, { "e1_decay", 0.8f }, { "mix", 0.35f }, { "e2_on", 1.0f } });
    const juce::StringArray same { "e1_type=cloud", "e1_decay=80", "mix=35", "e2_on=on" };

    auto explicitArgs = same;
    explicitArgs.addArray ({ input(), path ("explicit.wav"), "--tail", "2" });
    const auto reference = render (explicitArgs);
    ASSERT_EQ (reference.exitCode, 0) << reference.output;

    const auto soundFile = zqpresets::folderFor ("ZQ-Aurevo").getChildFile ("Nuvola Lunga.zqsuono");
    ASSERT_TRUE (soundFile.existsAsFile());
    for (const juce::String& chosen : { juce::String ("nuvola LUNGA"), soundFile.getFullPathName() })
    {
        SCOPED_TRACE (chosen);
        const auto run = render ({ input(), path ("sound.wav"), "--sound", chosen, "--tail", "2" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("sound " + soundFile.getFullPathName())) << run.output;
        EXPECT_TRUE (sameSamples (read (path ("explicit.wav")), read (path ("sound.wav"))));
    }

    // Settings on the command line apply on top of the sound.
    const auto over = render ({ input(), path ("over.wav"), "--sound", "Nuvola Lunga", "mix=0", "--tail", "0" });
    ASSERT_EQ (over.exitCode, 0) << over.output;
    EXPECT_TRUE (over.output.contains ("mix = 0%")) << over.output;

    // A damaged file is refused as the plug-in refuses it, and the listing names the sounds there are.
    soundFile.getSiblingFile ("Rotto.zqsuono").replaceWithText ("<ZQSUONO>12.ABC</ZQSUONO>");
    const auto damaged = render ({ input(), path ("damaged.wav"), "--sound", "rotto" });
    EXPECT_EQ (damaged.exitCode, 2) << damaged.output;
    EXPECT_TRUE (damaged.output.contains ("is not a sound file")) << damaged.output;
    const auto missing = render ({ input(), path ("missing.wav"), "--sound", "Nebbia" });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.output.contains ("Nuvola Lunga, Rotto")) << missing.output;
}

#ifdef AUREVO_FACTORY_SOUNDS_DIR
TEST_F (RenderCommand, AFactorySoundIsFoundByItsNameInAnyCase)
{
    // The build's factory sounds where the package puts them.
    const auto installed = home.getChildFile ("share/zq-aurevo/suoni");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (AUREVO_FACTORY_SOUNDS_DIR).createSymbolicLink (installed, true));
    const auto soundFile = installed.getChildFile ("HALL/Sala per archi.zqsuono");
    ASSERT_TRUE (soundFile.existsAsFile());

    // The table's row for it, as settings on the command line.
    const juce::StringArray same { "e1_type=hall", "e1_decay=52", "e1_pre=35", "e1_tone=45", "e1_mod=45",
                                   "e1_p1=70", "e1_p2=60", "mix=35" };
    auto explicitArgs = same;
    explicitArgs.addArray ({ input(), path ("explicit.wav"), "--tail", "1" });
    const auto reference = render (explicitArgs);
    ASSERT_EQ (reference.exitCode, 0) << reference.output;

    const auto run = render ({ input(), path ("factory.wav"), "--sound", "sala PER archi", "--tail", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("sound " + soundFile.getFullPathName())) << run.output;
    EXPECT_TRUE (sameSamples (read (path ("explicit.wav")), read (path ("factory.wav"))));

    // A sound of the user's own of that name comes first; the listing names the factory's.
    saveSound ("Sala per archi", { { "mix", 0.0f } });
    const auto own = render ({ input(), path ("own.wav"), "--sound", "Sala per archi", "--tail", "0" });
    ASSERT_EQ (own.exitCode, 0) << own.output;
    EXPECT_TRUE (own.output.contains ("sound " + zqpresets::folderFor ("ZQ-Aurevo").getChildFile ("Sala per archi.zqsuono").getFullPathName()))
        << own.output;
    const auto missing = render ({ input(), path ("missing.wav"), "--sound", "Nebbia" });
    EXPECT_EQ (missing.exitCode, 2);
    EXPECT_TRUE (missing.output.contains (installed.getChildFile ("CLOUD").getFullPathName() + ": Foschia corta, Nebbia per pad"))
        << missing.output;
}
#endif

TEST_F (RenderCommand, TheRenderStartsOnceTheResponseFilePlays)
{
    // A short decaying noise as the response; wet only, so engine 1 alone is heard.
    juce::AudioBuffer<float> response (1, 14400);
    juce::Random rng (7);
    for (int i = 0; i < response.getNumSamples(); ++i)
        response.setSample (0, i, std::exp (-(float) i / 2400.0f) * (rng.nextFloat() * 2.0f - 1.0f));
    writeWav (path ("response.wav"), response);

    const auto run = render ({ input(), path ("impulse.wav"), "--ir", path ("response.wav"), "e1_type=impulse", "mix=100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("impulse response " + path ("response.wav"))) << run.output;
    const auto audio = read (path ("impulse.wav"));
    EXPECT_GT (peakDb (audio, 0.0, 0.1), -40.0);
    EXPECT_LT (peakDb (audio, audio.seconds() - 0.05, audio.seconds()), -90.0);
}

TEST_F (RenderCommand, ProgressIsPrintedWhenAskedAndNotIntoAPipeOtherwise)
{
    // CLOUD's tail makes this render longer than the 5 s between progress lines.
    const auto asked = render ({ input(), path ("progress.wav"), "e1_type=cloud", "--progress" });
    ASSERT_EQ (asked.exitCode, 0) << asked.output;
    EXPECT_TRUE (asked.output.contains ("rendering: 5.0 s")) << asked.output;

    const auto quiet = render ({ input(), path ("quiet.wav"), "e1_type=cloud" });
    ASSERT_EQ (quiet.exitCode, 0) << quiet.output;
    EXPECT_FALSE (quiet.output.contains ("rendering:")) << quiet.output;
}
} // namespace
