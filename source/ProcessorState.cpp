#include "PluginProcessor.h"
#include "StateText.h"

// The state block is the framework's binary XML container around the parameter
// tree, with the two impulse-response paths and the spare "edit" integer added
// as attributes of its root.

namespace
{
/** The framework lets a host's NaN into a parameter, and would write it as
    "nan" (formatting it is undefined behaviour in the framework). A session keeps
    only what a restore accepts: such a value is saved as the parameter's
    default, which is also how the audio thread reads it. */
void saveNonFiniteValuesAsDefaults (juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& params)
{
    for (auto* param : params)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            auto child = state.getChildWithProperty ("id", ranged->getParameterID());
            if (child.isValid() && ! std::isfinite ((double) child.getProperty ("value")))
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        }
}

/** What a restore reads of a state: the root's three attributes and the child
    each parameter takes its value from (the first with its "id"). */
juce::ValueTree ownContentOf (const juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& params)
{
    juce::ValueTree own (state.getType());
    for (auto name : { "ir1", "ir2", "edit" })
        own.setProperty (name, state.getProperty (name), nullptr);

    for (auto* param : params)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const auto child = state.getChildWithProperty ("id", ranged->getParameterID());
            if (child.isValid())
                own.appendChild (child.createCopy(), nullptr);
        }
    return own;
}
} // namespace

void AurevoProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("ir1", irLibrary.getPath (0), nullptr);
    state.setProperty ("ir2", irLibrary.getPath (1), nullptr);
    state.setProperty ("edit", editValue.load(), nullptr);
    saveNonFiniteValuesAsDefaults (state, getParameters());

    // Attributes and children that match no parameter stay in the tree and are
    // saved with it, unless they would take the block past what a restore
    // accepts (a foreign state near those limits grows when it is written again:
    // the parameters it lacked, and escapes such as "&quot;" for a '"' it held
    // between single quotes). Then the block keeps what a restore reads, so the
    // session still opens.
    if (! statetext::writeStateBlock (state, destData))
        statetext::writeStateBlock (ownContentOf (state, getParameters()), destData);
}

void AurevoProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Session text comes from anyone: it passes the guard before the framework's
    // parser sees it, and a damaged block changes nothing.
    auto xml = statetext::readStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    irLibrary.setPath (0, state.getProperty ("ir1").toString());
    irLibrary.setPath (1, state.getProperty ("ir2").toString());
    editValue.store (statetext::readInteger (state.getProperty ("edit").toString()).value_or (0));

    parameters.replaceState (state);
    sendModeChosen.store (true);

    // The next timer tick forgets the last queued loads and so reloads every
    // IMPULSE engine, even when its path did not change. On Linux the host may call
    // this apart from the message thread the timer runs on: only a flag crosses.
    irLibrary.forgetRequests();
}
