/*
 * Describes a menu as a tree of plain entries and turns it into a juce::PopupMenu. The factory
 * functions set only the fields their kind needs, and toPopupMenu calls itself for each submenu.
 */
#include "MenuDescription.h"

namespace aur
{
MenuEntry MenuEntry::item (int id, const juce::String& text, bool enabled, bool ticked)
{
    MenuEntry e;
    e.kind = Kind::item;
    e.id = id;
    e.text = text;
    e.enabled = enabled;
    e.ticked = ticked;
    return e;
}

MenuEntry MenuEntry::header (const juce::String& text)
{
    MenuEntry e;
    e.kind = Kind::header;
    e.text = text;
    return e;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry e;
    e.kind = Kind::separator;
    return e;
}

MenuEntry MenuEntry::submenu (const juce::String& text, std::vector<MenuEntry> children)
{
    MenuEntry e;
    e.kind = Kind::submenu;
    e.text = text;
    // The children arrive by value and are moved on, so a caller that moves its list in copies no
    // subtree.
    e.children = std::move (children);
    return e;
}

// Headers count as well, and a submenu counts as one whatever it holds: a header, a separator and
// a submenu of five items give 2.
int countItems (const MenuDescription& menu)
{
    int n = 0;
    for (const auto& e : menu)
        if (e.kind != MenuEntry::Kind::separator)
            ++n;
    return n;
}

juce::PopupMenu toPopupMenu (const MenuDescription& menu, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu result;
    result.setLookAndFeel (lookAndFeel);

    for (const auto& e : menu)
    {
        switch (e.kind)
        {
            case MenuEntry::Kind::item:      result.addItem (e.id, e.text, e.enabled, e.ticked); break;
            case MenuEntry::Kind::header:    result.addSectionHeader (e.text); break;
            case MenuEntry::Kind::separator: result.addSeparator(); break;
            // The look and feel is handed down so that nested menus are given it too.
            case MenuEntry::Kind::submenu:   result.addSubMenu (e.text, toPopupMenu (e.children, lookAndFeel), e.enabled); break;
        }
    }
    return result;
}
} // namespace aur
