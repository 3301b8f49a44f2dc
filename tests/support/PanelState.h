#pragma once

#include "ControlState.h"
#include "MainComponent.h"
#include "PanelControls.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

/** What every control of the panel shows now, by name. Message thread. */
inline std::map<juce::String, ControlState> snapshot (const PanelControls& controls)
{
    std::map<juce::String, ControlState> states;

    for (auto& [name, control] : controls.all())
        states[name] = stateOf (control);

    return states;
}

/** Waits until everything posted to the panel so far has run: posts a text
    for a label of its own, which is no control of the panel, through the
    panel's queue and waits for it. The queue runs in order, so every earlier
    update has landed once it shows. If it never shows, the test fails and
    stops there. */
inline void waitForPostedUpdates (MainComponent& panel)
{
    static int barriers = 0;
    juce::Label barrier;
    const auto text = "barrier " + juce::String (++barriers);
    panel.showMessageAsync (&barrier, text);

    if (! runMessageLoopUntil ([&] { return barrier.getText() == text; }))
    {
        // An exception ends the test: a failed assertion here would only
        // end this helper, and the test would go on to read a panel that
        // has not caught up.
        ADD_FAILURE() << "what was posted to the panel never landed";
        throw std::runtime_error ("posted updates never landed");
    }
}

/** Expects every control but the named ones to show what it showed before. */
inline void expectUnchangedExcept (const std::map<juce::String, ControlState>& before,
                                   const std::map<juce::String, ControlState>& after,
                                   const juce::StringArray& mayChange)
{
    for (auto& [name, state] : after)
    {
        if (! mayChange.contains (name))
        {
            EXPECT_TRUE (state == before.at (name)) << name << " changed";
        }
    }
}
