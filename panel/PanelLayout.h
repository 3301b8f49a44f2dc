#pragma once

#include "ControlTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the panel's controls go: faders, "(0)", the "[O]" buttons over the
    encoders and "#" in the top strip, the two cc columns and the pad grid
    below, the message label along the bottom, all in proportion to the area. */
namespace PanelLayout
{
/** The controls to place: the controller's, by kind, then "#" and the
    label. A missing element of a kind leaves its place empty. */
struct Controls
{
    const ControlTable::ControlsOfKind& ofKind;
    juce::Component& restartButton;
    juce::Component& messageLabel;
};

/** Sets every control's bounds within the area. Message thread. */
void place (const Controls& controls, juce::Rectangle<float> area);
} // namespace PanelLayout
