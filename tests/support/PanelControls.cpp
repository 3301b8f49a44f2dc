/*
 * Ties the panel's children to the names and kinds the tests use, relying on the child order
 * matching ControlTable::rows. The constructor walks the children once, checks their types and
 * files them by kind; the typed members and all() are then filled from that, and find() searches
 * the list all() builds. Mismatches are reported as test failures, not thrown.
 */
#include "PanelControls.h"

#include <gtest/gtest.h>

namespace
{
template <typename Type>
Type* childAs (juce::Component& panel, int index)
{
    // A missing child and one of another type both come out as null; the expectation records it
    // and the caller still gets the null.
    auto* child = dynamic_cast<Type*> (panel.getChildComponent (index));
    EXPECT_NE (child, nullptr) << "child " << index << " is not of the expected type";
    return child;
}
} // namespace

PanelControls::PanelControls (juce::Component& panel)
{
    using ControllerDescription::Kind;

    // The controller's controls in the table's order, then "#" and the label.
    EXPECT_EQ (panel.getNumChildComponents(), ControlTable::controlCount + 2);

    // Runs on across all rows, so after the loop it stands at "#", with the label next.
    int index = 0;

    for (const auto& row : ControlTable::rows)
    {
        for (int i = 0; i < row.built(); ++i)
        {
            auto* child = panel.getChildComponent (index++);
            const auto expected = row.isButton() ? dynamic_cast<juce::TextButton*> (child) != nullptr
                                                 : dynamic_cast<juce::Slider*> (child) != nullptr;
            // The index has already moved past this child, hence the - 1.
            EXPECT_TRUE (expected) << "child " << index - 1 << " is not a " << nameOf (row.kind, i);
            // Filed even when the type is wrong, so that later controls keep their places; allOf()
            // then gives null for it.
            ofKind[(size_t) row.kind].push_back (child);
        }
    }

    pads = allOf<juce::TextButton> (Kind::pad);
    ccs = allOf<juce::TextButton> (Kind::ccButton);
    brackets = allOf<juce::TextButton> (Kind::bracketButton);
    encoders = allOf<juce::Slider> (Kind::encoder);
    // front() needs the table to build at least one control of the kind.
    zero = allOf<juce::TextButton> (Kind::zeroButton).front();
    horizontal = allOf<juce::Slider> (Kind::horizontalFader).front();
    vertical = allOf<juce::Slider> (Kind::verticalFader).front();
    restart = childAs<juce::TextButton> (panel, index++);
    label = childAs<juce::Label> (panel, index++);
}

juce::String PanelControls::nameOf (ControllerDescription::Kind kind, int index)
{
    return ControlTable::nameOf (kind, index);
}

std::vector<std::pair<juce::String, juce::Component*>> PanelControls::all() const
{
    std::vector<std::pair<juce::String, juce::Component*>> result;

    for (const auto& row : ControlTable::rows)
        for (size_t i = 0; i < ofKind[(size_t) row.kind].size(); ++i)
            result.emplace_back (nameOf (row.kind, (int) i), ofKind[(size_t) row.kind][i]);

    result.emplace_back ("restart", restart);
    result.emplace_back ("label", label);
    return result;
}

juce::Component* PanelControls::find (const juce::String& name) const
{
    // A name that matches nothing fails the test and returns null, which button() and slider()
    // pass on.
    for (auto& [controlName, control] : all())
        if (controlName == name)
            return control;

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
