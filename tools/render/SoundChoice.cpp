#include "SoundChoice.h"
#include "sounds/SoundFiles.h"

namespace sound_choice
{
namespace
{
const juce::String extension (".zqsuono");

juce::Array<juce::File> soundsIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + extension);
    files.sort();
    return files;
}

juce::String listing()
{
    juce::StringArray lines;
    for (const auto& folder : folders())
    {
        juce::StringArray names;
        for (const auto& f : soundsIn (folder))
            names.add (f.getFileNameWithoutExtension());
        lines.add ("  " + folder.getFullPathName() + ": "
                   + (names.isEmpty() ? juce::String ("no sounds") : names.joinIntoString (", ")));
    }
    return lines.joinIntoString ("\n");
}
} // namespace

juce::Array<juce::File> folders()
{
    return { zqpresets::folderFor (pluginKey) };
}

bool read (const juce::String& nameOrPath, juce::MemoryBlock& state, juce::File& found, juce::String& error)
{
    for (const auto& folder : folders())
        for (const auto& file : soundsIn (folder))
            if (file.getFileNameWithoutExtension().equalsIgnoreCase (nameOrPath.trim()))
            {
                found = file;
                const bool ok = zqpresets::readSoundFile (file, state);
                if (! ok)
                    error = "--sound " + nameOrPath + ": " + file.getFullPathName() + " is not a sound file";
                return ok;
            }

    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
    if (path.existsAsFile())
    {
        found = path;
        if (zqpresets::readSoundFile (path, state))
            return true;
        error = "--sound " + nameOrPath + ": " + path.getFullPathName() + " is not a sound file";
        return false;
    }

    error = "--sound " + nameOrPath + ": no such sound (a name in any case, or a file's path); the sounds are\n" + listing();
    return false;
}
} // namespace sound_choice
