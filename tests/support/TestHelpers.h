#pragma once

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

namespace testing_support
{
/** Normalised write through the parameter object, as a host would automate it. */
inline void setParam (AurevoProcessor& p, const juce::String& id, float realValue)
{
    auto* param = p.parameters.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

inline float rawParam (const AurevoProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Runs posted messages for a while on this (the message) thread. */
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline juce::MemoryBlock stateOf (AurevoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace testing_support
