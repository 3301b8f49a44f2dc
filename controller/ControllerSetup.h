#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Prepares a device manager for MIDI input and enables the controller's
    input if it is present at start, and no other input: the tool listens to
    the controller alone, and an input it held open would be closed to other
    programs (on Windows an input is often open to one at a time). All of
    its work is done in
    its constructor, on the message thread, before any callback is registered
    for an input. */
class ControllerSetup final
{
public:
    /** Enables the input of this identifier (the controller's; none where it is
        empty); opens no audio device. Message thread. */
    ControllerSetup (juce::AudioDeviceManager& deviceManager, const juce::String& controllerId);

    /** The identifiers of the inputs it enabled, so they can be closed before
        the device manager goes. Message thread. */
    const juce::StringArray& getEnabledInputIds() const { return enabledInputIds; }

private:
    juce::AudioDeviceManager* deviceManager;
    juce::StringArray enabledInputIds; // set in the constructor, never changed after

    JUCE_DECLARE_NON_COPYABLE (ControllerSetup)
};
