// zq-aurevo-render: renders a WAV through the ZQ-Aurevo VST3, offline, the way
// a DAW would run the plug-in. See --help.

#include "ComponentState.h"
#include "DemoPhrase.h"
#include "HostedParameters.h"
#include "ImpulseFiles.h"
#include "ParameterText.h"
#include "PluginParameters.h"
#include "SoundChoice.h"
#include "TailRender.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
// The defaults quoted here (60 s, 48000 Hz, 512 samples) repeat the initial values in Options, and
// the identifiers at the end are plain text, so a change to either has to be made here too.
const char* usage = R"(usage: zq-aurevo-render [options] [IN.wav] OUT.wav [ID=VALUE ...]

Renders IN.wav (or, without it, a phrase of its own) through the ZQ-Aurevo
VST3 plug-in into OUT.wav (stereo, 24 bit), tail included.

  ID=VALUE, --set ID=VALUE
                    set a parameter by its identifier, with the value as the
                    plug-in displays it: mix=50 (50%), e1_pre=120 (ms),
                    e1_level=-6 (dB), e1_pan=L25, e1_type=hall, routing=split,
                    e2_on=on (names in any case); or normalised, 0 to 1, as a
                    host automates it: a number followed by n, mix=0.5n
  --sound NAME      start from a saved sound: its name as the SUONI menu lists
                    it (in any case; the user's own sounds, then the factory
                    sounds, as "Piastra per voce") or a sound file's path;
                    settings and --ir files given here apply on top of it
  --ir FILE         engine 1's impulse-response file (with e1_type=impulse);
                    the render starts once the plug-in plays it
  --ir2 FILE        the same for engine 2
  --max-tail SECONDS
                    the tail runs until the output stays below -90 dBFS, at
                    most this long (default 60); with INFINITE on the tail
                    never dies away, so it is always this long
  --tail SECONDS    a tail of exactly this length instead
  --plugin BUNDLE   the VST3 bundle (default: the installed ZQ-Aurevo.vst3)
  --in FILE, --out FILE
                    the input and the output, as IN.wav and OUT.wav above
  --rate HZ         sample rate of the built-in phrase (default 48000)
  --block N         host block size, any from 1 (default 512)
  --progress        a progress line on stderr (by default only on a terminal)
  --list            print every parameter with its value, then render
  --help            this text

Parameters: e1_ and e2_ followed by type decay pre tone mod p1 p2 level pan
on, and routing mix wet100 infinite. An unknown identifier, choice or value
out of range stops with exit status 2 and says what is allowed.
)";

// One ID=VALUE in three steps: parse stores id and text as typed, readSettings respells id and
// fills value with the normalised reading, applySettings sends value to the hosted plug-in.
struct Setting
{
    juce::String id, text;
    float value = 0.0f;
};

struct Options
{
    juce::String plugin, out, in, sound;
    std::vector<Setting> settings;
    // Slot e belongs to engine e + 1. Both slots exist from the start because StringArray::set
    // appends when the index is past the end: on an empty array, --ir2 alone would land in engine
    // 1's slot.
    juce::StringArray irFiles { "", "" };
    double rate = 48000.0;
    int block = 512;
    // Optional, so that --tail 0 can be told from no --tail.
    std::optional<double> fixedTail;
    double maxTail = 60.0;
    bool list = false, progress = false;
};

// Tells a bare ID=VALUE from a file name by the characters before the first "=": mix=50 is a
// setting, while ./a=b.wav is a file, because "." and "/" cannot occur in an identifier. An empty
// value passes here and is left to parameter_text::read.
bool isSetting (const juce::String& arg)
{
    const auto id = arg.upToFirstOccurrenceOf ("=", false, false);
    return arg.containsChar ('=') && id.isNotEmpty()
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

// Accepts digits with at most one point, so a sign, an exponent or a unit gives nullopt: "2.5" is
// 2.5, "-1" and "3s" are refused. Callers therefore need to check the upper limit only.
std::optional<double> seconds (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return std::nullopt;
    return t.getDoubleValue();
}

// Stops at the first error. A repeated option overwrites its earlier value; settings are appended
// instead, and as applySettings sends them in order, mix=20 mix=50 ends at 50.
bool parse (const juce::StringArray& args, Options& o, juce::String& error)
{
    juce::StringArray files;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        bool missing = false;
        // Takes the following argument whatever it looks like, and moves i so the loop does not
        // read it again. At the end of the line it returns an empty string and sets missing, which
        // is tested once after the option chain.
        auto next = [&]
        {
            missing = i + 1 >= args.size();
            return missing ? juce::String() : args[++i];
        };
        // With no argument left, the text is empty and seconds() refuses it, so --tail and
        // --max-tail report their range here and never reach the test for a missing value.
        auto secondsOf = [&] (const char* name, double most, auto&& store)
        {
            const auto text = next();
            const auto s = seconds (text);
            if (! s || *s > most)
                return (error = juce::String (name) + " " + text + ": give seconds from 0 to " + juce::String ((int) most)), false;
            store (*s);
            return true;
        };

        if (a == "--plugin") o.plugin = next();
        else if (a == "--out") o.out = next();
        else if (a == "--in") o.in = next();
        else if (a == "--sound") o.sound = next();
        else if (a == "--ir") o.irFiles.set (0, next());
        else if (a == "--ir2") o.irFiles.set (1, next());
        else if (a == "--rate") o.rate = next().getDoubleValue();
        else if (a == "--block") o.block = next().getIntValue();
        else if (a == "--list") o.list = true;
        else if (a == "--progress") o.progress = true;
        else if (a == "--tail")
        {
            if (! secondsOf ("--tail", 600.0, [&] (double s) { o.fixedTail = s; }))
                return false;
        }
        else if (a == "--max-tail")
        {
            if (! secondsOf ("--max-tail", 3600.0, [&] (double s) { o.maxTail = s; }))
                return false;
        }
        else if (a == "--set" || isSetting (a))
        {
            // A bare pair has already passed isSetting, but the argument after --set can be
            // anything, hence the second check.
            const auto kv = a == "--set" ? next() : a;
            if (! missing && ! isSetting (kv))
                return (error = "--set wants ID=VALUE, got '" + kv + "'"), false;
            // Both cuts are at the first "=", so a value may hold more of them: a=b=c gives id "a"
            // and text "b=c".
            if (! missing)
                o.settings.push_back ({ kv.upToFirstOccurrenceOf ("=", false, false),
                                        kv.fromFirstOccurrenceOf ("=", false, false), 0.0f });
        }
        else if (a.startsWith ("-") && a.length() > 1)
            return (error = "unknown option '" + a + "'"), false;
        else
            files.add (a);

        if (missing)
            return (error = a + " wants a value"), false;
    }

    // Positional files fill the input and the output the options left open, output first.
    if (files.size() > 2 || (files.size() == 2 && (o.in.isNotEmpty() || o.out.isNotEmpty()))
        || (files.size() == 1 && o.in.isNotEmpty() && o.out.isNotEmpty()))
        return (error = "too many files: " + files.joinIntoString (" ")), false;
    // Two names get here only if neither --in nor --out was given. A single name is the output,
    // unless --out has filled that: with --out x.wav, a.wav becomes the input.
    if (files.size() == 2)
        o.in = files[0], o.out = files[1];
    else if (files.size() == 1)
        (o.out.isEmpty() ? o.out : o.in) = files[0];

    if (o.out.isEmpty())
        return (error = "no output file: give OUT.wav"), false;
    // Text that is not a number converts to 0 and fails here as well.
    if (o.block < 1 || ! (o.rate >= 8000.0 && o.rate <= 768000.0))
        return (error = "--block must be 1 or more and --rate 8000 to 768000 Hz"), false;
    return true;
}

/** Reads each setting against the plug-in's own parameter set, before anything is loaded. */
bool readSettings (Options& o, juce::String& error)
{
    // Owns the parameters that p points to below, so only the identifier and the float value are
    // kept in the settings.
    PluginParameters parameters;
    for (auto& s : o.settings)
    {
        const auto known = parameters.identifiers();
        // Matched without regard to case, then replaced by the parameter's own spelling (E1_Pre
        // becomes e1_pre), since find and the later look-up in the hosted plug-in go by that
        // identifier.
        const auto index = known.indexOf (s.id, true);
        auto* p = index >= 0 ? parameters.find (s.id = known[index]) : nullptr;
        if (p == nullptr)
            return (error = "unknown parameter '" + s.id + "'; the parameters are "
                          + parameters.identifiers().joinIntoString (" ")), false;
        const auto value = parameter_text::read (*p, s.text, error);
        if (! value)
            return false;
        s.value = *value;
    }
    return true;
}

/** The installed bundle: beside the tool's own prefix (/usr/bin to /usr/lib/vst3,
    ~/.local/bin to ~/.local/lib/vst3), then where hosts look for VST3 on Linux. */
juce::String installedPlugin()
{
    const auto prefix = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
    const juce::Array<juce::File> places { prefix.getChildFile ("lib/vst3"),
                                           juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3"),
                                           juce::File ("/usr/lib/vst3"), juce::File ("/usr/local/lib/vst3") };
    // A VST3 bundle is a directory on Linux, so a plain file of that name is passed over. The
    // first match wins, which puts a copy beside the tool ahead of the user's and the system's.
    for (const auto& place : places)
        if (place.getChildFile ("ZQ-Aurevo.vst3").isDirectory())
            return place.getChildFile ("ZQ-Aurevo.vst3").getFullPathName();
    // Empty means not found; run then asks for --plugin.
    return {};
}

bool readInput (const juce::File& file, juce::AudioBuffer<float>& audio, double& rate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return (error = "cannot read " + file.getFullPathName()), false;
    const auto length = (int) reader->lengthInSamples;
    // Two channels whatever the file has, because everything after this works in stereo; a mono
    // file is copied to the right side below.
    audio.setSize (2, length);
    audio.clear();
    reader->read (&audio, 0, length, 0, true, true);
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, length);
    // Replaces the --rate value in run: plug-in, render and output all use the file's own rate, so
    // nothing is resampled.
    rate = reader->sampleRate;
    return true;
}

// Null on failure, with the reason in error: set here if the bundle holds no plug-in, otherwise by
// the format manager.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& path, double rate, int block, juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, path);
    if (found.isEmpty())
        return (error = "no VST3 plug-in in " + path), nullptr;
    return formats.createPluginInstance (*found[0], rate, block, error);
}

// Runs on the loaded plug-in and sends the normalised values that readSettings worked out earlier,
// so no text is interpreted here.
bool applySettings (juce::AudioPluginInstance& plugin, const Options& o, juce::String& error)
{
    for (const auto& s : o.settings)
    {
        auto* p = aurevo_hosting::findParameter (plugin, s.id);
        if (p == nullptr)
            return (error = "the plug-in has no parameter '" + s.id + "'"), false;
        // A gesture brackets the change as a host's control would; each begin needs its matching
        // end.
        p->beginChangeGesture();
        p->setValueNotifyingHost (s.value);
        p->endChangeGesture();
        // Shows the plug-in's own text for the value it now holds, then the normalised one in a
        // form the command line accepts: (0.500000n) can be typed back as mix=0.500000n.
        std::cout << "  " << s.id << " = " << p->getCurrentValueAsText() << " (" << juce::String (p->getValue(), 6)
                  << "n)\n";
    }
    return true;
}

/** The responses the plug-in's state names that exist, so the render waits for them. */
juce::StringArray responsesToWaitFor (juce::AudioPluginInstance& plugin)
{
    // One slot per engine, as in Options::irFiles; an empty slot makes waitUntilPlaying skip that
    // engine.
    juce::StringArray files { "", "" };
    const ComponentState component (plugin);
    if (const auto state = component.isValid() ? component.xml() : nullptr)
        for (int e = 0; e < 2; ++e)
        {
            // The absolute-path test comes first because juce::File expects a full path. A file
            // that is gone brings only a warning and leaves the slot empty; listed, it would keep
            // the wait going until its two-minute limit.
            const auto path = state->getStringAttribute ("ir" + juce::String (e + 1));
            if (juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
                files.set (e, path);
            else if (path.isNotEmpty())
                std::cerr << "engine " << (e + 1) << "'s impulse response " << path
                          << " is missing: in IMPULSE it plays nothing\n";
        }
    return files;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error)
{
    // JUCE opens an existing file for appending, so without this the new WAV would be written
    // after the old contents.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return (error = "cannot write " + file.getFullPathName()), false;
    juce::WavAudioFormat wav;
    // If no writer can be made, the stream still belongs to the unique_ptr and is closed there;
    // ownership passes on only after the null check.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return (error = "cannot write WAV at " + juce::String (rate) + " Hz"), false;
    stream.release(); // the writer owns it now
    // The writer's destructor completes the WAV header, so the file is whole only once this
    // function has returned.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples())
        || ((error = "write failed: " + file.getFullPathName()), false);
}

// Returns the exit status: 2 for what the user has to correct (input, response, sound or plug-in
// not found), 1 for a failure from loading the plug-in onwards, 0 once the WAV is written. The
// cheap checks come first, before the plug-in is loaded.
int run (const Options& o)
{
    juce::String error;
    juce::AudioBuffer<float> input;
    double rate = o.rate;
    if (o.in.isNotEmpty())
    {
        if (! readInput (juce::File::getCurrentWorkingDirectory().getChildFile (o.in), input, rate, error))
            return (std::cerr << error << "\n"), 2;
    }
    else
    {
        // No silence is asked for, because the render adds the tail itself and the summary counts
        // everything beyond the input as tail.
        input = makeDemoPhrase (rate, 0.0);
    }

    for (int e = 0; e < o.irFiles.size(); ++e)
        if (o.irFiles[e].isNotEmpty() && ! juce::File::getCurrentWorkingDirectory().getChildFile (o.irFiles[e]).existsAsFile())
            return (std::cerr << (e == 0 ? "--ir " : "--ir2 ") << o.irFiles[e] << ": no such file\n"), 2;

    // Stays empty without --sound, which is what the restore step below tests.
    juce::MemoryBlock sound;
    juce::File soundFile;
    if (o.sound.isNotEmpty() && ! sound_choice::read (o.sound, sound, soundFile, error))
        return (std::cerr << error << "\n"), 2;

    const auto pluginPath = o.plugin.isNotEmpty() ? o.plugin : installedPlugin();
    if (pluginPath.isEmpty())
        return (std::cerr << "no ZQ-Aurevo.vst3 installed (in lib/vst3 beside this program, ~/.vst3, /usr/lib/vst3 "
                             "or /usr/local/lib/vst3): give --plugin BUNDLE.vst3\n"), 2;
    auto plugin = loadPlugin (pluginPath, rate, o.block, error);
    if (plugin == nullptr)
        return (std::cerr << "cannot load plug-in: " << error << "\n"), 1;

    // One stereo bus each way, to match the two-channel buffers of the probes and the writer. The
    // layout has to be settled before prepareToPlay.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    plugin->setBusesLayout (stereo);

    std::cout << plugin->getName() << " from " << pluginPath << "\n";
    if (! sound.isEmpty())
    {
        ComponentState component (*plugin);
        if (! component.isValid())
            return (std::cerr << "the plug-in's state is not ZQ-Aurevo's\n"), 1;
        // Comes before the settings and --ir files, which would otherwise be overwritten by the
        // sound's own values.
        component.restore (sound);
        std::cout << "  sound " << soundFile.getFullPathName() << "\n";
    }
    if (! applySettings (*plugin, o, error))
        return (std::cerr << error << "\n"), 1;

    // Works on the state as it now stands, changing only the attributes of engines given a file,
    // so a response named by the sound remains for the other engine.
    if (o.irFiles.joinIntoString ("").isNotEmpty() && ! impulse_files::choose (*plugin, o.irFiles, error))
        return (std::cerr << error << "\n"), 1;
    if (o.list)
        for (auto* p : plugin->getParameters())
            std::cout << "  " << p->getName (64) << ": " << p->getCurrentValueAsText() << "\n";

    // Set ahead of prepareToPlay, so the plug-in already knows it runs offline when it prepares.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, o.block);
    // Read back from the state and not from the options, so responses that came with the sound are
    // waited for too.
    const auto responses = responsesToWaitFor (*plugin);
    if (responses.joinIntoString ("").isNotEmpty())
    {
        // Needs the prepared plug-in, since it runs blocks through it; it also lets the probes
        // fade, so they are not heard in the render.
        if (! impulse_files::waitUntilPlaying (*plugin, responses, o.block, rate, error))
            return (std::cerr << error << "\n"), 1;
        for (const auto& f : responses)
            if (f.isNotEmpty())
                std::cout << "  impulse response " << f << "\n";
    }

    tail_render::Settings how;
    how.block = o.block;
    how.rate = rate;
    how.fixedTail = o.fixedTail;
    how.maxTail = o.maxTail;
    // The terminal test wins, so --progress matters only when stderr is redirected, where it gives
    // separate lines.
    if (isatty (STDERR_FILENO) != 0)
        how.progress = tail_render::Progress::terminal;
    else if (o.progress)
        how.progress = tail_render::Progress::lines;
    const auto result = tail_render::render (*plugin, input, how);
    plugin->releaseResources();

    // A cut tail is only reported: the file is still written and the exit status stays 0.
    if (result.cut)
    {
        // A switch's normalised value is on from 0.5 up. If the parameter is not found, the
        // general advice is printed.
        auto* infinite = aurevo_hosting::findParameter (*plugin, "infinite");
        std::cerr << "the tail was cut at " << juce::String (o.maxTail, 1) << " s (--max-tail), still at "
                  << juce::String (result.endLevelDb, 1) << " dBFS"
                  << (infinite != nullptr && infinite->getValue() >= 0.5f
                          ? ": INFINITE is on, so the tail never dies away and the cap always applies\n"
                          : "; a longer --max-tail renders more of it\n");
    }

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.out);
    if (! writeWav (outFile, result.audio, rate, error))
        return (std::cerr << error << "\n"), 1;
    // The tail is the output length less the input: at 48000 Hz, 240000 samples from an input of
    // 96000 print as 5.0 s with a tail of 3.0 s.
    const auto length = result.audio.getNumSamples();
    std::cout << "wrote " << outFile.getFullPathName() << " (" << juce::String (length / rate, 1) << " s, tail "
              << juce::String ((length - input.getNumSamples()) / rate, 1) << " s, " << (int) rate << " Hz, block "
              << o.block << ", peak " << juce::String (juce::Decibels::gainToDecibels (result.audio.getMagnitude (0, length)), 1)
              << " dBFS, ending at " << juce::String (result.endLevelDb, 1) << " dBFS)\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    // Looked for anywhere on the line before parsing, so help appears even beside a wrong option.
    if (args.contains ("--help") || args.contains ("-h"))
        return (std::cout << usage), 0;

    // Starts JUCE's message system, which the parameter tree and plug-in hosting rely on. It is
    // declared before anything that uses it and lasts until main returns, after run has destroyed
    // the plug-in.
    const juce::ScopedJuceInitialiser_GUI juce;
    Options options;
    juce::String error;
    // Settings are read only if parsing succeeded, so error holds the first failure.
    if (! parse (args, options, error) || ! readSettings (options, error))
        return (std::cerr << "zq-aurevo-render: " << error << "\n(zq-aurevo-render --help lists the options)\n"), 2;
    return run (options);
}
