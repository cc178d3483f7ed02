// aurevo_render: renders a WAV through a VST3 bundle, offline, the way a DAW
// would run the plug-in. See --help.

#include "DemoPhrase.h"
#include "ImpulseFiles.h"
#include "HostedParameters.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* usage = R"(usage: aurevo_render --plugin BUNDLE.vst3 --out OUT.wav [options]

  --in FILE         render this audio file instead of the built-in phrase
                    (its own sample rate is used; mono is fed to both sides)
  --set ID=VALUE    set a parameter by its identifier before rendering, with
                    the value as the plug-in reads it: e1_type=CLOUD,
                    e1_decay=0.7, e1_pre=150, e2_on=On, routing=SPLIT, mix=0.4
                    (may be repeated)
  --ir FILE         engine 1's impulse-response file (with e1_type=IMPULSE);
                    the render starts once the plug-in plays it
  --ir2 FILE        the same for engine 2
  --rate HZ         sample rate of the built-in phrase (default 48000)
  --block N         host block size, any from 1 (default 512)
  --tail SECONDS    silence after the input for the tail (default 4)
  --list            print every parameter with its value, then render
)";

struct Options
{
    juce::String plugin, out, in;
    juce::StringPairArray settings;
    juce::StringArray order;
    juce::StringArray irFiles { "", "" };
    double rate = 48000.0;
    int block = 512;
    double tail = 4.0;
    bool list = false;
};

bool parse (const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
        if (a == "--plugin") o.plugin = next();
        else if (a == "--out") o.out = next();
        else if (a == "--in") o.in = next();
        else if (a == "--ir") o.irFiles.set (0, next());
        else if (a == "--ir2") o.irFiles.set (1, next());
        else if (a == "--rate") o.rate = next().getDoubleValue();
        else if (a == "--block") o.block = next().getIntValue();
        else if (a == "--tail") o.tail = next().getDoubleValue();
        else if (a == "--list") o.list = true;
        else if (a == "--set")
        {
            const auto kv = next();
            if (! kv.contains ("="))
                return (error = "--set wants ID=VALUE, got '" + kv + "'"), false;
            const auto id = kv.upToFirstOccurrenceOf ("=", false, false).trim();
            o.settings.set (id, kv.fromFirstOccurrenceOf ("=", false, false).trim());
            o.order.addIfNotAlreadyThere (id);
        }
        else
            return (error = "unknown argument '" + a + "'"), false;
    }
    if (o.plugin.isEmpty() || o.out.isEmpty())
        return (error = "--plugin and --out are required"), false;
    if (o.block < 1 || ! (o.rate >= 8000.0 && o.rate <= 768000.0) || ! (o.tail >= 0.0 && o.tail <= 600.0))
        return (error = "block must be >= 1, rate 8000..768000 Hz, tail 0..600 s"), false;
    return true;
}

bool readInput (const juce::File& file, double tail, juce::AudioBuffer<float>& audio, double& rate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return (error = "cannot read " + file.getFullPathName()), false;
    const auto length = (int) reader->lengthInSamples;
    audio.setSize (2, length + (int) (tail * reader->sampleRate));
    audio.clear();
    reader->read (&audio, 0, length, 0, true, true);
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, length);
    rate = reader->sampleRate;
    return true;
}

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

bool applySettings (juce::AudioPluginInstance& plugin, const Options& o, juce::String& error)
{
    for (const auto& id : o.order)
    {
        auto* p = aurevo_hosting::findParameter (plugin, id);
        if (p == nullptr)
            return (error = "no parameter '" + id + "'"), false;
        const auto text = o.settings[id];
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->getValueForText (text));
        p->endChangeGesture();
        std::cout << "  " << id << " = " << p->getCurrentValueAsText() << "\n";
    }
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, juce::String& error)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return (error = "cannot write " + file.getFullPathName()), false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return (error = "cannot write WAV at " + juce::String (rate) + " Hz"), false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples())
        || ((error = "write failed: " + file.getFullPathName()), false);
}

int run (const Options& o)
{
    juce::String error;
    juce::AudioBuffer<float> audio;
    double rate = o.rate;
    if (o.in.isNotEmpty())
    {
        if (! readInput (juce::File::getCurrentWorkingDirectory().getChildFile (o.in), o.tail, audio, rate, error))
            return (std::cerr << error << "\n"), 1;
    }
    else
    {
        audio = makeDemoPhrase (rate, o.tail);
    }

    auto plugin = loadPlugin (o.plugin, rate, o.block, error);
    if (plugin == nullptr)
        return (std::cerr << "cannot load plug-in: " << error << "\n"), 1;

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    plugin->setBusesLayout (stereo);

    std::cout << plugin->getName() << " from " << o.plugin << "\n";
    if (! applySettings (*plugin, o, error))
        return (std::cerr << error << "\n"), 1;
    if (o.list)
        for (auto* p : plugin->getParameters())
            std::cout << "  " << p->getName (64) << ": " << p->getCurrentValueAsText() << "\n";

    const bool withFiles = o.irFiles.joinIntoString ("").isNotEmpty();
    if (withFiles && ! impulse_files::choose (*plugin, o.irFiles, error))
        return (std::cerr << error << "\n"), 1;

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, o.block);
    if (withFiles)
    {
        if (! impulse_files::waitUntilPlaying (*plugin, o.irFiles, o.block, rate, error))
            return (std::cerr << error << "\n"), 1;
        for (const auto& f : o.irFiles)
            if (f.isNotEmpty())
                std::cout << "  impulse response " << f << "\n";
    }
    juce::AudioBuffer<float> block (2, o.block);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += o.block)
    {
        const int n = juce::jmin (o.block, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        for (int ch = 0; ch < 2; ++ch)
            view.copyFrom (ch, 0, audio, ch, start, n);
        plugin->processBlock (view, midi);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, start, view, ch, 0, n);
    }
    plugin->releaseResources();

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.out);
    if (! writeWav (outFile, audio, rate, error))
        return (std::cerr << error << "\n"), 1;
    std::cout << "wrote " << outFile.getFullPathName() << " (" << juce::String (audio.getNumSamples() / rate, 1)
              << " s, " << (int) rate << " Hz, block " << o.block << ", peak "
              << juce::String (juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples())), 1)
              << " dBFS)\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);
    if (args.contains ("--help") || args.contains ("-h"))
        return (std::cout << usage), 0;

    Options options;
    juce::String error;
    if (! parse (args, options, error))
        return (std::cerr << error << "\n\n" << usage), 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
