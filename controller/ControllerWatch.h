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

    A look before each pass tells whether the wired input went with no word
    from the system: an input can be open with nothing of ours subscribed to
    it (right after a USB device is enumerated, the subscription JUCE makes as
    it opens the input can fail without a word). It counts as gone once two
    looks in a row find it unheard; the first may fall between a device going
    and the system's word of it, which then comes first.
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

/** What a look asks of the system. */
struct Hearing
{
    virtual ~Hearing() = default;

    /** False only where the system shows that nothing of ours hears the
        input any more; true where it cannot tell. */
    virtual bool mayBeHeard (const juce::String& identifier) = 0;
};

/** What the watch carries from one pass to the next. */
struct State
{
    juce::String wiredId; // empty while nothing is wired
    bool seenUnheard = false; // the last look found the wired input unheard
};

/** Whether the wired input counts as gone at the start of a pass, and why. */
enum class Gone
{
    no,
    systemSaidSo, // the system said it went since the last pass
    unheardTwice // no word from the system, but this look and the last found it unheard
};

/** The identifier of the controller among these inputs, or empty if none of
    them is. Any thread. */
juce::String findController (const juce::Array<ListedInput>& inputs);

/** Whether a pass over these inputs will unwire the wired input: it is no
    longer listed as the controller, or it went. Any thread. */
bool mustUnwire (const juce::Array<ListedInput>& inputs, const juce::String& wiredId, bool wiredInputWent);

/** Looks at the wired input before a pass: asks whether it may be heard only
    while the system has said nothing, and notes the answer in the state for
    the next look. Called by the watch thread, and by tests on any one thread. */
Gone lookAtWiredInput (State& state, bool systemSaidItWent, Hearing& hearing);

/** Runs one pass and returns the state after it (nothing wired while the
    identifier is empty). An input wired in this pass, afresh or anew, is
    looked at at once, so that a subscription that failed is seen one pass
    sooner. Touches nothing but the wiring and the hearing it is given; called
    by the watch thread, and by tests on any one thread. */
State runPass (const juce::Array<ListedInput>& inputs,
               const State& before,
               Gone gone,
               Wiring& wiring,
               Hearing& hearing);
} // namespace ControllerWatch
