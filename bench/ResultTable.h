#pragma once

#include <juce_core/juce_core.h>

/** The benchmark's one table: a row a figure, printed as it is measured.
    A benchmark run in another process (in the VM) hands its rows on as
    tagged lines on its standard output, which the main run takes in. */
class ResultTable final
{
public:
    /** forwarding: print rows as tagged lines for a parent run, not for people. */
    explicit ResultTable (bool forwarding = false);

    /** Adds a row and prints it. */
    void add (const juce::String& figure, const juce::String& value, const juce::String& target = {});

    /** Adds the rows that a forwarding run printed among its other output;
        returns how many it found. */
    int addForwardedRows (const juce::String& output);

    /** The rows as Markdown table lines. */
    juce::String markdownRows() const;

private:
    bool forwarding;
    juce::StringArray rows;
};
