/*
 * Builds the impulse-response menu of one engine as plain data, shows it and carries out the
 * choice. describeIrMenu() walks the factory and user folders through addFolder(), which appends
 * each listed file to one shared array and gives its entry the array's new size as id.
 * showIrMenu() keeps that array alive until the menu answers, and actionFor() turns the returned
 * id into an action. A file picked in the menu and one picked in the dialog both end in
 * useIrFile().
 */
#include "IrMenu.h"

#include "FolderReveal.h"
#include "ImpulseChoice.h"
#include "PlatformTexts.h"

#include <functional>

namespace aur
{
namespace
{
// The menu lists what the file dialog offers, in both letter cases because Linux
// file names are case sensitive.
const juce::String menuPatterns ("*.wav;*.WAV;*.aif;*.aiff;*.AIF;*.AIFF");
// Copies menuPatterns, so it must stay below it: globals of one file are initialised in the order
// they are written.
const juce::String dialogPatterns (juce::File::areFileNamesCaseSensitive() ? menuPatterns
                                                                          : juce::String ("*.wav;*.aif;*.aiff"));

// Submenus nest at most six levels below the top folder.
constexpr int maxFolderDepth = 5;

// Lists one level only, since addFolder() does the recursion. Sorting on the full path gives the
// entries a settled order, whatever order the system returns.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& patterns)
{
    auto children = folder.findChildFiles (whatToFind, false, patterns);
    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
    return children;
}

/** Subfolders first, then the folder's own files; ids go depth first. */
void addFolder (MenuDescription& menu, const juce::File& folder, int depth,
                juce::Array<juce::File>& files, const juce::String& currentPath)
{
    for (const auto& child : sortedChildren (folder, juce::File::findDirectories, "*"))
    {
        const auto name = child.getFileName();
        // The top folder is walked at depth 0, so a walk at depth 5 still opens its subfolders
        // (level six) and one at depth 6 skips them all. The limit also ends a walk through
        // folders that link back to themselves.
        if (name.startsWith ("_") || name.startsWith (".") || depth > maxFolderDepth)
            continue;

        MenuDescription submenu;
        addFolder (submenu, child, depth + 1, files, currentPath);
        if (countItems (submenu) > 0)
            menu.push_back (MenuEntry::submenu (name, std::move (submenu)));
    }

    for (const auto& file : sortedChildren (folder, juce::File::findFiles, menuPatterns))
    {
        // Added before the size is read, so ids start at 1 and the file for an id sits at id - 1.
        // The array runs on through subfolders and from the factory folder to the user's: after 3
        // factory files the first user file gets 4.
        files.add (file);
        const auto ticked = currentPath.isNotEmpty() && file.getFullPathName().equalsIgnoreCase (currentPath);
        menu.push_back (MenuEntry::item (files.size(), file.getFileNameWithoutExtension(), true, ticked));
    }
}

void chooseFile (juce::Component::SafePointer<juce::Component> owner, AurevoProcessor& processor, int engine,
                 std::unique_ptr<juce::FileChooser>& chooser, const juce::File& userFolder)
{
    const auto initialFolder = userFolder.isDirectory() ? userFolder : AurevoProcessor::factoryIrFolder();

    // The caller's pointer owns the chooser because launchAsync() returns at once and the dialog
    // needs the object until it closes; a new choice replaces the previous chooser.
    chooser = std::make_unique<juce::FileChooser> ("Scegli una risposta all'impulso", initialFolder, dialogPatterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [owner, &processor, engine] (const juce::FileChooser& fc)
                          {
                              if (owner == nullptr)
                                  return;

                              const auto result = fc.getResult();
                              // A cancelled dialog yields an empty File, which fails this test and
                              // leaves the engine as it was.
                              if (result.existsAsFile())
                                  useIrFile (processor, engine, result);
                          });
}
} // namespace

juce::File userIrFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("ZQ IR");
}

IrMenu describeIrMenu (int engine, const juce::File& factoryFolder, const juce::File& userFolder,
                       const juce::File& current)
{
    IrMenu menu;
    menu.files = std::make_shared<juce::Array<juce::File>>();
    const auto currentPath = current.getFullPathName();

    menu.entries.push_back (MenuEntry::header ("IR del motore " + juce::String (engine + 1)));

    // The factory folder shows even when empty: it tells the user the install worked.
    if (factoryFolder.isDirectory())
    {
        MenuDescription submenu;
        addFolder (submenu, factoryFolder, 0, *menu.files, currentPath);
        menu.entries.push_back (MenuEntry::submenu ("IR di fabbrica", std::move (submenu)));
    }

    if (userFolder.isDirectory())
    {
        MenuDescription submenu;
        addFolder (submenu, userFolder, 0, *menu.files, currentPath);
        if (countItems (submenu) > 0)
            menu.entries.push_back (MenuEntry::submenu ("Le mie IR (Musica > ZQ IR)", std::move (submenu)));
    }

    if (! factoryFolder.isDirectory() && ! userFolder.isDirectory())
        menu.entries.push_back (MenuEntry::item (IrMenu::noticeId, platformText::noIrNotice, false));

    menu.entries.push_back (MenuEntry::separator());
    menu.entries.push_back (MenuEntry::item (IrMenu::loadFileId, "Carica un file..."));
    menu.entries.push_back (MenuEntry::item (IrMenu::openFolderId, "Apri la cartella ZQ IR"));
    return menu;
}

// With 3 files, ids 1 to 3 choose a file. The fixed entries are tested first, so their ids must
// lie outside the range the listed files can reach. The 0 of a dismissed menu falls through to
// nothing.
IrMenuAction actionFor (int id, int numFiles)
{
    if (id == IrMenu::loadFileId)   return IrMenuAction::chooseFile;
    if (id == IrMenu::openFolderId) return IrMenuAction::openFolder;
    if (id >= 1 && id <= numFiles)  return IrMenuAction::useFile;
    return IrMenuAction::nothing;
}

void useIrFile (AurevoProcessor& processor, int engine, const juce::File& file)
{
    processor.setIrFile (engine, file);
    chooseImpulse (processor, engine);
}

// Returns before the user chooses. The callback holds processor and chooser by reference and
// checks only owner, so both must live at least as long as owner.
void showIrMenu (juce::Component& owner, AurevoProcessor& processor, int engine,
                 juce::Component* anchor, std::unique_ptr<juce::FileChooser>& chooser)
{
    const auto userFolder = userIrFolder();
    auto menu = describeIrMenu (engine, AurevoProcessor::factoryIrFolder(), userFolder, processor.getIrFile (engine));

    juce::Component::SafePointer<juce::Component> safe (&owner);
    auto files = menu.files;

    toPopupMenu (menu.entries, &owner.getLookAndFeel())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (anchor).withMaximumNumColumns (4),
                        [safe, &processor, &chooser, engine, files, userFolder] (int id)
                        {
                            if (safe == nullptr)
                                return;

                            switch (actionFor (id, files->size()))
                            {
                                case IrMenuAction::useFile:    useIrFile (processor, engine, (*files)[id - 1]); break;
                                case IrMenuAction::chooseFile: chooseFile (safe, processor, engine, chooser, userFolder); break;
                                case IrMenuAction::openFolder: revealFolder (userFolder); break;
                                case IrMenuAction::nothing:    break;
                            }
                        });
}
} // namespace aur
