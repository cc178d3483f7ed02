#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ostream>

namespace testing_support
{
/** A fresh folder under the system's temporary folder, removed with the object.
    Its name is a UUID: tests run as parallel processes, and a "first free name"
    could be picked by two of them at once. */
class TempFolder
{
public:
    TempFolder()
        : dir (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("aurevo-test-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }
    ~TempFolder() { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    const juce::File dir;
};

enum class AudioFileKind { wav, aiff, flac };

inline const char* extensionOf (AudioFileKind k)
{
    return k == AudioFileKind::wav ? ".wav" : k == AudioFileKind::aiff ? ".aif" : ".flac";
}

inline std::ostream& operator<< (std::ostream& os, AudioFileKind k) { return os << (extensionOf (k) + 1); }

/** Writes `samples` at `rate`: WAV as 32-bit float (exact), AIFF and FLAC as 24-bit. */
inline bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples,
                            double rate, AudioFileKind kind)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 24;
    switch (kind)
    {
        case AudioFileKind::wav:  format = std::make_unique<juce::WavAudioFormat>(); bits = 32; break;
        case AudioFileKind::aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
        case AudioFileKind::flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();  // the writer owns it now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** A different, exactly representable value for every channel and sample. */
inline juce::AudioBuffer<float> distinctSamples (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, (float) ((i % 61) - 30) / 64.0f * (float) (ch + 1) / 8.0f + 0.001953125f);
    return b;
}

/** A reverberant-looking response: noise that decays by 60 dB over its length. */
inline juce::AudioBuffer<float> decayingNoise (int channels, int length, unsigned seed = 3)
{
    juce::AudioBuffer<float> b (channels, length);
    juce::Random rng ((juce::int64) seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, (rng.nextFloat() * 2.0f - 1.0f) * std::exp (-6.9f * (float) i / (float) length));
    return b;
}

/** Silence with one unit impulse per channel, at the given positions. */
inline juce::AudioBuffer<float> impulses (int length, std::initializer_list<int> positions)
{
    juce::AudioBuffer<float> b ((int) positions.size(), length);
    b.clear();
    int ch = 0;
    for (auto pos : positions)
        b.setSample (ch++, pos, 1.0f);
    return b;
}
} // namespace testing_support
