#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** Saved sounds ("suoni"): the whole processor state under a name, one file each.
    Everything here runs on the message thread. */
namespace zqpresets
{
/** The folder of sounds for a plug-in key (not created). */
juce::File folderFor (const juce::String& plugin);

/** The file-name form of a typed sound name: the framework's legal file name,
    further kept to one plain name inside the sounds folder (no separators, no
    control characters, no leading dots, no surrounding blanks, short enough for
    the file system). Empty when nothing usable is left. */
juce::String legalName (const juce::String& typedName);

/** The sound file of a listed name, or an invalid File when the name is empty
    or could reach outside the folder. A name listed from a file whose extension
    has other letter cases (copied in by hand) is that file. */
juce::File fileFor (const juce::String& plugin, const juce::String& listedName);

/** The sound files directly in the folder under the names the menu lists: the
    regular files (links followed) whose extension is ".zqsuono" in any letter
    case and whose name fileFor gives back. When two differ only in the
    extension's case, the lower-case one is the sound. At most
    aur::FolderScan::defaultMaxEntries entries are read; `incomplete` tells that
    some were left unread. */
struct SoundFolder
{
    std::map<juce::String, juce::File> files;
    bool incomplete = false;
};

SoundFolder scanSoundFolder (const juce::String& plugin);

/** Writes the current state as the sound `name`; true when the file is in place.
    An existing sound of the same file name is replaced whole or not at all. */
bool save (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& name);

/** Writes the current state as a sound file named `name` at `file`, exactly as
    `save` writes one; true when the file is in place. The factory sounds are
    made with it at build time. */
bool writeSoundFile (juce::AudioProcessor& processor, const juce::String& plugin,
                     const juce::String& name, const juce::File& file);

/** Replaces the listed sound `listedName` with the current state, in the very
    file the name was listed from; true when the file is in place. */
bool overwrite (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& listedName);

/** The state block a sound file holds, read as strictly as `load` reads it
    (only a regular file, at most 1 MiB, our own text, a block the processor
    can read); false and `state` untouched otherwise. Any file name. */
bool readSoundFile (const juce::File& file, juce::MemoryBlock& state);

/** Applies the sound listed as `name`; true when the state was applied. A file
    that is missing, too large, malformed, foreign or not a state block is refused
    and the processor is not touched. */
bool load (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& name);

/** Applies the sound file `file` (a user's or a factory sound) as `load` does. */
bool loadFile (juce::AudioProcessor& processor, const juce::File& file);

/** Name of the sound last saved or loaded in this instance (message thread only). */
juce::String& currentName (juce::AudioProcessor& processor);

/** Drops the instance's entry. Called as the instance goes, so that a new one
    created at the same address does not show the old one's sound. */
void forgetCurrentName (juce::AudioProcessor& processor);

/** Moves a file to the user's trash; true when it is gone from its place. */
bool moveToTrash (const juce::File& file);
} // namespace zqpresets
