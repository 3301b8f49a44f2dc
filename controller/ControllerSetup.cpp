#include "ControllerSetup.h"

ControllerSetup::ControllerSetup (juce::AudioDeviceManager& dm, const juce::String& controllerId)
    : deviceManager (&dm)
{
    // The device manager is used for MIDI input only: it is never initialised
    // for audio, so it opens no audio device, runs no audio thread and, having
    // created no audio device types, never reopens anything when the system's
    // audio devices change.

    if (controllerId.isNotEmpty())
    {
        deviceManager->setMidiInputDeviceEnabled (controllerId, true);
        enabledInputIds.add (controllerId);
    }
}
