#include "MainComponent.h"
#include "PanelPalette.h"
#include "ProcessRelauncher.h"

namespace
{
PostedUpdate makeUpdate (PostedUpdate::Kind kind, juce::Component* target)
{
    PostedUpdate update;
    update.kind = kind;
    update.target = target;
    return update;
}

PostedUpdate withColour (PostedUpdate update, juce::Colour colour)
{
    update.colour = colour;
    return update;
}
} // namespace

MainComponent::MainComponent()
{
    // Resizes before any control exists; the layout it runs places nothing
    // but the single controls, and the direct call below places everything.
    setSize (800, 600);

    using Kind = ControllerDescription::Kind;

    auto addToggleButton = [this] (juce::OwnedArray<juce::TextButton>& array, const juce::String& text) {
        auto* button = array.add (new juce::TextButton (text));
        addAndMakeVisible (button);
        button->addListener (this);
        button->setClickingTogglesState (true);
    };

    // The controls become the first children in the description's order of
    // kinds, then "#" and the label: the tests find them in that order.
    for (int n = 1; n <= ControllerDescription::countOf (Kind::pad); ++n)
        addToggleButton (padButtons, juce::String (n));

    for (int n = 1; n <= ControllerDescription::countOf (Kind::ccButton); ++n)
        addToggleButton (ccButtons, "cc" + juce::String (n));

    for (int n = 0; n < ControllerDescription::countOf (Kind::bracketButton); ++n)
        addToggleButton (bracketButtons, "[O]");

    for (int n = 0; n < ControllerDescription::countOf (Kind::encoder); ++n)
    {
        auto* knob = encoderKnobs.add (new juce::Slider (juce::Slider::Rotary, juce::Slider::NoTextBox));
        addAndMakeVisible (knob);
        knob->addListener (this);
    }

    addAndMakeVisible (zeroButton);
    addAndMakeVisible (horizontalFader);
    addAndMakeVisible (verticalFader);
    addAndMakeVisible (restartButton);
    addAndMakeVisible (messageLabel);

    zeroButton.addListener (this);
    zeroButton.setClickingTogglesState (true);
    restartButton.addListener (this);
    restartButton.setLookAndFeel (&restartButtonLookAndFeel);
    horizontalFader.addListener (this);
    verticalFader.addListener (this);

    // The range the mapping's fader values and encoder steps are on (the
    // slider's own default).
    for (auto* slider : { &horizontalFader, &verticalFader })
        slider->setRange (ControllerDescription::sliderMinimum, ControllerDescription::sliderMaximum);

    for (auto* knob : encoderKnobs)
        knob->setRange (ControllerDescription::sliderMinimum, ControllerDescription::sliderMaximum);

    layoutControls();

    // Posted before any message can arrive: posted after, it would turn a
    // control that had already reported dark red again.
    resetControlColours (PanelPalette::unreported);

    // From here on the MIDI callback thread may call in; every control it can
    // reach exists and the arrays never change again.
    connection.start();
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelPalette::background);
}

void MainComponent::resized()
{
    layoutControls();
}

void MainComponent::layoutControls()
{
    PanelLayout::place ({ padButtons, ccButtons, bracketButtons, encoderKnobs, zeroButton, horizontalFader, verticalFader, restartButton, messageLabel },
                        getLocalBounds().toFloat());
}

//==============================================================================
void MainComponent::resetControlColours (juce::Colour colour)
{
    using Kind = PostedUpdate::Kind;

    auto resetButton = [this, colour] (juce::Button* button) {
        updateQueue.post (makeUpdate (Kind::buttonState, button)); // buttonNormal
        updateQueue.post (withColour (makeUpdate (Kind::buttonColour, button), colour));
    };

    for (auto* button : ccButtons)
        resetButton (button);

    for (auto* button : padButtons)
        resetButton (button);

    for (auto* button : bracketButtons)
        resetButton (button);

    for (auto* knob : encoderKnobs)
        updateQueue.post (withColour (makeUpdate (Kind::sliderThumbColour, knob), colour));

    resetButton (&zeroButton);
    updateQueue.post (withColour (makeUpdate (Kind::sliderThumbColour, &horizontalFader), colour));
    updateQueue.post (withColour (makeUpdate (Kind::sliderThumbColour, &verticalFader), colour));
}

void MainComponent::setButtonStateAsync (juce::Button* button, juce::Button::ButtonState state)
{
    auto update = makeUpdate (PostedUpdate::Kind::buttonState, button);
    update.state = state;
    updateQueue.post (update);

    update.kind = PostedUpdate::Kind::buttonColourForState;
    updateQueue.post (std::move (update));
}

void MainComponent::setSliderValueAsync (juce::Slider* slider, double value)
{
    auto update = makeUpdate (PostedUpdate::Kind::sliderValue, slider);
    update.value = value;
    updateQueue.post (std::move (update));
    updateQueue.post (withColour (makeUpdate (PostedUpdate::Kind::sliderThumbColour, slider), PanelPalette::reported));
}

void MainComponent::stepSliderValueAsync (juce::Slider* slider, double step)
{
    auto update = makeUpdate (PostedUpdate::Kind::sliderStep, slider);
    update.value = step;
    updateQueue.post (std::move (update));
    updateQueue.post (withColour (makeUpdate (PostedUpdate::Kind::sliderThumbColour, slider), PanelPalette::reported));
}

void MainComponent::showMessageAsync (juce::Label* label, juce::String text)
{
    auto update = makeUpdate (PostedUpdate::Kind::labelText, label);
    update.text = std::move (text);
    updateQueue.post (std::move (update));
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    if (button != &restartButton)
        return;

    // A failed launch leaves the tool running and still mirroring the
    // controller, but every mirrored control goes back to its start-up look,
    // released and dark red, until it reports again; a later click tries
    // again.
    if (! ProcessRelauncher::startNewInstance())
    {
        resetControlColours (PanelPalette::unreported);
        return;
    }

    // This instance is closing while the new one already mirrors the
    // controller: the controller updates still queued would only hold the
    // quit back for as long as a backlog lasts, applied to a window that is
    // going. They are dropped; then the reset and the quit join the queue,
    // so the reset runs before the loop ends (once the quit is posted the
    // loop takes no new message).
    updateQueue.discardPending();
    resetControlColours (PanelPalette::unreported);

    PostedUpdate quit;
    quit.kind = PostedUpdate::Kind::quitApplication;
    updateQueue.post (std::move (quit));
}

void MainComponent::sliderValueChanged (juce::Slider*)
{
}

//==============================================================================
juce::Component* MainComponent::controlFor (ControllerMapping::Control control, int index)
{
    using Control = ControllerMapping::Control;

    switch (control)
    {
        case Control::ccButton:
            return ccButtons[index];
        case Control::zeroButton:
            return &zeroButton;
        case Control::bracketButton:
            return bracketButtons[index];
        case Control::pad:
            return padButtons[index];
        case Control::horizontalFader:
            return &horizontalFader;
        case Control::verticalFader:
            return &verticalFader;
        case Control::encoder:
            return encoderKnobs[index];
        case Control::none:
            break;
    }

    return nullptr;
}

void MainComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    using Action = ControllerMapping::Action;

    auto meaning = ControllerMapping::interpret (message);

    if (meaning.text.isEmpty())
        return;

    // The text goes first, so the label changes before the control does.
    showMessageAsync (&messageLabel, std::move (meaning.text));
    auto* control = controlFor (meaning.control, meaning.index);

    switch (meaning.action)
    {
        case Action::press:
            setButtonStateAsync (static_cast<juce::Button*> (control), juce::Button::buttonDown);
            break;
        case Action::release:
            setButtonStateAsync (static_cast<juce::Button*> (control), juce::Button::buttonNormal);
            break;
        case Action::moveTo:
            setSliderValueAsync (static_cast<juce::Slider*> (control), meaning.amount);
            break;
        case Action::step:
            stepSliderValueAsync (static_cast<juce::Slider*> (control), meaning.amount);
            break;
        case Action::none:
            break;
    }
}
