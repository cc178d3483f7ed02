#include "SoundMenu.h"

#include "FolderReveal.h"
#include "SoundFiles.h"

namespace zqpresets
{
SoundList readSoundList (const juce::String& plugin)
{
    const auto folder = scanSoundFolder (plugin);

    SoundList list;
    for (const auto& [name, file] : folder.files)
        list.names.add (name);

    list.names.sortNatural();
    list.incomplete = folder.incomplete;
    return list;
}

juce::StringArray listSounds (const juce::String& plugin)
{
    return readSoundList (plugin).names;
}

aur::MenuDescription describeMenu (const juce::String& current, const juce::StringArray& names, bool incomplete)
{
    using aur::MenuEntry;
    aur::MenuDescription menu;

    menu.push_back (MenuEntry::header (current.isNotEmpty() ? "Suono: " + current : juce::String ("I miei suoni")));
    menu.push_back (MenuEntry::item (saveNewId, "Salva come nuovo suono..."));

    // Only a name that is a file exactly, letter case included, can be replaced or removed.
    if (current.isNotEmpty() && names.contains (current, false))
    {
        menu.push_back (MenuEntry::item (overwriteId, "Sovrascrivi \"" + current + "\""));
        menu.push_back (MenuEntry::item (deleteId, "Elimina \"" + current + "\""));
    }

    menu.push_back (MenuEntry::separator());

    if (names.isEmpty())
        menu.push_back (MenuEntry::item (noSoundsId, "Nessun suono salvato", false));

    for (int i = 0; i < names.size(); ++i)
        menu.push_back (MenuEntry::item (firstSoundId + i, names[i], true, names[i] == current));

    if (incomplete)
        menu.push_back (MenuEntry::item (moreLeftOutId, "Troppi file: altri suoni non elencati", false));

    menu.push_back (MenuEntry::separator());
    menu.push_back (MenuEntry::item (openFolderId, "Apri la cartella dei suoni"));
    return menu;
}

MenuOutcome applyMenuChoice (juce::AudioProcessor& processor, const juce::String& plugin, int id,
                             const juce::StringArray& names, const juce::String& current)
{
    switch (id)
    {
        case saveNewId:
            return MenuOutcome::askName;

        case overwriteId:
            overwrite (processor, plugin, current);
            return MenuOutcome::done;

        case deleteId:
            if (const auto file = fileFor (plugin, current); file.existsAsFile())
                moveToTrash (file);
            currentName (processor) = {};
            return MenuOutcome::done;

        case openFolderId:
            aur::revealFolder (folderFor (plugin));
            return MenuOutcome::done;

        default:
            break;
    }

    const auto index = id - firstSoundId;
    if (juce::isPositiveAndBelow (index, names.size()) && load (processor, plugin, names[index]))
        currentName (processor) = names[index];

    return MenuOutcome::done;
}
} // namespace zqpresets
