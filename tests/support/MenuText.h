#pragma once

#include "MenuDescription.h"

#include <ostream>
#include <string>
#include <vector>

namespace testing_support
{
/** A menu as one readable line per entry, submenu contents indented, so a test
    compares a whole menu at once and a failure shows which row differs. */
inline void appendLines (std::vector<std::string>& lines, const aur::MenuDescription& menu, const std::string& indent = {})
{
    using Kind = aur::MenuEntry::Kind;
    for (const auto& e : menu)
    {
        std::string line = indent;
        switch (e.kind)
        {
            case Kind::header:    line += "header " + e.text.toStdString(); break;
            case Kind::separator: line += "----"; break;
            case Kind::submenu:   line += "submenu " + e.text.toStdString(); break;
            case Kind::item:      line += std::to_string (e.id) + " " + e.text.toStdString(); break;
        }
        if (! e.enabled)
            line += " [disabled]";
        if (e.ticked)
            line += " [ticked]";
        lines.push_back (line);

        if (e.kind == Kind::submenu)
            appendLines (lines, e.children, indent + "  ");
    }
}

inline std::vector<std::string> linesOf (const aur::MenuDescription& menu)
{
    std::vector<std::string> lines;
    appendLines (lines, menu);
    return lines;
}
} // namespace testing_support
