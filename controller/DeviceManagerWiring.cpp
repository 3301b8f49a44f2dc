#include "DeviceManagerWiring.h"

DeviceManagerWiring::DeviceManagerWiring (juce::AudioDeviceManager& dm, juce::MidiInputCallback& cb)
    : deviceManager (dm)
    , callback (cb)
{
}

bool DeviceManagerWiring::wire (const juce::String& identifier)
{
    // The device manager reads an empty identifier as "every input"; the
    // callback only ever listens to one.
    if (identifier.isEmpty())
        return false;

    // An input open but not registered was opened at start as the
    // controller's: if it went since, and another device came under its identifier (a USB
    // device's client number is reused), its subscription is dead and enabling
    // it again would do nothing. Nothing listens to it yet, so reopening loses
    // nothing.
    if (! registeredIds.contains (identifier) && deviceManager.isMidiInputDeviceEnabled (identifier))
        deviceManager.setMidiInputDeviceEnabled (identifier, false);

    // The device manager drops a failed open without a word (on Windows an
    // input is often open to one process at a time), and then registers
    // nothing for it: only an input that really is open counts.
    deviceManager.setMidiInputDeviceEnabled (identifier, true);

    if (! deviceManager.isMidiInputDeviceEnabled (identifier))
        return false;

    // Registering again would remove the start-up registration and add it
    // back, and a message arriving in between would be lost.
    if (! registeredIds.contains (identifier))
    {
        deviceManager.addMidiInputDeviceCallback (identifier, &callback);
        registeredIds.add (identifier);
    }

    return true;
}

void DeviceManagerWiring::unwire (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    deviceManager.removeMidiInputDeviceCallback (identifier, &callback);
    registeredIds.removeString (identifier);

    // Closed, so that the input is opened afresh when it comes back: its
    // subscription died with the port it was made to, and an input left
    // open would make the next enable of the same identifier do nothing.
    deviceManager.setMidiInputDeviceEnabled (identifier, false);
}

void DeviceManagerWiring::addCallbackIfOpen (const juce::String& identifier)
{
    // The start-up open is kept: it has been listening since the start.
    if (identifier.isNotEmpty() && deviceManager.isMidiInputDeviceEnabled (identifier) && ! registeredIds.contains (identifier))
    {
        deviceManager.addMidiInputDeviceCallback (identifier, &callback);
        registeredIds.add (identifier);
    }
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
