#pragma once

#include "ControllerDescription.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <iterator>
#include <memory>

/** The panel's controls, one row for each kind of control of the controller:
    the component that stands for it, how many are built and how many shown
    (the description's counts), the texts they show, the names the tests find
    them by, and their place in the layout. The panel builds, resets, finds
    and lays out its controls from this; the tests' finder and predictor and
    the benchmark read it too. Constants only: any thread.

    The controller has eight cc buttons, the panel sixteen. cc9 to cc16 are
    kept because the panel's make-up is fixed with sixteen: its children in
    order (which the tests, the pinned layout and the window scripts count
    on) and its reset, which colours all sixteen. No controller number
    reaches them, so the layout gives them no place (they keep their empty
    bounds and are never seen) and no message drives them. */
namespace ControlTable
{
using Kind = ControllerDescription::Kind;

/** The component that stands for a control. */
enum class Component
{
    toggleButton, // a text button that a click toggles
    rotaryKnob, // a rotary slider without a text box
    horizontalSlider, // a linear slider without a text box
    verticalSlider
};

/** Where the shown controls of a kind go in the layout. */
enum class Place
{
    padGrid, // rows of perLine, the first at the top
    ccColumns, // columns of perLine, the first at the left
    bracketRow, // one row above the encoders, sharing its width
    encoderRow, // one row under the bracket buttons, sharing its width
    zeroFaderTop, // the top of the column beside the vertical fader
    zeroFaderBottom, // the bottom of that column
    verticalFaderColumn // the narrow column at the left of the top strip
};

struct Row
{
    Kind kind;
    Component component;
    const char* text; // a button's text, or the start of it that its number follows
    bool numbered; // each control's text ends in its number, from 1
    const char* name; // what the tests call it; numbered from 1 where the kind has more than one
    Place place;
    int perLine; // for a grid or columns: how many controls one line holds

    /** How many controls of this kind the panel holds, and how many of them (the first) are shown and driven. */
    constexpr int built() const { return ControllerDescription::countOf (kind); }
    constexpr int shown() const { return ControllerDescription::shownOf (kind); }
    constexpr bool isButton() const { return component == Component::toggleButton; }
};

/** Every kind of control, in the description's order of kinds: the order the
    panel builds them in, which is the order of its children. */
constexpr Row rows[] = {
    { Kind::pad, Component::toggleButton, "", true, "pad", Place::padGrid, 4 },
    { Kind::ccButton, Component::toggleButton, "cc", true, "cc", Place::ccColumns, 4 },
    { Kind::bracketButton, Component::toggleButton, "[O]", false, "bracket", Place::bracketRow, 0 },
    { Kind::encoder, Component::rotaryKnob, "", false, "encoder", Place::encoderRow, 0 },
    { Kind::zeroButton, Component::toggleButton, "(0)", false, "zero", Place::zeroFaderTop, 0 },
    { Kind::horizontalFader, Component::horizontalSlider, "", false, "horizontal", Place::zeroFaderBottom, 0 },
    { Kind::verticalFader, Component::verticalSlider, "", false, "vertical", Place::verticalFaderColumn, 0 },
};

/** How many kinds there are; a kind's number (static_cast<int> (kind)) is its row's index. */
constexpr int kindCount = (int) std::size (rows);

/** The row of a kind (Kind::none has none). */
constexpr const Row& rowOf (Kind kind) { return rows[(int) kind]; }

/** The row whose controls go in this place. */
constexpr const Row& rowAt (Place place)
{
    for (const auto& row : rows)
        if (row.place == place)
            return row;

    return rows[0];
}

/** The panel's controls of each kind, in order, indexed by the kind's number. */
using ControlsOfKind = std::array<juce::Array<juce::Component*>, (size_t) kindCount>;

/** The order the reset posts in: the cc buttons first, then the others as built. */
constexpr Kind resetOrder[] = { Kind::ccButton, Kind::pad, Kind::bracketButton, Kind::encoder, Kind::zeroButton, Kind::horizontalFader, Kind::verticalFader };

/** The text a control shows: "cc3" for ccButton 2, "(0)" for the zero button; empty for a slider. Any thread. */
juce::String textOf (Kind kind, int index);

/** The tests' name of a control: "cc3" for ccButton 2, "zero" for the zero button. Any thread. */
juce::String nameOf (Kind kind, int index);

/** The style a slider of this kind is built with. Any thread. */
juce::Slider::SliderStyle sliderStyleOf (Kind kind);

/** A new control of this kind and number, as the panel builds it (text or
    style; no listener, nothing more). Message thread. */
std::unique_ptr<juce::Component> makeControl (Kind kind, int index);
} // namespace ControlTable
