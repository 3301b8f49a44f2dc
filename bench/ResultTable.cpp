/*
 * Keeps each row as a Markdown line while printing it, and rebuilds rows from another run's tagged
 * output by passing their fields back through add.
 */
#include "ResultTable.h"

#include <iostream>

namespace
{
const juce::String rowTag { "varnelo-benchmark-row" };
}

ResultTable::ResultTable (bool forwardingRows)
    : forwarding (forwardingRows)
{
}

void ResultTable::add (const juce::String& figure, const juce::String& value, const juce::String& target)
{
    // Nothing is escaped here: a "|" in the text would start another cell, so callers must keep it
    // out.
    rows.add ("| " + figure + " | " + value + " | " + target + " |");

    if (forwarding)
        std::cout << rowTag << "\t" << figure << "\t" << value << "\t" << target << std::endl;
    else
        std::cout << figure << ": " << value << (target.isEmpty() ? juce::String() : "   [target: " + target + "]") << std::endl;
}

int ResultTable::addForwardedRows (const juce::String& output)
{
    auto found = 0;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith (rowTag + "\t"))
            continue;

        // After the tag, "A\t5\t" gives "A", "5" and an empty target; an index past the end also
        // reads as empty.
        const auto fields = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("\t", false, false), "\t", {});
        add (fields[0], fields[1], fields[2]);
        ++found;
    }

    return found;
}

juce::String ResultTable::markdownRows() const
{
    return rows.joinIntoString ("\n");
}
