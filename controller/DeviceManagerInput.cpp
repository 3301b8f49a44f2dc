#include "DeviceManagerInput.h"

#include <utility>

DeviceManagerInput::DeviceManagerInput (juce::MidiInputCallback& callback)
    : clock (callback)
    , setup (deviceManager, ControllerWatch::findController (inputList.list()))
    , wiring (deviceManager, clock)
{
}

DeviceManagerInput::~DeviceManagerInput()
{
    stop();
}

juce::Array<ControllerWatch::ListedInput> DeviceManagerInput::list()
{
    return inputList.list();
}

bool DeviceManagerInput::wire (const juce::String& identifier)
{
    everWired.addIfNotAlreadyThere (identifier);
    return wiring.wire (identifier);
}

void DeviceManagerInput::unwire (const juce::String& identifier)
{
    wiring.unwire (identifier);
}

bool DeviceManagerInput::mayBeHeard (const juce::String&)
{
    return true;
}

void DeviceManagerInput::wireAtStart (const juce::String& identifier)
{
    // Registers for the controller if the set-up opened it. The watch's first
    // pass finds it and records it; the wiring keeps this registration
    // rather than making it again.
    wiring.addCallbackIfOpen (identifier);
}

bool DeviceManagerInput::waitForLastDeliveries (const juce::String&, const std::atomic<bool>& stopRequested)
{
    clock.waitUntilQuiet (stopRequested);
    return false;
}

void DeviceManagerInput::stop()
{
    if (std::exchange (stopped, true))
        return;

    // Removing a registration waits for a call into the callback in progress
    // to return; no new one starts after it.
    wiring.removeAllCallbacks();

    // JUCE's device manager frees the handler that its open inputs deliver to
    // before it closes them, so an input still open when it goes can deliver
    // into freed memory on the MIDI thread (a flood makes that likely). Every
    // input that the set-up or the watch may have opened is closed here,
    // while the device manager is whole.
    auto identifiers = setup.getEnabledInputIds();
    identifiers.addArray (everWired);

    for (const auto& input : juce::MidiInput::getAvailableDevices())
        identifiers.addIfNotAlreadyThere (input.identifier);

    wiring.closeInputs (identifiers);
}
