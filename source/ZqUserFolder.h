#pragma once

#include <juce_core/juce_core.h>

/** The folder of the maker's per-user files: the sounds folders and the
    editor's size live in it. ~/.config/ZQ on Linux, the roaming AppData
    folder on Windows, Application Support on macOS. Not created. */
inline juce::File zqUserFolder()
{
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_MAC
    return appData.getChildFile ("Application Support").getChildFile ("ZQ");
   #else
    return appData.getChildFile ("ZQ");
   #endif
}
