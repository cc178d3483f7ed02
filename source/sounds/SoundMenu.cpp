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

namespace
{
aur::MenuEntry factorySubmenu (const juce::String& current, const FactoryList& factory)
{
    using aur::MenuEntry;
    std::vector<MenuEntry> machines;
    for (size_t i = 0; i < factory.sounds.size(); ++i)
    {
        const auto& sound = factory.sounds[i];
        if (machines.empty() || machines.back().text != sound.machine)
            machines.push_back (MenuEntry::submenu (sound.machine, {}));
        machines.back().children.push_back (MenuEntry::item (firstFactoryId + (int) i, sound.name, true,
                                                             sound.name == current));
    }

    if (factory.incomplete)
        machines.push_back (MenuEntry::item (moreLeftOutId, "Troppi file: altri suoni non elencati", false));

    return MenuEntry::submenu ("Suoni di fabbrica", std::move (machines));
}
} // namespace

aur::MenuDescription describeMenu (const juce::String& current, const juce::StringArray& names, bool incomplete,
                                   const FactoryList& factory)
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

    if (! factory.sounds.empty())
    {
        menu.push_back (factorySubmenu (current, factory));
        menu.push_back (MenuEntry::separator());
    }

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
                             const juce::StringArray& names, const juce::String& current,
                             const FactoryList& factory)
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

    // A factory sound loads as any sound file does; it stays where it is,
    // read-only, and a save after it goes to the user's folder.
    if (const auto f = id - firstFactoryId; juce::isPositiveAndBelow (f, (int) factory.sounds.size()))
    {
        const auto& sound = factory.sounds[(size_t) f];
        if (loadFile (processor, sound.file))
            currentName (processor) = sound.name;
        return MenuOutcome::done;
    }

    const auto index = id - firstSoundId;
    if (juce::isPositiveAndBelow (index, names.size()) && load (processor, plugin, names[index]))
        currentName (processor) = names[index];

    return MenuOutcome::done;
}
} // namespace zqpresets
