/*
 * Takes a panel's child list apart into typed pointers, so a test can reach a control by type and
 * position or by a short name. The constructor walks the children once, in the order the panel
 * added them; all() lists the stored pointers again in that order, and find() searches that list
 * by name. The pointers are borrowed from the panel, so the panel must outlive this object.
 */
#include "PanelControls.h"

#include <gtest/gtest.h>

namespace
{
// Gives null, with a test failure recorded, both for a child of another type and for an index past
// the last child. The failure does not end the test, so the null is stored and the remaining
// children are still looked up.
template <typename Type>
Type* childAs (juce::Component& panel, int index)
{
    auto* child = dynamic_cast<Type*> (panel.getChildComponent (index));
    EXPECT_NE (child, nullptr) << "child " << index << " is not of the expected type";
    return child;
}
} // namespace

PanelControls::PanelControls (juce::Component& panel)
{
    using ControllerDescription::countOf;
    using Kind = ControllerDescription::Kind;

    // The controller's controls, then "#" and the label.
    EXPECT_EQ (panel.getNumChildComponents(), ControllerDescription::controlCount + 2);

    // One index runs on through every block below, so the order of the blocks is the order of the
    // children: with 16 pads, ccs[0] is child 16. A control added to the panel needs its line at
    // the matching place here and in all().
    int index = 0;

    for (int i = 0; i < countOf (Kind::pad); ++i)
        pads.push_back (childAs<juce::TextButton> (panel, index++));

    for (int i = 0; i < countOf (Kind::ccButton); ++i)
        ccs.push_back (childAs<juce::TextButton> (panel, index++));

    for (int i = 0; i < countOf (Kind::bracketButton); ++i)
        brackets.push_back (childAs<juce::TextButton> (panel, index++));

    for (int i = 0; i < countOf (Kind::encoder); ++i)
        encoders.push_back (childAs<juce::Slider> (panel, index++));

    zero = childAs<juce::TextButton> (panel, index++);
    horizontal = childAs<juce::Slider> (panel, index++);
    vertical = childAs<juce::Slider> (panel, index++);
    restart = childAs<juce::TextButton> (panel, index++);
    label = childAs<juce::Label> (panel, index++);
}

// Counts from one where the index counts from zero: pad 0 is "pad1". The kinds with a single
// control ignore the index, and Kind::none gives an empty string.
juce::String PanelControls::nameOf (ControllerDescription::Kind kind, int index)
{
    using Kind = ControllerDescription::Kind;
    const auto number = juce::String (index + 1);

    switch (kind)
    {
        case Kind::pad:
            return "pad" + number;
        case Kind::ccButton:
            return "cc" + number;
        case Kind::bracketButton:
            return "bracket" + number;
        case Kind::encoder:
            return "encoder" + number;
        case Kind::zeroButton:
            return "zero";
        case Kind::horizontalFader:
            return "horizontal";
        case Kind::verticalFader:
            return "vertical";
        case Kind::none:
            break;
    }

    return {};
}

// The order must stay the child order, because expectPanelShows() compares entry i with the
// predicted state of child i.
std::vector<std::pair<juce::String, juce::Component*>> PanelControls::all() const
{
    using Kind = ControllerDescription::Kind;
    std::vector<std::pair<juce::String, juce::Component*>> result;

    for (size_t i = 0; i < pads.size(); ++i)
        result.emplace_back (nameOf (Kind::pad, (int) i), pads[i]);

    for (size_t i = 0; i < ccs.size(); ++i)
        result.emplace_back (nameOf (Kind::ccButton, (int) i), ccs[i]);

    for (size_t i = 0; i < brackets.size(); ++i)
        result.emplace_back (nameOf (Kind::bracketButton, (int) i), brackets[i]);

    for (size_t i = 0; i < encoders.size(); ++i)
        result.emplace_back (nameOf (Kind::encoder, (int) i), encoders[i]);

    result.emplace_back (nameOf (Kind::zeroButton, 0), zero);
    result.emplace_back (nameOf (Kind::horizontalFader, 0), horizontal);
    result.emplace_back (nameOf (Kind::verticalFader, 0), vertical);
    result.emplace_back ("restart", restart);
    result.emplace_back ("label", label);
    return result;
}

juce::Component* PanelControls::find (const juce::String& name) const
{
    for (auto& [controlName, control] : all())
        if (controlName == name)
            return control;

    // A misspelt name fails the test here; button() and slider() then pass the null on, as a
    // dynamic_cast of null is null.
    ADD_FAILURE() << "no control named " << name;
    return nullptr;
}

juce::Colour fillOf (const juce::Component* button)
{
    return button->findColour (juce::TextButton::buttonColourId);
}

juce::Colour thumbOf (const juce::Component* slider)
{
    return slider->findColour (juce::Slider::thumbColourId);
}
