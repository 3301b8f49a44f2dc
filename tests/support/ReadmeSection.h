#pragma once

#include <juce_core/juce_core.h>

/** The lines of the README's section under this heading ("## ..."), up to
    the next heading of that level; none where there is no such heading.
    The README is the one VARNELO_README names. Any thread. */
inline juce::StringArray readmeSection (const juce::String& heading)
{
    juce::StringArray lines, section;
    lines.addLines (juce::File (VARNELO_README).loadFileAsString());
    auto inSection = false;

    for (const auto& line : lines)
    {
        if (line.startsWith ("## "))
            inSection = line == heading;
        else if (inSection)
            section.add (line);
    }

    return section;
}
