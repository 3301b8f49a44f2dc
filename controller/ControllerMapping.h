#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** What the controller's messages mean, as one table of controller numbers
    and note ranges: the label's text, the control a message drives and what
    it does to it. Knows nothing of any window. */
namespace ControllerMapping
{
/** The kinds of control on the device; each is numbered from 0, left to
    right and top to bottom. */
enum class Control
{
    none,
    ccButton, // cc1 to cc8
    zeroButton, // (0)
    bracketButton, // the four [O] buttons
    pad, // pads 1 to 16
    horizontalFader,
    verticalFader,
    encoder // the four encoders
};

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
