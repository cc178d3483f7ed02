#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in's own parameter set (the processor's createLayout), held by a
    processor that plays nothing: the render tool reads ranges, units and
    choices from it, which a hosted VST3 parameter does not tell, and hands it
    to the sound library, which applies a sound to a processor, to receive the
    sound's state block. */
class PluginParameters : public juce::AudioProcessor
{
public:
    PluginParameters();

    /** The parameter with this identifier, or nullptr. */
    juce::RangedAudioParameter* find (const juce::String& id) const;

    juce::StringArray identifiers() const;

    /** The last state block given to setStateInformation. */
    const juce::MemoryBlock& receivedState() const { return received; }

    const juce::String getName() const override { return "ZQ-Aurevo parameters"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void* data, int size) override { received.replaceAll (data, (size_t) size); }

private:
    juce::AudioProcessorValueTreeState tree;
    juce::MemoryBlock received;
};
