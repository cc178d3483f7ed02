#include "MenuDescription.h"
#include "MenuText.h"

#include <gtest/gtest.h>

namespace
{
using aur::MenuEntry;

/** Reads a framework menu back into lines of the same form as MenuText. */
void readBack (std::vector<std::string>& lines, const juce::PopupMenu& menu, const std::string& indent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string line = indent;
        if (item.isSeparator)
            line += "----";
        else if (item.isSectionHeader)
            line += "header " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            line += "submenu " + item.text.toStdString();
        else
            line += std::to_string (item.itemID) + " " + item.text.toStdString();
        if (! item.isSeparator && ! item.isEnabled)
            line += " [disabled]";
        if (item.isTicked)
            line += " [ticked]";
        lines.push_back (line);

        if (item.subMenu != nullptr)
            readBack (lines, *item.subMenu, indent + "  ");
    }
}
} // namespace

TEST (MenuDescription, BecomesTheSameFrameworkMenu)
{
    const aur::MenuDescription menu {
        MenuEntry::header ("Head"),
        MenuEntry::item (1, "One"),
        MenuEntry::item (2, "Two", false),
        MenuEntry::item (3, "Three", true, true),
        MenuEntry::separator(),
        MenuEntry::submenu ("Sub", { MenuEntry::item (7, "Deep", true, true), MenuEntry::submenu ("Empty", {}) }),
    };
    juce::LookAndFeel_V4 look;
    const auto popup = aur::toPopupMenu (menu, &look);

    std::vector<std::string> lines;
    readBack (lines, popup);
    auto expected = testing_support::linesOf (menu);
    expected.back() += " [disabled]"; // the framework greys a submenu with nothing in it
    EXPECT_EQ (lines, expected);
    EXPECT_EQ (popup.getNumItems(), aur::countItems (menu));
}
