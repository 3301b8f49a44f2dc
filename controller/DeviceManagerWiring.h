#pragma once

#include "ControllerWatch.h"

/** The controller's wiring, made on the panel's device manager for the panel.

    It remembers every input it registered the panel for, so that the panel can
    remove all of its registrations before it goes. Used by the message thread
    while the panel is built and destroyed, and by the watch thread in between,
    never by two threads at once.
*/
class DeviceManagerWiring final : public ControllerWatch::Wiring
{
public:
    DeviceManagerWiring (juce::AudioDeviceManager& deviceManager, juce::MidiInputCallback& callback);

    /** The identifier of the first input in the list with this name, or empty. Any thread. */
    static juce::String findFirstNamed (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& name);

    void setInputEnabledByName (const juce::String& name, bool enabled) override;
    void setInputEnabled (const juce::String& identifier, bool enabled) override;
    void addCallback (const juce::String& identifier) override;
    void removeCallback (const juce::String& identifier) override;

    /** Registers the callback for the first input listed now with this name. */
    void addCallbackByName (const juce::String& name);

    /** Removes every registration this object made; returns once no callback
        into the panel is running. */
    void removeAllCallbacks();

    /** Closes each of these inputs that is open; returns once none of them is
        delivering a message any more. */
    void closeInputs (const juce::StringArray& identifiers);

private:
    juce::AudioDeviceManager& deviceManager;
    juce::MidiInputCallback& callback;
    juce::StringArray registeredIds;

    JUCE_DECLARE_NON_COPYABLE (DeviceManagerWiring)
};
