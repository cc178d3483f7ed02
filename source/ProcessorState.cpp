#include "PluginProcessor.h"

// The state block is the framework's binary XML container around the parameter
// tree, with the two impulse-response paths and the spare "edit" integer added
// as attributes of its root.

void AurevoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    {
        const juce::ScopedLock sl (irLock);
        state.setProperty ("ir1", irPath[0], nullptr);
        state.setProperty ("ir2", irPath[1], nullptr);
    }
    state.setProperty ("edit", editValue.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void AurevoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    {
        const juce::ScopedLock sl (irLock);
        irPath[0] = state.getProperty ("ir1").toString();
        irPath[1] = state.getProperty ("ir2").toString();
    }
    editValue.store ((int) state.getProperty ("edit", 0));

    parameters.replaceState (state);
    sendModeChosen.store (true);

    // Forget the last queued loads so the next timer tick reloads every IMPULSE
    // engine, even when its path did not change.
    for (auto& engine : engines)
        engine.irRequest = IrRequest {};
}
