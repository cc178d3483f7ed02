#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own state block inside a hosted VST3 instance. The framework's
    VST3 host keeps the component's block, base64, in an XML wrapper of its own
    (child "IComponent"); the component's block is what the plug-in's
    getStateInformation wrote, the very block a sound file holds. */
class ComponentState
{
public:
    explicit ComponentState (juce::AudioPluginInstance& pluginToUse) : plugin (pluginToUse)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        host = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        wrapper = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        if (wrapper != nullptr && ! component.fromBase64Encoding (wrapper->getAllSubText().trim()))
            wrapper = nullptr;
    }

    bool isValid() const { return wrapper != nullptr; }

    /** The component's block, parsed (nullptr when it is not XML). */
    std::unique_ptr<juce::XmlElement> xml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    /** Gives the plug-in this block as its component state, as a host restoring a session does. */
    void restore (const juce::MemoryBlock& block)
    {
        jassert (isValid());
        wrapper->deleteAllTextElements();
        wrapper->addTextElement (block.toBase64Encoding());
        juce::MemoryBlock whole;
        juce::AudioProcessor::copyXmlToBinary (*host, whole);
        plugin.setStateInformation (whole.getData(), (int) whole.getSize());
        component = block;
    }

    void restore (const juce::XmlElement& state)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        restore (block);
    }

private:
    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::XmlElement> host;
    juce::XmlElement* wrapper = nullptr;
    juce::MemoryBlock component;
};
