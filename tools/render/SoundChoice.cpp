#include "SoundChoice.h"
#include "StateText.h"
#include "sounds/SoundFiles.h"

namespace sound_choice
{
namespace
{
const juce::String extension (".zqsuono");

// The sound library's own limit for a sound file; anything larger is not one.
constexpr juce::int64 maxFileBytes = 1 << 20;

juce::Array<juce::File> soundsIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*" + extension);
    files.sort();
    return files;
}

/** The framework's text encoding of a block, read as strictly as the sound
    library reads it: the byte count must match the characters that follow. */
bool decode (const juce::String& text, juce::MemoryBlock& block)
{
    const auto compact = text.removeCharacters (" \t\r\n");
    const auto dot = compact.indexOfChar ('.');
    const auto count = compact.substring (0, dot);
    if (dot <= 0 || count.length() > 9 || ! count.containsOnly ("0123456789"))
        return false;
    const auto numBytes = count.getLargeIntValue();
    if (numBytes <= 0 || numBytes > maxFileBytes
        || compact.length() - dot - 1 != (int) ((numBytes * 8 + 5) / 6)
        || ! compact.substring (dot + 1).containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return false;
    return block.fromBase64Encoding (compact) && (juce::int64) block.getSize() == numBytes;
}

/** A sound file anywhere: the steps of the library's load, on a file of any name. */
bool readFile (const juce::File& file, juce::MemoryBlock& state)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxFileBytes)
        return false;
    const auto document = statetext::parse (bytes.getData(), bytes.getSize(), statetext::Layout::soundFile);
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("ZQSUONO"))
        return false;
    juce::MemoryBlock block;
    if (! decode (document->getAllSubText().trim(), block)
        || statetext::readStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        return false;
    state = block;
    return true;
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
    const auto userFolder = zqpresets::folderFor (pluginKey);
    for (const auto& folder : folders())
        for (const auto& file : soundsIn (folder))
            if (file.getFileNameWithoutExtension().equalsIgnoreCase (nameOrPath.trim()))
            {
                found = file;
                bool ok = false;
                if (folder == userFolder)
                {
                    // The user's sounds go through the sound library itself.
                    PluginParameters receiver;
                    ok = zqpresets::load (receiver, pluginKey, file.getFileNameWithoutExtension());
                    state = receiver.receivedState();
                }
                else
                {
                    ok = readFile (file, state);
                }
                if (! ok)
                    error = "--sound " + nameOrPath + ": " + file.getFullPathName() + " is not a sound file";
                return ok;
            }

    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath);
    if (path.existsAsFile())
    {
        found = path;
        if (readFile (path, state))
            return true;
        error = "--sound " + nameOrPath + ": " + path.getFullPathName() + " is not a sound file";
        return false;
    }

    error = "--sound " + nameOrPath + ": no such sound (a name in any case, or a file's path); the sounds are\n" + listing();
    return false;
}
} // namespace sound_choice
