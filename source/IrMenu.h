#pragma once

#include "FolderScan.h"
#include "MenuDescription.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The "SCEGLI IR" menu of an engine: the factory and user impulse responses as
    nested submenus, loading any file through a dialog, opening the user folder.
    Message thread only. */
namespace aur
{
struct IrMenu
{
    static constexpr int loadFileId = 100000;
    static constexpr int openFolderId = 100001;
    static constexpr int noticeId = -1;
    static constexpr int moreLeftOutId = -2;

    MenuDescription entries;
    /** Item id n stands for files[n - 1]; shared with the menu's result callback. */
    std::shared_ptr<juce::Array<juce::File>> files;
};

/** "ZQ IR" in the user's music folder (created only on request). */
juce::File userIrFolder();

/** Lists both folders for `engine` (0 or 1), ticking the file `current`.
    Both folders share the scan's entries: when they run out, the menu ends with
    a disabled item saying that more were left out. */
IrMenu describeIrMenu (int engine, const juce::File& factoryFolder, const juce::File& userFolder,
                       const juce::File& current, FolderScan& scan);
IrMenu describeIrMenu (int engine, const juce::File& factoryFolder, const juce::File& userFolder,
                       const juce::File& current, FolderScan&& scan = FolderScan());

enum class IrMenuAction { nothing, useFile, chooseFile, openFolder };

/** What the menu's result `id` asks for, given `numFiles` listed files. */
IrMenuAction actionFor (int id, int numFiles);

/** Hands `file` to `engine` and, unless it already runs IMPULSE, switches it
    to IMPULSE playing forward (chooseImpulse). */
void useIrFile (AurevoProcessor& processor, int engine, const juce::File& file);

/** Opens the menu of `engine` under `anchor` for the editor `owner`. `chooser`
    is the owner's dialog slot, so a dialog outlives the menu; it is only touched
    while `owner` exists. */
void showIrMenu (juce::Component& owner, AurevoProcessor& processor, int engine,
                 juce::Component* anchor, std::unique_ptr<juce::FileChooser>& chooser);
} // namespace aur
