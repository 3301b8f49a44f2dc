#pragma once

#include "ControlTable.h"
#include "ControllerConnection.h"
#include "ControllerMapping.h"
#include "PanelLayout.h"
#include "RestartButtonLookAndFeel.h"
#include "UpdateQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The window's content: one on-screen control for every control of the
    controller, coloured and moved by the controller's MIDI messages.

    Three threads meet here. The message thread builds, lays out, paints and
    destroys the panel and is the only thread that changes a control. The MIDI
    callback thread runs handleIncomingMidiMessage and hands every change to the
    message thread through the posting operations below. The controller
    connection's watch thread wires and unwires the controller's input.
*/
class MainComponent final : public juce::Component,
                            public juce::Button::Listener,
                            public juce::Slider::Listener,
                            public juce::MidiInputCallback
{
public:
    /** Builds the controls, wires the controller if present and starts the watch. Message thread. */
    MainComponent();

    /** Stops the watch, unwires the panel, closes its MIDI inputs and releases everything. Message thread. */
    ~MainComponent() override;

    /** The connection to the controller, for looking at what it holds (the
        tests ask whether its notifications run and how often it found the
        input deaf). Message thread. */
    const ControllerConnection& getConnection() const noexcept { return connection; }

    //==============================================================================
    /** Fills the background; every control paints itself. Message thread. */
    void paint (juce::Graphics& g) override;

    /** Lays the controls out again for the new size. Message thread. */
    void resized() override;

    //==============================================================================
    /** Posts the start-up colouring: mirrored buttons released and every mirrored
        control in the given colour; toggle states, slider values, "#" and the
        label stay as they are. Any thread. */
    void resetControlColours (juce::Colour colour);

    /** Posts a new state for a button, then the colour the palette gives a
        button in that state. Any thread. */
    void setButtonStateAsync (juce::Button* button, juce::Button::ButtonState state);

    /** Posts a new value for a slider, then its forest-green thumb. Any thread. */
    void setSliderValueAsync (juce::Slider* slider, double value);

    /** Posts a step to add to the slider's value when the update runs (dropped if it
        would leave the slider's range), then its forest-green thumb. Any thread. */
    void stepSliderValueAsync (juce::Slider* slider, double step);

    /** Posts a new text for a label. Any thread. */
    void showMessageAsync (juce::Label* label, juce::String text);

    /** How many posted updates have run so far: it stands still unless the
        message thread is applying what the controller sent. Message thread. */
    std::uint64_t getUpdatesApplied() const noexcept { return updateQueue.getAppliedCount(); }

    //==============================================================================
    /** Restarts the tool when "#" is clicked; other buttons do nothing. Message thread. */
    void buttonClicked (juce::Button* button) override;

    /** Ignores slider moves. Message thread. */
    void sliderValueChanged (juce::Slider* slider) override;

    //==============================================================================
    /** Turns a controller change or note into a label text and a control update.
        MIDI callback thread (any thread in tests). */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    // Places every control for the panel's current size. Message thread.
    void layoutControls();

    // The mirrored control of this kind and number, or null. Any thread: the
    // controls never change after construction.
    juce::Component* controlFor (ControllerDescription::Kind kind, int index);

    // A new control of this kind and number added to the array that holds
    // its kind, or the member that is the control; null for Kind::none. The
    // one place that ties the kinds to the members: its switch names every
    // kind, so a kind without a member does not build. Message thread,
    // construction only.
    juce::Component* holdControl (ControllerDescription::Kind kind, int index);

    // Declared first so that it goes last: the controls that queued updates
    // point at are all gone before the queue, and nothing is left to run.
    UpdateQueue updateQueue;

    juce::OwnedArray<juce::TextButton> padButtons;
    juce::OwnedArray<juce::TextButton> ccButtons;
    juce::OwnedArray<juce::TextButton> bracketButtons;
    juce::OwnedArray<juce::Slider> encoderKnobs;
    juce::TextButton zeroButton { ControlTable::textOf (ControllerDescription::Kind::zeroButton, 0) };
    juce::Slider horizontalFader { ControlTable::sliderStyleOf (ControllerDescription::Kind::horizontalFader), juce::Slider::NoTextBox };
    juce::Slider verticalFader { ControlTable::sliderStyleOf (ControllerDescription::Kind::verticalFader), juce::Slider::NoTextBox };

    // Every control above by kind, in the table's order: filled by the
    // constructor before any other thread can call in, and never changed.
    ControlTable::ControlsOfKind controlsOfKind;

    RestartButtonLookAndFeel restartButtonLookAndFeel; // outlives the button that uses it
    juce::TextButton restartButton { "#" };
    juce::Label messageLabel { "No messages received yet", {} };

    // Declared last so that it goes first: once it is gone no MIDI callback
    // runs, and every control and the queue it posts to are still whole.
    ControllerConnection connection { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
