/*
 * Builds the impulse response menu as plain data, shows it and carries out the result.
 * describeIrMenu walks the factory tree and then the user tree with one FolderScan, while
 * addFolder appends each listed file to a shared array whose positions give the item ids.
 * showIrMenu turns the description into a popup, and its callback maps the chosen id through
 * actionFor to a file, a dialog or the user folder. Both callbacks run later, so they check that
 * the owner still exists before they use anything else.
 */
#include "IrMenu.h"

#include "FolderReveal.h"
#include "ImpulseChoice.h"
#include "PlatformTexts.h"

#include <algorithm>
#include <functional>

namespace aur
{
namespace
{
// The menu lists what the file dialog offers: the dialog's patterns in both
// letter cases because Linux file names are case sensitive, and the menu compares
// the extension without case, as the readers that open the file do.
const juce::String dialogPatterns (juce::File::areFileNamesCaseSensitive() ? "*.wav;*.WAV;*.aif;*.aiff;*.AIF;*.AIFF"
                                                                          : "*.wav;*.aif;*.aiff");

bool isResponseFile (const juce::String& name)
{
    return name.endsWithIgnoreCase (".wav") || name.endsWithIgnoreCase (".aif") || name.endsWithIgnoreCase (".aiff");
}

// Submenus nest at most six levels below the top folder.
constexpr int maxFolderDepth = 5;

void sortByPath (std::vector<FolderScan::Entry>& entries)
{
    // The scan returns entries in the file system's order, so sorting is what gives the menu a
    // readable order. Siblings share their parent path, so this compares their names.
    std::sort (entries.begin(), entries.end(), [] (const FolderScan::Entry& a, const FolderScan::Entry& b)
    {
        return a.file.getFullPathName().compareIgnoreCase (b.file.getFullPathName()) < 0;
    });
}

/** Subfolders first, then the folder's own files; ids go depth first. */
void addFolder (MenuDescription& menu, const juce::File& folder, int depth, FolderScan& scan,
                juce::Array<juce::File>& files, const juce::String& currentPath)
{
    std::vector<FolderScan::Entry> subfolders, responses;
    // The folder is read to its end before any subfolder is walked, so its own entries draw on the
    // shared limit before those deeper down.
    for (auto& entry : scan.read (folder))
    {
        if (entry.isFolder)
            subfolders.push_back (std::move (entry));
        else if (isResponseFile (entry.name))
            responses.push_back (std::move (entry));
    }
    sortByPath (subfolders);
    sortByPath (responses);

    // A folder reached more than once is listed once: beside its siblings rather
    // than inside one of them, and under its own name rather than a link's. The
    // folders here claim their places before any is walked, real ones before links.
    std::vector<bool> claimed (subfolders.size(), false);
    // With a real folder "Halls" and a link "Best" leading to it, the first pass enters "Halls"
    // and the second gets false for "Best", whichever sorts first.
    for (const bool links : { false, true })
        for (size_t i = 0; i < subfolders.size(); ++i)
        {
            const auto& child = subfolders[i];
            // The name and depth tests come before enter(), which marks a folder as used: one
            // skipped here can still be claimed elsewhere in the tree. The top folder is walked at
            // depth 0; at depth 5 subfolders are still claimed, and the walk at depth 6 claims
            // none.
            if (child.isLink == links && ! child.name.startsWith ("_") && ! child.name.startsWith (".")
                && depth <= maxFolderDepth)
                claimed[i] = scan.enter (child.file);
        }

    for (size_t i = 0; i < subfolders.size(); ++i)
    {
        if (! claimed[i])
            continue;

        const auto& child = subfolders[i];
        MenuDescription submenu;
        addFolder (submenu, child.file, depth + 1, scan, files, currentPath);
        // A submenu without items added no files either, so dropping it leaves no gap in the ids.
        if (countItems (submenu) > 0)
            menu.push_back (MenuEntry::submenu (child.name, std::move (submenu)));
    }

    for (const auto& response : responses)
    {
        // The file is added before its item is made, so the new size is its id: the third file
        // gets id 3 and sits at index 2. Ids start at 1 because a popup menu reports 0 when it is
        // dismissed.
        files.add (response.file);
        const auto ticked = currentPath.isNotEmpty() && response.file.getFullPathName().equalsIgnoreCase (currentPath);
        menu.push_back (MenuEntry::item (files.size(), response.file.getFileNameWithoutExtension(), true, ticked));
    }
}

/** The submenu of one top folder, which is a tree of its own: a user folder that
    links to the factory folder still lists it. */
MenuDescription listTree (const juce::File& top, FolderScan& scan, juce::Array<juce::File>& files,
                          const juce::String& currentPath)
{
    MenuDescription submenu;
    scan.beginTree();
    // Entering the top folder itself means that a link further down leading back to it is refused.
    if (scan.enter (top))
        addFolder (submenu, top, 0, scan, files, currentPath);
    return submenu;
}

void chooseFile (juce::Component::SafePointer<juce::Component> owner, AurevoProcessor& processor, int engine,
                 std::unique_ptr<juce::FileChooser>& chooser, const juce::File& userFolder)
{
    // The user folder may not exist until the user first asks to open it.
    const auto initialFolder = userFolder.isDirectory() ? userFolder : AurevoProcessor::factoryIrFolder();

    // The slot keeps the chooser alive while the dialog is open; a local object would be destroyed
    // as soon as this function returns.
    chooser = std::make_unique<juce::FileChooser> ("Scegli una risposta all'impulso", initialFolder, dialogPatterns, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [owner, &processor, engine] (const juce::FileChooser& fc)
                          {
                              if (owner == nullptr)
                                  return;

                              // A cancelled dialog gives an empty File, which does not exist as a
                              // file, so the engine keeps its response.
                              const auto result = fc.getResult();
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
                       const juce::File& current, FolderScan&& scan)
{
    // A named rvalue reference is an lvalue, so this calls the overload below and not itself.
    return describeIrMenu (engine, factoryFolder, userFolder, current, scan);
}

IrMenu describeIrMenu (int engine, const juce::File& factoryFolder, const juce::File& userFolder,
                       const juce::File& current, FolderScan& scan)
{
    IrMenu menu;
    menu.files = std::make_shared<juce::Array<juce::File>>();
    const auto currentPath = current.getFullPathName();

    menu.entries.push_back (MenuEntry::header ("IR del motore " + juce::String (engine + 1)));

    // The factory folder shows even when empty: it tells the user the install worked.
    if (factoryFolder.isDirectory())
    {
        // The factory tree is read first, so it has first call on the scan's entry limit.
        menu.entries.push_back (MenuEntry::submenu ("IR di fabbrica", listTree (factoryFolder, scan, *menu.files, currentPath)));
    }

    if (userFolder.isDirectory())
    {
        // Unlike the factory folder, a user folder with nothing to list gets no submenu.
        auto submenu = listTree (userFolder, scan, *menu.files, currentPath);
        if (countItems (submenu) > 0)
            menu.entries.push_back (MenuEntry::submenu ("Le mie IR (Musica > ZQ IR)", std::move (submenu)));
    }

    if (! factoryFolder.isDirectory() && ! userFolder.isDirectory())
        menu.entries.push_back (MenuEntry::item (IrMenu::noticeId, platformText::noIrNotice, false));

    // Asked only after both trees, since either one may use up the entries.
    if (scan.leftSomethingOut())
        menu.entries.push_back (MenuEntry::item (IrMenu::moreLeftOutId, "Troppi file: altre IR non elencate", false));

    menu.entries.push_back (MenuEntry::separator());
    menu.entries.push_back (MenuEntry::item (IrMenu::loadFileId, "Carica un file..."));
    menu.entries.push_back (MenuEntry::item (IrMenu::openFolderId, "Apri la cartella ZQ IR"));
    return menu;
}

IrMenuAction actionFor (int id, int numFiles)
{
    // The fixed ids are tested before the file range. The default scan reads at most 10000
    // entries, so file ids stay well below 100000; a larger scan limit must stay below that too.
    if (id == IrMenu::loadFileId)   return IrMenuAction::chooseFile;
    if (id == IrMenu::openFolderId) return IrMenuAction::openFolder;
    if (id >= 1 && id <= numFiles)  return IrMenuAction::useFile;
    // With 3 files, id 3 is a file and id 4 ends here, as do a dismissed menu's 0 and the negative
    // ids of the disabled items.
    return IrMenuAction::nothing;
}

void useIrFile (AurevoProcessor& processor, int engine, const juce::File& file)
{
    // The file is handed over first, so whatever reacts to the switch to IMPULSE runs after the
    // engine was given its new file.
    processor.setIrFile (engine, file);
    chooseImpulse (processor, engine);
}

void showIrMenu (juce::Component& owner, AurevoProcessor& processor, int engine,
                 juce::Component* anchor, std::unique_ptr<juce::FileChooser>& chooser)
{
    const auto userFolder = userIrFolder();
    auto menu = describeIrMenu (engine, AurevoProcessor::factoryIrFolder(), userFolder, processor.getIrFile (engine));

    juce::Component::SafePointer<juce::Component> safe (&owner);
    // The local menu is gone when the callback runs. The shared array keeps the files as they were
    // listed, so a folder that changes meanwhile cannot shift the ids.
    auto files = menu.files;

    toPopupMenu (menu.entries, &owner.getLookAndFeel())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (anchor).withMaximumNumColumns (4),
                        [safe, &processor, &chooser, engine, files, userFolder] (int id)
                        {
                            if (safe == nullptr)
                                return;

                            // useFile comes back only for ids from 1 to the array's size, so id -
                            // 1 is a valid index.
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
