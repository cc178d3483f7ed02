#pragma once

// The generated factory library as the tests read it: through the framework's
// basic formats, as the plug-in's loader does.

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace factory
{
struct Response
{
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

inline juce::File folder()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("AUREVO_FACTORY_IR", {});
    return juce::File (env.isNotEmpty() ? env : juce::String (AUREVO_FACTORY_IR_DIR));
}

/** Reads a whole file; no channels when it cannot be read. */
inline Response read (const juce::File& file)
{
    Response r;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return r;
    const int n = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    r.sampleRate = reader->sampleRate;
    r.bitsPerSample = (int) reader->bitsPerSample;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        r.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    return r;
}

inline Response read (const char* relativePath) { return read (folder().getChildFile (relativePath)); }
} // namespace factory
