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

private:
    juce::AudioDeviceManager* deviceManager;

    JUCE_DECLARE_NON_COPYABLE (ControllerSetup)
};
