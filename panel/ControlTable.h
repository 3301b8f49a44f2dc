#pragma once

#include "ControllerDescription.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** What the panel makes of each kind of control of the controller: the
    component that stands for it, the texts its controls show, the names the
    tests find them by, how many the panel holds, the order it builds them
    in and the order its reset posts in. The panel builds, resets and finds
    its controls from this; the tests' finder and predictor and the
    benchmark read it too. Where each kind goes on screen is the layout's.
    Constants only: any thread.

    The controller has eight cc buttons, the panel sixteen. cc9 to cc16 are
    kept because the panel's make-up is fixed with sixteen: its children in
    order (which the tests, the pinned layout and the window scripts count
    on) and its reset, which colours all sixteen. No controller number
    reaches them, so the layout gives them no place (they keep their empty
    bounds and are never seen) and no message drives them. */
namespace ControlTable
{
/** The component that stands for a control. */
enum class Component
{
    toggleButton, // a text button that a click toggles
    rotaryKnob, // a rotary slider without a text box
    horizontalSlider, // a linear slider without a text box
    verticalSlider
};

struct Row
{
    ControllerDescription::Kind kind;
    Component component;
    const char* text; // a button's text, or the start of it that its number follows
    bool numbered; // each control's text ends in its number, from 1
    const char* name; // what the tests call it; numbered from 1 where the kind has more than one
    int spare; // controls the panel holds beyond the device's, after them: never shown nor driven
    bool resetFirst; // the reset posts this kind's controls before those of the kinds without it

    /** How many controls of this kind are shown and driven: the device's, the first ones. */
    constexpr int shown() const { return ControllerDescription::countOf (kind); }

    /** How many controls of this kind the panel holds. */
    constexpr int built() const { return shown() + spare; }

    constexpr bool isButton() const { return component == Component::toggleButton; }
};

/** A row for each kind of control, in the order the panel builds them: the
    order of its children, which the tests find them in. The reset posts the
    kinds marked resetFirst first, then the others, each set in this order. */
constexpr Row rows[] = {
    { ControllerDescription::Kind::pad, Component::toggleButton, "", true, "pad", 0, false },
    { ControllerDescription::Kind::ccButton, Component::toggleButton, "cc", true, "cc", 8, true },
    { ControllerDescription::Kind::bracketButton, Component::toggleButton, "[O]", false, "bracket", 0, false },
    { ControllerDescription::Kind::encoder, Component::rotaryKnob, "", false, "encoder", 0, false },
    { ControllerDescription::Kind::zeroButton, Component::toggleButton, "(0)", false, "zero", 0, false },
    { ControllerDescription::Kind::horizontalFader, Component::horizontalSlider, "", false, "horizontal", 0, false },
    { ControllerDescription::Kind::verticalFader, Component::verticalSlider, "", false, "vertical", 0, false },
};

/** The row of a kind; the first row for Kind::none, which has none. */
constexpr const Row& rowOf (ControllerDescription::Kind kind)
{
    for (const auto& row : rows)
        if (row.kind == kind)
            return row;

    return rows[0];
}

/** Where a control comes among the panel's children: the kinds in the order of rows, each with all it holds. */
constexpr int positionOf (ControllerDescription::Kind kind, int index)
{
    int position = 0;

    for (const auto& row : rows)
    {
        if (row.kind == kind)
            return position + index;

        position += row.built();
    }

    return -1;
}

/** How many controls the panel holds in all; "#" and the label come after them. */
constexpr int controlCount = [] {
    int count = 0;

    for (const auto& row : rows)
        count += row.built();

    return count;
}();

/** The panel's controls of each kind, in order, indexed by the kind's number. */
using ControlsOfKind = std::array<juce::Array<juce::Component*>, (size_t) ControllerDescription::kindCount>;

/** The text a control shows: "cc3" for ccButton 2, "(0)" for the zero button; empty for a slider. Any thread. */
juce::String textOf (ControllerDescription::Kind kind, int index);

/** The tests' name of a control: "cc3" for ccButton 2, "zero" for the zero button. Any thread. */
juce::String nameOf (ControllerDescription::Kind kind, int index);

/** The style a slider of this kind is built with. Any thread. */
juce::Slider::SliderStyle sliderStyleOf (ControllerDescription::Kind kind);

/** A new control of this kind and number, as the panel builds it (text or
    style; no listener, nothing more). Message thread. */
std::unique_ptr<juce::Component> makeControl (ControllerDescription::Kind kind, int index);
} // namespace ControlTable
