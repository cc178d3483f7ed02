/*
 * Scans the VST3 bundle under test and instantiates the first plug-in found in it, leaving
 * parameter lookup to the shared hosting helpers.
 */
#include "HostFixture.h"
#include "HostedParameters.h"

juce::String HostedPlugin::bundlePath()
{
    // An unset and an empty variable both select the build's own bundle.
    const auto env = juce::SystemStats::getEnvironmentVariable ("AUREVO_VST3", {});
    return env.isNotEmpty() ? env : juce::String (AUREVO_BUILT_VST3);
}

juce::PluginDescription HostedPlugin::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    // The empty description then makes load() fail with a null instance.
    if (found.isEmpty())
        return {};
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = formats.createPluginInstance (describe(), sampleRate, blockSize, error);
    // Non-fatal, so a null instance still reaches the caller, which must check it.
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::String HostedPlugin::vst3ParamId (const juce::String& id)
{
    return aurevo_hosting::vst3ParamId (id);
}

juce::AudioProcessorParameter* HostedPlugin::byId (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    return aurevo_hosting::findParameter (plugin, id);
}
