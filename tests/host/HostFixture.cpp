#include "HostFixture.h"

juce::String HostedPlugin::bundlePath()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("AUREVO_VST3", {});
    return env.isNotEmpty() ? env : juce::String (AUREVO_BUILT_VST3);
}

juce::PluginDescription HostedPlugin::describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    if (found.isEmpty())
        return {};
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = formats.createPluginInstance (describe(), sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::String HostedPlugin::vst3ParamId (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* HostedPlugin::byId (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == vst3ParamId (id))
                return p;
    return nullptr;
}
