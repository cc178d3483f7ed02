#pragma once

// How a host reaches the plug-in's parameters through VST3: the wrapper gives
// each parameter the 31-bit hash of its string identifier as its number, and
// hosts only ever see that number. Shared by the host tests and the render tool.

#include <juce_audio_processors/juce_audio_processors.h>

namespace aurevo_hosting
{
/** The VST3 parameter number (as text) the wrapper derives from a string identifier. */
inline juce::String vst3ParamId (const juce::String& id)
{
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

/** The hosted parameter with this string identifier, or nullptr. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == vst3ParamId (id))
                return p;
    return nullptr;
}
} // namespace aurevo_hosting
