/*
 * Finds the factory sounds on disk and lists them in menu order. The root folder holds one folder
 * per machine, and each sound file directly inside becomes an entry named after the file without
 * its extension. A single FolderScan serves the whole walk, so its final verdict covers every
 * folder visited.
 */
#include "FactorySounds.h"

#include "DataFolders.h"
#include "FolderScan.h"
#include "dsp/Machines.h"

#include <algorithm>

namespace zqpresets
{
namespace
{
const juce::String extension (".zqsuono");

/** Where a folder's name stands in the menu: its machine's row, or after every
    machine for a name the table does not have. */
int machineRank (const juce::String& folderName)
{
    const auto m = aur::machineIndex (folderName.toStdString());
    // One past the last valid row, so unknown folders sort behind all known machines.
    return m >= 0 ? m : aur::machineCount;
}

int naturalCompare (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b);
}
} // namespace

juce::File factoryFolder()
{
   #if JUCE_MAC
    return juce::File ("/Library/Application Support/ZQ/ZQ Suoni");
   #elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("ZQ").getChildFile ("ZQ Suoni");
   #else
    return aur::findDataFolder ("zq-aurevo/suoni");
   #endif
}

const FactorySound* FactoryList::find (const juce::String& name) const
{
    // The first match wins, ignoring case and spaces around the wanted name. The pointer refers
    // into this list and is valid only while its sounds stay unchanged.
    for (const auto& sound : sounds)
        if (sound.name.equalsIgnoreCase (name.trim()))
            return &sound;
    return nullptr;
}

FactoryList scanFactorySounds()
{
    return scanFactorySounds (factoryFolder());
}

FactoryList scanFactorySounds (const juce::File& folder)
{
    FactoryList list;
    aur::FolderScan scan;
    if (! scan.enter (folder))
        return list;

    for (const auto& machine : scan.read (folder))
    {
        if (! machine.isFolder || ! scan.enter (machine.file))
            continue;

        std::vector<FactorySound> sounds;
        for (const auto& entry : scan.read (machine.file))
        {
            if (entry.isFolder || ! entry.name.endsWithIgnoreCase (extension))
                continue;
            const auto name = entry.name.dropLastCharacters (extension.length());
            // A file called just ".zqsuono" leaves an empty name; names with a leading dot are
            // hidden files.
            if (name.isEmpty() || name.startsWithChar ('.'))
                continue;
            sounds.push_back ({ machine.name, name, entry.file });
        }
        list.sounds.insert (list.sounds.end(), sounds.begin(), sounds.end());
    }

    std::sort (list.sounds.begin(), list.sounds.end(), [] (const FactorySound& a, const FactorySound& b)
    {
        const auto ra = machineRank (a.machine), rb = machineRank (b.machine);
        if (ra != rb)
            return ra < rb;
        // Unknown folders share one rank, so their names must separate them to keep each one's
        // sounds together. Natural order puts "Pad 2" before "Pad 10".
        if (const auto c = naturalCompare (a.machine, b.machine); c != 0)
            return c < 0;
        return naturalCompare (a.name, b.name) < 0;
    });

    list.incomplete = scan.leftSomethingOut();
    return list;
}
} // namespace zqpresets
