#pragma once

#include "ControllerDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** What the controller's messages mean, read from the controller's
    description (its controller and note numbers and values): the label's
    text, the control a message drives and what it does to it, in the
    device's units. Knows nothing of any window or slider. */
namespace ControllerMapping
{
enum class Action
{
    none, // the text alone: a controller or note that drives no control
    press,
    release,
    moveTo, // a fader's absolute controller value
    step // steps to add to an encoder's position
};

/** What one message means. */
struct Meaning
{
    juce::String text; // "CC 30: 127", "Note 64: ON"; empty for a message the tool ignores
    ControllerDescription::Kind control = ControllerDescription::Kind::none;
    int index = 0; // which control of its kind
    Action action = Action::none;
    int amount = 0; // the fader's controller value (0 to 127), or the encoder's steps (1 up, -1 down)
};

/** What this message means. Any thread (the MIDI callback thread); it makes
    one allocation, for the text. */
Meaning interpret (const juce::MidiMessage& message);
} // namespace ControllerMapping
