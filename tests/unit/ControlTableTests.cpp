// The control table's places, names and texts, held to the panel's own
// children: the benchmark and the tests' predictor pick children by these
// places, and the tests, the pinned layout and the window scripts name
// controls by these names.
#include "ControlTable.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

namespace
{
using ControllerDescription::Kind;
} // namespace

TEST (ControlTable, EachControlsPlaceIsTheChildThatStandsForIt)
{
    struct Case
    {
        Kind kind;
        int index, child;
        const char* name;
        const char* text; // a button's; empty for a slider
    };

    // The first and last of each kind, and cc8, the last one the device has.
    const Case cases[] = {
        { Kind::pad, 0, 0, "pad1", "1" },
        { Kind::pad, 15, 15, "pad16", "16" },
        { Kind::ccButton, 0, 16, "cc1", "cc1" },
        { Kind::ccButton, 7, 23, "cc8", "cc8" },
        { Kind::ccButton, 15, 31, "cc16", "cc16" },
        { Kind::bracketButton, 0, 32, "bracket1", "[O]" },
        { Kind::bracketButton, 3, 35, "bracket4", "[O]" },
        { Kind::encoder, 0, 36, "encoder1", "" },
        { Kind::encoder, 3, 39, "encoder4", "" },
        { Kind::zeroButton, 0, 40, "zero", "(0)" },
        { Kind::horizontalFader, 0, 41, "horizontal", "" },
        { Kind::verticalFader, 0, 42, "vertical", "" },
    };

    MainComponent panel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ControlTable::positionOf (c.kind, c.index), c.child);
        EXPECT_EQ (ControlTable::nameOf (c.kind, c.index), c.name);
        EXPECT_EQ (ControlTable::textOf (c.kind, c.index), c.text);

        auto* child = panel.getChildComponent (c.child);
        ASSERT_NE (child, nullptr);

        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            EXPECT_EQ (button->getButtonText(), c.text);
        else
            EXPECT_NE (dynamic_cast<juce::Slider*> (child), nullptr);
    }

    // "#" and the label come after every control.
    EXPECT_EQ (ControlTable::controlCount, 43);
    auto* restart = dynamic_cast<juce::TextButton*> (panel.getChildComponent (43));
    ASSERT_NE (restart, nullptr);
    EXPECT_EQ (restart->getButtonText(), "#");
}

// The device's controls are shown and driven; the panel holds eight cc
// buttons more, which neither is.
TEST (ControlTable, ThePanelHoldsEightCcButtonsMoreThanTheDeviceHas)
{
    struct Case
    {
        Kind kind;
        int onDevice, onPanel;
    };

    const Case cases[] = {
        { Kind::pad, 16, 16 },
        { Kind::ccButton, 8, 16 },
        { Kind::bracketButton, 4, 4 },
        { Kind::encoder, 4, 4 },
        { Kind::zeroButton, 1, 1 },
        { Kind::horizontalFader, 1, 1 },
        { Kind::verticalFader, 1, 1 },
        { Kind::none, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.kind);
        EXPECT_EQ (ControllerDescription::countOf (c.kind), c.onDevice);

        if (c.kind != Kind::none)
        {
            EXPECT_EQ (ControlTable::rowOf (c.kind).shown(), c.onDevice);
            EXPECT_EQ (ControlTable::rowOf (c.kind).built(), c.onPanel);
        }
    }

    EXPECT_EQ (ControllerDescription::totalCount, 35);
}
