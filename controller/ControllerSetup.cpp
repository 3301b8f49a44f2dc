#include "ControllerSetup.h"
#include "DeviceManagerWiring.h"

ControllerSetup::ControllerSetup (juce::AudioDeviceManager& dm)
    : deviceManager (&dm)
{
    // The device manager is used for MIDI input only: it is never initialised
    // for audio, so it opens no audio device, runs no audio thread and, having
    // created no audio device types, never reopens anything when the system's
    // audio devices change.

    // Each input is enabled by its name, which acts on the first listed input
    // bearing it; the device manager only forwards messages from enabled inputs.
    const auto inputs = juce::MidiInput::getAvailableDevices();

    for (const auto& input : inputs)
    {
        const auto identifier = DeviceManagerWiring::findFirstNamed (inputs, input.name);
        deviceManager->setMidiInputDeviceEnabled (identifier, true);
        enabledInputIds.addIfNotAlreadyThere (identifier);
    }
}
