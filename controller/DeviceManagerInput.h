#pragma once

#include "ControllerInput.h"
#include "ControllerSetup.h"
#include "DeliveryClock.h"
#include "DeviceManagerWiring.h"
#include "MidiInputList.h"

/** The controller's MIDI through JUCE's device manager (Windows, macOS):
    the device manager with its set-up and the wiring made on it, JUCE's
    list of inputs, and a wait by time for an input's last messages, since
    these systems give no way to mark them.
*/
class DeviceManagerInput final : public ControllerInput
{
public:
    /** Prepares the device manager for MIDI input only and enables the
        controller's input if it is present now; nothing reaches the
        callback before wireAtStart(). Message thread. */
    explicit DeviceManagerInput (juce::MidiInputCallback& callback);

    /** Stops, if stop() has not run yet. Message thread. */
    ~DeviceManagerInput() override;

    juce::Array<ControllerWatch::ListedInput> list() override;
    bool wire (const juce::String& identifier) override;
    void unwire (const juce::String& identifier) override;

    /** True: JUCE's device manager shows nothing of who reads an input. */
    bool mayBeHeard (const juce::String& identifier) override;

    void wireAtStart (const juce::String& identifier) override;

    /** Waits by time (DeliveryClock); false, since nothing marks the last
        message. Watch thread. */
    bool waitForLastDeliveries (const juce::String& identifier, const std::atomic<bool>& stopRequested) override;

    void stop() override;

    /** The device manager, for looking at what it holds. Message thread. */
    const juce::AudioDeviceManager& getDeviceManager() const noexcept { return deviceManager; }

private:
    // The clock comes before the device manager, which delivers to it; the
    // device manager before the objects that open and wire it, so it is
    // complete when they start and still there when they go.
    DeliveryClock clock;
    MidiInputList inputList;
    juce::AudioDeviceManager deviceManager;
    ControllerSetup setup;
    DeviceManagerWiring wiring;
    juce::StringArray everWired; // what the watch wired, to be closed at the end
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE (DeviceManagerInput)
};
