// Writes the fuzz targets' seed corpora, each seed made by the plug-in's own
// writers (getStateInformation, zqpresets::save) or by the tests' audio-file
// writers, so the fuzzers start from inputs the program really reads.
//
//     aurevo_fuzz_seeds tests/fuzz/corpus
#include "HostileIrFiles.h"
#include "IrTestFiles.h"
#include "PluginProcessor.h"
#include "TempHome.h"
#include "TestHelpers.h"
#include "sounds/SoundFiles.h"

#include <cstdio>
#include <cstring>

namespace
{
using namespace testing_support;

void write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    std::printf ("%6d  %s\n", (int) bytes.getSize(), file.getFullPathName().toRawUTF8());
}

/** A session using most of what a state holds: both paths (one with
    characters outside ASCII), IMPULSE, every kind of parameter moved, "edit". */
void makeBusySession (AurevoProcessor& p)
{
    setParam (p, AurevoProcessor::pid (0, "type"), (float) AurevoProcessor::impulseMachine);
    setParam (p, AurevoProcessor::pid (0, "decay"), 0.3f);
    setParam (p, AurevoProcessor::pid (1, "pre"), 120.0f);
    setParam (p, AurevoProcessor::pid (1, "level"), -6.0f);
    setParam (p, AurevoProcessor::pid (1, "on"), 0.0f);
    setParam (p, "routing", 2.0f);
    setParam (p, "mix", 0.25f);
    setParam (p, "infinite", 1.0f);
    p.setIrFile (0, juce::File ("/home/utente/Music/ZQ IR/Sala d'oro \xc3\xa8.wav"));
    p.setIrFile (1, juce::File ("/usr/share/ZQ/ZQ IR/Plate.flac"));
}

/** A state the framework writes but this plug-in never would: another root
    tag, a few PARAM children, one out of range, one unknown. */
juce::MemoryBlock sparseState()
{
    juce::XmlElement root ("ALTRO");
    root.setAttribute ("ir1", "");
    root.setAttribute ("edit", 3);
    auto addParam = [&root] (const char* id, double value)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    };
    addParam ("e1_level", 12.0);
    addParam ("e2_type", 6.0);
    addParam ("sconosciuto", 1.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

/** The block with its length field claiming far more than the block holds:
    the text taken is then the rest of the block. */
juce::MemoryBlock withLengthPastTheBlock (juce::MemoryBlock block)
{
    const auto claimed = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &claimed, 4);
    return block;
}

/** The impulse target's input: the byte that picks the extension (see
    ImpulseFuzzer.cpp), then the file. */
juce::MemoryBlock impulseInput (std::uint8_t extensionIndex, const juce::File& file)
{
    juce::MemoryBlock bytes;
    bytes.append (&extensionIndex, 1);
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    bytes.append (content.getData(), content.getSize());
    return bytes;
}

/** No extension: the seed is not an audio file (its first byte picks one). */
juce::String seedName (const juce::String& audioFileName)
{
    return "impulse/" + audioFileName.replaceCharacter ('.', '-');
}

bool writeOgg (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        ogg.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::ScopedJuceInitialiser_GUI framework;
    TempHome home;
    TempFolder scratch;

    auto writeSound = [&corpus] (AurevoProcessor& p, const juce::String& name, const char* seedName)
    {
        juce::MemoryBlock bytes;
        if (! zqpresets::save (p, "ZQ-Aurevo", name)
            || ! zqpresets::fileFor ("ZQ-Aurevo", zqpresets::legalName (name)).loadFileAsData (bytes))
            std::exit (1);
        write (corpus.getChildFile ("sound").getChildFile (seedName), bytes);
    };

    {
        AurevoProcessor p;
        write (corpus.getChildFile ("state/fresh"), stateOf (p));
        writeSound (p, "Nuovo", "fresh.zqsuono");
        makeBusySession (p);
        write (corpus.getChildFile ("state/busy-session"), stateOf (p));
        write (corpus.getChildFile ("state/length-past-the-block"), withLengthPastTheBlock (stateOf (p)));
        writeSound (p, "Sala d'oro \xc3\xa8: lunga", "busy-session.zqsuono");
        write (corpus.getChildFile ("state/sparse-foreign-root"), sparseState());
    }

    struct AudioSeed
    {
        const char* name;
        AudioFileKind kind;
        juce::AudioBuffer<float> samples;
        double rate;
    };
    const AudioSeed audio[] = {
        { "mono-64.wav", AudioFileKind::wav, distinctSamples (1, 64), 48000.0 },
        { "true-stereo-96.wav", AudioFileKind::wav, decayingNoise (4, 96), 44100.0 },
        { "stereo-200.aif", AudioFileKind::aiff, decayingNoise (2, 200), 48000.0 },
        { "three-channels-150.flac", AudioFileKind::flac, decayingNoise (3, 150), 96000.0 },
        { "mono-500.flac", AudioFileKind::flac, impulses (500, { 0 }), 22050.0 },
    };
    for (const auto& seed : audio)
    {
        const auto file = scratch.file (seed.name);
        if (! writeAudioFile (file, seed.samples, seed.rate, seed.kind))
            return 1;
        const std::uint8_t index = seed.kind == AudioFileKind::wav ? 0 : seed.kind == AudioFileKind::aiff ? 1 : 2;
        write (corpus.getChildFile (seedName (seed.name)), impulseInput (index, file));
    }

    const auto ogg = scratch.file ("stereo-256.ogg");
    if (! writeOgg (ogg, decayingNoise (2, 256), 48000.0))
        return 1;
    write (corpus.getChildFile (seedName (ogg.getFileName())), impulseInput (3, ogg));

    // RF64: the true sizes in a ds64 chunk, the 32-bit ones left at 0xFFFFFFFF.
    const auto rf64 = hostile::rf64 (2, 64);
    juce::MemoryBlock rf64Input;
    const std::uint8_t wavIndex = 0;
    rf64Input.append (&wavIndex, 1);
    rf64Input.append (rf64.data(), rf64.size());
    write (corpus.getChildFile (seedName ("stereo-64-rf64.wav")), rf64Input);
    return 0;
}
