#pragma once

#include "ControllerWatch.h"

/** Wiring that only counts, and hears every input: lets a watch pass run
    over a list of inputs without changing anything, to time the pass alone.
    Any one thread. */
struct CountingWiring final : ControllerWatch::Wiring, ControllerWatch::Hearing
{
    bool wire (const juce::String&) override
    {
        ++calls;
        return true;
    }

    void unwire (const juce::String&) override { ++calls; }

    bool mayBeHeard (const juce::String&) override { return true; }

    int calls = 0;
};
