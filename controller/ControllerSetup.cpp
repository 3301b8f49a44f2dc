#include "ControllerSetup.h"
#include "ControllerWatch.h"
#include "DeviceManagerWiring.h"

ControllerSetup::ControllerSetup (juce::AudioDeviceManager& dm)
    : deviceManager (&dm)
{
    // The audio device is opened but never used, so its error text (there may
    // be no audio device at all) changes nothing.
    deviceManager->initialise (2, 0, nullptr, true, ControllerWatch::controllerName, nullptr);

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
