#pragma once

#include "PluginParameters.h"

/** Finds a sound for --sound and reads its state block the way the plug-in's
    SUONI menu loads a sound file. */
namespace sound_choice
{
/** The key the editor gives the sound library, which names the user's folder. */
inline const juce::String pluginKey ("ZQ-Aurevo");

/** The sound's state block for `nameOrPath`: a sound's name as the menu lists
    it (in any case), the user's own sounds first, then the factory sounds
    (zqpresets::factoryFolder, one folder per machine), or the path of a sound file. False,
    with `error` (naming the sounds there are), when there is no such sound or
    the file is not one. `found` is the file read. */
bool read (const juce::String& nameOrPath, juce::MemoryBlock& state, juce::File& found, juce::String& error);
} // namespace sound_choice
