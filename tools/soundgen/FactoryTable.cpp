/*
 * Reads a Markdown table into rows and derives a slug from a row. read loads the file and hands
 * its text to parse, which skips lines up to the first one enclosed in bars, takes that as the
 * header, demands a rule next and then makes a Row of each line until the table ends. The first
 * error stops the parse with the earlier rows still in the vector, so callers must go by the
 * return value.
 */
#include "FactoryTable.h"

namespace factory_table
{
namespace
{
juce::StringArray cellsOf (const juce::String& line)
{
    auto inner = line.trim();
    // An empty result tells parse that this is no table line. The length test rejects a lone "|",
    // which both starts and ends with the bar.
    if (! inner.startsWithChar ('|') || ! inner.endsWithChar ('|') || inner.length() < 2)
        return {};
    inner = inner.substring (1, inner.length() - 1);

    juce::StringArray cells;
    cells.addTokens (inner, "|", {});
    cells.trim();
    return cells;
}

bool isRule (const juce::StringArray& cells)
{
    for (const auto& c : cells)
        if (c.isEmpty() || ! c.containsOnly ("-:"))
            return false;
    return true;
}

// Other characters only set gap, and the hyphen waits for the next kept character. So runs
// collapse into one and none leads or trails: " Sala  per archi!" gives "sala-per-archi". An
// accented letter counts as a gap too.
juce::String asciiWords (const juce::String& text)
{
    juce::String out;
    bool gap = false;
    for (auto c : text.toLowerCase())
    {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            if (gap && out.isNotEmpty())
                out << "-";
            out << juce::String::charToString (c);
            gap = false;
        }
        else
            gap = true;
    }
    return out;
}
} // namespace

bool parse (const juce::String& text, std::vector<Row>& rows, juce::String& error)
{
    rows.clear();
    bool inTable = false, pastRule = false;
    int number = 0;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Counts skipped lines as well, so messages and Row::line match the file, starting at 1.
        ++number;
        const auto cells = cellsOf (line);
        if (cells.isEmpty())
        {
            // The first line outside the bars ends the table, and later tables in the text are not
            // read.
            if (inTable)
                break;
            continue;
        }

        if (! inTable)
        {
            inTable = true;   // the header
            continue;
        }
        if (! pastRule)
        {
            pastRule = isRule (cells);
            if (! pastRule)
            {
                error = "line " + juce::String (number) + ": the header is not followed by a rule";
                return false;
            }
            continue;
        }

        if (cells.size() != 5)
        {
            error = "line " + juce::String (number) + ": " + juce::String (cells.size())
                  + " cells, a row has five (name, machine, settings, response, use)";
            return false;
        }

        Row row;
        row.line = number;
        row.name = cells[0];
        row.machine = cells[1];
        row.response = cells[3];
        row.use = cells[4];
        for (const auto& token : juce::StringArray::fromTokens (cells[2], " \t", {}))
        {
            if (token.isEmpty())
                continue;
            const auto eq = token.indexOfChar ('=');
            // Rejects a missing "=" (-1), an empty id (0) and an empty value. "e1_decay=45" splits
            // at index 8; later "=" signs stay in the value.
            if (eq <= 0 || eq == token.length() - 1)
            {
                error = "line " + juce::String (number) + ": \"" + token + "\" is not id=value";
                return false;
            }
            row.settings.push_back ({ token.substring (0, eq), token.substring (eq + 1) });
        }
        rows.push_back (std::move (row));
    }

    // Also catches a header that has no rows below it.
    if (rows.empty())
    {
        error = "no table rows";
        return false;
    }
    return true;
}

bool read (const juce::File& table, std::vector<Row>& rows, juce::String& error)
{
    if (! table.existsAsFile())
    {
        error = table.getFullPathName() + ": no such file";
        return false;
    }
    if (! parse (table.loadFileAsString(), rows, error))
    {
        error = table.getFullPathName() + ": " + error;
        return false;
    }
    return true;
}

juce::String slug (const Row& row)
{
    // Different names can give the same slug, as "A b" and "A-b" do, so the caller has to check
    // for duplicates.
    return asciiWords (row.machine) + "-" + asciiWords (row.name);
}
} // namespace factory_table
