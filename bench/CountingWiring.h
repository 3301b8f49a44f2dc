#pragma once

#include "ControllerWatch.h"

/** Wiring that only counts: lets a watch pass run over a list of inputs
    without changing anything, to time the pass alone. Any one thread. */
struct CountingWiring final : ControllerWatch::Wiring
{
    void setInputEnabledByName (const juce::String&, bool) override { ++calls; }
    void setInputEnabled (const juce::String&, bool) override { ++calls; }
    void addCallback (const juce::String&) override { ++calls; }
    void removeCallback (const juce::String&) override { ++calls; }
    int calls = 0;
};
