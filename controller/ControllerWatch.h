#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** How the controller's input is found, wired and unwired.

    The controller is the input named "varnelo", compared whole and exactly.
    One pass looks at a fresh list of the MIDI inputs and at whether the
    system said that the wired input went since the last pass. It unwires the
    wired input once it is no longer listed, or once it went (it may be back
    under the same identifier, with its old subscription dead), and then,
    while nothing is wired, wires the first input of that name. An input
    counts as wired only once the device layer says it is open and the
    callback registered; a failed open records nothing, so the next pass
    tries again.
*/
namespace ControllerWatch
{
/** The name of the controller's MIDI input. */
inline const juce::String controllerName { "varnelo" };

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

/** Whether a pass over these inputs will unwire the wired input: it is no
    longer listed, or the system said it went. Any thread. */
bool mustUnwire (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& wiredId, bool wiredInputWent);

/** Runs one pass and returns the identifier wired after it (empty while
    nothing is). Touches nothing but the wiring it is given; called by the
    watch thread, and by tests on any one thread. */
juce::String runPass (const juce::Array<juce::MidiDeviceInfo>& inputs,
                      const juce::String& wiredId,
                      bool wiredInputWent,
                      Wiring& wiring);
} // namespace ControllerWatch
