#pragma once

#include "ControllerWatch.h"

/** The controller's wiring, made on a device manager for one MIDI callback.

    The callback is registered once for every input the device manager has
    open (JUCE's empty identifier), before the first input is wired: the
    device manager opens no input but the controller's, and an input
    registered only once it is open loses what arrives in between (a
    controller that sends as soon as it sees the subscription). It remembers
    which inputs it wired. Used by the message thread while the connection
    starts and stops, and by the watch thread in between, never by two
    threads at once.
*/
class DeviceManagerWiring final : public ControllerWatch::Wiring
{
public:
    DeviceManagerWiring (juce::AudioDeviceManager& deviceManager, juce::MidiInputCallback& callback);

    /** Registers the callback if it is not yet, then opens the input if it
        is closed; true if the input is open. Watch thread. */
    bool wire (const juce::String& identifier) override;

    /** Closes the input; it delivers nothing more once this returns. Watch thread. */
    void unwire (const juce::String& identifier) override;

    /** Registers the callback and counts this input as wired if it is open
        already (the set-up opened it); opens nothing. Message thread, before
        the watch starts. */
    void addCallbackIfOpen (const juce::String& identifier);

    /** Removes the callback's registration; returns once no call into the
        callback is running. Message thread, after the watch ended. */
    void removeAllCallbacks();

    /** Closes each of these inputs that is open; returns once none of them is
        delivering a message any more. Message thread, after the watch ended. */
    void closeInputs (const juce::StringArray& identifiers);

private:
    juce::AudioDeviceManager& deviceManager;
    juce::MidiInputCallback& callback;
    void registerCallback();

    bool registered = false;
    juce::StringArray wiredIds;

    JUCE_DECLARE_NON_COPYABLE (DeviceManagerWiring)
};
