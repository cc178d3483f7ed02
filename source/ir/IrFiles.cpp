#include "PluginProcessor.h"

// The processor only keeps full paths; the menu lists the factory folder and the
// user's (aur::userIrFolder, beside the menu).

juce::File AurevoProcessor::factoryIrFolder()
{
   #if JUCE_MAC
    return juce::File ("/Library/Application Support/ZQ/ZQ IR");
   #elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("ZQ").getChildFile ("ZQ IR");
   #else
    // Where a distribution package puts shared data.
    return juce::File ("/usr/share/ZQ/ZQ IR");
   #endif
}

// An engine index other than 0 or 1 reads as "nothing chosen" and writes nothing.

juce::File AurevoProcessor::getIrFile (int engine) const
{
    if (! juce::isPositiveAndBelow (engine, numEngines))
        return {};
    const juce::ScopedLock sl (irLock);
    return irPath[engine].isEmpty() ? juce::File() : juce::File (irPath[engine]);
}

void AurevoProcessor::setIrFile (int engine, const juce::File& file)
{
    if (! juce::isPositiveAndBelow (engine, numEngines))
        return;
    const juce::ScopedLock sl (irLock);
    irPath[engine] = file.getFullPathName();
}

juce::String AurevoProcessor::getIrStatus (int engine) const
{
    if (! juce::isPositiveAndBelow (engine, numEngines))
        return {};
    const juce::ScopedLock sl (irLock);
    return engines[(size_t) engine].irStatus;
}
