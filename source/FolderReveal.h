#pragma once

#include <juce_core/juce_core.h>

namespace aur
{
/** Shows a folder in the desktop's file browser. A plain function pointer so a
    test can watch the call instead of starting a file manager. */
using FolderOpener = void (*) (const juce::File& folder);

/** The opener revealFolder uses; by default the file's own startAsProcess. */
FolderOpener& folderOpener();

/** Creates `folder` when it is missing (a failure shows as an empty browser
    window, so it is not reported) and opens it. Message thread. */
void revealFolder (const juce::File& folder);
} // namespace aur
