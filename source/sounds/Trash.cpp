#include "SoundFiles.h"

namespace zqpresets
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The desktop's trash (the freedesktop.org trash layout): files go into
// Trash/files, and a .trashinfo record in Trash/info tells the file manager where
// each came from, so it can be put back. The framework's own move gives up when
// the trash folder does not exist yet (a fresh account) and writes no record.
juce::File homeTrash()
{
    if (auto* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && *dataHome == '/')
        return juce::File (juce::CharPointer_UTF8 (dataHome)).getChildFile ("Trash");

    return juce::File ("~/.local/share/Trash");
}

juce::String escapedPath (const juce::File& file)
{
    const auto utf8 = file.getFullPathName().toStdString();
    juce::String out;
    for (auto byte : utf8)
    {
        const auto c = (unsigned char) byte;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            out << (char) c;
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out << (char) c;
        else
            out << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return out;
}
} // namespace

bool moveToTrash (const juce::File& file)
{
    if (! file.exists())
        return true;

    const auto trash = homeTrash();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (! files.createDirectory() || ! info.createDirectory())
        return false;

    // The record's name claims the trashed name: pick one free in both folders.
    auto target = files.getNonexistentChildFile (file.getFileNameWithoutExtension(), file.getFileExtension(), true);
    auto record = info.getChildFile (target.getFileName() + ".trashinfo");
    for (int n = 2; record.exists() && n < 1000; ++n)
    {
        target = files.getChildFile (file.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + file.getFileExtension());
        record = info.getChildFile (target.getFileName() + ".trashinfo");
    }
    if (record.exists() || target.exists())
        return false;

    const auto text = "[Trash Info]\nPath=" + escapedPath (file)
                    + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    if (! record.replaceWithText (text, false, false, "\n"))
        return false;

    if (file.moveFileTo (target))
        return true;

    record.deleteFile();
    return false;
}
#else
bool moveToTrash (const juce::File& file)
{
    return file.moveToTrash();
}
#endif
} // namespace zqpresets
