#include "MainComponent.h"
#include "PanelControls.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct PlacedControl
{
    juce::String name;
    juce::Rectangle<int> bounds;
};

// Where every control lands in a panel of 800 by 600, from the table the
// window scripts read too (one line a control: name x y width height).
std::vector<PlacedControl> pinnedLayout()
{
    const juce::File table (VARNELO_PINNED_LAYOUT);
    // A missing table fails here without stopping: the text then loads as empty and the caller
    // gets an empty layout.
    EXPECT_TRUE (table.existsAsFile()) << "no pinned layout at " << table.getFullPathName();

    const auto isNumber = [] (const juce::String& field) { return field.isNotEmpty() && field.containsOnly ("0123456789"); };
    std::vector<PlacedControl> layout;

    for (auto& line : juce::StringArray::fromLines (table.loadFileAsString()))
    {
        if (line.trim().isEmpty() || line.startsWithChar ('#'))
            continue;

        auto fields = juce::StringArray::fromTokens (line, false);
        fields.removeEmptyStrings();

        // The count is tested first because begin() + 1 needs at least one field. Digits only
        // means that a negative or fractional number is reported, not cut short by getIntValue.
        if (fields.size() != 5 || ! std::all_of (fields.begin() + 1, fields.end(), isNumber))
        {
            ADD_FAILURE() << "not a line of the pinned layout: " << line;
            continue;
        }

        layout.push_back ({ fields[0], { fields[1].getIntValue(), fields[2].getIntValue(), fields[3].getIntValue(), fields[4].getIntValue() } });
    }

    return layout;
}

void expectLayoutAt800x600 (const PanelControls& controls)
{
    const auto layout = pinnedLayout();

    // The table names every control once, cc9 to cc16 with the empty bounds
    // of controls that have no place.
    juce::StringArray pinned, present;

    for (const auto& placed : layout)
        pinned.add (placed.name);

    for (const auto& [name, control] : controls.all())
        present.add (name);

    // Sorting makes list order irrelevant, while a missing, extra or repeated name still shows.
    pinned.sort (false);
    present.sort (false);
    EXPECT_EQ (pinned.joinIntoString (" "), present.joinIntoString (" ")) << "in " << VARNELO_PINNED_LAYOUT;

    for (const auto& placed : layout)
    {
        // A name the panel lacks has already failed the comparison above.
        if (auto* control = controls.find (placed.name))
        {
            EXPECT_EQ (control->getBounds().toString(), placed.bounds.toString()) << placed.name;
        }
    }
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

    // The positions still step by 10 pixels at zero width, so the last two lie beyond the panel's
    // right edge at 30.
    const int bracketX[] = { 18, 28, 38, 48 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (controls.brackets[(size_t) i]->getWidth(), 0);
        EXPECT_EQ (controls.brackets[(size_t) i]->getX(), bracketX[i]);
    }
}

// What the panel is built of, child by child in its child order, written out
// from the controller's face: each button's text and whether a click toggles
// it, each slider's style, text box and range. Read from the children
// themselves, not through the control table the panel builds them from.
TEST (Layout, EachChildIsTheControlItStandsFor)
{
    struct Expected
    {
        juce::String text; // a button's text; empty for a slider or the label
        bool isButton = false, toggles = false;
        juce::Slider::SliderStyle style = juce::Slider::LinearHorizontal;
    };

    std::vector<Expected> expected;
    const auto button = [&] (const juce::String& text, bool toggles = true) { expected.push_back ({ text, true, toggles }); };
    const auto slider = [&] (juce::Slider::SliderStyle style) { expected.push_back ({ {}, false, false, style }); };

    for (int n = 1; n <= 16; ++n)
        button (juce::String (n));

    for (int n = 1; n <= 16; ++n)
        button ("cc" + juce::String (n));

    for (int n = 0; n < 4; ++n)
        button ("[O]");

    for (int n = 0; n < 4; ++n)
        slider (juce::Slider::Rotary);

    button ("(0)");
    slider (juce::Slider::LinearHorizontal);
    slider (juce::Slider::LinearVertical);
    button ("#", false);

    MainComponent panel;
    ASSERT_EQ (panel.getNumChildComponents(), (int) expected.size() + 1); // and the label last
    EXPECT_NE (dynamic_cast<juce::Label*> (panel.getChildComponent ((int) expected.size())), nullptr);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("child " + std::to_string (i) + ", " + (expected[i].isButton ? expected[i].text.toStdString() : "a slider"));
        auto* child = panel.getChildComponent ((int) i);

        if (expected[i].isButton)
        {
            auto* b = dynamic_cast<juce::TextButton*> (child);
            ASSERT_NE (b, nullptr);
            EXPECT_EQ (b->getButtonText(), expected[i].text);
            EXPECT_EQ (b->getClickingTogglesState(), expected[i].toggles);
        }
        else
        {
            auto* s = dynamic_cast<juce::Slider*> (child);
            ASSERT_NE (s, nullptr);
            EXPECT_EQ (s->getSliderStyle(), expected[i].style);
            EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (s->getMinimum(), 0.0);
            EXPECT_EQ (s->getMaximum(), 10.0);
        }
    }
}
