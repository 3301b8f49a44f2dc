#include "MainComponent.h"
#include "PanelControls.h"

#include <gtest/gtest.h>

namespace
{
struct PlacedControl
{
    const char* name;
    juce::Rectangle<int> bounds;
};

// Where every placed control lands in a panel of 800 by 600.
const PlacedControl layoutAt800x600[] = {
    { "vertical", { 88, 47, 18, 79 } },
    { "zero", { 106, 47, 160, 64 } },
    { "horizontal", { 106, 111, 160, 31 } },
    { "bracket1", { 360, 47, 79, 42 } },
    { "bracket2", { 449, 47, 79, 42 } },
    { "bracket3", { 538, 47, 79, 42 } },
    { "bracket4", { 627, 47, 79, 42 } },
    { "encoder1", { 360, 89, 79, 53 } },
    { "encoder2", { 449, 89, 79, 53 } },
    { "encoder3", { 538, 89, 79, 53 } },
    { "encoder4", { 627, 89, 79, 53 } },
    { "restart", { 746, 47, 18, 95 } },
    { "cc1", { 58, 181, 97, 69 } },
    { "cc2", { 58, 260, 97, 68 } },
    { "cc3", { 58, 338, 97, 68 } },
    { "cc4", { 58, 416, 97, 68 } },
    { "cc5", { 165, 181, 96, 69 } },
    { "cc6", { 165, 260, 96, 68 } },
    { "cc7", { 165, 338, 96, 68 } },
    { "cc8", { 165, 416, 96, 68 } },
    { "pad1", { 325, 190, 96, 74 } },
    { "pad2", { 431, 190, 97, 74 } },
    { "pad3", { 538, 190, 97, 74 } },
    { "pad4", { 645, 190, 96, 74 } },
    { "pad5", { 325, 274, 96, 75 } },
    { "pad6", { 431, 274, 97, 75 } },
    { "pad7", { 538, 274, 97, 75 } },
    { "pad8", { 645, 274, 96, 75 } },
    { "pad9", { 325, 359, 96, 75 } },
    { "pad10", { 431, 359, 97, 75 } },
    { "pad11", { 538, 359, 97, 75 } },
    { "pad12", { 645, 359, 96, 75 } },
    { "pad13", { 325, 444, 96, 74 } },
    { "pad14", { 431, 444, 97, 74 } },
    { "pad15", { 538, 444, 97, 74 } },
    { "pad16", { 645, 444, 96, 74 } },
    { "label", { 0, 523, 800, 29 } },
};

void expectLayoutAt800x600 (const PanelControls& controls)
{
    for (const auto& placed : layoutAt800x600)
        EXPECT_EQ (controls.find (placed.name)->getBounds(), placed.bounds) << placed.name;

    // cc9 to cc16 have no place.
    using Kind = ControllerDescription::Kind;

    for (int i = ControllerDescription::shownOf (Kind::ccButton); i < ControllerDescription::countOf (Kind::ccButton); ++i)
        EXPECT_TRUE (controls.ccs[(size_t) i]->getBounds().isEmpty()) << PanelControls::nameOf (Kind::ccButton, i);
}
} // namespace

TEST (Layout, EveryControlLandsAtItsPlaceIn800By600)
{
    MainComponent panel;
    EXPECT_EQ (panel.getWidth(), 800);
    EXPECT_EQ (panel.getHeight(), 600);

    expectLayoutAt800x600 (PanelControls (panel));
}

TEST (Layout, AResizeLaysEverythingOutAgain)
{
    MainComponent panel;
    PanelControls controls (panel);

    panel.setSize (1024, 768);
    EXPECT_EQ (controls.zero->getBounds(), juce::Rectangle<int> (136, 60, 205, 82));
    EXPECT_EQ (controls.restart->getBounds(), juce::Rectangle<int> (955, 60, 23, 122));
    EXPECT_EQ (controls.label->getBounds(), juce::Rectangle<int> (0, 670, 1024, 37));

    // Margins stay 5 pixels whatever the size: neighbouring pads are 10 apart.
    EXPECT_EQ (controls.pads[1]->getX() - controls.pads[0]->getRight(), 10);

    panel.setSize (800, 600);
    expectLayoutAt800x600 (controls);
}

TEST (Layout, ATinyPanelLetsControlsVanishWithoutFailing)
{
    MainComponent panel;
    PanelControls controls (panel);

    panel.setSize (30, 20);

    const int bracketX[] = { 18, 28, 38, 48 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (controls.brackets[(size_t) i]->getWidth(), 0);
        EXPECT_EQ (controls.brackets[(size_t) i]->getX(), bracketX[i]);
    }
}
