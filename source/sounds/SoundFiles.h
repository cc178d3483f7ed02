#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Saved sounds ("suoni"): the whole processor state under a name, one file each. */
namespace zqpresets
{
/** The folder of sounds for a plug-in key (not created). */
juce::File folderFor (const juce::String& plugin);

/** Writes the current state as the sound `name`; true when the file is in place. */
bool save (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& name);

/** Applies the sound listed as `name`; true when the state was applied. */
bool load (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& name);

/** Name of the sound last saved or loaded in this instance (message thread only). */
juce::String& currentName (juce::AudioProcessor& processor);
} // namespace zqpresets
