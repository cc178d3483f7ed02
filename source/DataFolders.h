#pragma once

#include <juce_core/juce_core.h>

/** The freedesktop.org data folders a packaged library is looked up in. The
    package puts its data under /usr/share; a copy installed into another prefix
    (cmake --install --prefix ~/.local) is found under the same relative path. */
namespace aur
{
/** $XDG_DATA_HOME (default ~/.local/share), then each folder of $XDG_DATA_DIRS
    (default /usr/local/share:/usr/share), in the order they are searched.
    Relative entries are ignored, as the XDG rules ask, so a path never depends
    on the host's working folder. */
juce::StringArray xdgDataFolders();

/** The first `subpath` that exists as a folder under the data folders; with
    none there, the one under the last folder searched (where the package puts
    it, unless XDG_DATA_DIRS names other folders), so a library outside the
    folders searched is never listed. */
juce::File findDataFolder (const juce::String& subpath);
} // namespace aur
