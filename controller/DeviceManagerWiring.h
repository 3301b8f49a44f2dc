#pragma once

#include "ControllerWatch.h"

/** The controller's wiring, made on a device manager for one MIDI callback.

    It remembers every input it registered the callback for, so that all of
    them can be removed before the callback goes. Used by the message thread
    while the connection starts and stops, and by the watch thread in
    between, never by two threads at once.
*/
class DeviceManagerWiring final : public ControllerWatch::Wiring
{
public:
    DeviceManagerWiring (juce::AudioDeviceManager& deviceManager, juce::MidiInputCallback& callback);

    /** Opens the input if it is closed and registers the callback for it;
        true if the input is open and the callback registered. Watch thread. */
    bool wire (const juce::String& identifier) override;

    /** Removes the callback's registration for the input and closes it. Watch thread. */
    void unwire (const juce::String& identifier) override;

    /** Registers the callback for this input if it is open already (the
        set-up opened it); opens nothing. Message thread, before the watch starts. */
    void addCallbackIfOpen (const juce::String& identifier);

    /** Removes every registration this object made; returns once no call
        into the callback is running. Message thread, after the watch ended. */
    void removeAllCallbacks();

    /** Closes each of these inputs that is open; returns once none of them is
        delivering a message any more. Message thread, after the watch ended. */
    void closeInputs (const juce::StringArray& identifiers);

private:
    juce::AudioDeviceManager& deviceManager;
    juce::MidiInputCallback& callback;
    juce::StringArray registeredIds;

    JUCE_DECLARE_NON_COPYABLE (DeviceManagerWiring)
};
