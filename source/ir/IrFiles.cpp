#include "IrLibrary.h"

#include <cstdlib>

// The library only keeps full paths; the menu lists the factory folder and the
// user's (aur::userIrFolder, beside the menu).

#if ! JUCE_MAC && ! JUCE_WINDOWS
namespace
{
// The package installs the library here; the same relative path under the XDG
// data folders finds a copy installed into another prefix (cmake --install).
constexpr const char* factoryIrSubpath = "zq-aurevo/ir";

// Only a path from the root counts: the framework would also take "~/..." as
// absolute, which the XDG rules do not.
bool isAbsolute (const juce::String& path) { return path.startsWithChar ('/'); }

juce::String environment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

/** The XDG data folders in the order they are searched: the user's own first,
    then the system's. Relative entries are ignored, as the XDG rules ask, so a
    path never depends on the host's working folder. */
juce::StringArray dataFolders()
{
    juce::StringArray folders;

    auto dataHome = environment ("XDG_DATA_HOME");
    if (! isAbsolute (dataHome))
    {
        const auto home = environment ("HOME");
        dataHome = isAbsolute (home) ? home + "/.local/share" : juce::String();
    }
    if (dataHome.isNotEmpty())
        folders.add (dataHome);

    auto dataDirs = environment ("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = "/usr/local/share:/usr/share";
    for (const auto& entry : juce::StringArray::fromTokens (dataDirs, ":", {}))
        if (isAbsolute (entry))
            folders.add (entry);

    return folders;
}
} // namespace
#endif

namespace aur
{
juce::File factoryIrFolder()
{
   #if JUCE_MAC
    return juce::File ("/Library/Application Support/ZQ/ZQ IR");
   #elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("ZQ").getChildFile ("ZQ IR");
   #else
    const auto folders = dataFolders();
    for (const auto& folder : folders)
    {
        const auto candidate = juce::File (folder).getChildFile (factoryIrSubpath);
        if (candidate.isDirectory())
            return candidate;
    }
    // Nothing installed: the place in the last folder searched, which is where the
    // package puts it (/usr/share) unless XDG_DATA_DIRS names other folders; a
    // library outside the folders searched is not listed. The menu then tells
    // the user to install it.
    return folders.isEmpty() ? juce::File() : juce::File (folders[folders.size() - 1]).getChildFile (factoryIrSubpath);
   #endif
}

} // namespace aur
