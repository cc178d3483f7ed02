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

    // The next timer tick forgets the last queued loads and so reloads every
    // IMPULSE engine, even when its path did not change. On Linux the host may call
    // this apart from the message thread the timer runs on: only a flag crosses.
    irRequestsReset.store (true);
}
