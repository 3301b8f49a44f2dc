/*
 * Checks how the panel's controls change through posted updates: nothing shows until the message
 * loop runs, and updates land in the order they were posted. Each test queues changes with the
 * panel's Async calls or resetControlColours, lets waitForPostedUpdates run the loop, then reads
 * states, colours and values back from the controls. An expectation placed before that wait sees
 * the panel as it was before the updates. The two helpers pick the controls a reset recolours and
 * read the colour that matters for each.
 */
#include "PanelState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Filters by the names in the control list, leaving out the two controls that a reset does not
// touch. The pointers are borrowed from the panel, so the list is of use only while that panel
// lives.
std::vector<juce::Component*> mirroredControls (const PanelControls& controls)
{
    std::vector<juce::Component*> mirrored;

    for (auto& [name, control] : controls.all())
        if (name != "restart" && name != "label")
            mirrored.push_back (control);

    return mirrored;
}

// A slider takes its colour on the thumb and a button on its fill, so the cast decides which one
// is read.
juce::Colour colourOf (juce::Component* control)
{
    return dynamic_cast<juce::Slider*> (control) != nullptr ? thumbOf (control) : fillOf (control);
}
} // namespace

TEST (PostedUpdates, TheStartUpColouringLandsOnlyOnceTheLoopRuns)
{
    MainComponent panel;
    PanelControls controls (panel);
    // Both colours are read before the loop has run, as the baseline that shows the start-up
    // colouring passes these two by.
    const auto restartColour = fillOf (controls.restart);
    const auto labelColour = controls.label->findColour (juce::Label::textColourId);

    // Fails if the constructor coloured the controls directly instead of posting the change.
    for (auto* control : mirroredControls (controls))
        EXPECT_NE (colourOf (control), juce::Colours::darkred) << control->getName();

    EXPECT_EQ (controls.label->getText(), juce::String());
    // A JUCE label keeps its component name apart from the text it draws, so these words can be
    // set while the label still shows nothing.
    EXPECT_EQ (controls.label->getName(), "No messages received yet");

    waitForPostedUpdates (panel);

    for (auto* control : mirroredControls (controls))
        EXPECT_EQ (colourOf (control), juce::Colours::darkred) << control->getName();

    EXPECT_EQ (fillOf (controls.restart), restartColour);
    EXPECT_EQ (controls.label->findColour (juce::Label::textColourId), labelColour);
    EXPECT_EQ (controls.label->getText(), juce::String());

    for (auto* slider : { controls.horizontal, controls.vertical, controls.encoders[0] })
    {
        EXPECT_EQ (slider->getValue(), 0.0);
        EXPECT_EQ (slider->getMinimum(), 0.0);
        EXPECT_EQ (slider->getMaximum(), 10.0);
    }
}

TEST (PostedUpdates, UpdatesRunInTheOrderPosted)
{
    MainComponent panel;
    PanelControls controls (panel);
    auto* pad = controls.pads[0];

    // Posted before the loop runs: the last call decides what shows.
    panel.setButtonStateAsync (pad, juce::Button::buttonDown);
    panel.setButtonStateAsync (pad, juce::Button::buttonNormal);
    panel.showMessageAsync (controls.label, "first");
    panel.showMessageAsync (controls.label, "second");
    // Were the order lost, the fader could end at 7.5 instead of 2.5.
    panel.setSliderValueAsync (controls.horizontal, 7.5);
    panel.setSliderValueAsync (controls.horizontal, 2.5);
    waitForPostedUpdates (panel);

    EXPECT_EQ (pad->getState(), juce::Button::buttonNormal);
    EXPECT_EQ (fillOf (pad), juce::Colours::forestgreen);
    EXPECT_EQ (controls.label->getText(), "second");
    EXPECT_EQ (controls.horizontal->getValue(), 2.5);

    panel.setButtonStateAsync (pad, juce::Button::buttonDown);
    waitForPostedUpdates (panel);
    EXPECT_EQ (pad->getState(), juce::Button::buttonDown);
    EXPECT_EQ (fillOf (pad), juce::Colours::greenyellow);

    // The same value again still reports.
    panel.resetControlColours (juce::Colours::darkred);
    // The value is already 2.5, so only the colour can show that this update ran: the reset posted
    // just before turns the thumb dark red, and the update must turn it forest green again.
    panel.setSliderValueAsync (controls.horizontal, 2.5);
    waitForPostedUpdates (panel);
    EXPECT_EQ (controls.horizontal->getValue(), 2.5);
    EXPECT_EQ (thumbOf (controls.horizontal), juce::Colours::forestgreen);

    // Values beyond the range are limited by the slider.
    panel.setSliderValueAsync (controls.vertical, 12.0);
    waitForPostedUpdates (panel);
    EXPECT_EQ (controls.vertical->getValue(), 10.0);
}

// A button's colour follows the state its update holds: forest green once
// released, green-yellow in every other state, whatever the state before.
TEST (PostedUpdates, AButtonIsGreenYellowInEveryStateButNormal)
{
    struct Case
    {
        // The state posted first, then the state under test, whose fill is given as an opaque ARGB
        // value.
        juce::Button::ButtonState before, state;
        juce::uint32 fill;
    };

    const Case cases[] = {
        { juce::Button::buttonDown, juce::Button::buttonNormal, 0xff228b22 },
        { juce::Button::buttonNormal, juce::Button::buttonDown, 0xffadff2f },
        { juce::Button::buttonNormal, juce::Button::buttonOver, 0xffadff2f },
        { juce::Button::buttonDown, juce::Button::buttonOver, 0xffadff2f },
        { juce::Button::buttonNormal, juce::Button::buttonNormal, 0xff228b22 },
    };

    MainComponent panel;
    PanelControls controls (panel);
    auto* button = controls.ccs[2];

    for (const auto& c : cases)
    {
        // One button serves all the cases, so posting the earlier state first clears what the last
        // case left: the fourth ends in buttonOver, and the fifth starts by going back to normal.
        panel.setButtonStateAsync (button, c.before);
        panel.setButtonStateAsync (button, c.state);
        waitForPostedUpdates (panel);

        EXPECT_EQ (button->getState(), c.state);
        EXPECT_EQ (fillOf (button).getARGB(), c.fill) << "state " << (int) c.state << " after " << (int) c.before;
    }
}

TEST (PostedUpdates, AResetReleasesAndRecoloursButKeepsTogglesValuesRestartAndLabel)
{
    MainComponent panel;
    PanelControls controls (panel);
    // Lets the start-up colouring land first, so that it cannot be mistaken for the work of the
    // reset below.
    waitForPostedUpdates (panel);

    // The toggle state is separate from the up, over or down state, which is why a reset can
    // release a pad and leave it toggled on.
    controls.pads[3]->setToggleState (true, juce::dontSendNotification); // as a click leaves it
    panel.setButtonStateAsync (controls.pads[5], juce::Button::buttonDown);
    panel.setButtonStateAsync (controls.zero, juce::Button::buttonDown);
    panel.setButtonStateAsync (controls.brackets[2], juce::Button::buttonDown);
    panel.setSliderValueAsync (controls.encoders[1], 3.25);
    panel.setSliderValueAsync (controls.vertical, 8.0);
    panel.showMessageAsync (controls.label, "CC 30: 127");
    waitForPostedUpdates (panel);
    // Taken after the wait, so the label's snapshot already holds "CC 30: 127" and a reset that
    // cleared the message would show as a difference.
    const auto restartBefore = stateOf (controls.restart);
    const auto labelBefore = stateOf (controls.label);

    panel.resetControlColours (juce::Colours::darkred);
    waitForPostedUpdates (panel);

    for (auto* control : mirroredControls (controls))
    {
        EXPECT_EQ (colourOf (control), juce::Colours::darkred) << control->getName();

        // Sliders have no pressed state, so for them the colour is the whole check.
        if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            EXPECT_EQ (button->getState(), juce::Button::buttonNormal) << control->getName();
        }
    }

    EXPECT_TRUE (controls.pads[3]->getToggleState());
    EXPECT_EQ (controls.encoders[1]->getValue(), 3.25);
    EXPECT_EQ (controls.vertical->getValue(), 8.0);
    EXPECT_TRUE (stateOf (controls.restart) == restartBefore);
    EXPECT_TRUE (stateOf (controls.label) == labelBefore);
}

// A reset posts its updates in a fixed order: the cc buttons first, then the
// pads, the bracket buttons, the encoders, "(0)" and the faders. The order in
// which the buttons it finds held down go back to normal shows it.
TEST (PostedUpdates, AResetReleasesTheButtonsInItsOrder)
{
    MainComponent panel;
    PanelControls controls (panel);

    struct ReleaseOrder final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override {}

        // Called for a change into whichever state, so only changes that end in normal count as
        // releases. JUCE reports nothing when the state stays the same, which is why every button
        // has to be held down before the reset.
        void buttonStateChanged (juce::Button* button) override
        {
            if (button->getState() == juce::Button::buttonNormal)
                released.add (button->getButtonText());
        }

        // Holds button texts, not names: the four "[O]" buttons look alike here, so their order
        // among themselves is not checked.
        juce::StringArray released;
    } order;

    std::vector<juce::Button*> buttons;

    for (auto& [name, control] : controls.all())
        if (auto* button = dynamic_cast<juce::Button*> (control); button != nullptr && name != "restart")
            buttons.push_back (button);

    for (auto* button : buttons)
        panel.setButtonStateAsync (button, juce::Button::buttonDown);

    // The presses must land before the listeners are added, so that what is recorded comes from
    // the reset alone.
    waitForPostedUpdates (panel);

    for (auto* button : buttons)
        button->addListener (&order);

    panel.resetControlColours (juce::Colours::darkred);
    waitForPostedUpdates (panel);

    // The buttons keep plain pointers to their listeners, and order is destroyed before the panel,
    // so it has to be taken off them first.
    for (auto* button : buttons)
        button->removeListener (&order);

    // Comes to 16 + 16 + 4 + 1 = 37 entries; encoders and faders are absent because they are not
    // buttons. Comparing the joined text also catches a button released twice or not at all.
    juce::StringArray expected;

    for (int n = 1; n <= 16; ++n)
        expected.add ("cc" + juce::String (n));

    for (int n = 1; n <= 16; ++n)
        expected.add (juce::String (n));

    for (int n = 0; n < 4; ++n)
        expected.add ("[O]");

    expected.add ("(0)");
    EXPECT_EQ (order.released.joinIntoString (" "), expected.joinIntoString (" "));
}
