#pragma once

#include "PanelControls.h"
#include "PredictedPanel.h"
#include "RandomMessages.h"

#include <gtest/gtest.h>

/** Expects every child of the panel to show what the prediction says, which
    it works out in literals from the messages (so nothing lost, doubled or
    overtaken on the way to the screen passes, and neither does a mapping
    that went wrong), and that the script reached every control the
    controller shows, so that the check covers them all. Message thread. */
inline void expectPanelShows (const PredictedPanel& expected, const PanelControls& controls)
{
    const auto children = controls.all();
    ASSERT_EQ (children.size(), (size_t) PredictedPanel::childCount);

    for (size_t i = 0; i < children.size(); ++i)
    {
        const auto& [name, control] = children[i];
        const auto shown = stateOf (control);
        const auto& e = expected.states()[i];
        EXPECT_TRUE (shown == e) << name << " shows state " << shown.buttonState << ", colour " << shown.colour.toDisplayString (true)
                                 << ", value " << shown.value << ", text '" << shown.text << "'; expected state " << e.buttonState
                                 << ", colour " << e.colour.toDisplayString (true) << ", value " << e.value << ", text '" << e.text << "'";
    }

    EXPECT_EQ (expected.controlsReached(), ControllerDescription::totalCount);
}
