/*
 * Turns the text given to --sound into a sound's state block. read tries the user's folder, then
 * the factory sounds, then a path, and the first match decides: a matching file that does not load
 * ends the search with an error instead of passing on to the next place. When nothing matches, the
 * error carries a listing of both libraries, built from the same factory scan that was searched.
 */
#include "SoundChoice.h"
#include "sounds/FactorySounds.h"
#include "sounds/SoundFiles.h"

namespace sound_choice
{
namespace
{
const juce::String extension (".zqsuono");

// Looks in the folder itself, not in its subfolders. findChildFiles promises no order, so the sort
// keeps the listing steady from run to run.
juce::Array<juce::File> soundsIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + extension);
    files.sort();
    return files;
}

juce::String listing (const zqpresets::FactoryList& factory)
{
    juce::StringArray lines;
    const auto folder = zqpresets::folderFor (pluginKey);
    juce::StringArray names;
    for (const auto& f : soundsIn (folder))
        names.add (f.getFileNameWithoutExtension());
    lines.add ("  " + folder.getFullPathName() + ": "
               + (names.isEmpty() ? juce::String ("no sounds") : names.joinIntoString (", ")));

    juce::String machine, line;
    for (const auto& sound : factory.sounds)
    {
        // A change of machine closes the current line, so a machine's sounds share one line only
        // while they are neighbours in factory.sounds.
        if (sound.machine != machine)
        {
            if (line.isNotEmpty())
                lines.add (line);
            machine = sound.machine;
            line = "  " + zqpresets::factoryFolder().getChildFile (machine).getFullPathName() + ": " + sound.name;
        }
        else
            line << ", " << sound.name;
    }
    // The loop stores a line only when the next machine begins, so the last one is still pending
    // here. An empty line means the loop met no sounds.
    lines.add (line.isNotEmpty() ? line : "  " + zqpresets::factoryFolder().getFullPathName() + ": no factory sounds");
    return lines.joinIntoString ("\n");
}

bool readFound (const juce::String& nameOrPath, const juce::File& file, juce::MemoryBlock& state, juce::File& found,
                juce::String& error)
{
    // Set before the read, so the caller learns which file matched even when it fails to load.
    found = file;
    const bool ok = zqpresets::readSoundFile (file, state);
    if (! ok)
        error = "--sound " + nameOrPath + ": " + file.getFullPathName() + " is not a sound file";
    return ok;
}
} // namespace

bool read (const juce::String& nameOrPath, juce::MemoryBlock& state, juce::File& found, juce::String& error)
{
    for (const auto& file : soundsIn (zqpresets::folderFor (pluginKey)))
        if (file.getFileNameWithoutExtension().equalsIgnoreCase (nameOrPath.trim()))
            return readFound (nameOrPath, file, state, found, error);

    const auto factory = zqpresets::scanFactorySounds();
    if (const auto* sound = factory.find (nameOrPath))
        return readFound (nameOrPath, sound->file, state, found, error);

    // getChildFile returns an absolute path unchanged, so relative and absolute paths both work.
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
    if (path.existsAsFile())
    {
        found = path;
        if (zqpresets::readSoundFile (path, state))
            return true;
        error = "--sound " + nameOrPath + ": " + path.getFullPathName() + " is not a sound file";
        return false;
    }

    error = "--sound " + nameOrPath + ": no such sound (a name in any case, or a file's path); the sounds are\n" + listing (factory);
    return false;
}
} // namespace sound_choice
