#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The table of factory sounds (resources/sounds/factory-sounds.md): a
    Markdown table whose rows after the header are the sounds. Read by the
    generator and by the tests, so both see the same rows. */
namespace factory_table
{
struct Setting
{
    juce::String id, value;   // "e1_decay", "45": the value as the plug-in displays it
};

struct Row
{
    int line = 0;             // in the table file, for messages
    juce::String name;
    juce::String machine;     // engine 1's machine, by its name
    std::vector<Setting> settings;
    juce::String response;    // IMPULSE: the file's path in the factory library
    juce::String use;
};

/** The rows of the table text, in order; false with `error` (naming the line)
    for a row that does not have the five cells or a setting that is not id=value. */
bool parse (const juce::String& text, std::vector<Row>& rows, juce::String& error);

bool read (const juce::File& table, std::vector<Row>& rows, juce::String& error);

/** The row's LV2 preset name: ASCII letters and digits of the machine and the
    name, in lower case, joined by '-' ("hall-sala-per-archi"). */
juce::String slug (const Row& row);
} // namespace factory_table
