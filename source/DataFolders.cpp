/*
 * Builds the list of data folders from the environment and looks a subpath up in it. Each lookup
 * reads the variables again, so nothing is cached between calls.
 */
#include "DataFolders.h"

#include <cstdlib>

namespace aur
{
namespace
{
// Only a path from the root counts: the framework would also take "~/..." as
// absolute, which the XDG rules do not.
bool isAbsolute (const juce::String& path) { return path.startsWithChar ('/'); }

juce::String environment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}
} // namespace

juce::StringArray xdgDataFolders()
{
    juce::StringArray folders;

    auto dataHome = environment ("XDG_DATA_HOME");
    if (! isAbsolute (dataHome))
    {
        const auto home = environment ("HOME");
        // An unset or relative HOME leaves dataHome empty, and the list then starts with the
        // XDG_DATA_DIRS entries.
        dataHome = isAbsolute (home) ? home + "/.local/share" : juce::String();
    }
    if (dataHome.isNotEmpty())
        folders.add (dataHome);

    auto dataDirs = environment ("XDG_DATA_DIRS");
    // Only an unset or empty variable takes the defaults: with "share:/opt/share" the first entry
    // is dropped and /opt/share alone remains.
    if (dataDirs.isEmpty())
        dataDirs = "/usr/local/share:/usr/share";
    for (const auto& entry : juce::StringArray::fromTokens (dataDirs, ":", {}))
        if (isAbsolute (entry))
            folders.add (entry);

    return folders;
}

juce::File findDataFolder (const juce::String& subpath)
{
    const auto folders = xdgDataFolders();
    for (const auto& folder : folders)
    {
        const auto candidate = juce::File (folder).getChildFile (subpath);
        if (candidate.isDirectory())
            return candidate;
    }
    // The list is empty when neither variable nor HOME gives an absolute path.
    return folders.isEmpty() ? juce::File() : juce::File (folders[folders.size() - 1]).getChildFile (subpath);
}
} // namespace aur
