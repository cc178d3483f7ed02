#pragma once

#include "FactorySounds.h"
#include "MenuDescription.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The "SUONI" menu as data, and what each of its choices does. */
namespace zqpresets
{
enum MenuId
{
    saveNewId = 1,
    overwriteId = 2,
    deleteId = 3,
    openFolderId = 4,
    firstSoundId = 100,     // + the index of the sound in the listed names
    firstFactoryId = 100000, // + the index in the factory list (past any user folder's count)
    noSoundsId = -1,
    moreLeftOutId = -2
};

/** The names of the sounds in the folder, in natural order (digits as numbers,
    letter case ignored), and whether the folder held more than was read. */
struct SoundList
{
    juce::StringArray names;
    bool incomplete = false;
};

SoundList readSoundList (const juce::String& plugin);

/** The names alone. */
juce::StringArray listSounds (const juce::String& plugin);

/** The menu for the current sound name `current` and the listed `names`; an
    `incomplete` list ends with a disabled item saying that more were left out.
    The factory sounds, when there are any, come above the user's in a
    "Suoni di fabbrica" submenu with a submenu per machine; they are only
    loaded from there, never overwritten or deleted. */
aur::MenuDescription describeMenu (const juce::String& current, const juce::StringArray& names,
                                   bool incomplete = false, const FactoryList& factory = {});

enum class MenuOutcome { done, askName };

/** Carries out the choice `id` of a menu built from `current` and `names`.
    Asking for a new name needs the button's prompt, so that is left to the caller. */
MenuOutcome applyMenuChoice (juce::AudioProcessor& processor, const juce::String& plugin, int id,
                             const juce::StringArray& names, const juce::String& current,
                             const FactoryList& factory = {});
} // namespace zqpresets
