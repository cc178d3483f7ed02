#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

/** Loads the built (or an installed, via AUREVO_VST3) bundle through the
    framework's VST3 hosting, as a DAW would. */
class HostedPlugin : public ::testing::Test
{
protected:
    static juce::String bundlePath();
    static juce::PluginDescription describe();

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

    /** The VST3 parameter number the wrapper derives from a string identifier
        (its 31-bit hash); hosts only ever see these numbers. */
    static juce::String vst3ParamId (const juce::String& id);

    /** Finds a hosted parameter by its string identifier. */
    static juce::AudioProcessorParameter* byId (juce::AudioPluginInstance&, const juce::String& id);

    juce::AudioPluginFormatManager formats;

    void SetUp() override { formats.addFormat (new juce::VST3PluginFormat()); }
};
