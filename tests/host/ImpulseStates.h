#pragma once

// Session states that put the hosted plug-in on IMPULSE with one file and
// every shaping knob neutral, for tests that compare its output to the file.

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace testing_support
{
/** The processor's own state: engine 1 on IMPULSE with the file (whole file, no
    attack, forwards unless `reverse` (P2) says otherwise, no pre-delay, 0 dB,
    centre), engine 2 off on a silent machine, send mode (wet only). */
inline juce::MemoryBlock impulseProcessorState (const juce::File& ir, double reverse = 0)
{
    juce::XmlElement root ("AUREVO");
    root.setAttribute ("ir1", ir.getFullPathName());
    root.setAttribute ("ir2", "");
    root.setAttribute ("edit", 0);
    // Machines as a session stores them, by index (the host tests see only the
    // bundle): 5 is IMPULSE, 4 SPRING.
    const std::pair<const char*, double> values[] = {
        { "e1_type", 5 }, { "e1_decay", 1 }, { "e1_pre", 0 }, { "e1_tone", 0.5 }, { "e1_p1", 0 },
        { "e1_p2", reverse }, { "e1_level", 0 }, { "e1_pan", 0 }, { "e1_on", 1 },
        { "e2_type", 4 }, { "e2_on", 0 }, { "routing", 1 }, { "mix", 1 },
        { "wet100", 1 }, { "infinite", 0 } };
    for (const auto& [id, value] : values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

/** What a framework host hands a hosted VST3: the component's own block, base64, in its XML. */
inline juce::MemoryBlock hostedState (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}
} // namespace testing_support
