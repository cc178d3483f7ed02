/*
 * Opens a folder through a replaceable function pointer, creating the folder first when it is not
 * there yet.
 */
#include "FolderReveal.h"

namespace aur
{
namespace
{
void openWithDesktop (const juce::File& folder) { folder.startAsProcess(); }
} // namespace

FolderOpener& folderOpener()
{
    static FolderOpener opener = openWithDesktop;
    return opener;
}

void revealFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        folder.createDirectory();

    folderOpener() (folder);
}
} // namespace aur
