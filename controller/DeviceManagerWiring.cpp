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

    // An input open but not wired was opened at start as the controller's:
    // if it went since, and another device came under its identifier (a USB
    // device's client number is reused), its subscription is dead and enabling
    // it again would do nothing. Nothing listens to it yet, so reopening loses
    // nothing.
    if (! wiredIds.contains (identifier) && deviceManager.isMidiInputDeviceEnabled (identifier))
        deviceManager.setMidiInputDeviceEnabled (identifier, false);

    // Before the input opens: the device manager hands a message only to the
    // callbacks registered when it arrives, and a controller may send its
    // first one as soon as it sees the subscription the open makes.
    registerCallback();

    // The device manager drops a failed open without a word (on Windows an
    // input is often open to one process at a time), and then registers
    // nothing for it: only an input that really is open counts.
    deviceManager.setMidiInputDeviceEnabled (identifier, true);

    if (! deviceManager.isMidiInputDeviceEnabled (identifier))
        return false;

    wiredIds.addIfNotAlreadyThere (identifier);
    return true;
}

void DeviceManagerWiring::registerCallback()
{
    // Registering again would remove the registration and add it back, and a
    // message arriving in between would be lost.
    if (registered)
        return;

    deviceManager.addMidiInputDeviceCallback ({}, &callback);
    registered = true;
}

void DeviceManagerWiring::unwire (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return;

    wiredIds.removeString (identifier);

    // Closed, so that the input is opened afresh when it comes back: its
    // subscription died with the port it was made to, and an input left
    // open would make the next enable of the same identifier do nothing.
    deviceManager.setMidiInputDeviceEnabled (identifier, false);
}

void DeviceManagerWiring::addCallbackIfOpen (const juce::String& identifier)
{
    // The start-up open is kept: it has been listening since the start.
    if (identifier.isNotEmpty() && deviceManager.isMidiInputDeviceEnabled (identifier))
    {
        registerCallback();
        wiredIds.addIfNotAlreadyThere (identifier);
    }
}

void DeviceManagerWiring::removeAllCallbacks()
{
    if (registered)
        deviceManager.removeMidiInputDeviceCallback ({}, &callback);

    registered = false;
    wiredIds.clear();
}

void DeviceManagerWiring::closeInputs (const juce::StringArray& identifiers)
{
    // Closing an input waits for a message it is delivering to be handed over.
    for (const auto& identifier : identifiers)
        if (identifier.isNotEmpty() && deviceManager.isMidiInputDeviceEnabled (identifier))
            deviceManager.setMidiInputDeviceEnabled (identifier, false);
}
