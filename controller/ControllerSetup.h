#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Opens the panel's device manager for the controller and enables every MIDI
    input present at start. All of its work is done in its constructor, on the
    message thread, before the panel registers for any input. */
class ControllerSetup final
{
public:
    /** Opens the device manager and enables the inputs present now. Message thread. */
    explicit ControllerSetup (juce::AudioDeviceManager& deviceManager);

    /** The identifiers of the inputs it enabled, so they can be closed before
        the device manager goes. Message thread. */
    const juce::StringArray& getEnabledInputIds() const { return enabledInputIds; }

private:
    juce::AudioDeviceManager* deviceManager;
    juce::StringArray enabledInputIds; // set in the constructor, never changed after

    JUCE_DECLARE_NON_COPYABLE (ControllerSetup)
};
