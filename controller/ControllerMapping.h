#pragma once

#include "ControllerDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** What the controller's messages mean, read from the controller's
    description (its controller and note numbers, a fader's scale and an
    encoder's step): the label's text, the control a message drives and what
    it does to it. Knows nothing of any window, but a fader's value is on the
    slider range the description gives, which the panel gives its sliders. */
namespace ControllerMapping
{
/** The kinds of control on the device. */
using Control = ControllerDescription::Kind;

enum class Action
{
    none, // the text alone: a controller or note that drives no control
    press,
    release,
    moveTo, // an absolute value for a fader
    step // a step to add to an encoder's value
};

/** What one message means. */
struct Meaning
{
    juce::String text; // "CC 30: 127", "Note 64: ON"; empty for a message the tool ignores
    Control control = Control::none;
    int index = 0; // which control of its kind
    Action action = Action::none;
    double amount = 0.0; // the fader's value, or the encoder's step
};

/** What this message means. Any thread (the MIDI callback thread); it makes
    one allocation, for the text. */
Meaning interpret (const juce::MidiMessage& message);
} // namespace ControllerMapping
