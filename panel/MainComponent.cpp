#include "MainComponent.h"
#include "PanelPalette.h"
#include "ProcessRelauncher.h"
#include "SliderScale.h"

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
    // Resizes before any control is built; the layout it runs places only
    // "#" and the label, and the direct call below places everything.
    setSize (800, 600);

    // The controls become the first children in the table's order of kinds,
    // then "#" and the label: the tests find them in that order.
    for (const auto& row : ControlTable::rows)
    {
        for (int index = 0; index < row.built(); ++index)
        {
            auto* control = holdControl (row.kind, index);

            if (control == nullptr)
                continue;

            controlsOfKind[(size_t) row.kind].add (control);
            addAndMakeVisible (control);

            if (auto* button = dynamic_cast<juce::Button*> (control))
            {
                button->addListener (this);
                button->setClickingTogglesState (true);
            }
            else if (auto* slider = dynamic_cast<juce::Slider*> (control))
            {
                slider->addListener (this);
                // The range the mapping's values are scaled to (the slider's own default).
                slider->setRange (SliderScale::minimum, SliderScale::maximum);
            }
        }
    }

    addAndMakeVisible (restartButton);
    addAndMakeVisible (messageLabel);
    restartButton.addListener (this);
    restartButton.setLookAndFeel (&restartButtonLookAndFeel);

    layoutControls();

    // Posted before any message can arrive: posted after, it would turn a
    // control that had already reported dark red again.
    resetControlColours (PanelPalette::unreported());

    // From here on the MIDI callback thread may call in; every control it can
    // reach exists and the arrays never change again.
    connection.start();
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (PanelPalette::background());
}

void MainComponent::resized()
{
    layoutControls();
}

void MainComponent::layoutControls()
{
    PanelLayout::place ({ controlsOfKind, restartButton, messageLabel }, getLocalBounds().toFloat());
}

//==============================================================================
void MainComponent::resetControlColours (juce::Colour colour)
{
    using Update = PostedUpdate::Kind;

    for (const auto first : { true, false })
    {
        for (const auto& row : ControlTable::rows)
        {
            if (row.resetFirst != first)
                continue;

            for (auto* control : controlsOfKind[(size_t) row.kind])
            {
                if (row.isButton())
                {
                    updateQueue.post (makeUpdate (Update::buttonState, control)); // buttonNormal
                    updateQueue.post (withColour (makeUpdate (Update::buttonColour, control), colour));
                }
                else
                {
                    updateQueue.post (withColour (makeUpdate (Update::sliderThumbColour, control), colour));
                }
            }
        }
    }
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
    updateQueue.post (withColour (makeUpdate (PostedUpdate::Kind::sliderThumbColour, slider), PanelPalette::reported()));
}

void MainComponent::stepSliderValueAsync (juce::Slider* slider, double step)
{
    auto update = makeUpdate (PostedUpdate::Kind::sliderStep, slider);
    update.value = step;
    updateQueue.post (std::move (update));
    updateQueue.post (withColour (makeUpdate (PostedUpdate::Kind::sliderThumbColour, slider), PanelPalette::reported()));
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
        resetControlColours (PanelPalette::unreported());
        return;
    }

    // This instance is closing while the new one already mirrors the
    // controller: the controller updates still queued would only hold the
    // quit back for as long as a backlog lasts, applied to a window that is
    // going. They are dropped; then the reset and the quit join the queue,
    // so the reset runs before the loop ends (once the quit is posted the
    // loop takes no new message).
    updateQueue.discardPending();
    resetControlColours (PanelPalette::unreported());

    PostedUpdate quit;
    quit.kind = PostedUpdate::Kind::quitApplication;
    updateQueue.post (std::move (quit));
}

void MainComponent::sliderValueChanged (juce::Slider*)
{
}

//==============================================================================
juce::Component* MainComponent::controlFor (ControllerDescription::Kind kind, int index)
{
    if (kind == ControllerDescription::Kind::none)
        return nullptr;

    return controlsOfKind[(size_t) kind][index];
}

juce::Component* MainComponent::holdControl (ControllerDescription::Kind kind, int index)
{
    using ControllerDescription::Kind;

    auto addTo = [kind, index] (auto& array) -> juce::Component* {
        using Control = std::remove_pointer_t<decltype (array.getFirst())>;
        auto made = ControlTable::makeControl (kind, index);
        auto* control = dynamic_cast<Control*> (made.get());
        jassert (control != nullptr); // the table's component for the kind is the array's
        made.release();
        return array.add (control);
    };

    // No default: a kind left out is a build error (-Werror=switch).
    switch (kind)
    {
        case Kind::pad:
            return addTo (padButtons);
        case Kind::ccButton:
            return addTo (ccButtons);
        case Kind::bracketButton:
            return addTo (bracketButtons);
        case Kind::encoder:
            return addTo (encoderKnobs);
        case Kind::zeroButton:
            return &zeroButton;
        case Kind::horizontalFader:
            return &horizontalFader;
        case Kind::verticalFader:
            return &verticalFader;
        case Kind::none:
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
            setSliderValueAsync (static_cast<juce::Slider*> (control), SliderScale::faderValueFor (meaning.amount));
            break;
        case Action::step:
            stepSliderValueAsync (static_cast<juce::Slider*> (control), SliderScale::encoderMoveFor (meaning.amount));
            break;
        case Action::none:
            break;
    }
}
