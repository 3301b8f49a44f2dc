#pragma once

#include "ControllerWatch.h"

/** Wiring that only counts: lets a watch pass run over a list of inputs
    without changing anything, to time the pass alone. Any one thread. */
struct CountingWiring final : ControllerWatch::Wiring
{
    bool wire (const juce::String&) override
    {
        ++calls;
        return true;
    }

    void unwire (const juce::String&) override { ++calls; }
    int calls = 0;
};
