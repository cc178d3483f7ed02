#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace aur
{
/** One row of a popup menu kept as plain data, so the rules that build a menu
    can be read and checked without opening a window. */
struct MenuEntry
{
    enum class Kind { item, header, separator, submenu };

    Kind kind = Kind::item;
    int id = 0;                         // items only
    juce::String text;                  // everything but separators
    bool enabled = true;                // items and submenus
    bool ticked = false;                // items only
    std::vector<MenuEntry> children;    // submenus only

    static MenuEntry item (int id, const juce::String& text, bool enabled = true, bool ticked = false);
    static MenuEntry header (const juce::String& text);
    static MenuEntry separator();
    static MenuEntry submenu (const juce::String& text, std::vector<MenuEntry> children);
};

using MenuDescription = std::vector<MenuEntry>;

/** Entries that are not separators: what juce::PopupMenu::getNumItems would count. */
int countItems (const MenuDescription& menu);

/** The framework menu for a description. A top-level menu window does not
    inherit its target's look and feel, so the caller passes the one to draw with. */
juce::PopupMenu toPopupMenu (const MenuDescription& menu, juce::LookAndFeel* lookAndFeel = nullptr);
} // namespace aur
