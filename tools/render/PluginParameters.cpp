/*
 * Builds the parameter tree from the processor's own layout; a look-up needs the exact identifier
 * and gives null otherwise, while the list keeps the order of getParameters().
 */
#include "PluginParameters.h"
#include "PluginProcessor.h"

PluginParameters::PluginParameters()
    : tree (*this, nullptr, "AUREVO", AurevoProcessor::createLayout())
{
}

juce::RangedAudioParameter* PluginParameters::find (const juce::String& id) const
{
    return tree.getParameter (id);
}

juce::StringArray PluginParameters::identifiers() const
{
    juce::StringArray ids;
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->paramID);
    return ids;
}
