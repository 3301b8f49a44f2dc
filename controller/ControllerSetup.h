#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Prepares a device manager for MIDI input and enables every MIDI input
    present at start. All of its work is done in its constructor, on the
    message thread, before any callback is registered for an input. */
class ControllerSetup final
{
public:
    /** Enables the inputs present now; opens no audio device. Message thread. */
    explicit ControllerSetup (juce::AudioDeviceManager& deviceManager);

    /** The identifiers of the inputs it enabled, so they can be closed before
        the device manager goes. Message thread. */
    const juce::StringArray& getEnabledInputIds() const { return enabledInputIds; }

private:
    juce::AudioDeviceManager* deviceManager;
    juce::StringArray enabledInputIds; // set in the constructor, never changed after

    JUCE_DECLARE_NON_COPYABLE (ControllerSetup)
};
