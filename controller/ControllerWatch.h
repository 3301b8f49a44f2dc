#pragma once

#include "ControllerDescription.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** How the controller's input is found, wired and unwired.

    The controller is the first input in list order that is either named
    "varnelo" or, on Linux, the first input port of a sequencer client named
    "varnelo": the kernel names a USB MIDI device's client after the device
    and its ports "varnelo MIDI 1" and so on, while a software port or a
    Windows or macOS input bears the name itself. Names are compared whole
    and exactly.

    One pass looks at a fresh list of the MIDI inputs and at whether the
    system said that the wired input went since the last pass. It unwires the
    wired input once it is no longer listed as the controller, or once it
    went (it may be back under the same identifier, with its old subscription
    dead), and then, while nothing is wired, wires the controller. An input
    counts as wired only once the device layer says it is open and the
    callback registered; a failed open records nothing, so the next pass
    tries again.
*/
namespace ControllerWatch
{
/** One listed MIDI input, with what tells whether it is the controller. */
struct ListedInput
{
    juce::MidiDeviceInfo device;
    juce::String client; // the sequencer client that owns the port (Linux); empty where there is none
    juce::String clientName; // that client's name; empty where there is none
};

/** What a pass asks of the device layer. */
struct Wiring
{
    virtual ~Wiring() = default;

    /** Opens the input and registers the callback for it; true only if both
        now hold (an input that cannot be opened is left closed). */
    virtual bool wire (const juce::String& identifier) = 0;

    /** Removes the registration for the input and closes it. */
    virtual void unwire (const juce::String& identifier) = 0;
};

/** The identifier of the controller among these inputs, or empty if none of
    them is. Any thread. */
juce::String findController (const juce::Array<ListedInput>& inputs);

/** Whether a pass over these inputs will unwire the wired input: it is no
    longer listed as the controller, or the system said it went. Any thread. */
bool mustUnwire (const juce::Array<ListedInput>& inputs, const juce::String& wiredId, bool wiredInputWent);

/** Runs one pass and returns the identifier wired after it (empty while
    nothing is). Touches nothing but the wiring it is given; called by the
    watch thread, and by tests on any one thread. */
juce::String runPass (const juce::Array<ListedInput>& inputs,
                      const juce::String& wiredId,
                      bool wiredInputWent,
                      Wiring& wiring);
} // namespace ControllerWatch
