#include "DeviceManagerWiring.h"

DeviceManagerWiring::DeviceManagerWiring (juce::AudioDeviceManager& dm, juce::MidiInputCallback& cb)
    : deviceManager (dm)
    , callback (cb)
{
}

juce::String DeviceManagerWiring::findFirstNamed (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& name)
{
    for (const auto& input : inputs)
        if (input.name == name)
            return input.identifier;

    return {};
}

void DeviceManagerWiring::setInputEnabledByName (const juce::String& name, bool enabled)
{
    const auto identifier = findFirstNamed (juce::MidiInput::getAvailableDevices(), name);

    if (identifier.isNotEmpty())
        deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
}

void DeviceManagerWiring::setInputEnabled (const juce::String& identifier, bool enabled)
{
    // An empty identifier names no input; the device manager would treat it
    // as a real one only for callbacks, never for enabling.
    if (identifier.isNotEmpty())
        deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
}

void DeviceManagerWiring::addCallback (const juce::String& identifier)
{
    // The device manager reads an empty identifier as "every input"; the
    // panel only ever listens to one.
    if (identifier.isEmpty())
        return;

    deviceManager.addMidiInputDeviceCallback (identifier, &callback);
    registeredIds.addIfNotAlreadyThere (identifier);
}

void DeviceManagerWiring::removeCallback (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    deviceManager.removeMidiInputDeviceCallback (identifier, &callback);
    registeredIds.removeString (identifier);
}

void DeviceManagerWiring::addCallbackByName (const juce::String& name)
{
    addCallback (findFirstNamed (juce::MidiInput::getAvailableDevices(), name));
}

void DeviceManagerWiring::removeAllCallbacks()
{
    for (const auto& identifier : registeredIds)
        deviceManager.removeMidiInputDeviceCallback (identifier, &callback);

    registeredIds.clear();
}

void DeviceManagerWiring::closeInputs (const juce::StringArray& identifiers)
{
    // Closing an input waits for a message it is delivering to be handed over.
    for (const auto& identifier : identifiers)
        if (identifier.isNotEmpty() && deviceManager.isMidiInputDeviceEnabled (identifier))
            deviceManager.setMidiInputDeviceEnabled (identifier, false);
}
